// Lyric lines: the current line by the clock and the offset, the text compact views show,
// and the word-timed lines of the lyric player.

export interface DisplayLyricWord {
  text: string;
  start: number;
  end: number;
  romaji: string;
}

export interface DisplayLyricLine {
  time: number;
  endTime?: number;
  text: string;
  translation: string;
  romaji: string;
  words?: DisplayLyricWord[];
  secondary?: unknown[];
}

export interface LyricPlayerWord {
  word: string;
  startTime: number;
  endTime: number;
  romanWord: string;
  obscene: boolean;
}

export interface LyricPlayerLine {
  words: LyricPlayerWord[];
  translatedLyric: string;
  romanLyric: string;
  startTime: number;
  endTime: number;
  isBG: boolean;
  isDuet: boolean;
}

export type LyricsStatus = 'idle' | 'loading' | 'ready' | 'empty' | 'error';

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

// A payload line with the missing texts made empty.
export function normalizeDisplayLine(raw: Record<string, unknown>): DisplayLyricLine {
  const line: DisplayLyricLine = {
    time: Number(raw.time) || 0,
    text: text(raw.text),
    translation: text(raw.translation),
    romaji: text(raw.romaji),
  };
  if (typeof raw.endTime === 'number') line.endTime = raw.endTime;
  if (Array.isArray(raw.words)) {
    line.words = raw.words.map((w: Record<string, unknown>) => ({
      text: text(w.text),
      start: Number(w.start) || 0,
      end: Number(w.end) || 0,
      romaji: text(w.romaji),
    }));
  }
  if (Array.isArray(raw.secondary)) line.secondary = [...raw.secondary];
  return line;
}

// The last line that has started at the clock minus the offset; -1 before the first line.
export function findCurrentLyricIndex(lines: readonly DisplayLyricLine[], currentTime: number, offset: number): number {
  if (lines.length === 0) return -1;
  const t = currentTime - offset;
  let lo = 0;
  let hi = lines.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (lines[mid].time <= t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

export function currentLyricText(
  status: LyricsStatus,
  lines: readonly DisplayLyricLine[],
  rawLyrics: string,
  index: number,
): string {
  if (status === 'loading') return 'Loading lyrics...';
  if (status === 'error') return 'Lyrics unavailable';
  if (lines.length === 0) return rawLyrics.trim() ? 'No synchronized lyrics' : 'Instrumental / No lyrics';
  if (index >= 0) return lines[index].text;
  return lines[0].text;
}

// Whether the player page shows its lyric view: a song's lines bring it, and it stays through
// the next load (a song change, a single-loop restart), which empties the lines for a moment;
// it goes once a song turns out to have none.
export function keepsLyricView(shown: boolean, status: LyricsStatus, lineCount: number): boolean {
  if (lineCount > 0) return true;
  return shown && status === 'loading';
}

const ms = (seconds: number) => Math.max(0, Math.round(seconds * 1000));

export function toLyricPlayerLines(
  lines: readonly DisplayLyricLine[],
  showTranslation: boolean,
  showRomaji: boolean,
): LyricPlayerLine[] {
  return lines.map((line, i) => {
    const isLast = i === lines.length - 1;
    const start = ms(line.time);
    const nextStart = isLast ? ms(line.time + 3) : ms(lines[i + 1].time);
    const gap = isLast || nextStart <= start ? 0 : Math.min(300, Math.round((nextStart - start) / 4));
    let end = isLast ? Math.max(ms(line.endTime ?? line.time), nextStart) : nextStart - gap;
    end = Math.max(end, start + 40);

    const source = line.words ?? [];
    const words: LyricPlayerWord[] = [];
    source.forEach((w, k) => {
      if (!w.text.trim()) return;
      const wordStart = ms(w.start);
      let wordEnd: number;
      if (k < source.length - 1) wordEnd = ms(source[k + 1].start);
      else wordEnd = ms(w.end) > wordStart ? ms(w.end) : end;
      wordEnd = Math.max(Math.min(wordEnd, end), wordStart + 20);
      words.push({ word: w.text, startTime: wordStart, endTime: wordEnd, romanWord: showRomaji ? w.romaji : '', obscene: false });
    });
    if (words.length === 0) {
      words.push({ word: line.text || ' ', startTime: start, endTime: end, romanWord: '', obscene: false });
    }
    const anyRoman = words.some((w) => w.romanWord);
    return {
      words,
      translatedLyric: showTranslation ? line.translation : '',
      romanLyric: showRomaji && !anyRoman ? line.romaji : '',
      startTime: start,
      endTime: end,
      isBG: false,
      isDuet: false,
    };
  });
}
