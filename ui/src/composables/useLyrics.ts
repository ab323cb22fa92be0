// The lyric state of a window: the current song's payload, the current line, the compact
// line text, and the font choices of the lyric views.
import { computed, ref, shallowRef } from 'vue';
import { invokeCommand } from '../services/invoke';
import { usePlaybackStore } from '../stores/playback';
import { useSettingsStore, useLyricsSettingsStore } from '../stores/settings';
import {
  currentLyricText,
  findCurrentLyricIndex,
  normalizeDisplayLine,
  toLyricPlayerLines,
  type DisplayLyricLine,
  type LyricsStatus,
} from '../logic/lyricLines';
import { fontPresets, resolveFontFamily, systemFontOptions, type FontOption } from '../logic/fontOptions';
import type { DesktopLyricsSettings, LyricsSettings } from '../logic/settingsModel';

const showDesktopLyrics = ref(false);
const showLyricsPlayerSettingsPanel = ref(false);
const lyricsStatus = ref<LyricsStatus>('idle');
const parsedLyrics = shallowRef<DisplayLyricLine[]>([]);
const lyricDocument = shallowRef<unknown>(null);
const semanticLyrics = shallowRef<unknown[]>([]);
const rawLyrics = ref('');
let lyricsRequest = 0;

const systemFonts = shallowRef<FontOption[]>([]);
let fontsLoaded = false;
let fontsLoading: Promise<void> | null = null;

function emptyLyrics() {
  rawLyrics.value = '';
  lyricDocument.value = null;
  semanticLyrics.value = [];
  parsedLyrics.value = [];
}

// A view whose keys read the current settings and patch one key when assigned.
function writableView<T extends object>(read: () => T, patch: (p: Partial<T>) => void): T {
  return new Proxy({} as T, {
    get: (_, key) => (read() as Record<PropertyKey, unknown>)[key],
    set: (_, key, value) => {
      patch({ [key]: value } as Partial<T>);
      return true;
    },
    has: (_, key) => key in read(),
    ownKeys: () => Reflect.ownKeys(read()),
    getOwnPropertyDescriptor: (_, key) => ({ ...Reflect.getOwnPropertyDescriptor(read(), key), configurable: true }),
  });
}

export async function loadSystemFonts(force = false): Promise<void> {
  if (fontsLoaded && !force) return;
  if (fontsLoading) return fontsLoading;
  fontsLoading = (async () => {
    try {
      const names = await invokeCommand<unknown[]>('get_system_fonts');
      systemFonts.value = systemFontOptions(Array.isArray(names) ? names : []);
    } catch (e) {
      console.error('Failed to load system fonts:', e);
      systemFonts.value = [];
    } finally {
      fontsLoaded = true;
      fontsLoading = null;
    }
  })();
  return fontsLoading;
}

export function useLyrics() {
  const playback = usePlaybackStore();
  const settings = useSettingsStore();
  const lyricsStore = useLyricsSettingsStore();

  async function loadLyrics(): Promise<void> {
    const n = ++lyricsRequest;
    const song = playback.currentSong;
    if (!song) {
      emptyLyrics();
      lyricsStatus.value = 'idle';
      return;
    }
    lyricsStatus.value = 'loading';
    emptyLyrics();
    const stale = () => n !== lyricsRequest || playback.currentSongPath !== song.path;
    try {
      const payload = await invokeCommand<Record<string, unknown>>('get_song_lyrics_payload', { path: song.path });
      if (stale()) return;
      rawLyrics.value = typeof payload?.rawLyrics === 'string' ? payload.rawLyrics : '';
      lyricDocument.value = payload?.document ?? null;
      semanticLyrics.value = Array.isArray(payload?.semanticLines) ? payload.semanticLines : [];
      parsedLyrics.value = Array.isArray(payload?.displayLines)
        ? payload.displayLines.map((l) => normalizeDisplayLine(l as Record<string, unknown>))
        : [];
      lyricsStatus.value = parsedLyrics.value.length ? 'ready' : 'empty';
    } catch (e) {
      if (stale()) return;
      emptyLyrics();
      lyricsStatus.value = 'error';
      console.error('Failed to load lyrics:', e);
    }
  }

  const currentLyricIndex = computed(() =>
    findCurrentLyricIndex(parsedLyrics.value, playback.currentTime, settings.audioDelay),
  );
  const currentLyricLine = computed(() => {
    const index = currentLyricIndex.value;
    return {
      index,
      line: index >= 0 ? parsedLyrics.value[index] : (parsedLyrics.value[0] ?? null),
      text: currentLyricText(lyricsStatus.value, parsedLyrics.value, rawLyrics.value, index),
    };
  });

  const lyricsSettings = writableView<LyricsSettings>(
    () => lyricsStore.lyricsSettings,
    (p) => lyricsStore.patchLyricsSettings(p),
  );
  const desktopLyricsSettings = writableView<DesktopLyricsSettings>(
    () => lyricsStore.desktopLyricsSettings,
    (p) => lyricsStore.patchDesktopLyricsSettings(p),
  );

  return {
    showDesktopLyrics,
    showLyricsPlayerSettingsPanel,
    lyricsStatus,
    parsedLyrics,
    lyricDocument,
    semanticLyrics,
    rawLyrics,
    lyricsSettings,
    desktopLyricsSettings,
    currentLyricIndex,
    currentLyricLine,
    loadLyrics,
    toLyricPlayerLines,
    loadSystemFonts,
    fontPresets,
    systemFonts,
    resolveFontFamily,
  };
}
