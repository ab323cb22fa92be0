// The lyric style panel's numbers: ranges, steps, stored precision, value texts and the
// placement of its font list.

export interface StyleRange {
  min: number;
  max: number;
  step: number;
  decimals: number;
  fallback: number;
}

export const FONT_SCALE: StyleRange = { min: 0.5, max: 1.5, step: 0.05, decimals: 2, fallback: 1 };
export const LINE_GAP: StyleRange = { min: 0.5, max: 1.5, step: 0.05, decimals: 2, fallback: 1 };
export const OFFSET_X: StyleRange = { min: -30, max: 30, step: 1, decimals: 0, fallback: 0 };
export const OFFSET_Y: StyleRange = { min: -25, max: 25, step: 1, decimals: 0, fallback: 0 };

// A value clamped to its range and rounded to its stored precision.
export function styleValue(range: StyleRange, value: unknown): number {
  const n = Number(value);
  if (!Number.isFinite(n)) return range.fallback;
  const f = 10 ** range.decimals;
  return Math.round(Math.min(range.max, Math.max(range.min, n)) * f) / f;
}

export function stepStyleValue(range: StyleRange, value: number, direction: 1 | -1): number {
  return styleValue(range, value + direction * range.step);
}

export const percentText = (value: number) => `${Math.round(value * 100)}%`;

export function offsetText(value: number): string {
  const n = Math.round(value);
  return `${n > 0 ? '+' : ''}${n}%`;
}

export interface FontMenuPlacement {
  left: number;
  bottom: number;
  maxHeight: number;
}

const MENU_WIDTH = 280;
const MARGIN = 16;

// The font list beside the panel's right edge, else to its left when it would come closer
// than 16 px to the window's right edge; never closer than 16 px to the left; bottom-aligned
// with the panel.
export function placeFontMenu(panel: { left: number; right: number; bottom: number }, windowWidth: number, windowHeight: number, gap = 8): FontMenuPlacement {
  let left = panel.right + gap;
  if (left + MENU_WIDTH > windowWidth - MARGIN) left = panel.left - gap - MENU_WIDTH;
  left = Math.max(MARGIN, left);
  return {
    left,
    bottom: Math.max(0, windowHeight - panel.bottom),
    maxHeight: Math.max(0, Math.min(420, panel.bottom - MARGIN)),
  };
}

// The panel left of the lyric column, 14 vw away (22 vw on screens 1536 px and wider),
// min(320 px, 34 vw − 24 px) wide but at least 260 px, from 8 px below the column's top to
// 48 px above its bottom.
export function placeStylePanel(column: { left: number; top: number; bottom: number }, windowWidth: number, windowHeight: number) {
  const vw = windowWidth / 100;
  const width = Math.max(260, Math.min(320, 34 * vw - 24));
  const gap = (windowWidth >= 1536 ? 22 : 14) * vw;
  return {
    left: Math.round(column.left - gap - width),
    top: Math.round(column.top + 8),
    bottom: Math.round(windowHeight - column.bottom + 48),
    width: Math.round(width),
  };
}
