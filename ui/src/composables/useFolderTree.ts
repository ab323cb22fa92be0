// The folder tree of the library: roots from the back end, children loaded on demand.
import { libraryApi } from '../services/api';
import { comparablePath, expandedPaths, findNode, isSameOrInside } from '../logic/folderPaths';
import type { useLibraryStore } from '../stores/library';
import type { FolderTreeNode } from '../types/library';

export interface FolderTreeDeps {
  library: ReturnType<typeof useLibraryStore>;
}

export function createFolderTree({ library }: FolderTreeDeps) {
  const find = (path: string) => findNode(library.libraryHierarchy, path);

  async function ensureFolderChildrenLoaded(path: string): Promise<FolderTreeNode | undefined> {
    const node = find(path);
    if (!node) return undefined;
    if (node.children_loaded || node.child_count === 0 || node.is_loading) return node;
    node.is_loading = true;
    let target = node;
    try {
      const children = await libraryApi.getFolderChildren(node.path);
      // The tree may have been fetched again meanwhile: the children go to the node now there.
      target = find(path) ?? node;
      const known = new Map((target.children ?? []).map((c) => [c.path, c] as const));
      target.children = children.map((c) => ({ ...c, is_expanded: known.get(c.path)?.is_expanded ?? c.is_expanded }));
      target.children_loaded = true;
    } finally {
      node.is_loading = false;
      target.is_loading = false;
    }
    return target;
  }

  async function expandFolderPath(path: string): Promise<boolean> {
    const target = comparablePath(path);
    let node = library.libraryHierarchy.find((r) => isSameOrInside(path, r.path));
    if (!node) return false;
    while (comparablePath(node.path) !== target) {
      if (!node.children_loaded && node.child_count > 0) await ensureFolderChildrenLoaded(node.path);
      const next: FolderTreeNode | undefined = (node.children ?? []).find((c) => isSameOrInside(path, c.path));
      if (!next) return false;
      node.is_expanded = true;
      node = next;
    }
    node.is_expanded = true;
    return true;
  }

  async function fetchFolderTree(): Promise<void> {
    try {
      const roots = await libraryApi.getLibraryHierarchy();
      // Taken once the answer is in, so that a folder opened while it was on its way stays open.
      const expanded = expandedPaths(library.libraryHierarchy);
      library.setLibraryHierarchy(roots);
      // An open folder shows its subfolders again, not only its open mark.
      for (const path of expanded.sort((a, b) => a.length - b.length)) {
        if (await expandFolderPath(path)) await ensureFolderChildrenLoaded(path);
      }
    } catch (e) {
      console.error('Failed to fetch library folder tree:', e);
    }
  }

  async function toggleFolderNode(path: string): Promise<void> {
    const node = find(path);
    if (!node) return;
    if (node.is_expanded) {
      node.is_expanded = false;
      return;
    }
    const loaded = node.child_count > 0 ? await ensureFolderChildrenLoaded(path) : node;
    (find(path) ?? loaded ?? node).is_expanded = true;
  }

  // Creates a folder on disk and shows it under its parent.
  async function createFolder(parentPath: string, folderName: string): Promise<string> {
    const created = await libraryApi.createFolder(parentPath, folderName);
    const parent = find(parentPath);
    if (parent) {
      parent.children_loaded = false;
      parent.child_count = Math.max(parent.child_count, 0) + 1;
      await ensureFolderChildrenLoaded(parent.path);
    }
    return created;
  }

  return { fetchFolderTree, ensureFolderChildrenLoaded, toggleFolderNode, expandFolderPath, createFolder };
}

export type FolderTree = ReturnType<typeof createFolderTree>;
