// The main window's side of the desktop lyrics: the window exists while `showDesktopLyrics`
// is on, opens where it was left (fitted onto today's monitors), is fed the lyrics, the
// settings and the clock, and answers the window's actions.
import { computed, onMounted, onUnmounted, watch } from 'vue';
import {
  availableMonitors,
  createWindow,
  emitTo,
  findWindow,
  listen,
  type WindowHandle,
} from '../host';
import { readText, removeKey, writeJson } from '../services/storage';
import { useSettingsStore, useLyricsSettingsStore } from '../stores/settings';
import { usePlaybackStore } from '../stores/playback';
import { useUiStore } from '../stores/ui';
import { useLyrics } from './useLyrics';
import { addMainCloseStep } from './useMainCloseGuard';
import { usePlayer } from './usePlayer';
import {
  boundsToStore,
  DEFAULT_SIZE,
  MIN_SIZE,
  parseSavedBounds,
  restoreBounds,
  type Rect,
} from '../logic/desktopLyricsBounds';

export const DESKTOP_LYRICS_LABEL = 'desktop-lyrics';
const BOUNDS_KEY = 'desktop_lyrics_window_bounds';
const PLAYBACK_PUSH_MS = 400;

async function restoredBounds(): Promise<Rect | null> {
  const saved = parseSavedBounds(readText(BOUNDS_KEY));
  if (!saved) return null;
  try {
    const monitors = await availableMonitors();
    const areas = monitors.map((m) => ({
      x: m.workArea.position.x,
      y: m.workArea.position.y,
      width: m.workArea.size.width,
      height: m.workArea.size.height,
    }));
    return restoreBounds(saved, areas);
  } catch (e) {
    console.error('Failed to read monitors for desktop lyrics bounds:', e);
    return saved;
  }
}

const isRect = (v: unknown): v is Rect => {
  const r = v as Record<string, unknown> | null;
  return !!r && ['x', 'y', 'width', 'height'].every((k) => typeof r[k] === 'number' && Number.isFinite(r[k]));
};

