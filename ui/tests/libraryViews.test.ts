import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { effectScope, nextTick } from 'vue';
import { backEnd, hostModule, settle } from './fakeBackEnd';
import type { LibrarySong } from '../src/types/library';
import type { ViewMode } from '../src/logic/routeQuery';

vi.mock('../src/host', () => hostModule());

const { useLibraryStore } = await import('../src/stores/library');
const { useNavigationStore } = await import('../src/stores/navigation');
const { useCollectionsStore } = await import('../src/stores/collections');
const { useLibraryViews } = await import('../src/composables/useLibraryViews');
const { clearLibrarySongPathCaches } = await import('../src/services/songPathViews');
const { requestStartupSongs, takeStartupSongs } = await import('../src/services/startupSongs');

const song = (path: string, title: string, artist = 'X'): LibrarySong =>
  ({ path, name: path.slice(1), title, artist, album: 'Alb' }) as LibrarySong;

function setup() {
  setActivePinia(createPinia());
  backEnd.reset();
  clearLibrarySongPathCaches();
  const library = useLibraryStore();
  library.setLibraryAndSource([song('/c', '北京'), song('/a', 'Zebra'), song('/b', '阿里', 'Y')]);
  const views = effectScope().run(() => useLibraryViews())!;
  return { library, navigation: useNavigationStore(), collections: useCollectionsStore(), views };
}

const titles = (songs: LibrarySong[]) => songs.map((s) => s.title);

describe('the all view at start', () => {
  // The page asks for the first songs of the stored order, then for the whole list; the view's
  // own list answers when released.
  function start(stored: string | null) {
    setActivePinia(createPinia());
    backEnd.reset();
    clearLibrarySongPathCaches();
    if (stored === null) localStorage.removeItem('player_local_sort_mode');
    else localStorage.setItem('player_local_sort_mode', stored);
    const library = useLibraryStore();
    const whole = [song('/c', '北京'), song('/a', 'Zebra'), song('/b', '阿里', 'Y')];
    backEnd.on('get_library_all_view_first_songs', ({ sortMode }) => (sortMode === 'artist' ? [whole[2]] : [whole[1]]));
    backEnd.on('get_library_songs_cached', () => whole.map((s) => ({ ...s })));
    let releasePaths!: (paths: string[]) => void;
    backEnd.on('get_library_song_paths_for_all_view', () => new Promise((r) => (releasePaths = r)));
    takeStartupSongs()?.catch(() => undefined);
    requestStartupSongs();
    return { library, navigation: useNavigationStore(), releasePaths: (p: string[]) => releasePaths(p) };
  }

  it('shows the first songs sent ahead until both the view and the library have come', async () => {
    const { library, releasePaths } = start('artist');
    library.localSortMode = 'artist';
    const views = effectScope().run(() => useLibraryViews())!;
    await settle();
    const asked = backEnd.calls.map((c) => c.command).filter((c) => c !== 'get_library_song_paths_for_all_view');
    expect(asked).toEqual(['get_library_all_view_first_songs', 'get_library_songs_cached']);
    expect(backEnd.named('get_library_all_view_first_songs')[0].args).toMatchObject({ sortMode: 'artist', query: '' });
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里']);
    library.setLibraryAndSource((await takeStartupSongs()!)!.value, true);
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里']);
    releasePaths(['/b', '/c', '/a']);
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里', '北京', 'Zebra']);
    // Gone for good: a view that later comes empty is empty.
    clearLibrarySongPathCaches();
    backEnd.on('get_library_song_paths_for_all_view', () => []);
    library.localSortMode = 'title';
    await settle();
    library.localSortMode = 'artist';
    await settle();
    expect(views.currentViewSongs.value).toEqual([]);
  });

  it('a view list that fails ends the first songs once the library is in', async () => {
    const { library } = start('artist');
    library.localSortMode = 'artist';
    backEnd.on('get_library_song_paths_for_all_view', () => Promise.reject(new Error('busy')));
    const views = effectScope().run(() => useLibraryViews())!;
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里']);
    expect(views.showsFirstSongsOnly()).toBe(true);
    library.setLibraryAndSource((await takeStartupSongs()!)!.value, true);
    await settle();
    expect(views.currentViewSongs.value).toEqual([]);
    expect(views.showsFirstSongsOnly()).toBe(false);
  });

  it.each([
    ['the stored order is custom', 'custom', () => undefined],
    ['the order changed since', 'artist', (l: ReturnType<typeof useLibraryStore>) => (l.localSortMode = 'title')],
    ['a search is typed', null, (_: unknown, n: ReturnType<typeof useNavigationStore>) => (n.searchQuery = 'z')],
    ['an artist is picked', null, (_: unknown, n: ReturnType<typeof useNavigationStore>) => {
      n.localMusicTab = 'artist';
      n.currentArtistFilter = 'Y';
    }],
  ])('shows nothing ahead when %s', async (_, stored, change: (l: ReturnType<typeof useLibraryStore>, n: ReturnType<typeof useNavigationStore>) => unknown) => {
    const { library, navigation } = start(stored);
    if (stored === 'artist') library.localSortMode = 'artist';
    change(library, navigation);
    const views = effectScope().run(() => useLibraryViews())!;
    await settle();
    expect(backEnd.named('get_library_all_view_first_songs')).toHaveLength(stored === 'custom' ? 0 : 1);
    expect(views.currentViewSongs.value).toEqual([]);
  });
});

