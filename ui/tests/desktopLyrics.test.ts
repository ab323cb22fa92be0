import { describe, expect, it } from 'vitest';
import { parseSavedBounds, restoreBounds, type Rect } from '../src/logic/desktopLyricsBounds';
import {
  blockKey,
  currentIndexAt,
  lyricTime,
  nextPairStart,
  rowWords,
  syncedPlaybackTime,
  visibleRows,
  wordProgress,
} from '../src/logic/desktopLyricsRows';
import { paletteOf, textColors, wordPaint } from '../src/logic/desktopLyricsColors';
import { createDefaultDesktopLyricsSettings } from '../src/logic/settingsModel';
import type { DisplayLyricLine } from '../src/logic/lyricLines';

const rect = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });
const fullHd = rect(0, 0, 1920, 1040);
const right = rect(1920, 0, 2560, 1400);

describe('saved desktop-lyrics bounds', () => {
  it.each([
    ['a whole rectangle, rounded', '{"x":10.4,"y":20.6,"width":900.5,"height":300.2}', rect(10, 21, 901, 300)],
    ['no width or height: the default size', '{"x":1,"y":2}', rect(1, 2, 900, 280)],
    ['a width of 300 is raised to 520', '{"x":1,"y":2,"width":300,"height":100}', rect(1, 2, 520, 160)],
    ['a width that is not a number', '{"x":1,"y":2,"width":"wide","height":null}', rect(1, 2, 900, 280)],
    ['no x', '{"y":2,"width":900,"height":280}', null],
    ['a y that is not finite', '{"x":1,"y":"2"}', null],
    ['unreadable JSON', '{x:1', null],
    ['nothing stored', null, null],
    ['a list', '[1,2]', null],
  ])('%s', (_, text, expected) => {
    expect(parseSavedBounds(text)).toEqual(expected);
  });
});

describe('restoring the bounds onto the monitors', () => {
  it.each([
    ['off every monitor: moved into the nearest, size cut to 1440', rect(5000, 5000, 2000, 300), [fullHd], rect(480, 740, 1440, 300)],
    ['partly off screen but touching: position kept', rect(-400, 900, 900, 280), [fullHd], rect(-400, 900, 900, 280)],
    ['taller than the monitor: cut to its height less 24', rect(100, 100, 900, 2000), [fullHd], rect(100, 100, 900, 1016)],
    ['no monitors: unchanged', rect(5000, 5000, 2000, 3000), [], rect(5000, 5000, 2000, 3000)],
    ['on the second monitor: its limits', rect(2000, 100, 2400, 300), [fullHd, right], rect(2000, 100, 1440, 300)],
    ['off both, nearer the second: moved onto it', rect(4800, 1500, 900, 280), [fullHd, right], rect(3580, 1120, 900, 280)],
    ['a small monitor: the width cut to its width less 24', rect(0, 0, 900, 280), [rect(0, 0, 600, 400)], rect(0, 0, 576, 280)],
    ['a tiny monitor: the minimum yields to it', rect(9000, 0, 900, 280), [rect(0, 0, 400, 150)], rect(0, 0, 520, 160)],
  ])('%s', (_, saved, areas, expected) => {
    expect(restoreBounds(saved, areas)).toEqual(expected);
  });

  it('chooses the larger overlap before the nearer centre', () => {
    // Mostly on the right monitor, whose centre is farther away.
    const areas = [rect(0, 0, 1000, 1000), rect(1000, 0, 4000, 1000)];
    expect(restoreBounds(rect(900, 0, 1400, 2000), areas)).toEqual(rect(900, 0, 1400, 976));
  });
});

const line = (time: number, text: string, extra: Partial<DisplayLyricLine> = {}): DisplayLyricLine => ({
  time,
  text,
  translation: '',
  romaji: '',
  ...extra,
});
const four = [line(0, 'a'), line(2, 'b'), line(4, 'c'), line(6, 'd')];

describe('the rows of the desktop lyrics', () => {
  it('walks the pairs of double-line mode as the current line moves', () => {
    // current index → pair start, starting from no pair
    const walk: [number, number][] = [
      [-1, 0],
      [0, 0],
      [1, 0],
      [2, 2],
      [3, 2],
      [1, 1],
      [0, 0],
      [3, 3],
    ];
    let s = -1;
    for (const [current, expected] of walk) {
      s = nextPairStart(s, current);
      expect([current, s]).toEqual([current, expected]);
    }
  });

  it.each([
    ['single line, before the first', 4, -1, false, -1, [0]],
    ['single line', 4, 2, false, -1, [2]],
    ['a pair', 4, 1, true, 0, [0, 1]],
    ['the last pair start has no second row', 4, 3, true, 3, [3]],
    ['no lines', 0, -1, true, 0, []],
  ])('%s', (_, count, current, double, start, rows) => {
    expect(visibleRows(count, current, double, start)).toEqual(rows);
  });

  it('counts a negative lyric time as 0 and shows the first line before its time', () => {
    const t = lyricTime(0.5, 2);
    expect(t).toBe(0);
    expect(currentIndexAt([line(1, 'first'), line(3, 'second')], t)).toBe(-1);
    expect(visibleRows(2, -1, false, -1)).toEqual([0]);
  });

  it('names the block by its rows, or by status and fallback without lines', () => {
    expect(blockKey([], [], false, 'empty', 'Instrumental / No lyrics')).toBe('empty:Instrumental / No lyrics');
    expect(blockKey(four, [1], false, 'ready', '')).toBe('2:b::');
    expect(blockKey(four, [2, 3], true, 'ready', '')).toBe('4:c::|6:d::');
  });

  it.each([
    ['playing: the time since sending is added', { playbackTime: 10, syncedAt: 1000, isPlaying: true }, 1500, 10.5],
    ['paused: the sent time', { playbackTime: 10, syncedAt: 1000, isPlaying: false }, 1500, 10],
    ['a clock behind the sender adds nothing', { playbackTime: 10, syncedAt: 2000, isPlaying: true }, 1500, 10],
    ['never below 0', { playbackTime: -3, syncedAt: 0, isPlaying: false }, 0, 0],
  ])('resynchronises the clock, %s', (_, payload, now, expected) => {
    expect(syncedPlaybackTime(payload, now)).toBe(expected);
  });
});

