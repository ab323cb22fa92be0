import { describe, expect, it } from 'vitest';
import {
  clampLineGap,
  computeLayout,
  findInterlude,
  interludeDotScale,
  isLongInterlude,
  lineHeight,
  positionedHeightOf,
  seekTarget,
  sungLines,
  type LayoutInput,
  type LayoutLine,
} from '../src/logic/lyricLayout';
import { formatFileSize, songFacts } from '../src/logic/songFacts';
import { FONT_SCALE, LINE_GAP, OFFSET_X, OFFSET_Y, offsetText, percentText, placeFontMenu, placeStylePanel, stepStyleValue, styleValue } from '../src/logic/lyricStyle';
import { coverNeighbourhood } from '../src/logic/coverNeighbourhood';
import { toLyricPlayerLines } from '../src/logic/lyricLines';
import { Spring, POSITION_SPRING } from '../src/logic/spring';

const line = (startTime: number, endTime: number, wordCount = 1, isBG = false): LayoutLine => ({ startTime, endTime, isBG, wordCount });

describe('file size and facts', () => {
  it.each([
    [100, '100 B'],
    [1023, '1023 B'],
    [1536, '1.50 KB'],
    [15 * 1024 * 1024, '15.0 MB'],
    [150 * 1024 ** 3, '150 GB'],
    [5000 * 1024 ** 3, '5000 GB'],
    [0, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it('lists only facts with a value; quality is "Standard" without a bitrate', () => {
    const song = { artist: 'Ann', album: 'Blue', sample_rate: 44100, bitrate: null };
    expect(songFacts(song, null)).toEqual([
      { label: '歌手', value: 'Ann' },
      { label: '专辑', value: 'Blue' },
      { label: '音质', value: 'Standard' },
    ]);
  });

  it("takes genre and year from the detail before the song's own, and formats the size", () => {
    const song = { artist: 'Ann', album: '', sample_rate: 48000, bitrate: 320, genre: 'Pop', year: 1999 };
    expect(songFacts(song, { genre: 'Jazz', year: null, file_size: 1536 })).toEqual([
      { label: '歌手', value: 'Ann' },
      { label: '音质', value: '48000Hz / 320kbps' },
      { label: '风格', value: 'Jazz' },
      { label: '年份', value: '1999' },
      { label: '大小', value: '1.50 KB' },
    ]);
  });
});

describe('style panel values', () => {
  it.each([
    [FONT_SCALE, 0.4, 0.5],
    [FONT_SCALE, 1.234, 1.23],
    [LINE_GAP, 9, 1.5],
    [OFFSET_X, -31.4, -30],
    [OFFSET_Y, 12.6, 13],
    [OFFSET_Y, 'x', 0],
  ])('clamps and rounds (%#)', (range, value, stored) => {
    expect(styleValue(range, value)).toBe(stored);
  });

  it('steps by 0.05 without drifting and stops at the limits', () => {
    expect(stepStyleValue(FONT_SCALE, 1, 1)).toBe(1.05);
    expect(stepStyleValue(FONT_SCALE, 1.05, -1)).toBe(1);
    expect(stepStyleValue(FONT_SCALE, 1.5, 1)).toBe(1.5);
    expect(stepStyleValue(LINE_GAP, 0.5, -1)).toBe(0.5);
  });

  it('writes percentages and signed offsets', () => {
    expect(percentText(1.05)).toBe('105%');
    expect(offsetText(5)).toBe('+5%');
    expect(offsetText(0)).toBe('0%');
    expect(offsetText(-7)).toBe('-7%');
  });

  it('puts the font list right of the panel, else left of it, never within 16 px of the left edge', () => {
    expect(placeFontMenu({ left: 100, right: 400, bottom: 700 }, 1200, 800)).toEqual({ left: 408, bottom: 100, maxHeight: 420 });
    expect(placeFontMenu({ left: 600, right: 900, bottom: 300 }, 1100, 800).left).toBe(600 - 8 - 280);
    expect(placeFontMenu({ left: 100, right: 400, bottom: 300 }, 600, 800)).toEqual({ left: 16, bottom: 500, maxHeight: 284 });
  });
});

describe('style panel placement', () => {
  it.each([
    ['14 vw left of the column, 320 px wide', 1200, { left: 507, top: 0, bottom: 712 }, { left: 19, top: 8, bottom: 136, width: 320 }],
    ['22 vw away on wide screens', 1600, { left: 700, top: 0, bottom: 712 }, { left: 28, top: 8, bottom: 136, width: 320 }],
    ['never narrower than 260 px', 700, { left: 400, top: 0, bottom: 712 }, { left: 42, top: 8, bottom: 136, width: 260 }],
  ])('%s', (_, width, column, placed) => {
    expect(placeStylePanel(column, width, 800)).toEqual(placed);
  });
});

describe('cover neighbourhood', () => {
  it.each([
    ['the current song alone', 'b', [], ['b'], ['b']],
    ['play-next first, then the neighbours, wrapping', 'a', ['x'], ['a', 'b', 'c'], ['a', 'x', 'c', 'b']],
    ['duplicates and empty paths skipped', 'a', ['', 'b'], ['a', 'b'], ['a', 'b']],
    ['a current song outside the queue has no neighbours', 'z', ['x'], ['a', 'b', 'c'], ['z', 'x']],
  ])('%s', (_, current, next, queue, expected) => {
    expect(coverNeighbourhood(current as string, next as string[], queue as string[])).toEqual(expected);
  });
});

describe('line heights', () => {
  it('uses 0.6 for a gap of 0.5 and 1 for a gap that is not a number', () => {
    expect(clampLineGap(0.5)).toBe(0.6);
    expect(clampLineGap(3)).toBe(2);
    expect(clampLineGap(Number.NaN)).toBe(1);
  });

  it.each([
    ['a plausible measurement', 60, 40, 500, 0, false, 60],
    ['too small: two lines of the base size', 5, 40, 500, 0, false, 90],
    ['with two secondary texts', 0, 40, 500, 2, false, 40 + 50 + 2 * 34 * 1.35],
    ['a background line is smaller', 0, 40, 500, 2, true, (40 + 50 + 2 * 34 * 1.35) * 0.78],
    ['no base size: from the player height', 0, 0, 400, 0, false, 30 + 1.25 * 30],
  ])('%s', (_, measured, base, h, k, bg, expected) => {
    expect(lineHeight(measured as number, base as number, h as number, k as number, bg as boolean)).toBeCloseTo(expected as number);
  });

  it('positions at least 36 px per line, scaled by the gap', () => {
    expect(positionedHeightOf(20, 1)).toBe(36);
    expect(positionedHeightOf(60, 0.6)).toBe(36);
    expect(positionedHeightOf(100, 1.5)).toBe(150);
  });
});

describe('interludes and the breathing dots', () => {
  // Lines as the conversion makes them: each ends at most 300 ms before the next.
  const lrc = (times: number[]) =>
    toLyricPlayerLines(
      times.map((t) => ({ time: t, text: `line at ${t}`, translation: '', romaji: '' })),
      false,
      false,
    ).map((l) => line(l.startTime, l.endTime));

  it('shows the dots at 1 s of a song whose first line is at 8 s', () => {
    const lines = lrc([8, 12, 16]);
    const i = findInterlude(lines, 1000, 0, false);
    expect(i).toEqual({ start: 1020, end: 7750, after: -1 });
    expect(isLongInterlude(i)).toBe(true);
  });

  it.each([
    ['a first line at 4.3 s gives a long interlude at the start', 4.29, true],
    ['one at 4.2 s does not', 4.2, false],
  ])('%s', (_, first, long) => {
    expect(isLongInterlude(findInterlude(lrc([first, 10]), 0, 0, false))).toBe(long);
  });

  it('finds no interlude while a line is sung, and none between converted lines that is long', () => {
    const lines = lrc([1, 9, 20]);
    expect(findInterlude(lines, 1500, 0, true)).toBeNull();
    const between = findInterlude(lines, 8800, 0, false);
    expect(between).toEqual({ start: 8820, end: 9000, after: 0 });
    expect(isLongInterlude(between)).toBe(false);
  });

  it('finds a pause after the target or after the line that follows it', () => {
    const lines = [line(0, 1000), line(1000, 2000), line(8000, 9000), line(9500, 10000)];
    expect(findInterlude(lines, 3000, 1, false)).toEqual({ start: 3020, end: 8000, after: 1 });
    const later = [line(0, 1000), line(1000, 2000), line(2000, 3000), line(9000, 10000)];
    expect(findInterlude(later, 4000, 1, false)).toEqual({ start: 4020, end: 9000, after: 2 });
  });

  it.each([
    ['starts from 0', 6000, 0, 0],
    ['breathes in the middle', 6000, 3000, 0.7 * (1 + Math.sin(1.5 * Math.PI - 6000 / 1500) / 20)],
    ['exactly eased in at 2 s', 6000, 2000, 0.7 * (1 + Math.sin(1.5 * Math.PI - 4000 / 1500) / 20)],
  ])('dot scale %s', (_, length, elapsed, scale) => {
    expect(interludeDotScale(length, elapsed)).toBeCloseTo(scale, 6);
  });

  it('shrinks the dots over the last 750 ms', () => {
    const s = [5250, 5500, 5750, 6000].map((e) => interludeDotScale(6000, e));
    expect(s[3]).toBeLessThan(s[0]);
    // At the end the ease-in-out-back curve is half way.
    expect(s[3]).toBeCloseTo(0.7 * (1 + Math.sin(1.5 * Math.PI - 12000 / 1500) / 20) * 0.5, 6);
  });
});

describe('sung lines and seek targets', () => {
  const lines = [line(0, 1000), line(1000, 2000), line(1500, 2500, 1, true), line(5000, 6000)];
  it('marks every line whose time span holds the time', () => {
    expect(sungLines(lines, 1600)).toEqual([1, 2]);
    expect(sungLines(lines, 3000)).toEqual([]);
  });
  it.each([
    ['the clicked line', 0, 3, [], 3],
    ['not a background line', 1600, 2, [1, 2], 1],
    ['the first foreground line at or after the time', 3000, null, [], 3],
    ['the last line when none follows', 7000, null, [], 3],
  ])('%s', (_, time, index, sung, target) => {
    expect(seekTarget(lines, time as number, index as number | null, sung as number[])).toBe(target);
  });
});

describe('layout pass', () => {
  const base = (over: Partial<LayoutInput> = {}): LayoutInput => ({
    lines: [line(0, 1000, 3), line(1000, 2000, 3), line(2000, 3000, 3), line(3000, 4000, 3), line(4000, 5000, 3)],
    heights: [50, 50, 50, 50, 50],
    gap: 1,
    playerHeight: 1000,
    alignPosition: 0.42,
    alignAnchor: 'center',
    scrollOffset: 0,
    target: 2,
    sung: [2],
    interlude: null,
    dotsHeight: 40,
    playing: true,
    immediate: false,
    seeking: false,
    narrow: false,
    enableBlur: true,
    enableScale: true,
    hidePassedLines: false,
    ...over,
  });

  it('centres the target at 42 % of the height on fixed heights', () => {
    const r = computeLayout(base());
    expect(r.lines.map((l) => l.y)).toEqual([295, 345, 395, 445, 495]);
    expect(r.lines[2].y + 25).toBe(420);
    expect(r.scrollRange).toEqual([-100, 545 - 500]);
  });

  it('gives the sung line full size and no blur, the others blur by distance and shrink while playing', () => {
    const r = computeLayout(base());
    expect(r.lines.map((l) => l.blur)).toEqual([4, 3, 0, 2, 3]);
    expect(r.lines.map((l) => l.scale)).toEqual([97, 97, 100, 97, 97]);
    expect(r.lines.map((l) => l.opacity)).toEqual([1, 1, 0.85, 1, 1]);
    const paused = computeLayout(base({ playing: false, narrow: true }));
    expect(paused.lines.map((l) => l.scale)).toEqual([100, 100, 100, 100, 100]);
    expect(paused.lines[0].blur).toBeCloseTo(3.2);
  });

  it('dims the other lines of a song timed by whole lines to 0.2', () => {
    const lines = base().lines.map((l) => ({ ...l, wordCount: 1 }));
    expect(computeLayout(base({ lines })).lines.map((l) => l.opacity)).toEqual([0.2, 0.2, 0.85, 0.2, 0.2]);
  });

  it('cascades from the first visible line, shrinking the step after the target; an immediate pass has none', () => {
    const r = computeLayout(base());
    const d = r.lines.map((l) => l.delay);
    expect(d[0]).toBe(0);
    expect(d[1]).toBeCloseTo(0.05);
    expect(d[3] - d[2]).toBeCloseTo(0.05 / 1.05);
    expect(d[4] - d[3]).toBeCloseTo(0.05 / 1.05 ** 2);
    expect(computeLayout(base({ immediate: true })).lines.every((l) => l.delay === 0)).toBe(true);
    expect(computeLayout(base({ seeking: true })).lines.every((l) => l.delay === 0)).toBe(true);
  });

  it('places the dots before the line after a long interlude and targets that line', () => {
    const r = computeLayout(base({ target: 0, sung: [], interlude: { start: 20, end: 7750, after: -1 } }));
    expect(r.target).toBe(0);
    expect(r.dots.visible).toBe(true);
    expect(r.dots.y).toBe(420 - 25);
    expect(r.lines[0].y).toBe(420 - 25 + 40);
    const between = computeLayout(base({ target: 1, sung: [], interlude: { start: 2100, end: 7000, after: 1 } }));
    expect(between.target).toBe(2);
    expect(between.lines[2].y).toBe(between.dots.y + 40);
    expect(computeLayout(base({ interlude: { start: 0, end: 300, after: 1 } })).dots.visible).toBe(false);
  });

  it('keeps a scrolled offset and a line gap in the positions', () => {
    const r = computeLayout(base({ scrollOffset: 30, gap: 1.5 }));
    expect(r.lines[2].y).toBe(420 - 25 - 30);
    expect(r.lines[3].y - r.lines[2].y).toBe(75);
  });
});

describe('spring', () => {
  it('waits for its delay, then settles on the target', () => {
    const s = new Spring(0, POSITION_SPRING);
    s.setTarget(100, 0.5);
    s.update(0.4);
    expect(s.value).toBe(0);
    for (let i = 0; i < 300; i++) s.update(1 / 60);
    expect(s.value).toBe(100);
    expect(s.resting).toBe(true);
    s.set(5);
    expect(s.value).toBe(5);
  });
});