export function useDesktopLyricsController() {
  const lyrics = useLyrics();
  const { showDesktopLyrics } = lyrics;
  const settings = useSettingsStore();
  const lyricsSettings = useLyricsSettingsStore();
  const playback = usePlaybackStore();
  const ui = useUiStore();
  const player = usePlayer();
  const desktop = computed(() => lyricsSettings.desktopLyricsSettings);

  function playbackPayload() {
    return {
      playbackTime: playback.position(),
      syncedAt: Date.now(),
      isPlaying: playback.isPlaying,
      audioDelay: settings.audioDelay,
    };
  }

  function statePayload() {
    const song = playback.currentSong;
    const l = lyricsSettings.lyricsSettings;
    return {
      song: song
        ? { path: song.path, title: song.title || song.name, artist: song.artist || 'Unknown Artist' }
        : null,
      parsedLyrics: JSON.parse(JSON.stringify(lyrics.parsedLyrics.value)),
      lyricsStatus: lyrics.lyricsStatus.value,
      fallbackText: lyrics.currentLyricLine.value.text,
      ...playbackPayload(),
      settings: { showTranslation: l.showTranslation, showRomaji: l.showRomaji, ...desktop.value },
      themeColors: [...ui.dominantColors],
    };
  }

  const send = (event: string, payload: unknown = null) =>
    emitTo(DESKTOP_LYRICS_LABEL, event, payload).catch((e) => console.error(`Failed to send ${event}:`, e));

  async function pushState() {
    await send('desktop-lyrics:state', statePayload());
    await send('desktop-lyrics:playback', playbackPayload());
  }

  let creating: Promise<WindowHandle> | null = null;
  // A new window is shown once its page has asked for the state: before, it would show the
  // page while it loads.
  let pageAsked: Promise<void> = Promise.resolve();
  let pageHasAsked = () => {};

  async function createLyricsWindow(): Promise<WindowHandle> {
    const bounds = await restoredBounds();
    pageAsked = new Promise((resolve) => (pageHasAsked = resolve));
    const w = await createWindow(DESKTOP_LYRICS_LABEL, {
      url: '/',
      title: 'Tavro Desktop Lyrics',
      width: DEFAULT_SIZE.width,
      height: DEFAULT_SIZE.height,
      minWidth: MIN_SIZE.width,
      minHeight: MIN_SIZE.height,
      visible: false,
      decorations: false,
      transparent: true,
      shadow: false,
      skipTaskbar: true,
      alwaysOnTop: desktop.value.isAlwaysOnTop,
      focusable: true,
      center: !bounds,
    });
    if (bounds) {
      await w.setSize({ width: bounds.width, height: bounds.height }, 'physical');
      await w.setPosition({ x: bounds.x, y: bounds.y }, 'physical');
    }
    return w;
  }

  // One creation at a time; callers during it share it.
  async function getOrCreate(): Promise<WindowHandle> {
    if (creating) return creating;
    const existing = await findWindow(DESKTOP_LYRICS_LABEL);
    if (existing) return existing;
    if (!creating) creating = createLyricsWindow().finally(() => (creating = null));
    return creating;
  }

  let pushTimer: ReturnType<typeof setInterval> | null = null;
  function stopPushing() {
    if (pushTimer !== null) clearInterval(pushTimer);
    pushTimer = null;
  }
  function startPushing() {
    stopPushing();
    pushTimer = setInterval(() => {
      if (showDesktopLyrics.value) void send('desktop-lyrics:playback', playbackPayload());
    }, PLAYBACK_PUSH_MS);
  }

  async function destroyLyricsWindow() {
    stopPushing();
    try {
      const w = await findWindow(DESKTOP_LYRICS_LABEL);
      await w?.destroy();
    } catch (e) {
      console.error('Failed to destroy desktop lyrics window during shutdown:', e);
    }
  }

  async function openLyricsWindow() {
    const w = await getOrCreate();
    // Turned off while it was being created: nothing may stay behind.
    if (!showDesktopLyrics.value) return destroyLyricsWindow();
    await w.setAlwaysOnTop(desktop.value.isAlwaysOnTop).catch((e) => console.error('Failed to set always on top:', e));
    await pushState();
    await pageAsked;
    if (!showDesktopLyrics.value) return;
    await w.show().catch((e) => console.error('Failed to show desktop lyrics window:', e));
    await send('desktop-lyrics:reveal-surface');
    if (showDesktopLyrics.value) startPushing();
  }

  // Window operations follow one another in the order the flag changed.
  let queue: Promise<unknown> = Promise.resolve();
  function follow(shown: boolean) {
    const step = () => (shown ? openLyricsWindow() : destroyLyricsWindow());
    const run = queue.then(step, step);
    queue = run.catch(() => undefined);
    return run;
  }

  watch(showDesktopLyrics, (shown) => {
    // Turned off: an opening that waits for the page gives up.
    if (!shown) pageHasAsked();
    void follow(shown);
  });

  // What the window shows; a change while shown is pushed at once.
  const shownKey = computed(() => {
    const song = playback.currentSong;
    const l = lyricsSettings.lyricsSettings;
    return JSON.stringify([
      lyrics.lyricsStatus.value,
      song ? [song.path, song.title, song.name, song.artist] : null,
      playback.isPlaying,
      settings.audioDelay,
      l.showTranslation,
      l.showRomaji,
      desktop.value,
      ui.dominantColors,
    ]);
  });
  watch([shownKey, lyrics.parsedLyrics], async () => {
    if (!showDesktopLyrics.value) return;
    await pushState();
    try {
      const w = await findWindow(DESKTOP_LYRICS_LABEL);
      await w?.setAlwaysOnTop(desktop.value.isAlwaysOnTop);
    } catch (e) {
      console.error('Failed to set always on top:', e);
    }
  });

  const offs: (() => void)[] = [];
  let stopped = false;

  async function listenToWindow() {
    const actions: Record<string, () => void> = {
      'toggle-play': () => player.playbackDomain.togglePlay(),
      'prev-song': () => void player.playbackDomain.prevSong(),
      'next-song': () => void player.playbackDomain.nextSong(),
      close: () => (showDesktopLyrics.value = false),
    };
    const subscriptions = await Promise.all([
      listen('desktop-lyrics:request-state', () => {
        pageHasAsked();
        void pushState();
      }),
      listen('desktop-lyrics:action', (p) => {
        const type = (p as { type?: unknown } | null)?.type;
        if (typeof type === 'string' && Object.hasOwn(actions, type)) actions[type]();
      }),
      listen('desktop-lyrics:visibility', (p) => {
        const visible = (p as { visible?: unknown } | null)?.visible;
        if (typeof visible === 'boolean') showDesktopLyrics.value = visible;
      }),
      listen('desktop-lyrics:bounds', (p) => {
        if (isRect(p)) writeJson(BOUNDS_KEY, boundsToStore(p));
      }),
      listen('desktop-lyrics:reset-bounds', () => {
        removeKey(BOUNDS_KEY);
        if (!showDesktopLyrics.value) return;
        void follow(false);
        void follow(true);
      }),
    ]);
    offs.push(...subscriptions);
  }

  // The first close of the main window waits until the lyrics window is gone.
  async function holdMainClose() {
    offs.push(await addMainCloseStep(() => destroyLyricsWindow()));
  }

  onMounted(() => {
    // The lock survives a restart only when asked to.
    if (!desktop.value.persistLock && desktop.value.isLocked) {
      lyricsSettings.patchDesktopLyricsSettings({ isLocked: false });
    }
    void (async () => {
      await listenToWindow();
      await holdMainClose();
      if (stopped) offs.splice(0).forEach((off) => off());
    })().catch((e) => console.error('Failed to start the desktop lyrics controller:', e));
  });

  onUnmounted(() => {
    stopped = true;
    stopPushing();
    offs.splice(0).forEach((off) => off());
  });
}
