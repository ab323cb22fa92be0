// Which window materials the appearance tab offers: the section's reason, each button's
// reason and state, and whether the dynamic background can be chosen.
import type { MaterialCapabilities } from './windowMaterial';
import type { ThemeSettings } from './settingsModel';

export type MaterialReason = 'windows' | 'windows11' | 'transparency' | 'theme-conflict';
export type MaterialChoice = 'acrylic' | 'mica' | 'blur';

export const materialChoices: readonly { value: MaterialChoice; label: string }[] = [
  { value: 'acrylic', label: 'Acrylic' },
  { value: 'mica', label: 'Mica' },
  { value: 'blur', label: '毛玻璃' },
];

export const materialReasonTexts: Partial<Record<MaterialReason, string>> = {
  windows: '仅 Windows 10 / 11 支持。',
  transparency: '需在系统设置中开启透明效果后才可用。',
  'theme-conflict': '关闭动态背景或自定义皮肤后可用。',
};

type ThemeLike = Pick<ThemeSettings, 'mode' | 'dynamicBgType' | 'windowMaterial'>;

export interface MaterialButtonState {
  reason: MaterialReason | null;
  disabled: boolean;
}

export interface MaterialRules {
  sectionReason: MaterialReason | null;
  dynamicDisabled: boolean;
  buttons: Record<MaterialChoice, MaterialButtonState>;
}

export function materialRules(caps: MaterialCapabilities, theme: ThemeLike): MaterialRules {
  const build = typeof caps.windowsBuildNumber === 'number' ? caps.windowsBuildNumber : 0;
  const windows11 = caps.isWindows && build >= 22000;
  const conflict = theme.mode === 'custom' || theme.dynamicBgType !== 'none';
  const general: MaterialReason | null =
    caps.systemTransparencyEnabled === false ? 'transparency' : conflict ? 'theme-conflict' : null;
  const sectionReason = general ?? (caps.isWindows ? null : 'windows');
  const reasonOf = (m: MaterialChoice): MaterialReason | null => {
    if ((m === 'acrylic' || m === 'mica') && !windows11) return 'windows11';
    if (m === 'blur' && (!caps.isWindows || !caps.supportsBlur)) return 'windows';
    return general;
  };
  const buttons = {} as Record<MaterialChoice, MaterialButtonState>;
  for (const { value } of materialChoices) {
    const reason = reasonOf(value);
    buttons[value] = { reason, disabled: theme.windowMaterial !== value && reason !== null };
  }
  return {
    sectionReason,
    dynamicDisabled: theme.mode === 'custom' || theme.windowMaterial !== 'none',
    buttons,
  };
}
