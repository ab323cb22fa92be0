import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { fallbackAfterDelete, folderFirstSong, folderEntries, treeDropToast, moveCountToast, clampPanelWidth, managementToast } =
  await import('../src/logic/folderTree');
const { createFolderBatchActions } = await import('../src/composables/useFolderBatchActions');
const { useLibraryStore } = await import('../src/stores/library');
const { useCollectionsStore } = await import('../src/stores/collections');
const { useToast } = await import('../src/composables/useToast');

type Song = { path: string; name: string; title: string; artist: string; added_at: number };
const song = (path: string, title: string, artist: string, added_at: number): Song => ({
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  title,
  artist,
  added_at,
});
const songs = [
  song('/m/f/c.mp3', 'Beta', 'Zed', 300),
  song('/m/f/a.mp3', 'Gamma', 'Adele', 100),
  song('/m/f/b.mp3', 'Alpha', 'Adele', 200),
] as never[];

describe('the row cover follows the folder sort mode', () => {
  it.each([
    ['title', undefined, '/m/f/b.mp3'],
    ['name', undefined, '/m/f/a.mp3'],
    ['artist', undefined, '/m/f/b.mp3'],
    ['added_at', undefined, '/m/f/c.mp3'],
    ['added_at_asc', undefined, '/m/f/a.mp3'],
    ['custom', ['/m/f/a.mp3', '/m/f/c.mp3'], '/m/f/a.mp3'],
    ['custom', ['/m/gone.mp3'], '/m/f/c.mp3'],
    ['custom', undefined, '/m/f/c.mp3'],
  ])('%s with order %j: %s', (mode, order, first) => {
    expect((folderFirstSong(songs, mode, order) as unknown as Song).path).toBe(first);
  });
  it('a folder without songs of its own has none', () => expect(folderFirstSong([], 'title', undefined)).toBeUndefined());
});

describe('the fallback folder after a tree delete', () => {
  it.each([
    ['/r/a/b', '/r/a/b', '/r', '/r/a'],
    ['/r/a/b/c', '/r/a/b', '/r', '/r/a'],
    ['/r/a', '/r/a', '/r', '/r'],
    ['/r/x', '/r/a', '/r', '/r/x'],
    ['/r/ab', '/r/a', '/r', '/r/ab'],
    ['/r/a', '/r/a', null, ''],
    ['/R/a', '/r/a', '/r', '/R/a'],
  ])('current %s, deleted %s, root %s: %s', (current, deleted, root, expected) => {
    expect(fallbackAfterDelete(current, deleted, root)).toBe(expected);
  });
});

describe('messages', () => {
  it.each([
    [2, 2, { text: 'Files moved successfully', type: 'success' }],
    [1, 2, { text: '已成功移动 1 首歌曲到 "Dest"', type: 'success' }],
    [0, 2, { text: '已成功移动 0 首歌曲到 "Dest"', type: 'error' }],
  ])('a tree drop moving %s of %s', (moved, requested, toast) => {
    expect(treeDropToast(moved, requested, 'Dest')).toEqual(toast);
  });
  it('the batch move counts what moved; nothing moved is no success', () => {
    expect(moveCountToast(3, 'X')).toEqual({ text: '已成功移动 3 首歌曲到 "X"', type: 'success' });
    expect(moveCountToast(0, 'X').type).toBe('error');
  });
  it('management notes', () => {
    expect(managementToast(true)).toEqual({ text: '注意：已进入管理模式，将会对本地文件直接进行操作', type: 'error' });
    expect(managementToast(false)).toEqual({ text: '已退出管理模式', type: 'success' });
  });
  it.each([
    [240 + 400, 500],
    [240 - 400, 150],
    [321, 321],
  ])('a panel width of %s is shown as %s', (w, shown) => expect(clampPanelWidth(w)).toBe(shown));
});

it('the move dialog lists the root and its loaded folders in tree order', () => {
  const n = (path: string, children: unknown[] = []) => ({ name: path.slice(path.lastIndexOf('/') + 1), path, children, song_count: 1, cover_song_path: null });
  const root = n('/r', [n('/r/a', [n('/r/a/x')]), n('/r/b')]);
  expect(folderEntries(root as never).map((e) => e.path)).toEqual(['/r', '/r/a', '/r/a/x', '/r/b']);
  expect(folderEntries(undefined)).toEqual([]);
});

