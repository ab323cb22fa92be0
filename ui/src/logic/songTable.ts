// The song table's arithmetic: the rendered slice, row numbers, memory keys, the
// initial-letter rail, the current row's visibility and the quality badge.
import type { LibrarySong } from '../types/library';
import { getInitialLetter, initialLetterKeys } from './initialLetter';

export const ROW_HEIGHT = 72;
export const OVERSCAN = 20;
// Rows this far beyond the view are drawn; the overscan rows past them exist undrawn.
export const DRAWN_MARGIN = 4;
export const REMEMBERED_COVERS = 72;
export const SCROLLBAR_HOT_ZONE = 48;
export const SCROLLBAR_LINGER_MS = 900;
export const INDEX_HOT_ZONE = 72;
export const INDEX_HIDE_DELAY_MS = 500;

export interface Slice {
  start: number;
  end: number;
  topSpacer: number;
  bottomSpacer: number;
}

export function windowSlice(count: number, scrollTop: number, containerHeight: number): Slice {
  const first = Math.floor(Math.max(0, scrollTop) / ROW_HEIGHT);
  const visible = Math.ceil(Math.max(0, containerHeight) / ROW_HEIGHT);
  const start = Math.min(count, Math.max(0, first - OVERSCAN));
  const end = Math.max(start, Math.min(count, first + visible + OVERSCAN));
  return { start, end, topSpacer: start * ROW_HEIGHT, bottomSpacer: (count - end) * ROW_HEIGHT };
}

// The rows that are laid out and painted: the visible ones and a margin on each side. The
// other overscan rows keep their place and content but skip layout and paint; a scrolled
// frame then draws what comes into view, not all fifty rows of the window.
export function drawnRows(scrollTop: number, containerHeight: number): { from: number; to: number } {
  const first = Math.floor(Math.max(0, scrollTop) / ROW_HEIGHT);
  const visible = Math.ceil(Math.max(0, containerHeight) / ROW_HEIGHT);
  return { from: Math.max(0, first - DRAWN_MARGIN), to: first + visible + 1 + DRAWN_MARGIN };
}

// Rows stand in the order of their slots (index modulo the slot count): the rendered slice
// from start, in index order, begins that order after this many rows (0: it is that order).
export function slotRotation(start: number, length: number, slots: number): number {
  if (slots <= 0) return 0;
  const at = (slots - (start % slots)) % slots;
  return at < length ? at : 0;
}

export const rowNumber = (index: number) => String(index + 1).padStart(2, '0');

// The pages whose positions are kept apart; any other route keeps the last of these.
const memoryPages = new Set(['/', '/favorites', '/recent']);

export function memoryPage(routePath: string, last: string): string {
  return memoryPages.has(routePath) ? routePath : last;
}

export function tableMemoryKey(page: string, scopeKey: string, localSortMode: string, folderSortMode: string): string {
  return `song-table::${page}::${scopeKey}::${localSortMode}::${folderSortMode}`;
}

// The scope key that Home passes for its current view.
export function homeScopeKey(view: string, filter: string, folder: string, activeRoot: string | null): string {
  if (view === 'folder') return `folder::${folder}::${activeRoot ?? ''}`;
  if (view === 'artist' || view === 'album' || view === 'playlist') return `${view}::${filter}`;
  if (view === 'statistics') return 'statistics';
  return 'all';
}

export const songFileName = (path: string) => path.slice(path.lastIndexOf('/') + 1);

export function stemOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The title, else the file name without its last extension.
export function rowTitle(song: { title?: string | null; name?: string | null; path: string }): string {
  if (song.title) return song.title;
  return stemOf(song.name || songFileName(song.path));
}

export type LetterKey = 'title' | 'name';

// Which key orders the list by a name, when the rail applies at all.
export function railKey(routePath: string, count: number, view: string, localSortMode: string, folderSortMode: string): LetterKey | null {
  if (routePath !== '/' || count === 0) return null;
  if (view === 'all' && localSortMode === 'title') return 'title';
  if (view === 'folder' && folderSortMode === 'title') return 'title';
  if (view === 'folder' && folderSortMode === 'name') return 'name';
  return null;
}

export function letterOf(song: { title?: string | null; name?: string | null; path: string }, key: LetterKey): string {
  const text = key === 'title' ? song.title || song.name || songFileName(song.path) : song.name || songFileName(song.path);
  return getInitialLetter(text);
}

