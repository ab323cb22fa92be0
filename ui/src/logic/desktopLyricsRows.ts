// What the desktop-lyrics window shows at a lyric time: its own clock, the current line,
// the one or two rows, the words of a row and how far each word is sung.
import { findCurrentLyricIndex, type DisplayLyricLine, type LyricsStatus } from './lyricLines';

export interface ClockSync {
  playbackTime: number;
  syncedAt: number;
  isPlaying: boolean;
}

// The window's clock after a push: a playing payload has gone on since it was sent.
export function syncedPlaybackTime(p: ClockSync, now: number): number {
  const elapsed = p.isPlaying ? Math.max(0, (now - p.syncedAt) / 1000) : 0;
  return Math.max(0, (Number(p.playbackTime) || 0) + elapsed);
}

export const lyricTime = (playbackTime: number, audioDelay: number) => Math.max(0, playbackTime - audioDelay);

export const currentIndexAt = (lines: readonly DisplayLyricLine[], t: number) => findCurrentLyricIndex(lines, t, 0);

// The first row of the pair in double-line mode: the pair stays while its second line
// plays and moves on as a whole.
export function nextPairStart(pairStart: number, currentIndex: number): number {
  const c = Math.max(currentIndex, 0);
  return pairStart < 0 || c < pairStart || c > pairStart + 1 ? c : pairStart;
}

export function visibleRows(lineCount: number, currentIndex: number, doubleLine: boolean, pairStart: number): number[] {
  if (lineCount === 0) return [];
  if (!doubleLine) return [Math.max(currentIndex, 0)];
  return pairStart + 1 < lineCount ? [pairStart, pairStart + 1] : [pairStart];
}

const lineKey = (l: DisplayLyricLine) => `${l.time}:${l.text}:${l.translation}:${l.romaji}`;

// The identity of the shown block: a change cross-fades it.
export function blockKey(
  lines: readonly DisplayLyricLine[],
  rows: readonly number[],
  doubleLine: boolean,
  status: LyricsStatus,
  fallback: string,
): string {
  if (lines.length === 0 || rows.length === 0) return `${status}:${fallback}`;
  if (!doubleLine) return lineKey(lines[rows[0]]);
  return rows.map((i) => lineKey(lines[i])).join('|');
}

export function emptyText(status: LyricsStatus, fallback: string): string {
  if (status === 'loading') return 'Loading lyrics...';
  if (status === 'error') return 'Lyrics unavailable';
  return fallback;
}

export interface TimedWord {
  text: string;
  start: number;
  end: number;
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// The coloured words of a line: its timed words, or the whole text as one word.
export function rowWords(line: DisplayLyricLine): TimedWord[] {
  const timed = (line.words ?? []).filter((w) => w.text && finite(w.start) && finite(w.end) && w.end > w.start);
  if (timed.length) return timed.map((w) => ({ text: w.text, start: w.start, end: w.end }));
  const start = finite(line.time) ? line.time : 0;
  const end = finite(line.endTime) ? Math.max(start + 0.8, line.endTime) : start + 3;
  return [{ text: line.text, start, end }];
}

export function wordProgress(t: number, w: TimedWord): number {
  const p = (t - w.start) / Math.max(0.001, w.end - w.start);
  return Math.min(1, Math.max(0, p));
}

export interface SecondaryLine {
  kind: 'romaji' | 'translation';
  text: string;
}

export function secondaryLines(line: DisplayLyricLine, showRomaji: boolean, showTranslation: boolean): SecondaryLine[] {
  const out: SecondaryLine[] = [];
  if (showRomaji && line.romaji) out.push({ kind: 'romaji', text: line.romaji });
  if (showTranslation && line.translation) out.push({ kind: 'translation', text: line.translation });
  return out;
}
