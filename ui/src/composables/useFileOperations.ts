// The file operations of the library pages, with the list updates around each: the back
// end does the disk and database work, then every list of the page follows without a
// reload. A failed command leaves every list as it was.
import { fileApi } from '../services/api';
import { clearLibrarySongPathCaches } from '../services/songPathViews';
import { showToast } from './useToast';
import { errorText } from './useLibraryScanRuntime';
import { findNode } from '../logic/folderPaths';
import {
  groupMovesByFolder,
  isInsideFolder,
  isSongDirectlyInFolder,
  removedByRefresh,
  rewriteEntries,
  rewritePaths,
  rewritePlaylists,
  rewriteSongs,
  withoutPaths,
  type MovedFile,
} from '../logic/fileOperations';
import type { useLibraryStore } from '../stores/library';
import type { usePlaybackStore } from '../stores/playback';
import type { useCollectionsStore } from '../stores/collections';
import type { useNavigationStore } from '../stores/navigation';
import type { FolderTreeNode, LibrarySong } from '../types/library';
import type { ScanRequest } from '../logic/scanRequests';

export interface FileOperationsDeps {
  library: ReturnType<typeof useLibraryStore>;
  playback: ReturnType<typeof usePlaybackStore>;
  collections: ReturnType<typeof useCollectionsStore>;
  navigation: ReturnType<typeof useNavigationStore>;
  scanLibrary: (request: Partial<ScanRequest>) => Promise<void>;
  removeLibraryFolderLinked: (path: string, options: { showToast?: boolean }) => Promise<void>;
  refreshStateSongReferences: () => void;
  removeFromHistory: (paths: readonly string[]) => Promise<void> | void;
  // Ends the current song's playback state and clears it.
  stopCurrentSong: () => void;
}

