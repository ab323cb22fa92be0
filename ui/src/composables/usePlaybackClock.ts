// The page's playback clock: the position runs from an anchor and is corrected from the back
// end once a second (never while a seek is pending). Nothing is written per animation frame:
// the store's time moves at each whole second of the position and at the marks asked for
// (lyric line starts), and whoever draws finer (the progress line) reads `position()` on
// its own timer. The back end tells the end of a track; the clock ends one itself only when
// that word is overdue, from a timer, so a hidden window (which gets no frames) loses nothing.
import { CLOCK_CORRECTION_MS, needsClockCorrection } from '../logic/playbackNumbers';
import { nextClockWake } from '../logic/progressSteps';
import { END_FALLBACK_SECONDS } from '../logic/trackEvents';
import type { usePlaybackStore } from '../stores/playback';

export interface Timers {
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (id: unknown) => void;
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (id: unknown) => void;
}

export const browserTimers: Timers = {
  now: () => performance.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

export interface ClockDeps {
  playback: ReturnType<typeof usePlaybackStore>;
  timers: Timers;
  progress: () => Promise<number>;
  isSeekPending: () => boolean;
  onTrackEnd: () => void;
}

export function createPlaybackClock({ playback, timers, progress, isSeekPending, onTrackEnd }: ClockDeps) {
  let stamp = 0;
  let position = 0;
  let wake: unknown = null;
  let correction: unknown = null;
  let marks: () => readonly number[] = () => [];

  const durationOf = () => Number(playback.currentSong?.duration) || 0;
  const running = () => correction !== null;

  function anchor(at: number): void {
    stamp = timers.now();
    position = at;
    playback.currentTime = at;
    if (running()) schedule();
  }

  // Where playback stands now: the anchor plus the time since, while running; never past
  // the song's duration.
  function now(): number {
    const t = position + (running() ? (timers.now() - stamp) / 1000 : 0);
    const duration = durationOf();
    return Math.max(0, duration > 0 ? Math.min(t, duration) : t);
  }

  function unschedule(): void {
    if (wake !== null) timers.clearTimeout(wake);
    wake = null;
  }

  function schedule(): void {
    unschedule();
    const t = position + (timers.now() - stamp) / 1000;
    const ms = nextClockWake(t, durationOf(), END_FALLBACK_SECONDS, marks());
    if (ms !== null) wake = timers.setTimeout(step, ms);
  }

  // Stopping keeps the position reached.
  function stop(): void {
    if (running()) anchor(now());
    unschedule();
    if (correction !== null) timers.clearInterval(correction);
    correction = null;
  }

  function step(): void {
    wake = null;
    const song = playback.currentSong;
    if (!song || !playback.isPlaying || !running()) return;
    const t = position + (timers.now() - stamp) / 1000;
    const duration = Number(song.duration) || 0;
    if (duration > 0 && t >= duration + END_FALLBACK_SECONDS) {
      anchor(duration);
      stop();
      onTrackEnd();
      return;
    }
    playback.currentTime = duration > 0 ? Math.min(t, duration) : t;
    schedule();
  }

  function correct(): void {
    if (!playback.isPlaying || isSeekPending()) return;
    progress().then(
      (reported) => {
        if (!playback.isPlaying || isSeekPending() || correction === null) return;
        if (needsClockCorrection(reported, now())) anchor(reported);
      },
      () => undefined,
    );
  }

  function start(): void {
    stop();
    correction = timers.setInterval(correct, CLOCK_CORRECTION_MS);
    anchor(playback.currentTime);
  }

  // Positions (seconds) at which the store's time moves besides the whole seconds.
  function setMarks(fn: () => readonly number[]): void {
    marks = fn;
    if (running()) schedule();
  }

  return { anchor, start, stop, position: now, isRunning: running, setMarks };
}

export type PlaybackClock = ReturnType<typeof createPlaybackClock>;
