// Folder paths as the library compares them: '/' is the only separator, case matters, and a
// trailing '/' does not.
import type { FolderTreeNode } from '../types/library';

export function comparablePath(path: string): string {
  let p = path;
  while (p.length > 1 && p.endsWith('/')) p = p.slice(0, -1);
  return p;
}

// True when child is folder itself or lies below it.
export function isSameOrInside(child: string, folder: string): boolean {
  const c = comparablePath(child);
  const f = comparablePath(folder);
  if (!f) return false;
  if (c === f) return true;
  return c.startsWith(f === '/' ? '/' : f + '/');
}

// The last part of a path, else the path.
export function folderDisplayName(path: string): string {
  const parts = path.split('/').filter((p) => p.length > 0);
  return parts.length ? parts[parts.length - 1] : path;
}

// The root holding the folder; the longest such root when several do.
export function findContainingRoot(roots: readonly FolderTreeNode[], folder: string): FolderTreeNode | undefined {
  let best: FolderTreeNode | undefined;
  for (const r of roots) {
    if (!isSameOrInside(folder, r.path)) continue;
    if (!best || comparablePath(r.path).length > comparablePath(best.path).length) best = r;
  }
  return best;
}

export function findNode(nodes: readonly FolderTreeNode[], path: string): FolderTreeNode | undefined {
  for (const n of nodes) {
    if (n.path === path) return n;
    const inner = findNode(n.children ?? [], path);
    if (inner) return inner;
  }
  return undefined;
}

export function expandedPaths(nodes: readonly FolderTreeNode[], out: string[] = []): string[] {
  for (const n of nodes) {
    if (n.is_expanded) out.push(n.path);
    expandedPaths(n.children ?? [], out);
  }
  return out;
}
