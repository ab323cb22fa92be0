// Rows of the artist and album grids: letter groups with their header rows (sort by name),
// the rows near the visible area, and the pinned letter header.

export const GROUP_END_GAP = 8;
export const LETTER_HEADER_HEIGHT = 24;
export const OVERSCAN_ROWS = 2;
export const ALBUM_COLUMN_GAP = 24;

export function artistColumns(windowWidth: number): number {
  if (windowWidth >= 1536) return 5;
  if (windowWidth >= 1280) return 4;
  if (windowWidth >= 1024) return 3;
  return 2;
}

export function albumColumns(windowWidth: number): number {
  if (windowWidth >= 1536) return 7;
  if (windowWidth >= 1280) return 6;
  if (windowWidth >= 1024) return 5;
  if (windowWidth >= 768) return 4;
  if (windowWidth >= 640) return 3;
  return 2;
}

// An album card's height before one was measured: a square cover plus the text below it.
export function estimatedAlbumCardHeight(containerWidth: number, columns: number): number {
  return (containerWidth - ALBUM_COLUMN_GAP * (columns - 1)) / columns + 108;
}

export type GridRow<T> =
  | { kind: 'header'; key: string; letter: string; top: number; height: number }
  | { kind: 'items'; key: string; items: T[]; start: number; top: number; height: number };

export interface GridMetrics {
  columns: number;
  itemHeight: number;
  rowGap: number;
}

// With letters (sort by name) every run of one initial letter is a group: a header row, then
// rows of `columns` items, the group's last row with the short gap. Without, plain rows.
export function buildGridRows<T>(
  items: readonly T[],
  { columns, itemHeight, rowGap }: GridMetrics,
  letterOf: ((item: T) => string) | null,
): GridRow<T>[] {
  const rows: GridRow<T>[] = [];
  const cols = Math.max(1, columns);
  let top = 0;
  let i = 0;
  while (i < items.length) {
    let end = items.length;
    if (letterOf) {
      const letter = letterOf(items[i]);
      end = i + 1;
      while (end < items.length && letterOf(items[end]) === letter) end++;
      rows.push({ kind: 'header', key: `h:${letter}:${i}`, letter, top, height: LETTER_HEADER_HEIGHT });
      top += LETTER_HEADER_HEIGHT;
    }
    for (let s = i; s < end; s += cols) {
      const last = s + cols >= end;
      const height = itemHeight + (letterOf && last ? GROUP_END_GAP : rowGap);
      rows.push({ kind: 'items', key: `r:${s}`, items: items.slice(s, Math.min(end, s + cols)), start: s, top, height });
      top += height;
    }
    i = end;
  }
  return rows;
}

export const totalHeight = (rows: readonly GridRow<unknown>[]) =>
  rows.length ? rows[rows.length - 1].top + rows[rows.length - 1].height : 0;

// First index whose row ends after y (binary search over the tops).
function firstRowEndingAfter(rows: readonly GridRow<unknown>[], y: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].top + rows[mid].height <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The rows to draw: [first, last) of the rows.
export function visibleRows(
  rows: readonly GridRow<unknown>[],
  scrollTop: number,
  viewHeight: number,
  pitch: number,
  grouped: boolean,
): { first: number; last: number } {
  if (!grouped) {
    const first = Math.max(0, Math.floor(scrollTop / pitch) - OVERSCAN_ROWS);
    const last = Math.min(rows.length, Math.ceil((scrollTop + viewHeight) / pitch) + OVERSCAN_ROWS);
    return { first, last: Math.max(first, last) };
  }
  const from = scrollTop - OVERSCAN_ROWS * pitch;
  const to = scrollTop + viewHeight + OVERSCAN_ROWS * pitch;
  const first = firstRowEndingAfter(rows, from);
  let last = first;
  while (last < rows.length && rows[last].top < to) last++;
  return { first, last };
}

// The header drawn at the top: the last one at or above the scroll top, pushed up by the next.
export function pinnedHeader(
  rows: readonly GridRow<unknown>[],
  scrollTop: number,
): { index: number; letter: string; shift: number } | null {
  let index = -1;
  let next = -1;
  for (let i = 0; i < rows.length; i++) {
    if (rows[i].kind !== 'header') continue;
    if (rows[i].top <= scrollTop) index = i;
    else {
      next = i;
      break;
    }
  }
  if (index < 0) return null;
  const row = rows[index] as Extract<GridRow<unknown>, { kind: 'header' }>;
  const shift = next >= 0 ? Math.max(0, scrollTop + LETTER_HEADER_HEIGHT - rows[next].top) : 0;
  return { index, letter: row.letter, shift };
}

// The name's gradient: h = code + (h × 32 − h) per character in 32 bits, entry |h| mod 8.
export function nameGradientIndex(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (name.charCodeAt(i) + ((h << 5) - h)) | 0;
  return Math.abs(h) % 8;
}

// The list after the dragged item was taken out and put in at the target's index.
export function reorderedKeys<T>(items: readonly T[], from: number, to: number, key: (item: T) => string): string[] | null {
  if (from === to || from < 0 || to < 0 || from >= items.length || to >= items.length) return null;
  const list = items.map(key);
  const [moved] = list.splice(from, 1);
  list.splice(to, 0, moved);
  return list;
}

export function gridScrollMemoryKey(page: 'artists' | 'albums', routePath: string, sortMode: string, search: string) {
  return `${page}-view::${routePath}::${sortMode}::${search.trim()}`;
}