describe('word colouring', () => {
  it.each([
    ['before the word', 0.5, 0],
    ['at its start', 1, 0],
    ['half way', 1.5, 0.5],
    ['at its end', 2, 1],
    ['after it', 5, 1],
  ])('progress %s', (_, t, p) => {
    expect(wordProgress(t, { text: 'w', start: 1, end: 2 })).toBeCloseTo(p);
  });

  it('does not divide by a zero-length word', () => {
    expect(wordProgress(1, { text: 'w', start: 1, end: 1 })).toBe(0);
    expect(wordProgress(1.01, { text: 'w', start: 1, end: 1 })).toBe(1);
  });

  it.each([
    ['timed words, without empty or backward ones', line(1, 'ab', {
      words: [
        { text: 'a', start: 1, end: 1.5, romaji: '' },
        { text: '', start: 1.5, end: 1.6, romaji: '' },
        { text: 'x', start: 1.7, end: 1.7, romaji: '' },
        { text: 'b', start: 1.6, end: 2, romaji: '' },
      ],
    }), [{ text: 'a', start: 1, end: 1.5 }, { text: 'b', start: 1.6, end: 2 }]],
    ['no words and no end: three seconds', line(4, 'all'), [{ text: 'all', start: 4, end: 7 }]],
    ['an end soon after the start: at least 0.8 s', line(4, 'all', { endTime: 4.2 }), [{ text: 'all', start: 4, end: 4.8 }]],
    ['a later end', line(4, 'all', { endTime: 9 }), [{ text: 'all', start: 4, end: 9 }]],
  ])('words of a line: %s', (_, l, words) => {
    expect(rowWords(l)).toEqual(words);
  });

  it('paints a word by its progress', () => {
    const p = paletteOf(createDefaultDesktopLyricsSettings(), []);
    expect(wordPaint(0, p, 'white')).toEqual({ color: 'white', textShadow: '0 1px 8px rgba(0, 0, 0, 0.18)' });
    const half = wordPaint(0.5, p, 'white');
    expect(half.backgroundImage).toBe('linear-gradient(90deg, #8ec5ff 0%, #ff8cab 50.00%, white 50.00%, white 100%)');
    expect(half.filter).toContain('10px');
    expect(wordPaint(1, p, 'white').filter).toContain('14px');
  });
});

describe('desktop-lyrics palettes', () => {
  const settings = (patch = {}) => ({ ...createDefaultDesktopLyricsSettings(), ...patch });
  it.each([
    ['auto without theme colours', settings(), ['transparent', 'transparent', 'transparent', 'transparent'], ['#8ec5ff', '#ff8cab', '#88f3c2', '#ffe07d']],
    ['auto pads the theme colours with the last', settings(), ['', 'rgb(1, 2, 3)', 'transparent', 'rgb(4, 5, 6)'], ['rgb(1, 2, 3)', 'rgb(4, 5, 6)', 'rgb(4, 5, 6)', 'rgb(4, 5, 6)']],
    ['auto cuts to four', settings(), ['a', 'b', 'c', 'd', 'e'], ['a', 'b', 'c', 'd']],
    ['a named scheme', settings({ colorScheme: 'green' }), ['a'], ['#34d399', '#22c55e', '#6ee7b7', '#bbf7d0']],
    ['custom', settings({ colorScheme: 'custom', customPlayedColor: '#111111', customUnplayedColor: '#222222' }), [], ['#111111', '#111111', '#111111', '#222222']],
  ])('%s', (_, s, theme, expected) => {
    expect(paletteOf(s, theme)).toEqual(expected);
  });

  it('takes the custom colours for the texts only with the custom scheme', () => {
    const custom = settings({ colorScheme: 'custom' });
    expect(textColors(custom, paletteOf(custom, []))).toMatchObject({
      primary: '#FFFFFF',
      romaji: '#BFDBFE',
      translation: '#FBCFE8',
    });
    const auto = textColors(settings(), paletteOf(settings(), []));
    expect(auto.primary).toBe('rgba(255, 255, 255, 0.98)');
    expect(auto.romaji).toBe('color-mix(in srgb, #ffe07d 42%, rgba(255, 255, 255, 0.88))');
  });
});
