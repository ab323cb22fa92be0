// Where the mini player goes: its stored position and the clamp that keeps it, list open,
// inside the work area of the monitor nearest to it.
import { parseStoredPoint } from './storedPoint';

export const MINI_WIDTH = 300;
export const MINI_HEIGHT = 75;
export const MINI_LIST_HEIGHT = 420;

export interface Point {
  x: number;
  y: number;
}

// A monitor as the host describes it, in physical pixels.
export interface MonitorArea {
  workArea: { position: Point; size: { width: number; height: number } };
  scaleFactor?: number;
}

// The stored position: both numbers finite (rounded), else none; unreadable JSON is none.
export function parseSavedPosition(text: string | null): Point | null {
  const saved = parseStoredPoint(text);
  return saved && { x: saved.x, y: saved.y };
}

export function savedPositionText(p: Point): string | null {
  if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return null;
  return JSON.stringify({ x: Math.round(p.x), y: Math.round(p.y) });
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);

// Without monitors the position stays as it is.
export function clampMiniPosition(p: Point, monitors: readonly MonitorArea[]): Point {
  if (!monitors.length) return p;
  const areas = monitors.map((m) => {
    const s = m.scaleFactor || 1;
    const { position, size } = m.workArea;
    return { x: position.x / s, y: position.y / s, width: size.width / s, height: size.height / s };
  });
  const rx = p.x + MINI_WIDTH / 2;
  const ry = p.y + MINI_HEIGHT / 2;
  let best = areas[0];
  let bestDistance = Infinity;
  for (const a of areas) {
    const dx = a.x + a.width / 2 - rx;
    const dy = a.y + a.height / 2 - ry;
    const d = dx * dx + dy * dy;
    if (d < bestDistance) {
      best = a;
      bestDistance = d;
    }
  }
  return {
    x: Math.round(clamp(p.x, best.x, best.x + Math.max(0, best.width - MINI_WIDTH))),
    y: Math.round(clamp(p.y, best.y, best.y + Math.max(0, best.height - MINI_LIST_HEIGHT))),
  };
}
