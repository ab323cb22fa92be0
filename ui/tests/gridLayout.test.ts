import { describe, expect, it } from 'vitest';
import {
  albumColumns,
  artistColumns,
  buildGridRows,
  estimatedAlbumCardHeight,
  gridScrollMemoryKey,
  nameGradientIndex,
  pinnedHeader,
  reorderedKeys,
  totalHeight,
  visibleRows,
} from '../src/logic/gridLayout';

const first = (s: string) => s[0];
const shape = (rows: ReturnType<typeof buildGridRows<string>>) =>
  rows.map((r) => (r.kind === 'header' ? `${r.letter}@${r.top}` : `${r.items.length}x${r.height}@${r.top}`));

describe('grid rows', () => {
  it('11 artists of one letter in 4 columns: a header and rows of 4, 4 and 3, the last with the short gap', () => {
    const names = Array.from({ length: 11 }, (_, i) => `A${i}`);
    const rows = buildGridRows(names, { columns: 4, itemHeight: 72, rowGap: 16 }, first);
    expect(shape(rows)).toEqual(['A@0', '4x88@24', '4x88@112', '3x80@200']);
    expect(totalHeight(rows)).toBe(280);
  });

  it('groups follow runs of a letter; without letters there are no headers and one gap', () => {
    const names = ['A1', 'A2', 'B1', 'C1', 'C2', 'C3'];
    expect(shape(buildGridRows(names, { columns: 2, itemHeight: 10, rowGap: 5 }, first))).toEqual([
      'A@0', '2x18@24', 'B@42', '1x18@66', 'C@84', '2x15@108', '1x18@123',
    ]);
    expect(shape(buildGridRows(names, { columns: 4, itemHeight: 10, rowGap: 5 }, null))).toEqual(['4x15@0', '2x15@15']);
    expect(buildGridRows([], { columns: 4, itemHeight: 10, rowGap: 5 }, first)).toEqual([]);
  });

  it.each([
    [1300, 4, 6],
    [1536, 5, 7],
    [1280, 4, 6],
    [1279, 3, 5],
    [1024, 3, 5],
    [1023, 2, 4],
    [768, 2, 4],
    [700, 2, 3],
    [639, 2, 2],
  ])('a window %s px wide has %s artist and %s album columns', (w, artists, albums) => {
    expect(artistColumns(w)).toBe(artists);
    expect(albumColumns(w)).toBe(albums);
  });

  it('the album estimate is a square cover plus 108 px', () => {
    expect(estimatedAlbumCardHeight(1000, 5)).toBe((1000 - 96) / 5 + 108);
  });
});

describe('rows near the visible area', () => {
  const rows = buildGridRows(
    Array.from({ length: 100 }, (_, i) => `x${i}`),
    { columns: 1, itemHeight: 84, rowGap: 16 },
    null,
  );
  it.each([
    [0, 300, 0, 5],
    [1000, 300, 8, 15],
    [9900, 300, 97, 100],
  ])('without letters, scroll %s height %s: rows %s to %s', (top, h, a, b) => {
    expect(visibleRows(rows, top, h, 100, false)).toEqual({ first: a, last: b });
  });

  it('with letters: rows overlapping two pitches above and below', () => {
    const grouped = buildGridRows(['A1', 'A2', 'A3', 'B1', 'B2', 'B3', 'C1'], { columns: 1, itemHeight: 100, rowGap: 0 }, first);
    // A@0, rows 24..324 (last ends 332), B@332, ...
    expect(visibleRows(grouped, 0, 100, 100, true)).toEqual({ first: 0, last: 4 });
    const mid = visibleRows(grouped, 600, 100, 100, true);
    expect(grouped[mid.first].top + grouped[mid.first].height).toBeGreaterThan(400);
    expect(grouped[mid.last - 1].top).toBeLessThan(900);
  });
});

describe('the pinned header', () => {
  const rows = buildGridRows(['A1', 'A2', 'B1'], { columns: 1, itemHeight: 50, rowGap: 10 }, first);
  // A@0, A1 24..84, A2 84..142, B@142
  it.each([
    [0, 'A', 0],
    [100, 'A', 0],
    [130, 'A', 12],
    [142, 'B', 0],
  ])('at scroll %s: %s shifted up by %s', (top, letter, shift) => {
    expect(pinnedHeader(rows, top)).toMatchObject({ letter, shift });
  });
  it('no header without letters', () => {
    expect(pinnedHeader(buildGridRows(['a'], { columns: 1, itemHeight: 1, rowGap: 1 }, null), 0)).toBeNull();
  });
});

describe('cards', () => {
  it('dragging the third onto the first gives 3, 1, 2; the same place or out of range nothing', () => {
    const items = ['one', 'two', 'three'];
    expect(reorderedKeys(items, 2, 0, (s) => s)).toEqual(['three', 'one', 'two']);
    expect(reorderedKeys(items, 0, 2, (s) => s)).toEqual(['two', 'three', 'one']);
    expect(reorderedKeys(items, 1, 1, (s) => s)).toBeNull();
    expect(reorderedKeys(items, 1, 3, (s) => s)).toBeNull();
  });
  it('the gradient is the 32-bit hash of the name mod 8', () => {
    expect(nameGradientIndex('')).toBe(0);
    expect(nameGradientIndex('a')).toBe(97 % 8);
    // 'ab' = 98 + 97 * 31 = 3105
    expect(nameGradientIndex('ab')).toBe(3105 % 8);
    const long = 'x'.repeat(200);
    expect(nameGradientIndex(long)).toBeGreaterThanOrEqual(0);
    expect(nameGradientIndex(long)).toBeLessThan(8);
  });
  it('scroll memory keys carry the page, route, sort mode and trimmed search', () => {
    expect(gridScrollMemoryKey('artists', '/artists', 'name', '  ab ')).toBe('artists-view::/artists::name::ab');
  });
});
