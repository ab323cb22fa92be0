// The numbers of the playback controller: the listen account, the record of a finished
// listen, the clock's correction, seek acknowledgements, volume and durations.
import type { RecordPlayPayload } from '../services/api';
import type { LibrarySong } from '../types/library';

// Listening time that sounded, counted along the playing position: a stretch runs from
// where playing started (or a seek landed) to where the position is when it stops. Pauses,
// stalls (the back end's position stands while the page's clock runs) and failed files add
// nothing; seeks neither add nor remove time. Positions in seconds.
export class ListenAccount {
  seconds = 0;
  from: number | null = null;

  start(position: number): void {
    this.from = position;
  }
  // Adds the stretch up to `position` and stops counting.
  stop(position: number): void {
    if (this.from !== null) this.seconds += Math.max(0, position - this.from);
    this.from = null;
  }
  // A seek while playing: the stretch so far counts, the next one starts at `target`.
  restart(position: number, target: number): void {
    if (this.from === null) return;
    this.stop(position);
    this.start(target);
  }
  // Never more than the song's duration (when it is known).
  listened(position: number, duration = 0): number {
    const total = this.seconds + (this.from === null ? 0 : Math.max(0, position - this.from));
    return duration > 0 ? Math.min(total, duration) : total;
  }
  reset(): void {
    this.seconds = 0;
    this.from = null;
  }
}

export const MIN_LISTEN_SECONDS = 10;

// The file name without its last extension.
export function baseName(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The song's trimmed title, else its file name without the extension.
export function songTitle(song: Pick<LibrarySong, 'title' | 'path'>): string {
  const t = typeof song.title === 'string' ? song.title.trim() : '';
  return t || baseName(song.path);
}

// What a finished listen reports; none under ten seconds.
export function recordPlayPayload(song: LibrarySong, listenedSeconds: number): RecordPlayPayload | null {
  if (!(listenedSeconds >= MIN_LISTEN_SECONDS)) return null;
  return {
    songPath: song.path,
    listenedMs: Math.floor(listenedSeconds * 1000),
    durationMs: Math.floor((Number(song.duration) || 0) * 1000),
    title: songTitle(song),
    artist: song.artist || '',
    album: song.album || '',
    trackNumber: typeof song.track_number === 'string' ? song.track_number : null,
  };
}

export const CLOCK_TOLERANCE_SECONDS = 0.05;
export const CLOCK_CORRECTION_MS = 1000;

// The back end's position replaces the page's only when they differ by more than 0.05 s.
export function needsClockCorrection(reported: number, shown: number): boolean {
  return Number.isFinite(reported) && Math.abs(reported - shown) > CLOCK_TOLERANCE_SECONDS;
}

// The time of a seek acknowledgement that counts: only the latest seek's.
export function acknowledgedSeekTime(payload: unknown, latestSeek: number): number | null {
  const p = payload as { request_id?: unknown; time?: unknown } | null;
  if (!p || p.request_id !== latestSeek || typeof p.time !== 'number' || !Number.isFinite(p.time)) return null;
  return p.time;
}

export function clampSeekTarget(seconds: number, duration: number): number {
  const d = Number.isFinite(duration) && duration > 0 ? duration : 0;
  if (!Number.isFinite(seconds)) return 0;
  return Math.min(Math.max(seconds, 0), d);
}

// The fraction of x across a box, limited to 0..1.
export function fractionAcross(x: number, left: number, width: number): number {
  if (!(width > 0)) return 0;
  return Math.min(1, Math.max(0, (x - left) / width));
}

// Mute: a volume above 0 becomes 0, a volume of 0 becomes 100.
export const mutedVolume = (volume: number) => (volume > 0 ? 0 : 100);

// The whole number a volume slider's text gives, or null.
export function parseVolume(text: unknown): number | null {
  const n = parseInt(String(text), 10);
  return Number.isFinite(n) ? n : null;
}

export function formatDuration(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds) || seconds < 0) return '00:00';
  const m = Math.floor(seconds / 60);
  const s = Math.floor(seconds % 60);
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}
