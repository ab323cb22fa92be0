// The sidebar's playlist selection, reordering by drag and the texts of its dialogs.

export interface Selection {
  selected: Set<string>;
  last: string | null;
}

export interface ClickKeys {
  shift?: boolean;
  ctrl?: boolean;
  meta?: boolean;
}

// A click on a row: Shift adds the range from the last selected one, Ctrl (or Meta)
// toggles the row, a plain click selects the row alone.
export function selectOnClick(ids: readonly string[], current: Selection, clicked: string, keys: ClickKeys = {}): Selection {
  if (keys.shift && current.last !== null) {
    const from = ids.indexOf(current.last);
    const to = ids.indexOf(clicked);
    const selected = new Set(current.selected);
    if (from >= 0 && to >= 0) {
      for (let i = Math.min(from, to); i <= Math.max(from, to); i++) selected.add(ids[i]);
    }
    return { selected, last: current.last };
  }
  if (keys.ctrl || keys.meta) {
    const selected = new Set(current.selected);
    if (selected.has(clicked)) selected.delete(clicked);
    else selected.add(clicked);
    return { selected, last: clicked };
  }
  return { selected: new Set([clicked]), last: clicked };
}

// A right click: an unselected row becomes the only selection.
export function selectOnContextMenu(current: Selection, clicked: string): Selection {
  if (current.selected.has(clicked)) return current;
  return { selected: new Set([clicked]), last: current.last };
}

export const DRAG_START_DISTANCE = 5;

// A press starts a drag once the pointer is farther than 5 px from it.
export function startsDrag(pressX: number, pressY: number, x: number, y: number): boolean {
  return Math.hypot(x - pressX, y - pressY) > DRAG_START_DISTANCE;
}

export type DropEdge = 'top' | 'bottom';

export function dropEdge(pointerY: number, rowTop: number, rowHeight: number): DropEdge {
  return pointerY < rowTop + rowHeight / 2 ? 'top' : 'bottom';
}

// The index the dragged row moves to when dropped on a row's edge; null leaves the order.
export function reorderTarget(from: number, over: number, edge: DropEdge): number | null {
  let to = over + (edge === 'bottom' ? 1 : 0);
  if (from < to) to -= 1;
  return to === from ? null : to;
}

// What the delete dialog asks.
export function deleteMessage(selectedCount: number, targetName: string): string {
  return selectedCount > 0 ? `确定要删除 ${selectedCount} 个播放列表吗？` : `确定要删除播放列表 "${targetName}" 吗？`;
}

// The input dialog confirms only a text that is not blank.
export const canConfirmInput = (text: string) => text.trim().length > 0;