export function createFileOperations(deps: FileOperationsDeps) {
  const { library, playback, collections, navigation } = deps;

  const node = (path: string) => findNode(library.libraryHierarchy, path);

  // Drops the paths from the play queue and the play-next list, and the current song when
  // it is among them.
  function removeSongsFromPlayback(paths: readonly string[]): void {
    if (paths.length === 0) return;
    const gone = new Set(paths);
    playback.setPlayQueue(playback.playQueue.filter((s) => !gone.has(s.path)));
    playback.setTempQueue(playback.tempQueue.filter((s) => !gone.has(s.path)));
    if (playback.currentSongPath && gone.has(playback.currentSongPath)) deps.stopCurrentSong();
  }

  function dropFromCollections(gone: ReadonlySet<string>): void {
    collections.setFavoritePaths(withoutPaths(collections.favoritePaths, gone));
    collections.setPlaylists(
      collections.playlists.map((p) =>
        p.songPaths.some((s) => gone.has(s)) ? { ...p, songPaths: withoutPaths(p.songPaths, gone) } : p,
      ),
    );
  }

  function removeTreeNode(path: string): void {
    const visit = (nodes: FolderTreeNode[]): boolean => {
      const at = nodes.findIndex((n) => n.path === path);
      if (at >= 0) {
        nodes.splice(at, 1);
        return true;
      }
      for (const n of nodes) {
        if (n.children && visit(n.children)) {
          n.child_count = Math.max(0, n.child_count - 1);
          return true;
        }
      }
      return false;
    };
    visit(library.libraryHierarchy);
  }

  async function deleteFolder(path: string): Promise<void> {
    await fileApi.deleteFolder(path);
    if (library.libraryHierarchy.some((r) => r.path === path)) {
      await deps.removeLibraryFolderLinked(path, { showToast: false });
    } else {
      removeTreeNode(path);
    }
  }

  async function refreshFolderCover(folder: FolderTreeNode): Promise<void> {
    try {
      folder.cover_song_path = (await fileApi.getFolderFirstSong(folder.path)) || null;
    } catch {
      folder.cover_song_path = null;
    }
  }

  async function moveFilesToFolder(paths: readonly string[], target: string): Promise<number> {
    const answer = await fileApi.batchMoveMusicFiles([...paths], target);
    const moved: MovedFile[] = Array.isArray(answer?.moved_paths) ? answer.moved_paths : [];
    const groups = groupMovesByFolder(moved, (folder) => node(folder)?.cover_song_path);
    // The moved songs keep their records and their place in the library, the favourites, the
    // playlists, the queue, the recent list and the local order under their new paths (the
    // back end has moved their rows and their history); only their old paths leave.
    const renamed = new Map(moved.map((m) => [m.old_path, m.new_path] as const));
    if (renamed.size) {
      library.setCanonicalSongs(rewriteSongs(library.canonicalSongs, renamed));
      library.setSourceSongs(rewriteSongs(library.sourceSongs, renamed));
      collections.setFavoritePaths(rewritePaths(collections.favoritePaths, renamed));
      collections.setPlaylists(rewritePlaylists(collections.playlists, renamed));
      collections.setRecentSongs(rewriteEntries(collections.recentSongs, renamed));
      library.localCustomOrder = rewritePaths(library.localCustomOrder, renamed);
      playback.playQueuePaths = rewritePaths(playback.playQueuePaths, renamed);
      playback.tempQueuePaths = rewritePaths(playback.tempQueuePaths, renamed);
      const current = playback.currentSongPath;
      if (current && renamed.has(current)) playback.currentSongPath = renamed.get(current)!;
      // The back end's path views answered with the old paths.
      clearLibrarySongPathCaches();
    }

    const covers: Promise<void>[] = [];
    for (const [folder, { count, coverMoved }] of groups) {
      const n = node(folder);
      if (!n) continue;
      n.song_count = Math.max(0, n.song_count - count);
      if (coverMoved) covers.push(refreshFolderCover(n));
    }
    const t = node(target);
    if (t && moved.length) {
      t.song_count += moved.length;
      covers.push(refreshFolderCover(t));
    }
    await Promise.all(covers);
    return moved.length;
  }

  async function refreshFolder(folder: string): Promise<{ removedCount: number; removedPaths: string[] }> {
    // The library as it was: the scan's batch events merge its deletions before it answers.
    const before = library.canonicalSongPaths;
    const answer = await fileApi.scanMusicFolder(folder);
    const songs: LibrarySong[] = Array.isArray(answer) ? answer : [];
    const removedPaths = removedByRefresh(
      before,
      folder,
      songs.map((s) => s.path),
    );
    library.setSourceSongs([...library.sourceSongs.filter((s) => !isInsideFolder(s.path, folder)), ...songs]);
    library.setCanonicalSongs([...library.canonicalSongs.filter((s) => !isInsideFolder(s.path, folder)), ...songs]);
    clearLibrarySongPathCaches();
    if (removedPaths.length) {
      const gone = new Set(removedPaths);
      dropFromCollections(gone);
      removeSongsFromPlayback(removedPaths);
      await deps.removeFromHistory(removedPaths);
    }
    return { removedCount: removedPaths.length, removedPaths };
  }

  async function refreshAllFolders(): Promise<{ removedCount: number; removedPaths: string[] }> {
    const before = [...library.canonicalSongPaths];
    const current = playback.currentSongPath;
    const currentWasIn = !!current && library.canonicalPathSet.has(current);
    await deps.scanLibrary({ trigger: 'manual-rescan', visibility: 'inline' });
    const now = library.canonicalPathSet;
    const removedPaths = before.filter((p) => !now.has(p));
    if (removedPaths.length) {
      const gone = new Set(removedPaths);
      dropFromCollections(gone);
      library.localCustomOrder = withoutPaths(library.localCustomOrder, gone);
      const orders: Record<string, string[]> = {};
      for (const [k, v] of Object.entries(library.folderCustomOrder)) orders[k] = withoutPaths(v, gone);
      library.folderCustomOrder = orders;
      await deps.removeFromHistory(removedPaths);
      deps.refreshStateSongReferences();
    }
    if (currentWasIn && current && !library.canonicalPathSet.has(current)) {
      deps.stopCurrentSong();
      showToast('当前歌曲已不存在', 'info');
    }
    return { removedCount: removedPaths.length, removedPaths };
  }

  async function deleteFromDisk(song: LibrarySong): Promise<boolean> {
    try {
      await fileApi.deleteMusicFile(song.path);
    } catch (e) {
      showToast('删除失败: ' + errorText(e), 'error');
      return false;
    }
    const gone = new Set([song.path]);
    library.setCanonicalSongs(library.canonicalSongs.filter((s) => s.path !== song.path));
    library.setSourceSongs(library.sourceSongs.filter((s) => s.path !== song.path));
    removeSongsFromPlayback([song.path]);
    await deps.removeFromHistory([song.path]);
    dropFromCollections(gone);
    return true;
  }

  const openInFinder = (path: string) => fileApi.showInFolder(path);

  const getSongsInFolder = (folder: string) =>
    folder ? library.sourceSongs.filter((s) => isSongDirectlyInFolder(s.path, folder)) : [];

  function removeFolder(path: string): void {
    library.setWatchedFolders(library.watchedFolders.filter((f) => f !== path));
    if (navigation.currentFolderFilter === path) navigation.currentFolderFilter = library.watchedFolders[0] ?? '';
  }

  return {
    deleteFolder,
    moveFilesToFolder,
    refreshFolder,
    refreshAllFolders,
    deleteFromDisk,
    openInFinder,
    getSongsInFolder,
    removeFolder,
    removeSongsFromPlayback,
  };
}

export type FileOperations = ReturnType<typeof createFileOperations>;