describe('batch delete from disk', () => {
  const paths = ['/m/1.mp3', '/m/2.mp3', '/m/3.mp3', '/m/4.mp3', '/m/5.mp3'];
  beforeEach(() => {
    backEnd.reset();
    setActivePinia(createPinia());
    useToast().toasts.splice(0);
    const library = useLibraryStore();
    library.setLibraryAndSource(paths.map((p) => song(p, p, '', 0)) as never);
    const collections = useCollectionsStore();
    collections.setFavoritePaths(['/m/1.mp3', '/m/2.mp3']);
    collections.setPlaylists([{ id: 'p', name: 'P', songPaths: ['/m/3.mp3', '/m/4.mp3'], createdAt: '' }]);
  });

  function actions() {
    const removeSongsFromPlayback = vi.fn();
    const removeFromHistory = vi.fn(async () => undefined);
    const batch = createFolderBatchActions({
      library: useLibraryStore(),
      collections: useCollectionsStore(),
      fileOperations: { removeSongsFromPlayback, moveFilesToFolder: vi.fn(async () => 0) },
      removeFromHistory,
    });
    return { batch, removeSongsFromPlayback, removeFromHistory };
  }

  it('5 selected, 2 already gone: 3 deleted and 2 failures, the 3 leave every list', async () => {
    const missing = new Set(['/m/2.mp3', '/m/4.mp3']);
    backEnd.on('delete_music_file', ({ path }) => {
      if (missing.has(path as string)) throw '源文件不存在';
      return null;
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { batch, removeSongsFromPlayback, removeFromHistory } = actions();
    expect(await batch.deleteFromDisk(paths)).toEqual({ deleted: 3, failed: 2 });
    expect(backEnd.named('delete_music_file').map((c) => c.args.path)).toEqual(paths);
    expect(useToast().toasts.map((t) => [t.type, t.text])).toEqual([
      ['success', '已删除 3 首本地歌曲'],
      ['error', '2 首歌曲删除失败'],
    ]);
    const library = useLibraryStore();
    expect(library.canonicalSongPaths).toEqual(['/m/2.mp3', '/m/4.mp3']);
    expect(library.sourceSongPaths).toEqual(['/m/2.mp3', '/m/4.mp3']);
    expect(useCollectionsStore().favoritePaths).toEqual(['/m/2.mp3']);
    expect(useCollectionsStore().playlists[0].songPaths).toEqual(['/m/4.mp3']);
    expect(removeSongsFromPlayback).toHaveBeenCalledWith(['/m/1.mp3', '/m/3.mp3', '/m/5.mp3']);
    expect(removeFromHistory).toHaveBeenCalledWith(['/m/1.mp3', '/m/3.mp3', '/m/5.mp3']);
  });

  it('when all fail only the failure count shows and the lists stay', async () => {
    backEnd.on('delete_music_file', () => {
      throw 'Permission denied (os error 13)';
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { batch, removeFromHistory } = actions();
    await batch.deleteFromDisk(paths.slice(0, 2));
    expect(useToast().toasts.map((t) => t.text)).toEqual(['2 首歌曲删除失败']);
    expect(useLibraryStore().canonicalSongPaths).toHaveLength(5);
    expect(removeFromHistory).not.toHaveBeenCalled();
  });

  it('a failed move keeps the dialog with the error message of the object', async () => {
    const move = createFolderBatchActions({
      library: useLibraryStore(),
      collections: useCollectionsStore(),
      fileOperations: {
        removeSongsFromPlayback: vi.fn(),
        moveFilesToFolder: vi.fn(async () => {
          throw { code: 'TARGET_NOT_FOUND', message: '目标文件夹不存在' };
        }),
      },
      removeFromHistory: vi.fn(),
    });
    expect(await move.moveToFolder(['/m/1.mp3'], '/x', 'x')).toBe(false);
    expect(useToast().toasts.map((t) => t.text)).toEqual(['移动失败: 目标文件夹不存在']);
  });
});
