// The desktop-lyrics window's copy of what the main window pushes: the lines, the status,
// the settings and a clock of its own that runs every frame between the pushes.
import { computed, onMounted, onUnmounted, ref, shallowRef, watch, type InjectionKey, type Ref } from 'vue';
import { normalizeDisplayLine, type DisplayLyricLine, type LyricsStatus } from '../logic/lyricLines';
import {
  createDefaultDesktopLyricsSettings,
  normalizeDesktopLyricsSettings,
  type DesktopLyricsSettings,
} from '../logic/settingsModel';
import {
  currentIndexAt,
  lyricTime,
  nextPairStart,
  syncedPlaybackTime,
  visibleRows,
} from '../logic/desktopLyricsRows';

export interface DesktopLyricsViewSettings extends DesktopLyricsSettings {
  showTranslation: boolean;
  showRomaji: boolean;
}

const STATUSES: readonly LyricsStatus[] = ['idle', 'loading', 'ready', 'empty', 'error'];

type Payload = Record<string, unknown> | null | undefined;

// The window's lyric time in seconds, for the parts that follow it every frame.
export const DESKTOP_LYRICS_TIME: InjectionKey<Readonly<Ref<number>>> = Symbol('desktop-lyrics-time');

export function useDesktopLyricsFeed() {
  const playbackTime = ref(0);
  const isPlaying = ref(false);
  const audioDelay = ref(0);
  const lines = shallowRef<DisplayLyricLine[]>([]);
  const status = ref<LyricsStatus>('idle');
  const fallbackText = ref('Instrumental / No lyrics');
  const themeColors = ref<string[]>([]);
  const settings = ref<DesktopLyricsViewSettings>({
    ...createDefaultDesktopLyricsSettings(),
    showTranslation: true,
    showRomaji: false,
  });

  function resync(p: Record<string, unknown>) {
    playbackTime.value = syncedPlaybackTime(
      { playbackTime: Number(p.playbackTime) || 0, syncedAt: Number(p.syncedAt) || Date.now(), isPlaying: p.isPlaying === true },
      Date.now(),
    );
    isPlaying.value = p.isPlaying === true;
  }

  function applyDelay(p: Record<string, unknown>) {
    const d = Number(p.audioDelay);
    audioDelay.value = Number.isFinite(d) ? d : 0;
  }

  function applyState(raw: Payload) {
    if (!raw || typeof raw !== 'object') return;
    lines.value = Array.isArray(raw.parsedLyrics)
      ? raw.parsedLyrics.map((l) => normalizeDisplayLine((l ?? {}) as Record<string, unknown>))
      : [];
    status.value = STATUSES.includes(raw.lyricsStatus as LyricsStatus) ? (raw.lyricsStatus as LyricsStatus) : 'idle';
    fallbackText.value = typeof raw.fallbackText === 'string' ? raw.fallbackText : '';
    themeColors.value = Array.isArray(raw.themeColors) ? raw.themeColors.filter((c) => typeof c === 'string') : [];
    const s = (raw.settings ?? {}) as Record<string, unknown>;
    const merged = { ...settings.value, ...s };
    settings.value = {
      ...normalizeDesktopLyricsSettings(merged),
      showTranslation: typeof merged.showTranslation === 'boolean' ? merged.showTranslation : true,
      showRomaji: typeof merged.showRomaji === 'boolean' ? merged.showRomaji : false,
    };
    applyDelay(raw);
    resync(raw);
  }

  function applyPlayback(raw: Payload) {
    if (!raw || typeof raw !== 'object') return;
    applyDelay(raw);
    resync(raw);
  }

  // The clock runs on frames only while the song plays: paused, nothing moves.
  let frame = 0;
  let last = 0;
  function tick(now: number) {
    frame = 0;
    if (last) playbackTime.value += Math.max(0, now - last) / 1000;
    last = now;
    if (isPlaying.value) frame = requestAnimationFrame(tick);
  }
  function follow(playing: boolean) {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    last = 0;
    if (playing) frame = requestAnimationFrame(tick);
  }
  onMounted(() => follow(isPlaying.value));
  watch(isPlaying, follow);
  onUnmounted(() => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
  });

  const t = computed(() => lyricTime(playbackTime.value, audioDelay.value));
  const currentIndex = computed(() => currentIndexAt(lines.value, t.value));
  const pairStart = ref(-1);
  watch(
    [currentIndex, lines],
    ([index]) => {
      pairStart.value = nextPairStart(pairStart.value, index);
    },
    { immediate: true },
  );
  const rows = computed(() =>
    visibleRows(lines.value.length, currentIndex.value, settings.value.showDoubleLine, pairStart.value),
  );
  // The active row: the current line, the first before any has started.
  const activeIndex = computed(() => (lines.value.length ? Math.max(currentIndex.value, 0) : -1));

  return {
    playbackTime,
    isPlaying,
    audioDelay,
    lines,
    status,
    fallbackText,
    themeColors,
    settings,
    t,
    currentIndex,
    activeIndex,
    rows,
    applyState,
    applyPlayback,
  };
}
