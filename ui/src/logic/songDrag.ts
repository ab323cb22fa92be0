// Song drag arithmetic: the reorder of a list, the insert index with its hysteresis, and the
// selection of a sweep in batch mode.
import { ROW_HEIGHT } from './songTable';

export const DRAG_THRESHOLD = 5;
export const AUTO_SCROLL_ZONE = 60;
export const AUTO_SCROLL_STEP = 15;
export const SELECTION_ZONE = 0.6;

export interface Reordered<T> {
  list: T[];
  changed: boolean;
}

export function reorderPaths(list: readonly string[], moving: ReadonlySet<string>, target: string): Reordered<string> {
  const movingItems = list.filter((p) => moving.has(p));
  if (movingItems.length === 0 || moving.has(target)) return { list: [...list], changed: false };
  const rest = list.filter((p) => !moving.has(p));
  let at = rest.length;
  const s = rest.indexOf(target);
  if (s >= 0) at = list.indexOf(movingItems[0]) < list.indexOf(target) ? s + 1 : s;
  const out = [...rest.slice(0, at), ...movingItems, ...rest.slice(at)];
  return { list: out, changed: out.some((p, i) => p !== list[i]) };
}

export function reorderSongs<T extends { path: string }>(songs: readonly T[], moving: ReadonlySet<string>, target: string): Reordered<T> {
  const byPath = new Map(songs.map((s) => [s.path, s] as const));
  const r = reorderPaths(
    songs.map((s) => s.path),
    moving,
    target,
  );
  return { list: r.list.map((p) => byPath.get(p)!), changed: r.changed };
}

// A full list whose displayed entries take a new order: the entries that are not displayed
// keep their places, the displayed ones fill the displayed places in the new order.
export function withDisplayedOrder(full: readonly string[], displayedOrder: readonly string[]): string[] {
  const shown = new Set(displayedOrder);
  let next = 0;
  return full.map((p) => (shown.has(p) ? displayedOrder[next++] : p));
}

// The insert index under the pointer; y is measured from the top of the list's content.
export function nextInsertIndex(y: number, current: number, lastIndex: number): number {
  const h = current < 0 ? 0 : current;
  const row = Math.floor(y / ROW_HEIGHT);
  if (y < (h - 0.5) * ROW_HEIGHT) return Math.max(0, row);
  if (y > (h + 1.5) * ROW_HEIGHT) return Math.min(lastIndex, row);
  return current;
}

export const dragStarted = (x0: number, y0: number, x: number, y: number) => Math.hypot(x - x0, y - y0) > DRAG_THRESHOLD;

export function autoScrollStep(pointerY: number, top: number, bottom: number): number {
  if (pointerY < top + AUTO_SCROLL_ZONE) return -AUTO_SCROLL_STEP;
  if (pointerY > bottom - AUTO_SCROLL_ZONE) return AUTO_SCROLL_STEP;
  return 0;
}

// A press in batch mode on the left part of a row: the new selection, anchor and direction.
export function pressSelection(
  paths: readonly string[],
  selected: ReadonlySet<string>,
  anchor: number,
  index: number,
  shift: boolean,
): { selected: Set<string>; anchor: number; direction: 'select' | 'deselect' } {
  const next = new Set(selected);
  let newAnchor = anchor;
  if (shift && anchor >= 0) {
    for (let i = Math.min(anchor, index); i <= Math.max(anchor, index); i++) if (paths[i]) next.add(paths[i]);
  } else {
    const p = paths[index];
    if (next.has(p)) next.delete(p);
    else next.add(p);
    newAnchor = index;
  }
  return { selected: next, anchor: newAnchor, direction: next.has(paths[index]) ? 'select' : 'deselect' };
}

// A sweep from the anchor to a row applies the direction to every row between them.
export function sweepSelection(
  paths: readonly string[],
  selected: ReadonlySet<string>,
  anchor: number,
  index: number,
  direction: 'select' | 'deselect',
): Set<string> {
  const next = new Set(selected);
  for (let i = Math.min(anchor, index); i <= Math.max(anchor, index); i++) {
    const p = paths[i];
    if (!p) continue;
    if (direction === 'select') next.add(p);
    else next.delete(p);
  }
  return next;
}

// The row style of the gap animation during a reorder drag.
export function gapOffset(index: number, draggedIndex: number, insertIndex: number): number {
  if (draggedIndex < 0 || insertIndex < 0) return 0;
  if (index === draggedIndex) return insertIndex - draggedIndex;
  if (insertIndex > draggedIndex && index > draggedIndex && index <= insertIndex) return -1;
  if (insertIndex < draggedIndex && index >= insertIndex && index < draggedIndex) return 1;
  return 0;
}
