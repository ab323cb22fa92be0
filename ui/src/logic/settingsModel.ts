// The settings object: every key with its default, the normalisation of the lyric objects,
// the merge that every write goes through, and the restore of a stored object.
import { createDefaultShortcutSettings, mergeShortcutSettings, type ShortcutSettings } from './shortcutSettings';

export type Alignment = 'left' | 'center' | 'right';

export interface LyricLayoutSettings {
  playerFontScale: number;
  playerLineGap: number;
  playerOffsetX: number;
  playerOffsetY: number;
  playerAlignment: Alignment;
  playerFontPreset: string;
}

export interface LyricsSettings extends LyricLayoutSettings {
  showTranslation: boolean;
  showRomaji: boolean;
}

export type DesktopLyricsColorScheme = 'auto' | 'default' | 'pink' | 'blue' | 'green' | 'white' | 'custom';

export interface DesktopLyricsSettings extends LyricLayoutSettings {
  isAlwaysOnTop: boolean;
  alwaysShowShadowBackground: boolean;
  autoHideWhenFullscreen: boolean;
  showDoubleLine: boolean;
  enableWordEffect: boolean;
  isLocked: boolean;
  persistLock: boolean;
  colorScheme: DesktopLyricsColorScheme;
  customPlayedColor: string;
  customUnplayedColor: string;
  customRomajiColor: string;
  customTranslationColor: string;
}

export interface CustomBackground {
  imagePath: string;
  blur: number;
  opacity: number;
  maskColor: string;
  maskAlpha: number;
  scale: number;
  foregroundStyle: 'light' | 'dark';
  [key: string]: unknown;
}

export interface ThemeSettings {
  mode: 'light' | 'dark' | 'custom';
  dynamicBgType: 'none' | 'flow' | 'blur';
  windowMaterial: 'none' | 'mica' | 'acrylic' | 'blur';
  flowColorBoost: number;
  flowDepth: number;
  flowSpeed: number;
  flowTexture: number;
  windowBlurTint: number;
  customBgPath: string;
  opacity: number;
  blur: number;
  customBackground: CustomBackground;
  [key: string]: unknown;
}

export interface SidebarSettings {
  showLocalMusic: boolean;
  showArtists: boolean;
  showAlbums: boolean;
  showFavorites: boolean;
  showRecent: boolean;
  showFolders: boolean;
  showStatistics: boolean;
  [key: string]: unknown;
}

export interface Settings {
  closeToTray: boolean;
  showQualityBadges: boolean;
  enableScrollToTopButton: boolean;
  linkFoldersToLibrary: boolean;
  lyricsSyncOffset: number;
  organizeRoot: string;
  enableAutoOrganize: boolean;
  organizeRule: string;
  lyrics: LyricsSettings;
  desktopLyrics: DesktopLyricsSettings;
  theme: ThemeSettings;
  sidebar: SidebarSettings;
  shortcuts: ShortcutSettings;
  [key: string]: unknown;
}

export type SettingsPatch = { [K in keyof Settings]?: unknown } & Record<string, unknown>;

const layoutDefaults = (alignment: Alignment): LyricLayoutSettings => ({
  playerFontScale: 1,
  playerLineGap: 1,
  playerOffsetX: 0,
  playerOffsetY: 0,
  playerAlignment: alignment,
  playerFontPreset: 'system',
});

export function createDefaultLyricsSettings(): LyricsSettings {
  return { showTranslation: true, showRomaji: false, ...layoutDefaults('left') };
}

export function createDefaultDesktopLyricsSettings(): DesktopLyricsSettings {
  return {
    ...layoutDefaults('center'),
    isAlwaysOnTop: false,
    alwaysShowShadowBackground: false,
    autoHideWhenFullscreen: true,
    showDoubleLine: false,
    enableWordEffect: true,
    isLocked: false,
    persistLock: false,
    colorScheme: 'auto',
    customPlayedColor: '#EC4141',
    customUnplayedColor: '#FFFFFF',
    customRomajiColor: '#BFDBFE',
    customTranslationColor: '#FBCFE8',
  };
}

export function createDefaultCustomBackground(): CustomBackground {
  return {
    imagePath: '',
    blur: 20,
    opacity: 1,
    maskColor: '#000000',
    maskAlpha: 0.4,
    scale: 1,
    foregroundStyle: 'light',
  };
}