// The first row of each letter.
export function firstRows(letters: readonly string[]): Map<string, number> {
  const out = new Map<string, number>();
  letters.forEach((l, i) => {
    if (!out.has(l)) out.set(l, i);
  });
  return out;
}

// The letter to jump to: the letter itself when it has rows, else the nearest one that has,
// the following before the preceding at each distance.
export function jumpLetter(first: ReadonlyMap<string, number>, letter: string): string | null {
  const at = initialLetterKeys.indexOf(letter);
  if (at < 0) return null;
  for (let d = 0; d < initialLetterKeys.length; d++) {
    for (const i of d === 0 ? [at] : [at + d, at - d]) {
      const k = initialLetterKeys[i];
      if (k !== undefined && first.has(k)) return k;
    }
  }
  return null;
}

// The rail letter under a pointer during a letter drag.
export function letterAtOffset(y: number, railTop: number, railHeight: number): number {
  const offset = Math.min(Math.max(y - railTop, 0), railHeight);
  const i = Math.floor(offset / Math.max(railHeight / initialLetterKeys.length, 1));
  return Math.min(Math.max(i, 0), initialLetterKeys.length - 1);
}

export function isRowVisible(index: number, scrollTop: number, viewHeight: number): boolean {
  return index * ROW_HEIGHT + ROW_HEIGHT > scrollTop && index * ROW_HEIGHT < scrollTop + viewHeight;
}

// The library root that holds a folder: the longest root that is the folder or above it.
export function rootOfFolder(roots: readonly string[], folder: string): string | null {
  const trim = (p: string) => (p.length > 1 ? p.replace(/\/+$/, '') : p);
  const f = trim(folder);
  let best: string | null = null;
  for (const root of roots) {
    const r = trim(root);
    const inside = f === r || f.startsWith(r === '/' ? '/' : r + '/');
    if (inside && (best === null || trim(best).length < r.length)) best = root;
  }
  return best;
}

// Quality badge.
export type QualityTier = 'HR' | 'SQ' | 'HQ';

export interface QualityInput {
  bitrate: number;
  sampleRate: number;
  bitDepth: number;
  format: string;
  codec: string;
  container: string;
}

type QualityFacts = Pick<LibrarySong, 'bitrate' | 'sample_rate' | 'bit_depth' | 'format' | 'codec' | 'container'>;

// A song record's badge facts, absent ones as 0 or empty: a listed row and a scan record of
// one song give the same.
export function qualityInputOf(song: Partial<QualityFacts>): QualityInput {
  return {
    bitrate: Number(song.bitrate) || 0,
    sampleRate: Number(song.sample_rate) || 0,
    bitDepth: Number(song.bit_depth) || 0,
    format: song.format || '',
    codec: String(song.codec ?? ''),
    container: String(song.container ?? ''),
  };
}

const losslessKeys = new Set(['aif', 'aiff', 'flac', 'wav', 'alac', 'ape', 'pcm']);
const lowThresholdKeys = new Set(['aac', 'm4a', 'm4b', 'mp4', 'oga', 'ogg', 'opus', 'vorbis', 'wma']);

const qualityKey = (q: Pick<QualityInput, 'codec' | 'format'>) => (q.codec || q.format || '').toLowerCase();

export function qualityTier(q: QualityInput): QualityTier | null {
  const key = qualityKey(q);
  if (losslessKeys.has(key)) return q.bitDepth > 16 || q.sampleRate > 44100 ? 'HR' : 'SQ';
  const threshold = lowThresholdKeys.has(key) ? 256 : 320;
  return q.bitrate >= threshold ? 'HQ' : null;
}

export const qualityTitles: Record<QualityTier, string> = { HR: '高解析无损', SQ: '标准无损', HQ: '高品质音乐' };

export function qualitySubtitle(q: QualityInput): string {
  const parts: string[] = [];
  if (q.bitDepth > 0) parts.push(`${q.bitDepth}-bit`);
  if (q.sampleRate > 0) parts.push(`${String(q.sampleRate / 1000)} kHz`);
  const name = (q.codec || q.format || '').toUpperCase();
  const container = (q.container || '').toUpperCase();
  if (name) parts.push(container && container !== name ? `${name} / ${container}` : name);
  if (q.bitrate > 0) parts.push(`${q.bitrate} kbps`);
  return parts.join(' · ');
}
