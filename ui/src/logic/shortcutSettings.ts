// The `shortcuts` settings: bindings per action, their defaults, normalisation and merge.

export const shortcutActionIds = [
  'togglePlay',
  'prevSong',
  'nextSong',
  'volumeUp',
  'volumeDown',
  'toggleMiniMode',
  'toggleFavorite',
  'toggleDesktopLyrics',
  'toggleLyricTranslation',
] as const;

export type ShortcutActionId = (typeof shortcutActionIds)[number];

export interface ShortcutBinding {
  code: string;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  meta: boolean;
}

export type ShortcutBindings = Record<ShortcutActionId, ShortcutBinding | null>;

export interface ShortcutSettings {
  enabled: boolean;
  globalEnabled: boolean;
  useSystemMediaKeys: boolean;
  local: ShortcutBindings;
  global: ShortcutBindings;
}

function bind(code: string, ctrl = false, alt = false): ShortcutBinding {
  return { code, ctrl, alt, shift: false, meta: false };
}

function defaultLocalBindings(): ShortcutBindings {
  return {
    togglePlay: bind('Space'),
    prevSong: bind('ArrowLeft', true),
    nextSong: bind('ArrowRight', true),
    volumeUp: bind('ArrowUp', true),
    volumeDown: bind('ArrowDown', true),
    toggleMiniMode: bind('KeyM', true),
    toggleFavorite: bind('KeyL', true),
    toggleDesktopLyrics: bind('KeyD', true),
    toggleLyricTranslation: bind('KeyT', true),
  };
}

function defaultGlobalBindings(): ShortcutBindings {
  return {
    togglePlay: bind('KeyP', true, true),
    prevSong: bind('ArrowLeft', true, true),
    nextSong: bind('ArrowRight', true, true),
    volumeUp: bind('ArrowUp', true, true),
    volumeDown: bind('ArrowDown', true, true),
    toggleMiniMode: bind('KeyM', true, true),
    toggleFavorite: bind('KeyL', true, true),
    toggleDesktopLyrics: bind('KeyD', true, true),
    toggleLyricTranslation: null,
  };
}

export function createDefaultShortcutSettings(): ShortcutSettings {
  return {
    enabled: true,
    globalEnabled: false,
    useSystemMediaKeys: true,
    local: defaultLocalBindings(),
    global: defaultGlobalBindings(),
  };
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function normalizeShortcutBinding(value: unknown): ShortcutBinding | null {
  if (!isPlainObject(value)) return null;
  if (typeof value.code !== 'string') return null;
  const code = value.code.trim();
  if (!code) return null;
  return { code, ctrl: !!value.ctrl, alt: !!value.alt, shift: !!value.shift, meta: !!value.meta };
}

function overlayBindings(base: ShortcutBindings, patch: unknown): ShortcutBindings {
  const out = { ...base };
  if (!isPlainObject(patch)) return out;
  for (const id of shortcutActionIds) {
    if (id in patch) out[id] = normalizeShortcutBinding(patch[id]);
  }
  return out;
}

export function normalizeShortcutSettings(value: unknown): ShortcutSettings {
  const defaults = createDefaultShortcutSettings();
  if (!isPlainObject(value)) return defaults;
  return {
    enabled: typeof value.enabled === 'boolean' ? value.enabled : defaults.enabled,
    globalEnabled: typeof value.globalEnabled === 'boolean' ? value.globalEnabled : defaults.globalEnabled,
    useSystemMediaKeys:
      typeof value.useSystemMediaKeys === 'boolean' ? value.useSystemMediaKeys : defaults.useSystemMediaKeys,
    local: overlayBindings(defaults.local, value.local),
    global: overlayBindings(defaults.global, value.global),
  };
}

export function mergeShortcutSettings(base: unknown, patch: unknown): ShortcutSettings {
  const b = normalizeShortcutSettings(base);
  if (!isPlainObject(patch)) return b;
  const pick = <K extends 'enabled' | 'globalEnabled' | 'useSystemMediaKeys'>(key: K): boolean =>
    patch[key] !== undefined && patch[key] !== null ? (patch[key] as boolean) : b[key];
  return {
    enabled: pick('enabled'),
    globalEnabled: pick('globalEnabled'),
    useSystemMediaKeys: pick('useSystemMediaKeys'),
    local: overlayBindings(b.local, patch.local),
    global: overlayBindings(b.global, patch.global),
  };
}
