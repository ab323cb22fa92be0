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
