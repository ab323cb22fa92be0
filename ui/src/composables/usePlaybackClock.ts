// The page's playback clock: the position runs from an anchor, is drawn every animation
// frame and corrected from the back end once a second (never while a seek is pending). The
// back end tells the end of a track; the frame loop ends one itself only when that word is
// overdue, so a hidden window (which gets no frames) loses nothing.
import { CLOCK_CORRECTION_MS, needsClockCorrection } from '../logic/playbackNumbers';
import { END_FALLBACK_SECONDS } from '../logic/trackEvents';
import type { usePlaybackStore } from '../stores/playback';

export interface Timers {
  now: () => number;
  requestFrame: (fn: () => void) => number;
  cancelFrame: (id: number) => void;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (id: unknown) => void;
  setTimeout: (fn: () => void, ms: number) => unknown;
}

export const browserTimers: Timers = {
  now: () => performance.now(),
  requestFrame: (fn) => requestAnimationFrame(() => fn()),
  cancelFrame: (id) => cancelAnimationFrame(id),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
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
  let frame: number | null = null;
  let correction: unknown = null;

  function anchor(at: number): void {
    stamp = timers.now();
    position = at;
    playback.currentTime = at;
  }

  const durationOf = () => Number(playback.currentSong?.duration) || 0;
  const running = () => frame !== null || correction !== null;

  // Where playback stands now: the anchor plus the time since, while running; never past
  // the song's duration.
  function now(): number {
    const t = position + (running() ? (timers.now() - stamp) / 1000 : 0);
    const duration = durationOf();
    return Math.max(0, duration > 0 ? Math.min(t, duration) : t);
  }

  // Stopping keeps the position reached.
  function stop(): void {
    if (running()) anchor(now());
    if (frame !== null) timers.cancelFrame(frame);
    frame = null;
    if (correction !== null) timers.clearInterval(correction);
    correction = null;
  }

  function tick(): void {
    frame = null;
    const song = playback.currentSong;
    if (!song || !playback.isPlaying) return;
    const t = position + (timers.now() - stamp) / 1000;
    const duration = Number(song.duration) || 0;
    if (duration > 0 && t >= duration + END_FALLBACK_SECONDS) {
      anchor(duration);
      stop();
      onTrackEnd();
      return;
    }
    playback.currentTime = duration > 0 ? Math.min(t, duration) : t;
    frame = timers.requestFrame(tick);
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
    anchor(playback.currentTime);
    frame = timers.requestFrame(tick);
    correction = timers.setInterval(correct, CLOCK_CORRECTION_MS);
  }

  return { anchor, start, stop, position: now, isRunning: running };
}

export type PlaybackClock = ReturnType<typeof createPlaybackClock>;
