// The folder view's batch operations on disk: deleting the selected files one after another,
// and moving them into a folder, with the list updates and the count toasts.
import { fileApi } from '../services/api';
import { showToast } from './useToast';
import { moveCountToast } from '../logic/folderTree';
import type { FileOperations } from './useFileOperations';
import type { useLibraryStore } from '../stores/library';
import type { useCollectionsStore } from '../stores/collections';

export interface FolderBatchDeps {
  library: ReturnType<typeof useLibraryStore>;
  collections: ReturnType<typeof useCollectionsStore>;
  fileOperations: Pick<FileOperations, 'moveFilesToFolder' | 'removeSongsFromPlayback'>;
  removeFromHistory: (paths: readonly string[]) => Promise<void> | void;
}

export const errorMessage = (e: unknown): string => {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') return (e as { message: string }).message;
  return String(e);
};

// Moves songs into a folder with the count toast; true when the move was done (the dialog
// closes), a failure shows its message and keeps it.
export async function moveSongsToFolder(
  fileOperations: Pick<FileOperations, 'moveFilesToFolder'>,
  paths: readonly string[],
  folder: string,
  name: string,
): Promise<boolean> {
  try {
    const moved = await fileOperations.moveFilesToFolder(paths, folder);
    const t = moveCountToast(moved, name);
    showToast(t.text, t.type);
    return true;
  } catch (e) {
    showToast(`移动失败: ${errorMessage(e)}`, 'error');
    return false;
  }
}

export function createFolderBatchActions({ library, collections, fileOperations, removeFromHistory }: FolderBatchDeps) {
  // Answers how many were deleted and how many failed.
  async function deleteFromDisk(paths: readonly string[]): Promise<{ deleted: number; failed: number }> {
    const deleted: string[] = [];
    let failed = 0;
    for (const path of paths) {
      try {
        await fileApi.deleteMusicFile(path);
        deleted.push(path);
      } catch (e) {
        console.error('Failed to delete song from disk:', e);
        failed++;
      }
    }
    if (deleted.length) {
      const gone = new Set(deleted);
      library.setCanonicalSongs(library.canonicalSongs.filter((s) => !gone.has(s.path)));
      library.setSourceSongs(library.sourceSongs.filter((s) => !gone.has(s.path)));
      collections.setFavoritePaths(collections.favoritePaths.filter((p) => !gone.has(p)));
      fileOperations.removeSongsFromPlayback(deleted);
      await removeFromHistory(deleted);
      collections.setPlaylists(
        collections.playlists.map((p) =>
          p.songPaths.some((s) => gone.has(s)) ? { ...p, songPaths: p.songPaths.filter((s) => !gone.has(s)) } : p,
        ),
      );
      showToast(`已删除 ${deleted.length} 首本地歌曲`, 'success');
    }
    if (failed) showToast(`${failed} 首歌曲删除失败`, 'error');
    return { deleted: deleted.length, failed };
  }

  const moveToFolder = (paths: readonly string[], folder: string, name: string) =>
    moveSongsToFolder(fileOperations, paths, folder, name);

  return { deleteFromDisk, moveToFolder };
}
