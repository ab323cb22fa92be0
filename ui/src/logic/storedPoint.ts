// Window positions kept in storage as JSON: read back only when x and y are finite numbers.

export const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// The stored record with finite x and y (rounded), or null for none, unreadable JSON or
// anything else.
export function parseStoredPoint(text: string | null): { x: number; y: number; record: Record<string, unknown> } | null {
  if (text === null) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof v !== 'object' || v === null) return null;
  const record = v as Record<string, unknown>;
  if (!isFiniteNumber(record.x) || !isFiniteNumber(record.y)) return null;
  return { x: Math.round(record.x), y: Math.round(record.y), record };
}
