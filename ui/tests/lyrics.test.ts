import { describe, expect, it } from 'vitest';
import {
  currentLyricText,
  findCurrentLyricIndex,
  keepsLyricView,
  toLyricPlayerLines,
  type DisplayLyricLine,
} from '../src/logic/lyricLines';
import { resolveFontFamily, systemFontOptions } from '../src/logic/fontOptions';

const line = (time: number, text = 'x', extra: Partial<DisplayLyricLine> = {}): DisplayLyricLine => ({
  time,
  text,
  translation: '',
  romaji: '',
  ...extra,
});

describe('lyric player lines', () => {
  it.each([
    ['a quarter of the gap, at most 300 ms', [10, 12], 11700],
    ['a short gap', [10, 10.1], 10075],
    ['at least 40 ms', [10, 10.01], 10040],
  ])('a line ends before the next with %s', (_, [a, b], end) => {
    expect(toLyricPlayerLines([line(a), line(b)], true, true)[0].endTime).toBe(end);
  });

  it('lets the last line last 3 s, or to its own end when later', () => {
    expect(toLyricPlayerLines([line(60)], true, true)[0]).toMatchObject({ startTime: 60000, endTime: 63000 });
    expect(toLyricPlayerLines([line(60, 'x', { endTime: 65 })], true, true)[0].endTime).toBe(65000);
  });

  it('times words to the next word and within the line, without blank words', () => {
    const l = line(1, 'ab', {
      endTime: 3,
      romaji: 'line romaji',
      words: [
        { text: 'a', start: 1, end: 1.2, romaji: 'ra' },
        { text: ' ', start: 1.5, end: 1.6, romaji: '' },
        { text: 'b', start: 1.6, end: 1.6, romaji: '' },
      ],
    });
    const [out] = toLyricPlayerLines([l], false, true);
    expect(out.words).toEqual([
      { word: 'a', startTime: 1000, endTime: 1500, romanWord: 'ra', obscene: false },
      { word: 'b', startTime: 1600, endTime: 4000, romanWord: '', obscene: false },
    ]);
    expect(out.romanLyric).toBe('');
    expect(out.translatedLyric).toBe('');
  });

  it('makes one word of a line without word timing, and shows what is asked for', () => {
    const [out] = toLyricPlayerLines([line(2, '', { translation: 'tr', romaji: 'ro' })], true, true);
    expect(out.words).toEqual([{ word: ' ', startTime: 2000, endTime: 5000, romanWord: '', obscene: false }]);
    expect(out).toMatchObject({ translatedLyric: 'tr', romanLyric: 'ro', isBG: false, isDuet: false });
    expect(toLyricPlayerLines([line(2, 'a', { romaji: 'ro' })], true, false)[0].romanLyric).toBe('');
  });
});

describe('current line', () => {
  const lines = [line(10, 'first'), line(12, 'second'), line(20, 'third')];

  it.each([
    [9.9, 0, -1],
    [10, 0, 0],
    [10.4, 0.5, -1],
    [10.5, 0.5, 0],
    [19.99, 0, 1],
    [500, 0, 2],
  ])('at %s s with an offset of %s s is %i', (t, offset, index) => {
    expect(findCurrentLyricIndex(lines, t, offset)).toBe(index);
  });

  it.each([
    ['loading', lines, '', 1, 'Loading lyrics...'],
    ['error', lines, '', 1, 'Lyrics unavailable'],
    ['empty', [], '[ti:x]\nplain text', -1, 'No synchronized lyrics'],
    ['empty', [], '  \n ', -1, 'Instrumental / No lyrics'],
    ['ready', lines, '', 1, 'second'],
    ['ready', lines, '', -1, 'first'],
  ] as const)('status %s shows the text %j', (status, l, raw, index, text) => {
    expect(currentLyricText(status, l, raw, index)).toBe(text);
  });
});

describe('the player page\'s lyric view', () => {
  it.each([
    [false, 'ready', 3, true],
    [true, 'loading', 0, true],
    [false, 'loading', 0, false],
    [true, 'empty', 0, false],
    [true, 'error', 0, false],
    [true, 'idle', 0, false],
    [true, 'ready', 0, false],
  ] as const)('shown %s, status %s with %i lines: shown %s', (shown, status, count, wanted) => {
    expect(keepsLyricView(shown, status, count)).toBe(wanted);
  });
});

describe('lyric fonts', () => {
  it('cleans, de-duplicates and sorts the installed fonts, without those a preset covers', () => {
    const options = systemFontOptions(['  Noto  Serif ', 'Arial', 'arial', '', 'Noto Serif', 'Microsoft YaHei', 'a"b\\c']);
    expect(options.map((o) => o.value)).toEqual(['a"b\\c', 'Noto Serif']);
    expect(options[0].fontFamily).toBe('"a\\"b\\\\c", system-ui, sans-serif');
    expect(options[0].isSystem).toBe(true);
  });

  it.each([
    ['kaiti', '"KaiTi", "Kaiti SC", "STKaiti", serif'],
    [' Source  Han ', '"Source Han", system-ui, sans-serif'],
    ['', '"system", system-ui, sans-serif'],
  ])('resolves %j', (value, family) => {
    expect(resolveFontFamily(value)).toBe(family);
  });
});
