import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createFileOperations } = await import('../src/composables/useFileOperations');
const { useLibraryStore } = await import('../src/stores/library');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useCollectionsStore } = await import('../src/stores/collections');
const { useNavigationStore } = await import('../src/stores/navigation');
const { useToast } = await import('../src/composables/useToast');
const { isSongDirectlyInFolder, isInsideFolder, parentFolder, rewritePaths } = await import('../src/logic/fileOperations');
const { loadAllViewSongPaths } = await import('../src/services/songPathViews');

const song = (path: string) => ({ path, name: path.slice(path.lastIndexOf('/') + 1), title: path, duration: 100 }) as never;
const node = (path: string, song_count: number, cover: string | null, children: unknown[] = []) => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  children,
  child_count: children.length,
  children_loaded: true,
  song_count,
  cover_song_path: cover,
  is_expanded: false,
});

function stubs() {
  return {
    scanLibrary: vi.fn(async (_request: unknown) => undefined),
    removeLibraryFolderLinked: vi.fn(async (_path: string, _options: unknown) => undefined),
    removeFromHistory: vi.fn(async (_paths: readonly string[]) => undefined),
    stopCurrentSong: vi.fn(() => usePlaybackStore().setCurrentSong(null)),
  };
}
let deps: ReturnType<typeof stubs>;

function ops() {
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  deps = stubs();
  return createFileOperations({
    library,
    playback,
    collections: useCollectionsStore(),
    navigation: useNavigationStore(),
    refreshStateSongReferences: () => undefined,
    ...deps,
  });
}

const lib = ['/m/a/1.mp3', '/m/a/2.mp3', '/m/a/3.mp3', '/m/a/4.mp3', '/m/b/5.mp3'];

beforeEach(() => {
  backEnd.reset();
  setActivePinia(createPinia());
  const library = useLibraryStore();
  library.setLibraryAndSource(lib.map(song));
  library.setLibraryHierarchy([node('/m', 5, '/m/a/1.mp3', [node('/m/a', 4, '/m/a/1.mp3'), node('/m/b', 1, '/m/b/5.mp3')])] as never);
  const collections = useCollectionsStore();
  collections.setFavoritePaths(['/m/a/1.mp3', '/m/b/5.mp3', '/m/a/2.mp3']);
  collections.setPlaylists([{ id: 'p', name: 'P', songPaths: ['/m/a/2.mp3', '/m/a/4.mp3'], createdAt: '2026-01-01' }]);
});

describe('path rules', () => {
  it.each([
    ['/m/a/1.mp3', '/m/a', true, true],
    ['/m/a/1.mp3', '/m/a/', true, true],
    ['/m/a/x/1.mp3', '/m/a', false, true],
    ['/M/a/1.mp3', '/m/a', false, false],
    ['/m/ab/1.mp3', '/m/a', false, false],
    ['/m/a\\b/1.mp3', '/m/a', false, false],
  ])('%s in %s: directly %s, inside %s', (path, folder, direct, inside) => {
    expect(isSongDirectlyInFolder(path, folder)).toBe(direct);
    expect(isInsideFolder(path, folder)).toBe(inside);
  });

  it('splits at "/" only', () => {
    expect(parentFolder('/m/a\\b.mp3')).toBe('/m');
  });

  it('a moved path keeps its place; a path that would repeat stays once', () => {
    const renamed = new Map([
      ['/x/1', '/y/1'],
      ['/x/2', '/y/3'],
    ]);
    expect(rewritePaths(['/x/1', '/k', '/y/3', '/x/2'], renamed)).toEqual(['/y/1', '/k', '/y/3']);
  });
});

