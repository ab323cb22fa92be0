// The folder view's rules: the row cover's first song by the folder sort mode, the fallback
// folder after a delete, the move toast, the panel width, and the move dialog's entries.
import { comparablePath, folderDisplayName, isSameOrInside } from './folderPaths';
import { sortByInitialLetter } from './initialLetter';
import { orderByCustom, getSongDisplayTitle, parentFolder } from './songOrder';
import type { FolderTreeNode, LibrarySong } from '../types/library';

const zh = new Intl.Collator('zh-CN');
const time = (v: number | null | undefined) => (typeof v === 'number' ? v : 0);
const byTitle = (a: LibrarySong, b: LibrarySong) => zh.compare(getSongDisplayTitle(a), getSongDisplayTitle(b));

// The first of the folder's own songs in the folder sort mode.
export function folderFirstSong(
  songs: readonly LibrarySong[],
  mode: string,
  customOrder: readonly string[] | undefined,
): LibrarySong | undefined {
  if (songs.length === 0) return undefined;
  switch (mode) {
    case 'title':
      return sortByInitialLetter(songs, getSongDisplayTitle)[0];
    case 'name':
      return sortByInitialLetter(songs, (s) => s.name)[0];
    case 'artist':
      return [...songs].sort((a, b) => zh.compare(a.artist ?? '', b.artist ?? '') || byTitle(a, b))[0];
    case 'added_at':
      return [...songs].sort((a, b) => time(b.added_at) - time(a.added_at) || byTitle(a, b))[0];
    case 'added_at_asc':
      return [...songs].sort((a, b) => time(a.added_at) - time(b.added_at) || byTitle(a, b))[0];
    case 'custom':
      return customOrder?.length ? orderByCustom(songs, customOrder, (s) => s.path)[0] : songs[0];
    default:
      return songs[0];
  }
}

// The folder to show after a tree delete: the deleted folder's parent (when under the active
// root) or the active root when the current folder went with it; else the current folder.
export function fallbackAfterDelete(current: string, deleted: string, activeRoot: string | null): string {
  if (!isSameOrInside(current, deleted)) return current;
  const parent = parentFolder(comparablePath(deleted));
  if (activeRoot && parent && isSameOrInside(parent, activeRoot)) return parent;
  return activeRoot ?? '';
}

export interface ToastText {
  text: string;
  type: 'success' | 'error' | 'info';
}

// After a move of `requested` files of which `moved` moved. A file the back end skipped (a
// same-named file in the target is never replaced) is no success.
export function moveCountToast(moved: number, folderName: string): ToastText {
  return { text: `已成功移动 ${moved} 首歌曲到 "${folderName}"`, type: moved > 0 ? 'success' : 'error' };
}

export function treeDropToast(moved: number, requested: number, folderName: string): ToastText {
  if (moved === requested && moved > 0) return { text: 'Files moved successfully', type: 'success' };
  return moveCountToast(moved, folderName);
}

export const PANEL_WIDTH = 240;
export const PANEL_MIN = 150;
export const PANEL_MAX = 500;
export const clampPanelWidth = (w: number) => Math.min(PANEL_MAX, Math.max(PANEL_MIN, w));

// Subfolders open with the animation only up to this many.
export const ANIMATED_CHILDREN_MAX = 16;

// The move dialog's entries: the root and every loaded node below it, in tree order.
export interface FolderEntry {
  path: string;
  name: string;
  count: number;
  coverPath: string | null;
}

export function folderEntries(root: FolderTreeNode | undefined): FolderEntry[] {
  const out: FolderEntry[] = [];
  const visit = (n: FolderTreeNode) => {
    out.push({ path: n.path, name: n.name || folderDisplayName(n.path), count: n.song_count, coverPath: n.cover_song_path });
    for (const c of n.children ?? []) visit(c);
  };
  if (root) visit(root);
  return out;
}

// Outside the folder view the move dialog lists the watched folders.
export function watchedFolderEntries(
  folders: readonly { path: string; name: string; count: number; firstSongPath: string }[],
): FolderEntry[] {
  return folders.map((f) => ({ path: f.path, name: f.name, count: f.count, coverPath: f.firstSongPath || null }));
}

// The management switch's note, 300 ms after the change.
export function managementToast(on: boolean): ToastText {
  return on
    ? { text: '注意：已进入管理模式，将会对本地文件直接进行操作', type: 'error' }
    : { text: '已退出管理模式', type: 'success' };
}

export const refreshToast = (removed: number): ToastText =>
  removed > 0 ? { text: `刷新成功，检测到少了 ${removed} 首歌曲`, type: 'success' } : { text: '刷新成功', type: 'success' };
