// The main window's side of mini mode: the "mini-player" strip is created hidden at start,
// shown in place of the main window while `isMiniMode` is on, fed with state snapshots and
// answered on its actions. Its position is remembered in logical pixels.
import { onMounted, onUnmounted, watch } from 'vue';
import {
  availableMonitors,
  createWindow,
  emitTo,
  findWindow,
  getCurrentWindow,
  listen,
  type WindowHandle,
  type WindowOptions,
} from '../host';
import { readText } from '../services/storage';
import { usePlayer } from './usePlayer';
import { useLyrics } from './useLyrics';
import { addMainCloseStep } from './useMainCloseGuard';
import { useCoverCache } from './useCoverCache';
import {
  clampMiniPosition,
  MINI_HEIGHT,
  MINI_WIDTH,
  parseSavedPosition,
  savedPositionText,
  type Point,
} from '../logic/miniPlayerPosition';
import { queueMemo } from '../logic/miniPlayerQueue';
import type { LibrarySong } from '../types/library';

export const MINI_LABEL = 'mini-player';
export const MINI_BOUNDS_KEY = 'mini_player_window_bounds';
const READY_WAIT_MS = 1000;
const APPLIED_WAIT_MS = 500;

const windowOptions: WindowOptions = {
  url: '/',
  title: 'Tavro Mini Player',
  width: MINI_WIDTH,
  height: MINI_HEIGHT,
  minWidth: MINI_WIDTH,
  minHeight: MINI_HEIGHT,
  maxWidth: MINI_WIDTH,
  maxHeight: MINI_HEIGHT,
  visible: false,
  decorations: false,
  transparent: true,
  shadow: false,
  resizable: false,
  skipTaskbar: true,
  alwaysOnTop: true,
  focusable: true,
};

type MiniAction =
  | { type: 'toggle-play' | 'prev-song' | 'next-song' | 'toggle-mute' | 'restore-main' | 'close' }
  | { type: 'set-volume'; volume: number }
  | { type: 'play-song'; song: LibrarySong };