describe('file operations', () => {
  it('moving three songs out of a folder lowers its count by 3, asks once for its cover, and keeps every record under the new paths', async () => {
    const moved = ['/m/a/1.mp3', '/m/a/2.mp3', '/m/a/4.mp3'];
    backEnd.on('batch_move_music_files', () => ({
      moved_paths: moved.map((p) => ({ old_path: p, new_path: p.replace('/m/a/', '/m/b/') })),
    }));
    backEnd.on('get_folder_first_song', (a) => (a.folderPath === '/m/a' ? '/m/a/3.mp3' : '/m/b/1.mp3'));
    const useLocal = useLibraryStore();
    useLocal.localCustomOrder = ['/m/a/4.mp3', '/m/a/3.mp3'];
    const playback = usePlaybackStore();
    playback.setPlayQueue(['/m/a/3.mp3', '/m/a/4.mp3', '/m/a/1.mp3'].map((p) => useLocal.getSongByPath(p)!));
    playback.setTempQueue([useLocal.getSongByPath('/m/a/2.mp3')!]);
    playback.setCurrentSong(useLocal.getSongByPath('/m/a/1.mp3'));
    useCollectionsStore().setRecentSongs([
      { path: '/m/a/4.mp3', playedAt: 2 },
      { path: '/m/a/3.mp3', playedAt: 1 },
    ]);
    expect(await ops().moveFilesToFolder(moved, '/m/b')).toBe(3);

    const library = useLibraryStore();
    const [root] = library.libraryHierarchy;
    expect(root.children.map((c) => [c.path, c.song_count, c.cover_song_path])).toEqual([
      ['/m/a', 1, '/m/a/3.mp3'],
      ['/m/b', 4, '/m/b/1.mp3'],
    ]);
    expect(backEnd.named('get_folder_first_song').map((c) => c.args.folderPath)).toEqual(['/m/a', '/m/b']);
    const now = ['/m/b/1.mp3', '/m/b/2.mp3', '/m/a/3.mp3', '/m/b/4.mp3', '/m/b/5.mp3'];
    expect(library.sourceSongPaths).toEqual(now);
    expect(library.canonicalSongPaths).toEqual(now);
    expect(library.getSongByPath('/m/a/1.mp3')).toBeNull();
    expect(library.getSongByPath('/m/b/1.mp3')?.title).toBe('/m/a/1.mp3');
    expect(playback.playQueue.map((s) => s.path)).toEqual(['/m/a/3.mp3', '/m/b/4.mp3', '/m/b/1.mp3']);
    expect(playback.tempQueue.map((s) => s.path)).toEqual(['/m/b/2.mp3']);
    expect(playback.currentSong?.path).toBe('/m/b/1.mp3');
    expect(useCollectionsStore().recentSongs.map((e) => e.path)).toEqual(['/m/b/4.mp3', '/m/a/3.mp3']);
    const collections = useCollectionsStore();
    expect(collections.favoritePaths).toEqual(['/m/b/1.mp3', '/m/b/5.mp3', '/m/b/2.mp3']);
    expect(collections.playlists[0].songPaths).toEqual(['/m/b/2.mp3', '/m/b/4.mp3']);
    expect(library.localCustomOrder).toEqual(['/m/b/4.mp3', '/m/a/3.mp3']);
  });

  it('after a move the path views ask the back end again: their answers named the old paths', async () => {
    let paths = lib;
    backEnd.on('get_library_song_paths_for_all_view', () => paths);
    expect(await loadAllViewSongPaths({ sortMode: 'title' })).toEqual(lib);
    backEnd.on('batch_move_music_files', () => ({ moved_paths: [{ old_path: '/m/a/1.mp3', new_path: '/m/b/1.mp3' }] }));
    backEnd.on('get_folder_first_song', () => null);
    await ops().moveFilesToFolder(['/m/a/1.mp3'], '/m/b');
    paths = lib.map((p) => p.replace('/m/a/1.mp3', '/m/b/1.mp3'));
    expect(await loadAllViewSongPaths({ sortMode: 'title' })).toEqual(paths);
    expect(backEnd.named('get_library_song_paths_for_all_view')).toHaveLength(2);
  });

  it('a failed move changes no list; a failed cover question clears that cover only', async () => {
    backEnd.on('batch_move_music_files', () => {
      throw { code: 'x', message: 'Target folder does not exist' };
    });
    await expect(ops().moveFilesToFolder(['/m/a/1.mp3'], '/nowhere')).rejects.toEqual({ code: 'x', message: 'Target folder does not exist' });
    expect(useLibraryStore().sourceSongPaths).toEqual(lib);

    backEnd.on('batch_move_music_files', () => ({ moved_paths: [{ old_path: '/m/a/1.mp3', new_path: '/m/b/1.mp3' }] }));
    backEnd.on('get_folder_first_song', () => {
      throw 'database is locked';
    });
    await ops().moveFilesToFolder(['/m/a/1.mp3'], '/m/b');
    expect(useLibraryStore().libraryHierarchy[0].children[0].cover_song_path).toBeNull();
  });

  it.each([
    ['the answer alone', false],
    // The scan's batch events merge its deletions into the library before it answers.
    ['batches that merged the deletions before the answer', true],
  ])('refreshing a folder from which two files went drops them from every list and the history: %s', async (_, batched) => {
    backEnd.on('scan_music_folder', () => {
      if (batched) useLibraryStore().applySongChanges([], new Set(['/m/a/2.mp3', '/m/a/4.mp3']));
      return [song('/m/a/1.mp3'), song('/m/a/3.mp3')];
    });
    const playback = usePlaybackStore();
    playback.setPlayQueue(lib.map(song));
    playback.setTempQueue([song('/m/a/4.mp3')]);
    playback.setCurrentSong(song('/m/a/2.mp3'));
    const result = await ops().refreshFolder('/m/a');

    expect(result).toEqual({ removedCount: 2, removedPaths: ['/m/a/2.mp3', '/m/a/4.mp3'] });
    expect(useLibraryStore().canonicalSongPaths).toEqual(['/m/b/5.mp3', '/m/a/1.mp3', '/m/a/3.mp3']);
    const collections = useCollectionsStore();
    expect(collections.favoritePaths).toEqual(['/m/a/1.mp3', '/m/b/5.mp3']);
    expect(collections.playlists[0].songPaths).toEqual([]);
    expect(playback.playQueuePaths).toEqual(['/m/a/1.mp3', '/m/a/3.mp3', '/m/b/5.mp3']);
    expect(playback.tempQueuePaths).toEqual([]);
    expect(deps.stopCurrentSong).toHaveBeenCalledOnce();
    expect(deps.removeFromHistory).toHaveBeenCalledWith(['/m/a/2.mp3', '/m/a/4.mp3']);
  });

  it('a full rescan that loses the current song stops it and says so', async () => {
    const playback = usePlaybackStore();
    playback.setCurrentSong(song('/m/b/5.mp3'));
    const o = ops();
    deps.scanLibrary.mockImplementation(async () => {
      useLibraryStore().setLibraryAndSource(lib.slice(0, 4).map(song));
      return undefined;
    });
    const result = await o.refreshAllFolders();
    expect(deps.scanLibrary).toHaveBeenCalledWith({ trigger: 'manual-rescan', visibility: 'inline' });
    expect(result.removedPaths).toEqual(['/m/b/5.mp3']);
    expect(deps.stopCurrentSong).toHaveBeenCalledOnce();
    expect(useToast().toasts.map((t) => t.text)).toContain('当前歌曲已不存在');
    expect(useCollectionsStore().favoritePaths).toEqual(['/m/a/1.mp3', '/m/a/2.mp3']);
  });

  it('deleting a library root removes the library folder; a subfolder only leaves the tree', async () => {
    backEnd.on('delete_folder', () => null);
    const o = ops();
    await o.deleteFolder('/m/b');
    expect(deps.removeLibraryFolderLinked).not.toHaveBeenCalled();
    expect(useLibraryStore().libraryHierarchy[0].children.map((c) => c.path)).toEqual(['/m/a']);
    expect(useLibraryStore().libraryHierarchy[0].child_count).toBe(1);
    await o.deleteFolder('/m');
    expect(deps.removeLibraryFolderLinked).toHaveBeenCalledWith('/m', { showToast: false });
  });

  it('a file that cannot be deleted says why and changes nothing', async () => {
    backEnd.on('delete_music_file', () => {
      throw 'Permission denied (os error 13)';
    });
    expect(await ops().deleteFromDisk(song('/m/a/1.mp3'))).toBe(false);
    await settle();
    expect(useToast().toasts.map((t) => t.text)).toContain('删除失败: Permission denied (os error 13)');
    expect(useLibraryStore().canonicalSongPaths).toEqual(lib);
    expect(useCollectionsStore().favoritePaths).toContain('/m/a/1.mp3');
  });

  it('a deleted file leaves the library, the lists, the queue and the history', async () => {
    backEnd.on('delete_music_file', () => null);
    const playback = usePlaybackStore();
    playback.setPlayQueue([song('/m/a/2.mp3'), song('/m/b/5.mp3')]);
    expect(await ops().deleteFromDisk(song('/m/a/2.mp3'))).toBe(true);
    expect(useLibraryStore().canonicalSongPaths).not.toContain('/m/a/2.mp3');
    expect(playback.playQueuePaths).toEqual(['/m/b/5.mp3']);
    expect(useCollectionsStore().playlists[0].songPaths).toEqual(['/m/a/4.mp3']);
    expect(deps.removeFromHistory).toHaveBeenCalledWith(['/m/a/2.mp3']);
  });
});
