// Where the desktop-lyrics window opens: the saved rectangle (physical pixels) read back
// from storage, and that rectangle fitted onto the monitors it was saved for.
import { isFiniteNumber, parseStoredPoint } from './storedPoint';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const DEFAULT_SIZE = { width: 900, height: 280 };
export const MIN_SIZE = { width: 520, height: 160 };
const MAX_RESTORE_WIDTH = 1440;
const MONITOR_MARGIN = 12;

// The saved bounds, or null when there are none or they cannot be used.
export function parseSavedBounds(text: string | null): Rect | null {
  const saved = parseStoredPoint(text);
  if (!saved) return null;
  const { width, height } = saved.record;
  return {
    x: saved.x,
    y: saved.y,
    width: Math.max(MIN_SIZE.width, Math.round(isFiniteNumber(width) ? width : DEFAULT_SIZE.width)),
    height: Math.max(MIN_SIZE.height, Math.round(isFiniteNumber(height) ? height : DEFAULT_SIZE.height)),
  };
}

// The bounds as stored: every value rounded.
export function boundsToStore(r: Rect): Rect {
  return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };
}

function overlapArea(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

function centreDistance(a: Rect, b: Rect): number {
  const dx = a.x + a.width / 2 - (b.x + b.width / 2);
  const dy = a.y + a.height / 2 - (b.y + b.height / 2);
  return dx * dx + dy * dy;
}

// The work area with the largest overlap; among equal overlaps the nearest centre; the
// first on a full tie.
function chooseArea(r: Rect, areas: readonly Rect[]): Rect {
  let best = areas[0];
  let bestOverlap = overlapArea(r, best);
  let bestDistance = centreDistance(r, best);
  for (const a of areas.slice(1)) {
    const overlap = overlapArea(r, a);
    const distance = centreDistance(r, a);
    if (overlap > bestOverlap || (overlap === bestOverlap && distance < bestDistance)) {
      best = a;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  return best;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The saved rectangle fitted to the monitors' work areas: the size cut to the chosen
// monitor, the position kept while it still touches a monitor, else moved onto the chosen one.
export function restoreBounds(saved: Rect, areas: readonly Rect[]): Rect {
  if (areas.length === 0) return saved;
  const area = chooseArea(saved, areas);
  const margin = 2 * MONITOR_MARGIN;
  const maxWidth = Math.max(MIN_SIZE.width, Math.min(MAX_RESTORE_WIDTH, Math.max(MIN_SIZE.width, area.width - margin)));
  const maxHeight = Math.max(MIN_SIZE.height, area.height - margin);
  const minWidth = Math.min(MIN_SIZE.width, maxWidth);
  const minHeight = Math.min(MIN_SIZE.height, maxHeight);
  const sized: Rect = {
    x: Math.round(saved.x),
    y: Math.round(saved.y),
    width: clamp(saved.width, minWidth, maxWidth),
    height: clamp(saved.height, minHeight, maxHeight),
  };
  if (areas.some((a) => overlapArea(sized, a) > 0)) return sized;
  return {
    ...sized,
    x: clamp(sized.x, area.x, area.x + Math.max(0, area.width - sized.width)),
    y: clamp(sized.y, area.y, area.y + Math.max(0, area.height - sized.height)),
  };
}
