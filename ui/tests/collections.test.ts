import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, useMemoryStorage } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { useCollectionsStore } = await import('../src/stores/collections');
const { useAddToPlaylistDialog } = await import('../src/composables/useAddToPlaylistDialog');
const { useRecentHistory } = await import('../src/composables/useRecentHistory');
const { useToast } = await import('../src/composables/useToast');
const { loadFavoriteSongPaths, loadRecentSongPaths } = await import('../src/services/songPathViews');

beforeEach(() => {
  backEnd.reset();
  setActivePinia(createPinia());
});

describe('playlists', () => {
  it('adds only paths not yet in the playlist, once each', () => {
    const c = useCollectionsStore();
    const id = c.createPlaylist('Mix', ['/a'])!;
    expect(c.addSongsToPlaylist(id, ['/a', '/b', '/b'])).toBe(1);
    expect(c.getPlaylistById(id)!.songPaths).toEqual(['/a', '/b']);
    expect(c.addSongsToPlaylist('missing', ['/c'])).toBe(0);
    expect(c.createPlaylist('   ')).toBeNull();
  });

  it('names new playlists by time and random digits and dates them locally', () => {
    const c = useCollectionsStore();
    const id = c.createPlaylist('Mix')!;
    expect(id).toMatch(/^\d{13}\d+$/);
    expect(c.getPlaylistById(id)!.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  it('the dialog opens for real paths only and toasts what it added', () => {
    const c = useCollectionsStore();
    const id = c.createPlaylist('Mix', ['/a'])!;
    const d = useAddToPlaylistDialog();
    expect(d.openAddToPlaylistDialog([])).toBe(false);
    expect(d.openAddToPlaylistDialog(['', null as never])).toBe(false);
    expect(d.showAddToPlaylistModal.value).toBe(false);
    const added = vi.fn();
    expect(d.openAddToPlaylistDialog(['/a', '/b', '/a'], { onAdded: added })).toBe(true);
    expect(d.selectedCount.value).toBe(2);
    expect(d.addSelectedSongsToPlaylist(id)).toBe(1);
    expect(added).toHaveBeenCalledWith(1);
    expect(d.showAddToPlaylistModal.value).toBe(false);
    expect(useToast().toasts.at(-1)).toMatchObject({ text: '已加入歌单', type: 'success' });
    d.openAddToPlaylistDialog('/a');
    expect(d.addSelectedSongsToPlaylist(id)).toBe(0);
    expect(useToast().toasts.at(-1)).toMatchObject({ text: '歌单内歌曲重复', type: 'info' });
  });
});

describe('recent list', () => {
  it('moves a song played again to the front and keeps 200 entries', () => {
    const c = useCollectionsStore();
    for (let i = 0; i < 201; i++) c.addRecentSong({ path: `/s${i}` }, 1000 * i);
    expect(c.recentSongs).toHaveLength(200);
    expect(c.recentSongs.at(-1)!.path).toBe('/s1');
    c.addRecentSong({ path: '/s5' }, 999_999);
    expect(c.recentSongs[0]).toEqual({ path: '/s5', playedAt: 999 });
    expect(c.recentSongs.filter((e) => e.path === '/s5')).toHaveLength(1);
  });

  it('takes the back end history in whole seconds and in its order', async () => {
    const storage = useMemoryStorage();
    storage.setItem('player_history', '[]');
    backEnd.on('get_recent_history', () => [
      { songPath: '/b', playedAt: 1_700_000_002_999 },
      { songPath: '/a', playedAt: 1_700_000_001_000 },
    ]);
    await useRecentHistory().restoreRecentHistory([{ path: '/x', playedAt: 5000 }]);
    expect(useCollectionsStore().recentSongs).toEqual([
      { path: '/b', playedAt: 1_700_000_002 },
      { path: '/a', playedAt: 1_700_000_001 },
    ]);
    expect(backEnd.named('get_recent_history')[0].args).toEqual({ limit: 200 });
    expect(backEnd.named('import_recent_history')).toHaveLength(0);
    expect(storage.getItem('player_history')).toBeNull();
    vi.unstubAllGlobals();
  });

  it('imports all of a legacy list of 300 and keeps the newest 200', async () => {
    const storage = useMemoryStorage();
    storage.setItem('player_history', 'kept until imported');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backEnd.on('get_recent_history', () => []);
    const legacy = Array.from({ length: 300 }, (_, i) => ({ path: `/s${i % 3}`, playedAt: 1_700_000_000_999 - i * 1000 }));
    let importOk = false;
    backEnd.on('import_recent_history', () => {
      if (!importOk) throw 'db locked';
      return null;
    });
    await useRecentHistory().restoreRecentHistory(legacy);
    const c = useCollectionsStore();
    expect(c.recentSongs).toHaveLength(200);
    expect(c.recentSongs[0]).toEqual({ path: '/s0', playedAt: 1_700_000_000 });
    const sent = backEnd.named('import_recent_history')[0].args.entries as { songPath: string; playedAt: number }[];
    expect(sent).toHaveLength(300);
    expect(sent[299]).toEqual({ songPath: '/s2', playedAt: 1_699_999_701 });
    expect(storage.getItem('player_history')).toBe('kept until imported');
    importOk = true;
    await useRecentHistory().restoreRecentHistory(legacy);
    expect(storage.getItem('player_history')).toBeNull();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
});

describe('collection views', () => {
  it('answer an empty list without a command when there is nothing to ask about', async () => {
    expect(await loadFavoriteSongPaths({ favoritePaths: [], sortMode: 'title' })).toEqual([]);
    expect(await loadRecentSongPaths({ recentSongs: [], sortMode: 'title' })).toEqual([]);
    expect(backEnd.calls).toHaveLength(0);
  });

  it('send the detail filter only when there is one', async () => {
    backEnd.on('get_favorite_song_paths_view', () => ['/a']);
    await loadFavoriteSongPaths({ favoritePaths: ['/a'], sortMode: 'title' });
    await loadFavoriteSongPaths({ favoritePaths: ['/a'], sortMode: 'title', detailFilter: { type: 'album', name: 'k' } });
    expect(backEnd.named('get_favorite_song_paths_view').map((c) => c.args)).toEqual([
      { favoritePaths: ['/a'], query: '', sortMode: 'title' },
      { favoritePaths: ['/a'], query: '', sortMode: 'title', detailFilterType: 'album', detailFilterValue: 'k' },
    ]);
  });
});
