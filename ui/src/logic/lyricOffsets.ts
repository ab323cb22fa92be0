// The two editors of the lyric timing offset: the general tab keeps any millisecond value,
// the desktop-lyrics tab rounds to 10 ms; both limit to ±1000 ms and store seconds.
export const OFFSET_LIMIT_MS = 1000;

function readMs(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(String(value ?? '').trim() || NaN);
  return Number.isFinite(n) ? n : 0;
}

const limit = (ms: number) => Math.min(OFFSET_LIMIT_MS, Math.max(-OFFSET_LIMIT_MS, ms));

export function generalOffsetSeconds(value: unknown): number {
  return limit(readMs(value)) / 1000;
}

export function desktopOffsetSeconds(value: unknown): number {
  return limit(Math.round(readMs(value) / 10) * 10) / 1000;
}

export function offsetMs(seconds: number): number {
  return Math.round((Number(seconds) || 0) * 1000);
}

// "0 ms", "+120 ms", "-50 ms".
export function offsetLabel(seconds: number): string {
  const ms = offsetMs(seconds);
  if (ms === 0) return '0 ms';
  return (ms > 0 ? '+' : '') + ms + ' ms';
}
