// The two text forms of a key binding (the label shown to the user and the accelerator text
// of the global-shortcut service), bindings from key presses, and the checks of the local
// handler.
import { shortcutActionIds, type ShortcutActionId, type ShortcutBinding, type ShortcutBindings } from './shortcutSettings';

export const shortcutActionLabels: Record<ShortcutActionId, string> = {
  togglePlay: '播放/暂停',
  prevSong: '上一首',
  nextSong: '下一首',
  volumeUp: '音量加',
  volumeDown: '音量减',
  toggleMiniMode: 'mini/完整模式',
  toggleFavorite: '喜欢歌曲',
  toggleDesktopLyrics: '打开/关闭歌词',
  toggleLyricTranslation: '翻译当前歌词',
};

export const shortcutActions = shortcutActionIds.map((id) => ({ id, label: shortcutActionLabels[id] }));

const KEY_NAMES: Record<string, string> = {
  Space: 'Space',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  Enter: 'Enter',
  Escape: 'Esc',
  Backspace: 'Backspace',
  Delete: 'Delete',
  Tab: 'Tab',
};

function keyName(code: string): string {
  if (KEY_NAMES[code]) return KEY_NAMES[code];
  if (/^Key[A-Za-z]$/.test(code)) return code.slice(3).toUpperCase();
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (code.startsWith('Numpad')) return `Num ${code.slice(6)}`;
  return code;
}

export function bindingLabel(binding: ShortcutBinding | null, fallback = '未设置'): string {
  if (!binding) return fallback;
  const parts: string[] = [];
  if (binding.ctrl) parts.push('Ctrl');
  if (binding.alt) parts.push('Alt');
  if (binding.shift) parts.push('Shift');
  if (binding.meta) parts.push('Meta');
  parts.push(keyName(binding.code));
  return parts.join(' + ');
}

export function acceleratorText(binding: ShortcutBinding | null): string | null {
  if (!binding) return null;
  const parts: string[] = [];
  if (binding.shift) parts.push('shift');
  if (binding.ctrl) parts.push('control');
  if (binding.alt) parts.push('alt');
  if (binding.meta) parts.push('super');
  parts.push(binding.code);
  return parts.join('+');
}

export interface KeyPress {
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_CODES = new Set([
  'ControlLeft',
  'ControlRight',
  'ShiftLeft',
  'ShiftRight',
  'AltLeft',
  'AltRight',
  'MetaLeft',
  'MetaRight',
]);

export function bindingFromKeyPress(e: KeyPress): ShortcutBinding | null {
  if (!e.code || MODIFIER_CODES.has(e.code)) return null;
  return { code: e.code, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey };
}

export function sameBinding(a: ShortcutBinding | null, b: ShortcutBinding | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.code === b.code && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.meta === b.meta;
}

export function bindingMatches(binding: ShortcutBinding | null, e: KeyPress): boolean {
  return (
    !!binding &&
    binding.code === e.code &&
    binding.ctrl === e.ctrlKey &&
    binding.alt === e.altKey &&
    binding.shift === e.shiftKey &&
    binding.meta === e.metaKey
  );
}

// The first action, in action order, whose binding the press matches.
export function matchingAction(bindings: ShortcutBindings, e: KeyPress): ShortcutActionId | null {
  return shortcutActionIds.find((id) => bindingMatches(bindings[id], e)) ?? null;
}

// Presses inside these go to the element: inputs, text areas, selects, editable content,
// text boxes and the settings page's key-capture fields.
export function isEditableTarget(target: EventTarget | null): boolean {
  const el = target as Element | null;
  if (!el || typeof el.closest !== 'function') return false;
  return !!el.closest(
    'input, textarea, select, [contenteditable="true"], [contenteditable=""], [role="textbox"], [data-shortcut-capture="true"]',
  );
}

// The volume after one step, or null when it would not change.
export function steppedVolume(current: number, delta: number): number | null {
  const next = Math.min(100, Math.max(0, current + delta));
  return next === current ? null : next;
}

// A registration refused because another program holds the combination.
export function isHeldElsewhere(error: unknown): boolean {
  const text = String(error).toLowerCase();
  return text.includes('already registered') || text.includes('hotkey') || text.includes('already');
}
