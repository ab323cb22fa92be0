// The folder tree as one flat list of rows, so that the panel draws only the rows near its
// visible area: a folder may hold thousands of subfolders.
import type { FolderTreeNode } from '../types/library';

export const TREE_ROW_HEIGHT = 48;
// The "loading subfolders" line under a row whose children are loading.
export const TREE_LOADING_HEIGHT = 24;
export const TREE_OVERSCAN = 10;

export interface TreeRow {
  node: FolderTreeNode;
  depth: number;
  top: number;
  height: number;
  // Shown by an opening or closing animation of an ancestor.
  motion: 'enter' | 'leave' | null;
}

// Rows in tree order: each node, then its children while it is expanded, or while it is
// closing (`leaving`) so that they can animate out. Children of an opening node (`entering`)
// animate in.
export function flattenTree(
  nodes: readonly FolderTreeNode[],
  entering: ReadonlySet<string> = new Set(),
  leaving: ReadonlySet<string> = new Set(),
): TreeRow[] {
  const rows: TreeRow[] = [];
  let top = 0;
  const visit = (list: readonly FolderTreeNode[], depth: number, motion: TreeRow['motion']) => {
    for (const node of list) {
      const height = TREE_ROW_HEIGHT + (node.is_loading ? TREE_LOADING_HEIGHT : 0);
      rows.push({ node, depth, top, height, motion });
      top += height;
      const children = node.children ?? [];
      if (!children.length) continue;
      if (node.is_expanded) visit(children, depth + 1, motion ?? (entering.has(node.path) ? 'enter' : null));
      else if (leaving.has(node.path)) visit(children, depth + 1, 'leave');
    }
  };
  visit(nodes, 0, null);
  return rows;
}

export const treeHeight = (rows: readonly TreeRow[]) => (rows.length ? rows[rows.length - 1].top + rows[rows.length - 1].height : 0);

// The first row whose bottom lies below `y` (binary search over the tops).
function rowAt(rows: readonly TreeRow[], y: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].top + rows[mid].height <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The rows to draw for a scroll position, with overscan on both sides.
export function treeWindow(rows: readonly TreeRow[], scrollTop: number, viewHeight: number, overscan = TREE_OVERSCAN) {
  const first = Math.max(0, rowAt(rows, scrollTop) - overscan);
  const last = Math.min(rows.length, rowAt(rows, scrollTop + viewHeight) + 1 + overscan);
  const total = treeHeight(rows);
  const top = rows[first]?.top ?? 0;
  const bottom = last > first ? rows[last - 1].top + rows[last - 1].height : top;
  return { first, last, topSpacer: top, bottomSpacer: Math.max(0, total - bottom) };
}

// The scroll position that brings a row into view with the least movement, or null when it
// is in view already.
export function scrollToShow(row: Pick<TreeRow, 'top' | 'height'>, scrollTop: number, viewHeight: number): number | null {
  if (row.top < scrollTop) return row.top;
  if (row.top + row.height > scrollTop + viewHeight) return row.top + row.height - viewHeight;
  return null;
}

// The paths of the expanded nodes that hold children, as shown now.
export function expandedWithChildren(nodes: readonly FolderTreeNode[], out = new Set<string>()): Set<string> {
  for (const n of nodes) {
    if (n.is_expanded && n.children?.length) {
      out.add(n.path);
      expandedWithChildren(n.children, out);
    }
  }
  return out;
}
