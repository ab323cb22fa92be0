// The theme's scheme and the window material: whether the theme counts as dark, the
// material in effect for a request and the system's capabilities, the window steps that
// apply it, and the tint and blur of the main window's working area.
import type { ThemeSettings } from './settingsModel';
import type { Rgba } from '../host';

export type Material = 'none' | 'mica' | 'acrylic' | 'blur';

export interface MaterialCapabilities {
  isWindows: boolean;
  supportsAcrylic: boolean;
  supportsMica: boolean;
  supportsBlur: boolean;
  systemTransparencyEnabled: boolean | null;
  windowsBuildNumber: number | null;
}

export function defaultCapabilities(): MaterialCapabilities {
  return {
    isWindows: false,
    supportsAcrylic: false,
    supportsMica: false,
    supportsBlur: false,
    systemTransparencyEnabled: null,
    windowsBuildNumber: null,
  };
}

export function mergeCapabilities(reply: unknown): MaterialCapabilities {
  const base = defaultCapabilities();
  if (reply && typeof reply === 'object' && !Array.isArray(reply)) Object.assign(base, reply);
  return base;
}

type ThemeLike = Pick<ThemeSettings, 'mode'> & { customBackground?: { foregroundStyle?: string } };

export function isDarkTheme(theme: ThemeLike): boolean {
  if (theme.mode === 'custom') return theme.customBackground?.foregroundStyle === 'light';
  return theme.mode === 'dark';
}

export function resolveMaterial(requested: string, caps: MaterialCapabilities): Material {
  if (caps.systemTransparencyEnabled === false) return 'none';
  const w11 = caps.isWindows && typeof caps.windowsBuildNumber === 'number' && caps.windowsBuildNumber >= 22000;
  switch (requested) {
    case 'mica':
      return w11 && caps.supportsMica ? 'mica' : 'none';
    case 'acrylic':
      return w11 && caps.supportsAcrylic ? 'acrylic' : 'none';
    case 'blur':
      return caps.isWindows && caps.supportsBlur ? 'blur' : 'none';
    default:
      return 'none';
  }
}

export type MaterialStep =
  | { kind: 'background'; color: Rgba }
  | { kind: 'effects'; effects: string[]; color?: Rgba }
  | { kind: 'clearEffects' }
  | { kind: 'darkMode'; dark: boolean }
  | { kind: 'shadow'; on: boolean };

// The window steps of a resolved material, in order.
export function materialSteps(material: Material, dark: boolean, tint = 50): MaterialStep[] {
  const clear: Rgba = [0, 0, 0, 0];
  const t = Math.min(100, Math.max(0, Math.round(Number(tint) || 0)));
  switch (material) {
    case 'mica':
      return [
        { kind: 'background', color: clear },
        { kind: 'effects', effects: [dark ? 'micaDark' : 'micaLight'] },
        { kind: 'shadow', on: true },
      ];
    case 'acrylic':
      return [
        { kind: 'background', color: clear },
        { kind: 'darkMode', dark },
        { kind: 'effects', effects: ['acrylic'], color: dark ? [18, 18, 18, 140] : [248, 248, 248, 125] },
        { kind: 'shadow', on: true },
      ];
    case 'blur':
      return [
        { kind: 'background', color: clear },
        { kind: 'darkMode', dark },
        { kind: 'effects', effects: ['blur'], color: dark ? [18, 18, 18, 50 + Math.round(t * 1.2)] : [248, 248, 248, 40 + t] },
        { kind: 'shadow', on: false },
      ];
    default:
      return [
        { kind: 'clearEffects' },
        { kind: 'background', color: dark ? [18, 18, 18, 255] : [250, 250, 250, 255] },
        { kind: 'shadow', on: true },
      ];
  }
}

export interface WorkingAreaInput {
  mode: string;
  dynamicBgType: string;
  material: Material;
  dark: boolean;
  playerPageOpen: boolean;
  customBlur: number;
}

// The working area's backing: transparent for the custom theme or a material, else a
// light (dark) veil.
export function workingAreaTint({ mode, material, dark }: Pick<WorkingAreaInput, 'mode' | 'material' | 'dark'>): string {
  if (mode === 'custom' || material !== 'none') return 'transparent';
  return dark ? 'rgba(0, 0, 0, 0.6)' : 'rgba(255, 255, 255, 0.3)';
}

// The working area's backdrop blur in px; 0 for none.
export function workingAreaBlur(a: WorkingAreaInput): number {
  const hasMaterial = a.material !== 'none';
  const blur = Math.max(0, Number(a.customBlur) || 0);
  if (a.playerPageOpen) return 0;
  if (a.material === 'mica') {
    if (a.dynamicBgType === 'flow') return 0;
    if (a.dynamicBgType === 'blur') return 6;
    if (a.mode === 'custom') return blur <= 0 ? 0 : Math.min(blur, 8);
  }
  if (a.dynamicBgType === 'flow' || a.dynamicBgType === 'blur') return hasMaterial ? 20 : 40;
  if (a.mode === 'custom') {
    const b = hasMaterial ? Math.min(blur, 16) : blur;
    return b <= 0 ? 0 : b;
  }
  return 0;
}

// The theme patches of the theme commands.
export function themeModePatch(mode: ThemeSettings['mode']): Partial<ThemeSettings> {
  return mode === 'custom' ? { mode: 'custom', dynamicBgType: 'none', windowMaterial: 'none' } : { mode };
}

export function windowMaterialPatch(material: ThemeSettings['windowMaterial']): Partial<ThemeSettings> {
  return material === 'none' ? { windowMaterial: material } : { windowMaterial: material, dynamicBgType: 'none' };
}
