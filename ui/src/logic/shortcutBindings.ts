// The two text forms of a shortcut binding, a binding from a key press, and binding
// equality; the action labels in action order.
import { shortcutActionIds, type ShortcutActionId, type ShortcutBinding } from './shortcutSettings';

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

const keyNames: Record<string, string> = {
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
  if (keyNames[code]) return keyNames[code];
  if (/^Key[A-Za-z]$/.test(code)) return code.slice(3).toUpperCase();
  if (/^Digit\d$/.test(code)) return code.slice(5);
  if (code.startsWith('Numpad')) return 'Num ' + code.slice(6);
  return code;
}

export function bindingLabel(b: ShortcutBinding | null, fallback = '未设置'): string {
  if (!b) return fallback;
  const parts: string[] = [];
  if (b.ctrl) parts.push('Ctrl');
  if (b.alt) parts.push('Alt');
  if (b.shift) parts.push('Shift');
  if (b.meta) parts.push('Meta');
  parts.push(keyName(b.code));
  return parts.join(' + ');
}

export function bindingAccelerator(b: ShortcutBinding | null): string | null {
  if (!b) return null;
  const parts: string[] = [];
  if (b.shift) parts.push('shift');
  if (b.ctrl) parts.push('control');
  if (b.alt) parts.push('alt');
  if (b.meta) parts.push('super');
  parts.push(b.code);
  return parts.join('+');
}

const modifierCodes = new Set([
  'ControlLeft',
  'ControlRight',
  'ShiftLeft',
  'ShiftRight',
  'AltLeft',
  'AltRight',
  'MetaLeft',
  'MetaRight',
]);

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export function bindingFromKeyPress(e: KeyPress): ShortcutBinding | null {
  if (!e.code || modifierCodes.has(e.code)) return null;
  return { code: e.code, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey };
}

export function sameBinding(a: ShortcutBinding | null, b: ShortcutBinding | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.code === b.code && a.ctrl === b.ctrl && a.alt === b.alt && a.shift === b.shift && a.meta === b.meta;
}
