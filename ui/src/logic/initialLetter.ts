// Name ordering across the interface: an initial-letter group ("0", A to Z, "#") and, inside a
// group, the Chinese collation with pinyin order. Chinese characters are placed by pinyin.

export const initialLetterKeys: readonly string[] = [
  '0',
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split(''),
  '#',
];

export const nameCollator = new Intl.Collator('zh-CN-u-co-pinyin', { numeric: true, sensitivity: 'base' });

// Each letter's first character in the pinyin collation of the engines we run on (Chromium,
// WebKitGTK's JavaScriptCore with ICU 72, Node). Where the engines' first characters differ
// (A, N) the later one is taken, so no common character of the letter falls before it.
// I, U and V start no pinyin reading.
export const pinyinBoundaries: ReadonlyArray<readonly [string, string]> = [
  ['A', '阿'],
  ['B', '丷'],
  ['C', '嚓'],
  ['D', '咑'],
  ['E', '妸'],
  ['F', '发'],
  ['G', '旮'],
  ['H', '哈'],
  ['J', '丌'],
  ['K', '咔'],
  ['L', '垃'],
  ['M', '呣'],
  ['N', '拏'],
  ['O', '喔'],
  ['P', '妑'],
  ['Q', '七'],
  ['R', '呥'],
  ['S', '仨'],
  ['T', '他'],
  ['W', '屲'],
  ['X', '夕'],
  ['Y', '丫'],
  ['Z', '帀'],
];

function isCjkIdeograph(cp: number): boolean {
  return (cp >= 0x3400 && cp <= 0x4dbf) || (cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff);
}

export function getInitialLetter(name: unknown): string {
  const text = typeof name === 'string' ? name.trimStart() : '';
  if (!text) return '#';
  const cp = text.codePointAt(0)!;
  const ch = String.fromCodePoint(cp);
  if (cp >= 0x30 && cp <= 0x39) return '0';
  if ((cp >= 0x41 && cp <= 0x5a) || (cp >= 0x61 && cp <= 0x7a)) return ch.toUpperCase();
  if (isCjkIdeograph(cp)) {
    for (let i = pinyinBoundaries.length - 1; i >= 0; i--) {
      const [key, boundary] = pinyinBoundaries[i];
      if (nameCollator.compare(ch, boundary) >= 0) return key;
    }
  }
  return '#';
}

export function compareByInitialLetter(a: unknown, b: unknown): number {
  const ta = typeof a === 'string' ? a : '';
  const tb = typeof b === 'string' ? b : '';
  const byGroup = initialLetterKeys.indexOf(getInitialLetter(ta)) - initialLetterKeys.indexOf(getInitialLetter(tb));
  if (byGroup !== 0) return byGroup;
  return nameCollator.compare(ta.trim(), tb.trim());
}

export function sortByInitialLetter<T>(list: readonly T[], label: (item: T) => string | null | undefined): T[] {
  const keyed = list.map((item) => {
    const text = label(item) ?? '';
    return { item, text, group: initialLetterKeys.indexOf(getInitialLetter(text)), trimmed: text.trim() };
  });
  keyed.sort((x, y) => x.group - y.group || nameCollator.compare(x.trimmed, y.trimmed));
  return keyed.map((k) => k.item);
}