export function createDefaultTheme(): ThemeSettings {
  return {
    mode: 'light',
    dynamicBgType: 'none',
    windowMaterial: 'none',
    flowColorBoost: 25,
    flowDepth: 30,
    flowSpeed: 52,
    flowTexture: 34,
    windowBlurTint: 50,
    customBgPath: '',
    opacity: 0.8,
    blur: 20,
    customBackground: createDefaultCustomBackground(),
  };
}

export function createDefaultSidebar(): SidebarSettings {
  return {
    showLocalMusic: true,
    showArtists: true,
    showAlbums: true,
    showFavorites: true,
    showRecent: true,
    showFolders: true,
    showStatistics: true,
  };
}

export function createDefaultSettings(): Settings {
  return {
    closeToTray: false,
    showQualityBadges: true,
    enableScrollToTopButton: true,
    linkFoldersToLibrary: false,
    lyricsSyncOffset: 0,
    organizeRoot: 'D:\\Music',
    enableAutoOrganize: true,
    organizeRule: '{Artist}/{Album}/{Title}',
    lyrics: createDefaultLyricsSettings(),
    desktopLyrics: createDefaultDesktopLyricsSettings(),
    theme: createDefaultTheme(),
    sidebar: createDefaultSidebar(),
    shortcuts: createDefaultShortcutSettings(),
  };
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function asObject(v: unknown): Record<string, unknown> {
  return isPlainObject(v) ? v : {};
}

function bool(v: unknown, fallback: boolean): boolean {
  return typeof v === 'boolean' ? v : fallback;
}

function clampedNumber(v: unknown, min: number, max: number, fallback: number): number {
  if (typeof v !== 'number' || !Number.isFinite(v)) return fallback;
  return Math.min(max, Math.max(min, v));
}

function oneOf<T extends string>(v: unknown, allowed: readonly T[], fallback: T): T {
  return typeof v === 'string' && (allowed as readonly string[]).includes(v) ? (v as T) : fallback;
}

// Trimmed, runs of white space made one blank, at most 160 characters.
export function normalizeFontName(v: unknown): string {
  if (typeof v !== 'string') return '';
  return [...v.trim().replace(/\s+/g, ' ')].slice(0, 160).join('');
}

function fontPreset(v: unknown): string {
  return normalizeFontName(v) || 'system';
}

export function normalizeColor(v: unknown, fallback: string): string {
  if (typeof v !== 'string') return fallback;
  const t = v.trim();
  return /^#[0-9a-fA-F]{6}$/.test(t) ? t.toUpperCase() : fallback;
}

function normalizeLayout(o: Record<string, unknown>, d: LyricLayoutSettings): LyricLayoutSettings {
  return {
    playerFontScale: clampedNumber(o.playerFontScale, 0.5, 1.5, d.playerFontScale),
    playerLineGap: clampedNumber(o.playerLineGap, 0.5, 1.5, d.playerLineGap),
    playerOffsetX: clampedNumber(o.playerOffsetX, -30, 30, d.playerOffsetX),
    playerOffsetY: clampedNumber(o.playerOffsetY, -25, 25, d.playerOffsetY),
    playerAlignment: oneOf(o.playerAlignment, ['left', 'center', 'right'] as const, d.playerAlignment),
    playerFontPreset: fontPreset(o.playerFontPreset),
  };
}

export function normalizeLyricsSettings(value: unknown): LyricsSettings {
  const o = asObject(value);
  const d = createDefaultLyricsSettings();
  return {
    ...o,
    showTranslation: bool(o.showTranslation, d.showTranslation),
    showRomaji: bool(o.showRomaji, d.showRomaji),
    ...normalizeLayout(o, d),
  };
}

export function normalizeDesktopLyricsSettings(value: unknown): DesktopLyricsSettings {
  const o = asObject(value);
  const d = createDefaultDesktopLyricsSettings();
  return {
    ...o,
    ...normalizeLayout(o, d),
    isAlwaysOnTop: bool(o.isAlwaysOnTop, d.isAlwaysOnTop),
    alwaysShowShadowBackground: bool(o.alwaysShowShadowBackground, d.alwaysShowShadowBackground),
    autoHideWhenFullscreen: bool(o.autoHideWhenFullscreen, d.autoHideWhenFullscreen),
    showDoubleLine: bool(o.showDoubleLine, d.showDoubleLine),
    enableWordEffect: bool(o.enableWordEffect, d.enableWordEffect),
    isLocked: bool(o.isLocked, d.isLocked),
    persistLock: bool(o.persistLock, d.persistLock),
    colorScheme: oneOf(
      o.colorScheme,
      ['default', 'pink', 'blue', 'green', 'white', 'custom'] as const,
      'auto' as DesktopLyricsColorScheme,
    ),
    customPlayedColor: normalizeColor(o.customPlayedColor, d.customPlayedColor),
    customUnplayedColor: normalizeColor(o.customUnplayedColor, d.customUnplayedColor),
    customRomajiColor: normalizeColor(o.customRomajiColor, d.customRomajiColor),
    customTranslationColor: normalizeColor(o.customTranslationColor, d.customTranslationColor),
  };
}

export function mergeTheme(base: unknown, patch: unknown): ThemeSettings {
  const b = asObject(base);
  const p = asObject(patch);
  const customBackground = { ...asObject(b.customBackground), ...asObject(p.customBackground) };
  customBackground.foregroundStyle = customBackground.foregroundStyle === 'dark' ? 'dark' : 'light';
  return { ...b, ...p, customBackground } as ThemeSettings;
}

// Every write of the store: the patch over the base, then each sub-object by its own rule.
export function mergeSettings(base: unknown, patch: unknown): Settings {
  const b = asObject(base);
  const p = asObject(patch);
  const out: Record<string, unknown> = { ...b, ...p };
  delete out.minimizeToTray;
  out.lyrics = normalizeLyricsSettings({ ...asObject(b.lyrics), ...asObject(p.lyrics) });
  out.desktopLyrics = normalizeDesktopLyricsSettings({ ...asObject(b.desktopLyrics), ...asObject(p.desktopLyrics) });
  out.theme = mergeTheme(b.theme, p.theme);
  out.sidebar = { ...asObject(b.sidebar), ...asObject(p.sidebar) };
  out.shortcuts = mergeShortcutSettings(b.shortcuts, p.shortcuts);
  return out as Settings;
}

export function replaceSettings(patch: unknown): Settings {
  return mergeSettings(createDefaultSettings(), patch);
}

export interface LegacyLyricObjects {
  lyricsSettings?: unknown;
  desktopLyricsSettings?: unknown;
}

const windowMaterials = ['none', 'mica', 'acrylic', 'blur'] as const;
const dynamicBgTypes = ['none', 'flow', 'blur'] as const;

// The settings restore of the main window: the new settings, or null when the stored value is
// no settings object. Throws only on objects that cannot be read at all.
export function restoreSettings(stored: unknown, current: Settings, legacy: LegacyLyricObjects = {}): Settings | null {
  if (!isPlainObject(stored)) return null;
  const storedTheme = asObject(stored.theme);
  let dynamicBgType: unknown = storedTheme.dynamicBgType;
  if (dynamicBgType === undefined) {
    const older = storedTheme.enableDynamicBg !== undefined ? storedTheme.enableDynamicBg : stored.enableDynamicBg;
    if (older !== undefined) dynamicBgType = older ? 'flow' : 'none';
  }
  const windowMaterial = oneOf(storedTheme.windowMaterial, windowMaterials, current.theme.windowMaterial);
  const theme = {
    ...current.theme,
    ...storedTheme,
    windowMaterial,
    dynamicBgType: windowMaterial !== 'none' ? 'none' : oneOf(dynamicBgType, dynamicBgTypes, current.theme.dynamicBgType),
    customBackground: { ...current.theme.customBackground, ...asObject(storedTheme.customBackground) },
  };
  const patched: Record<string, unknown> = {
    ...stored,
    theme,
    sidebar: { ...current.sidebar, ...asObject(stored.sidebar) },
  };
  if (!('lyrics' in stored) && isPlainObject(legacy.lyricsSettings)) {
    patched.lyrics = normalizeLyricsSettings(legacy.lyricsSettings);
  }
  if (!('desktopLyrics' in stored)) {
    const older = isPlainObject(legacy.desktopLyricsSettings) ? legacy.desktopLyricsSettings : legacy.lyricsSettings;
    if (isPlainObject(older)) patched.desktopLyrics = normalizeDesktopLyricsSettings(older);
  }
  return replaceSettings(mergeSettings(current, patched));
}