describe('the current view list', () => {
  beforeEach(() => backEnd.on('get_library_song_paths_for_all_view', () => ['/a', '/b', '/c']));

  it('in the all view is the back end order, with only the newest answer counting', async () => {
    const { views, navigation } = setup();
    let release!: (v: string[]) => void;
    backEnd.on('get_library_song_paths_for_all_view', ({ query }) =>
      query === 'slow' ? new Promise((r) => (release = r)) : ['/c', '/a'],
    );
    navigation.searchQuery = 'slow';
    await nextTick();
    navigation.searchQuery = 'fast';
    await nextTick();
    await settle();
    release(['/b']);
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['北京', 'Zebra']);
  });

  it('with the custom order and a search is ordered by initial letter', async () => {
    const { views, navigation, library } = setup();
    library.localSortMode = 'custom';
    library.localCustomOrder = ['/a', '/c', '/b'];
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['Zebra', '北京', '阿里']);
    navigation.searchQuery = 'x';
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['北京', 'Zebra']);
  });

  it('in the playlist view lists matching songs of the whole library while searching', async () => {
    const { views, navigation, collections } = setup();
    const id = collections.createPlaylist('P', ['/b', '/a'])!;
    navigation.currentViewMode = 'playlist';
    navigation.filterCondition = id;
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里', 'Zebra']);
    navigation.searchQuery = 'X';
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['北京', 'Zebra']);
  });

  // '/a' is titled Zebra: the title alone holds the search text.
  it.each([
    ['all, custom order', { view: 'all', sort: 'custom' }],
    ['artist', { view: 'artist', sort: 'title', filter: 'X', command: 'get_library_song_paths_by_artist' }],
    ['album', { view: 'album', sort: 'title', filter: 'alb::x', command: 'get_library_song_paths_by_album' }],
    ['favourites, custom order', { view: 'favorites', sort: 'custom' }],
    ['recent', { view: 'recent', sort: 'title' }],
  ])('a search by title finds the song in the %s view', async (_, c: { view: string; sort: string; filter?: string; command?: string }) => {
    const { views, navigation, library, collections } = setup();
    if (c.command) backEnd.on(c.command, () => ['/a', '/c']);
    collections.setFavoritePaths(['/a', '/b', '/c']);
    collections.setRecentSongs([{ path: '/c', playedAt: 3 }, { path: '/a', playedAt: 2 }]);
    library.localSortMode = c.sort;
    navigation.currentViewMode = c.view as ViewMode;
    navigation.filterCondition = c.filter ?? '';
    navigation.searchQuery = 'zEbRa';
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['Zebra']);
  });

  it.each(['title', 'artist', 'added_at', 'custom'])('the recent view is newest first under the sort mode %s', async (sort) => {
    const { views, navigation, library, collections } = setup();
    collections.setRecentSongs([
      { path: '/b', playedAt: 30 },
      { path: '/gone', playedAt: 20 },
      { path: '/a', playedAt: 10 },
      { path: '/c', playedAt: 5 },
    ]);
    library.localSortMode = sort;
    navigation.currentViewMode = 'recent';
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['阿里', 'Zebra', '北京']);
    navigation.searchQuery = 'x';
    await settle();
    expect(titles(views.currentViewSongs.value)).toEqual(['Zebra', '北京']);
    expect(backEnd.named('get_recent_song_paths_view')).toHaveLength(0);
  });

  it('sends no command for favourites when there are none, and an empty recent list gives nothing', async () => {
    const { views, navigation } = setup();
    navigation.currentViewMode = 'favorites';
    await settle();
    navigation.currentViewMode = 'recent';
    await settle();
    expect(views.currentViewSongs.value).toEqual([]);
    expect(backEnd.named('get_favorite_song_paths_view')).toHaveLength(0);
    expect(backEnd.named('get_recent_song_paths_view')).toHaveLength(0);
  });
});
