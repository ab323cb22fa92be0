// A song list as the page saves it. Library songs go by their database id, each with a check
// of its path: SQLite gives the id of a deleted song to the next song added once no higher id
// is left, and the check tells that song from the saved one. Any other song goes by its path.
// The ids and checks are fixed-width base-64 digits in one ASCII text: 8 characters a song up
// to id 262,143, one more for each 6 bits beyond (a list of 100,000 songs takes 800,000).
// Older versions saved an array of ids and paths, or of paths only; both still read.
export interface CompactSongList {
  // Digits of each id.
  w: number;
  // The entries: an id and its check, or PATH_MARK for the next of `p`.
  s: string;
  p?: string[];
}

export type SavedSongList = CompactSongList | (number | string)[];

const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const DIGIT_CODES = Uint8Array.from(DIGITS, (c) => c.charCodeAt(0));
const VALUE = new Int8Array(128).fill(-1);
for (let i = 0; i < DIGITS.length; i++) VALUE[DIGITS.charCodeAt(i)] = i;
const PATH_MARK = '~';
const PATH_MARK_CODE = PATH_MARK.charCodeAt(0);
// 30 bits: a reused id passes for the saved song once in a billion.
const CHECK_WIDTH = 5;
// 9 digits hold every safe integer.
const MAX_WIDTH = 9;

const isId = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

// FNV-1a over the UTF-16 units, then MurmurHash3's finaliser so that every unit reaches the
// kept bits.
export function pathCheck(path: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < path.length; i++) h = Math.imul(h ^ path.charCodeAt(i), 0x01000193);
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return (h ^ (h >>> 16)) & 0x3fffffff;
}

// Writes `n` in `width` digits at `at`.
function putDigits(codes: Uint8Array, at: number, n: number, width: number): void {
  for (let i = at + width - 1; i >= at; i--) {
    codes[i] = DIGIT_CODES[n % 64];
    n = Math.floor(n / 64);
  }
}

// The ASCII text of these character codes, in pieces any engine takes as arguments.
function asciiText(codes: Uint8Array): string {
  const parts: string[] = [];
  for (let at = 0; at < codes.length; at += 8192) {
    parts.push(String.fromCharCode.apply(null, codes.subarray(at, at + 8192) as unknown as number[]));
  }
  return parts.join('');
}

// The number in `width` digits from `at`, or -1 where the text has none.
function readDigits(s: string, at: number, width: number): number {
  if (at + width > s.length) return -1;
  let n = 0;
  for (let i = at; i < at + width; i++) {
    const c = s.charCodeAt(i);
    const v = c < 128 ? VALUE[c] : -1;
    if (v < 0) return -1;
    n = n * 64 + v;
  }
  return n;
}

function widthFor(max: number): number {
  let w = 1;
  while (w < MAX_WIDTH && max >= 64 ** w) w++;
  return w;
}

export function encodeSongList(paths: readonly string[], idOf: (path: string) => number | null | undefined): CompactSongList {
  const ids = new Float64Array(paths.length);
  let max = 0;
  let others = 0;
  for (let i = 0; i < paths.length; i++) {
    const id = idOf(paths[i]);
    if (isId(id)) {
      ids[i] = id;
      if (id > max) max = id;
    } else {
      ids[i] = -1;
      others++;
    }
  }
  const w = widthFor(max);
  const codes = new Uint8Array((paths.length - others) * (w + CHECK_WIDTH) + others);
  const byPath: string[] = [];
  let at = 0;
  for (let i = 0; i < paths.length; i++) {
    if (ids[i] < 0) {
      codes[at++] = PATH_MARK_CODE;
      byPath.push(paths[i]);
      continue;
    }
    putDigits(codes, at, ids[i], w);
    putDigits(codes, at + w, pathCheck(paths[i]), CHECK_WIDTH);
    at += w + CHECK_WIDTH;
  }
  const list: CompactSongList = { w, s: asciiText(codes) };
  if (byPath.length) list.p = byPath;
  return list;
}

export function isCompactSongList(v: unknown): v is CompactSongList {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const { w, s, p } = v as Record<string, unknown>;
  return Number.isInteger(w) && (w as number) >= 1 && (w as number) <= MAX_WIDTH && typeof s === 'string' &&
    (p === undefined || Array.isArray(p));
}

// The paths of a saved list. An id drops out when the library has no song under it any more,
// or another song whose path fails the check; entries of no known kind drop out, and the
// text stops at the first entry it cannot read. Undefined when the saved value is no list.
export function decodeSongList(raw: unknown, pathOfId: (id: number) => string | undefined): string[] | undefined {
  if (Array.isArray(raw)) return decodeOlderList(raw, pathOfId);
  if (!isCompactSongList(raw)) return undefined;
  const { w, s } = raw;
  const others = raw.p ?? [];
  const out: string[] = [];
  let next = 0;
  for (let at = 0; at < s.length; ) {
    if (s[at] === PATH_MARK) {
      const p = others[next++];
      if (typeof p === 'string' && p.length > 0) out.push(p);
      at++;
      continue;
    }
    const id = readDigits(s, at, w);
    const check = readDigits(s, at + w, CHECK_WIDTH);
    if (id < 0 || check < 0) break;
    at += w + CHECK_WIDTH;
    const p = pathOfId(id);
    if (p !== undefined && pathCheck(p) === check) out.push(p);
  }
  return out;
}

// Paths, and ids without a check: an id the library gave another song since is taken as it
// stands, as these versions did.
function decodeOlderList(raw: readonly unknown[], pathOfId: (id: number) => string | undefined): string[] {
  const out: string[] = [];
  for (const e of raw) {
    if (typeof e === 'string' && e.length > 0) out.push(e);
    else if (isId(e)) {
      const p = pathOfId(e);
      if (p !== undefined) out.push(p);
    }
  }
  return out;
}