export function useMiniPlayerWindow() {
  const player = usePlayer();
  const { playback, ui, views, playbackDomain } = player;
  const { currentLyricLine } = useLyrics();
  const covers = useCoverCache();
  const mainWindow = getCurrentWindow();

  let miniReady = false;
  let readyWait: Promise<void> | null = null;
  let releaseReady: (() => void) | null = null;
  let releaseApplied: (() => void) | null = null;
  let creating: Promise<WindowHandle> | null = null;
  let miniVisible = false;
  // Set by the tray restore: the next leave of mini mode keeps the strip on screen.
  let keepStripOnce = false;
  let disposed = false;
  const offs: (() => void)[] = [];
  // The list the strip holds: a snapshot carries the queue only when it changed.
  const sentQueue = queueMemo<LibrarySong>();
  let releaseClose: (() => void) | null = null;

  async function clampedSavedPosition(): Promise<Point | null> {
    const saved = parseSavedPosition(readText(MINI_BOUNDS_KEY));
    if (!saved) return null;
    try {
      return clampMiniPosition(saved, await availableMonitors());
    } catch {
      return saved;
    }
  }

  async function getOrCreate(): Promise<WindowHandle> {
    const existing = await findWindow(MINI_LABEL);
    if (existing) {
      const p = await clampedSavedPosition();
      if (p) await existing.setPosition(p, 'logical');
      return existing;
    }
    if (!creating) {
      creating = (async () => {
        miniReady = false;
        sentQueue.forget();
        const p = await clampedSavedPosition();
        const w = await createWindow(MINI_LABEL, { ...windowOptions, center: !p });
        if (p) await w.setPosition(p, 'logical');
        return w;
      })().finally(() => {
        creating = null;
      });
    }
    return creating;
  }

  function waitReady(): Promise<void> {
    if (miniReady) return Promise.resolve();
    if (!readyWait) {
      readyWait = new Promise<void>((resolve) => {
        releaseReady = resolve;
        setTimeout(resolve, READY_WAIT_MS);
      }).then(() => {
        readyWait = null;
        releaseReady = null;
      });
    }
    return readyWait;
  }

  async function coverUrl(song: LibrarySong | null): Promise<string> {
    if (!song) return '';
    try {
      return (await covers.loadCover(song.path)) || '';
    } catch {
      return '';
    }
  }

  async function snapshot() {
    const currentSong = playback.currentSong;
    return {
      currentSong,
      coverUrl: await coverUrl(currentSong),
      isPlaying: playback.isPlaying,
      volume: playback.volume,
      lyricText: currentLyricLine.value.text || '',
    };
  }

  function currentQueue(): readonly LibrarySong[] {
    return playback.playQueue.length ? playback.playQueue : views.currentViewSongs.value;
  }

  async function pushState(): Promise<void> {
    if (!(await findWindow(MINI_LABEL))) return;
    // A newer push takes over the resolver; an older one ends on its own timeout.
    const applied = new Promise<void>((resolve) => {
      releaseApplied = resolve;
      setTimeout(resolve, APPLIED_WAIT_MS);
    });
    const state = await snapshot();
    // A hidden strip shows no list: it gets one when mini mode shows it, not a whole
    // library's view at every start.
    const queue = miniVisible || ui.isMiniMode ? sentQueue.take(currentQueue()) : undefined;
    try {
      await emitTo(MINI_LABEL, 'mini-player:state', queue ? { ...state, queue } : state);
    } catch (e) {
      sentQueue.forget();
      throw e;
    }
    await applied;
  }

  async function setVisibility(visible: boolean): Promise<void> {
    if (await findWindow(MINI_LABEL)) await emitTo(MINI_LABEL, 'mini-player:visibility', { visible });
  }

  async function hideStrip(): Promise<void> {
    const w = await findWindow(MINI_LABEL);
    if (w) {
      await setVisibility(false);
      await w.hide();
    }
    miniVisible = false;
  }

  async function showMain(): Promise<void> {
    await mainWindow.unminimize();
    await mainWindow.show();
    await mainWindow.setFocus();
  }

  async function enterMiniMode(): Promise<void> {
    const w = await getOrCreate();
    await waitReady();
    await w.setAlwaysOnTop(true);
    await pushState();
    await setVisibility(true);
    await w.show();
    miniVisible = true;
    await mainWindow.hide();
  }

  async function restoreMain(): Promise<void> {
    ui.isMiniMode = false;
    await hideStrip();
    await showMain();
  }

  async function closeStrip(): Promise<void> {
    ui.isMiniMode = false;
    await hideStrip();
  }

  // The tray asked for the main window: it comes back and the strip stays as it was.
  async function showMainFromTray(): Promise<void> {
    if (miniVisible && ui.isMiniMode) keepStripOnce = true;
    ui.isMiniMode = false;
    if (!miniVisible) await hideStrip();
    await showMain();
  }

  function onAction(payload: unknown): void {
    const a = payload as MiniAction | null;
    switch (a?.type) {
      case 'toggle-play':
        return playbackDomain.togglePlay();
      case 'prev-song':
        return playbackDomain.prevSong();
      case 'next-song':
        return playbackDomain.nextSong();
      case 'set-volume':
        if (typeof a.volume === 'number' && Number.isFinite(a.volume)) {
          playbackDomain.setVolume(Math.min(Math.max(Math.round(a.volume), 0), 100));
        }
        return;
      case 'toggle-mute':
        return playbackDomain.toggleMute();
      case 'play-song':
        if (a.song && typeof a.song.path === 'string') playbackDomain.playSong(a.song);
        return;
      case 'restore-main':
        void restoreMain().catch((e) => console.error('Failed to restore main window:', e));
        return;
      case 'close':
        void closeStrip().catch((e) => console.error('Failed to hide mini player window:', e));
        return;
    }
  }

  function onBounds(payload: unknown): void {
    const p = payload as Partial<Point> | null;
    if (typeof p?.x !== 'number' || typeof p?.y !== 'number') return;
    const text = savedPositionText({ x: p.x, y: p.y });
    if (!text) return;
    try {
      localStorage.setItem(MINI_BOUNDS_KEY, text);
    } catch (e) {
      console.error('Failed to save mini player position:', e);
    }
  }

  // The strip goes before the main window closes.
  async function destroyStrip(): Promise<void> {
    try {
      const w = await findWindow(MINI_LABEL);
      if (w) await w.destroy();
    } catch (e) {
      console.error('Failed to destroy mini player window:', e);
    }
    creating = null;
    sentQueue.forget();
    miniVisible = false;
  }

  async function start(): Promise<void> {
    const subscribed = await Promise.all([
      // A strip asks right after it told it is ready, and that ready already made the next
      // snapshot carry the whole queue: answering with it again would send a library twice.
      listen('mini-player:request-state', () => {
        void pushState().catch((e) => console.error('Failed to push mini player state:', e));
      }),
      listen('app:show-main', () => void showMainFromTray().catch((e) => console.error('Failed to show main window:', e))),
      // A page that is ready holds nothing yet (a new strip, or one loaded again).
      listen('mini-player:ready', () => {
        sentQueue.forget();
        miniReady = true;
        releaseReady?.();
      }),
      listen('mini-player:state-applied', () => {
        const release = releaseApplied;
        releaseApplied = null;
        release?.();
      }),
      listen('mini-player:action', onAction),
      listen('mini-player:bounds', onBounds),
    ]);
    offs.push(...subscribed);
    releaseClose = await addMainCloseStep(destroyStrip);
    if (disposed) return stop();
    const w = await getOrCreate();
    await waitReady();
    await pushState();
    // Mini mode entered meanwhile: the strip it shows stays.
    if (ui.isMiniMode) return;
    await setVisibility(false);
    await w.hide();
    miniVisible = false;
  }

  function stop(): void {
    while (offs.length) offs.pop()!();
    releaseClose?.();
    releaseClose = null;
  }

  watch(
    () => ui.isMiniMode,
    (on) => {
      if (on) {
        // A failure here goes to the page's global error handling.
        void enterMiniMode();
      } else if (keepStripOnce) {
        keepStripOnce = false;
      } else {
        void hideStrip().catch((e) => console.error('Failed to hide mini player window:', e));
      }
    },
  );

  // Each list is a new array whenever it changes, so the sources are compared as they are:
  // walking a large library's view on every change took longer than a frame.
  watch(
    [
      () => playback.currentSong,
      () => playback.isPlaying,
      () => playback.volume,
      () => playback.playQueue,
      () => views.currentViewSongs.value,
      () => currentLyricLine.value.text,
    ],
    () => {
      if (miniVisible) void pushState().catch((e) => console.error('Failed to push mini player state:', e));
    },
  );

  onMounted(() => {
    void start().catch((e) => console.error('Failed to create mini player window:', e));
  });
  onUnmounted(() => {
    disposed = true;
    stop();
  });
}
