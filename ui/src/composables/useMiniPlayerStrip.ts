// The strip's side of mini mode: it renders the snapshots the main window sends, sends every
// user action back, reports its moves and keeps its size and marquee timer.
import { nextTick, onMounted, onUnmounted, ref, shallowRef, watch } from 'vue';
import { emitTo, getCurrentWindow, listen } from '../host';
import { MINI_WIDTH } from '../logic/miniPlayerPosition';
import { miniHeight } from '../logic/miniPlayerView';
import { nextQueue } from '../logic/miniPlayerQueue';
import type { LibrarySong } from '../types/library';

const MAIN_LABEL = 'main';
const MARQUEE_DELAY_MS = 5000;

export type StripAction =
  | { type: 'toggle-play' | 'prev-song' | 'next-song' | 'toggle-mute' | 'restore-main' | 'close' }
  | { type: 'set-volume'; volume: number }
  | { type: 'play-song'; song: LibrarySong };

interface MiniState {
  currentSong?: LibrarySong | null;
  coverUrl?: string;
  isPlaying?: boolean;
  volume?: number;
  queue?: LibrarySong[];
  lyricText?: string;
}

export function useMiniPlayerStrip(hooks: { onMoved?: () => void; onHidden?: () => void } = {}) {
  const win = getCurrentWindow();
  const currentSong = shallowRef<LibrarySong | null>(null);
  const coverUrl = ref('');
  const isPlaying = ref(false);
  const volume = ref(100);
  const queue = shallowRef<LibrarySong[]>([]);
  const lyricText = ref('');
  const isVisible = ref(false);
  const showList = ref(false);
  const showVolume = ref(false);
  const isHovering = ref(false);
  const showMarquee = ref(false);
  const isVolumeDragging = ref(false);

  function sendAction(action: StripAction): void {
    emitTo(MAIN_LABEL, 'mini-player:action', action).catch((e) => console.error('Failed to send mini player action:', e));
  }

  let marqueeTimer: ReturnType<typeof setTimeout> | null = null;
  function clearMarquee(): void {
    if (marqueeTimer) clearTimeout(marqueeTimer);
    marqueeTimer = null;
    showMarquee.value = false;
  }
  function restartMarquee(): void {
    clearMarquee();
    if (!isVisible.value || !isPlaying.value) return;
    marqueeTimer = setTimeout(() => {
      marqueeTimer = null;
      if (!isHovering.value) showMarquee.value = true;
    }, MARQUEE_DELAY_MS);
  }
  function pointerEntered(): void {
    isHovering.value = true;
    clearMarquee();
  }
  function pointerLeft(): void {
    isHovering.value = false;
    restartMarquee();
  }

  async function applySize(): Promise<void> {
    const size = { width: MINI_WIDTH, height: miniHeight({ showList: showList.value, showVolume: showVolume.value, isVolumeDragging: isVolumeDragging.value }) };
    try {
      await win.setMinSize(size);
      await win.setMaxSize(size);
      await win.setSize(size, 'logical');
    } catch (e) {
      console.error('Failed to resize mini player window:', e);
    }
  }

  function applyState(payload: unknown): void {
    const s = (payload ?? {}) as MiniState;
    currentSong.value = s.currentSong ?? null;
    coverUrl.value = typeof s.coverUrl === 'string' ? s.coverUrl : '';
    isPlaying.value = s.isPlaying === true;
    volume.value = typeof s.volume === 'number' ? s.volume : 100;
    // A snapshot without a queue leaves the list as it was sent last.
    queue.value = nextQueue(queue.value, s);
    lyricText.value = typeof s.lyricText === 'string' ? s.lyricText : '';
    void nextTick(() => emitTo(MAIN_LABEL, 'mini-player:state-applied').catch((e) => console.error('Failed to confirm mini player state:', e)));
  }

  function applyVisibility(payload: unknown): void {
    isVisible.value = (payload as { visible?: unknown } | null)?.visible === true;
    if (isVisible.value) {
      restartMarquee();
    } else {
      clearMarquee();
      showVolume.value = false;
      isVolumeDragging.value = false;
      hooks.onHidden?.();
    }
  }

  async function reportMove(): Promise<void> {
    const [p, scale] = await Promise.all([win.outerPosition(), win.scaleFactor()]);
    const s = scale || 1;
    await emitTo(MAIN_LABEL, 'mini-player:bounds', { x: p.x / s, y: p.y / s });
  }

  watch(isPlaying, restartMarquee);
  watch([showList, showVolume, isVolumeDragging], () => void applySize());

  const offs: (() => void)[] = [];
  let unmounted = false;
  onMounted(async () => {
    win.setAlwaysOnTop(true).catch((e) => console.error('Failed to set mini player always on top:', e));
    void applySize();
    restartMarquee();
    const subscribed = await Promise.all([
      listen('mini-player:state', applyState),
      listen('mini-player:visibility', applyVisibility),
      win.onMoved(() => {
        void reportMove().catch((e) => console.error('Failed to report mini player position:', e));
        hooks.onMoved?.();
      }),
      // Its own close request never destroys the strip: it acts as its close button.
      win.onCloseRequested(() => sendAction({ type: 'close' })),
    ]);
    offs.push(...subscribed);
    if (unmounted) return void offs.splice(0).forEach((off) => off());
    await emitTo(MAIN_LABEL, 'mini-player:ready');
    await emitTo(MAIN_LABEL, 'mini-player:request-state');
  });
  onUnmounted(() => {
    unmounted = true;
    clearMarquee();
    offs.splice(0).forEach((off) => off());
  });

  return {
    currentSong,
    coverUrl,
    isPlaying,
    volume,
    queue,
    lyricText,
    isVisible,
    showList,
    showVolume,
    isHovering,
    showMarquee,
    isVolumeDragging,
    sendAction,
    pointerEntered,
    pointerLeft,
  };
}
