import { describe, expect, it } from 'vitest';
import {
  createDefaultSettings,
  mergeSettings,
  normalizeDesktopLyricsSettings,
  normalizeLyricsSettings,
  restoreSettings,
} from '../src/logic/settingsModel';
import { mergeShortcutSettings, normalizeShortcutSettings } from '../src/logic/shortcutSettings';

describe('lyric settings normalisation', () => {
  it.each([
    ['playerFontScale', '1.2', 1],
    ['playerFontScale', 7, 1.5],
    ['playerFontScale', 0.1, 0.5],
    ['playerFontScale', Number.NaN, 1],
    ['playerLineGap', Infinity, 1],
    ['playerOffsetX', -100, -30],
    ['playerOffsetY', 40, 25],
    ['playerAlignment', 'middle', 'left'],
    ['playerAlignment', 'right', 'right'],
    ['playerFontPreset', '  Noto   Sans\tCJK  ', 'Noto Sans CJK'],
    ['playerFontPreset', '   ', 'system'],
    ['playerFontPreset', 42, 'system'],
    ['showTranslation', 'yes', true],
    ['showRomaji', true, true],
  ])('%s given %j reads %j', (key, given, expected) => {
    expect(normalizeLyricsSettings({ [key]: given })[key as 'playerFontScale']).toEqual(expected);
  });

  it('cuts a font name to 160 characters', () => {
    expect(normalizeLyricsSettings({ playerFontPreset: 'x'.repeat(200) }).playerFontPreset).toHaveLength(160);
  });

  it.each([
    [' #ec4141 ', '#EC4141'],
    ['#EC414', '#EC4141'],
    ['EC4141', '#EC4141'],
    ['#a1b2c3', '#A1B2C3'],
    [null, '#EC4141'],
  ])('desktop played colour %j reads %j', (given, expected) => {
    expect(normalizeDesktopLyricsSettings({ customPlayedColor: given }).customPlayedColor).toBe(expected);
  });

  it('gives the desktop lyrics their own alignment default and scheme rule', () => {
    const d = normalizeDesktopLyricsSettings({ colorScheme: 'purple' });
    expect(d.playerAlignment).toBe('center');
    expect(d.colorScheme).toBe('auto');
    expect(normalizeDesktopLyricsSettings({ colorScheme: 'pink' }).colorScheme).toBe('pink');
  });
});

describe('settings merge', () => {
  it('drops the older name of closeToTray and keeps unknown keys', () => {
    const m = mergeSettings(createDefaultSettings(), { minimizeToTray: true, closeToTray: false, extra: 1 });
    expect(m).not.toHaveProperty('minimizeToTray');
    expect(m.closeToTray).toBe(false);
    expect(m.extra).toBe(1);
  });

  it('overlays the sub-objects instead of replacing them', () => {
    const base = createDefaultSettings();
    const m = mergeSettings(base, {
      lyrics: { showRomaji: true },
      theme: { mode: 'dark', customBackground: { blur: 5, foregroundStyle: 'DARK' } },
      sidebar: { showRecent: false },
    });
    expect(m.lyrics.showTranslation).toBe(true);
    expect(m.lyrics.showRomaji).toBe(true);
    expect(m.theme.mode).toBe('dark');
    expect(m.theme.flowSpeed).toBe(52);
    expect(m.theme.customBackground).toMatchObject({ blur: 5, opacity: 1, foregroundStyle: 'light' });
    expect(m.sidebar).toMatchObject({ showRecent: false, showArtists: true });
  });

  it('merges shortcut bindings per action', () => {
    const s = mergeShortcutSettings(normalizeShortcutSettings(undefined), {
      globalEnabled: true,
      local: { togglePlay: null, nextSong: { code: ' KeyN ', ctrl: 1 } },
      global: { prevSong: 'Ctrl+Left' },
    });
    expect(s.globalEnabled).toBe(true);
    expect(s.local.togglePlay).toBeNull();
    expect(s.local.nextSong).toEqual({ code: 'KeyN', ctrl: true, alt: false, shift: false, meta: false });
    expect(s.local.prevSong?.code).toBe('ArrowLeft');
    expect(s.global.prevSong).toBeNull();
    expect(s.global.toggleLyricTranslation).toBeNull();
  });
});

describe('settings restore', () => {
  const current = createDefaultSettings();

  it('restores the stored object of an older version', () => {
    const r = restoreSettings(
      {
        lyrics: { playerFontScale: '1.2' },
        desktopLyrics: { customPlayedColor: ' #ec4141 ' },
        theme: { windowMaterial: 'mica', dynamicBgType: 'flow' },
        minimizeToTray: true,
        closeToTray: false,
      },
      current,
    )!;
    expect(r.lyrics.playerFontScale).toBe(1);
    expect(r.desktopLyrics.customPlayedColor).toBe('#EC4141');
    expect(r.theme.windowMaterial).toBe('mica');
    expect(r.theme.dynamicBgType).toBe('none');
    expect(r.closeToTray).toBe(false);
    expect(r).not.toHaveProperty('minimizeToTray');
  });

  it.each([
    [{ enableDynamicBg: true }, 'flow'],
    [{ enableDynamicBg: false }, 'none'],
    [{ dynamicBgType: 'blur' }, 'blur'],
    [{ dynamicBgType: 'sparkles' }, 'none'],
    [{ windowMaterial: 'acrylic', enableDynamicBg: true }, 'none'],
  ])('theme %j restores the background %s', (theme, expected) => {
    expect(restoreSettings({ theme }, current)!.theme.dynamicBgType).toBe(expected);
  });

  it('keeps the current material when the stored one is unknown', () => {
    const withBlur = mergeSettings(current, { theme: { windowMaterial: 'blur' } });
    expect(restoreSettings({ theme: { windowMaterial: 'glass' } }, withBlur)!.theme.windowMaterial).toBe('blur');
  });

  it('takes the older lyric objects when the stored settings have none', () => {
    const r = restoreSettings({}, current, {
      lyricsSettings: { playerFontScale: 1.3 },
      desktopLyricsSettings: { playerFontScale: 0.8 },
    })!;
    expect(r.lyrics.playerFontScale).toBe(1.3);
    expect(r.desktopLyrics.playerFontScale).toBe(0.8);
    const fromLyrics = restoreSettings({}, current, { lyricsSettings: { playerOffsetX: 4 } })!;
    expect(fromLyrics.desktopLyrics.playerOffsetX).toBe(4);
  });

  it.each([[null], [[1, 2]], ['text'], [undefined]])('restores nothing from %j', (stored) => {
    expect(restoreSettings(stored, current)).toBeNull();
  });
});
