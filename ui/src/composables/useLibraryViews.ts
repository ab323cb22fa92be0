// Every song list of the library pages, derived from the stores: the current view's list,
// the artist and album grids, watched folders, and the favourite and recent catalogs.
// Each use has its own watchers; equal back-end requests are shared by the view caches.
import { computed, shallowRef, watch, type Ref } from 'vue';
import { storeToRefs } from 'pinia';
import { useLibraryStore } from '../stores/library';
import { useNavigationStore } from '../stores/navigation';
import { useCollectionsStore } from '../stores/collections';
import { invokeCommand } from '../services/invoke';
import {
  libraryAllSongPathCacheVersion,
  libraryCollectionSongPathCacheVersion,
  libraryDetailSongPathCacheVersion,
  libraryFolderSongPathCacheVersion,
  loadAlbumSongPaths,
  loadAllViewSongPaths,
  loadArtistSongPaths,
  loadFavoriteSongPaths,
  loadFolderViewSongPaths,
} from '../services/songPathViews';
import { dropStartupFirstSongs, startupFirstSongs } from '../services/startupSongs';
import { sortByInitialLetter } from '../logic/initialLetter';
import {
  albumTrackOrder,
  getSongAlbumKey,
  getSongArtistNames,
  getSongDisplayTitle,
  orderByCustom,
  parentFolder,
  songMatchesSearch,
  sortAlbumCatalog,
  sortArtistCatalog,
  sortFolderSongs,
  sortPlaylistSongs,
  sortSongsByMode,
} from '../logic/songOrder';
import { comparablePath, folderDisplayName } from '../logic/folderPaths';
import type {
  AlbumCatalogEntry,
  ArtistCatalogEntry,
  LibrarySong,
  RecentAlbumCatalogEntry,
  RecentPlaylistCatalogEntry,
} from '../types/library';

// A list answered by the back end: only the answer of the newest request counts; a failure
// gives an empty list, and so does a view the list does not apply to.
function backEndList<T>(
  applies: () => boolean,
  request: () => Promise<T[]>,
  inputs: () => unknown[],
  onAnswer?: () => void,
): Ref<T[]> {
  const list = shallowRef<T[]>([]);
  let latest = 0;
  watch(
    () => [applies(), ...inputs()],
    async () => {
      const n = ++latest;
      if (!applies()) {
        list.value = [];
        return;
      }
      try {
        const answer = await request();
        if (n === latest) list.value = Array.isArray(answer) ? answer : [];
      } catch {
        if (n === latest) list.value = [];
      }
      if (n === latest) onAnswer?.();
    },
    { immediate: true },
  );
  return list;
}

export function useLibraryViews() {
  const library = useLibraryStore();
  const navigation = useNavigationStore();
  const collections = useCollectionsStore();
  const { canonicalSongs, sourceSongs, libraryFolders, libraryHierarchy } = storeToRefs(library);
  const { activeRootPath, searchQuery } = storeToRefs(navigation);

  const records = (paths: readonly string[]): LibrarySong[] => {
    const lookup = library.songLookup;
    const out: LibrarySong[] = [];
    for (const p of paths) {
      const s = lookup.get(p);
      if (s) out.push(s);
    }
    return out;
  };

  const search = computed(() => navigation.searchQuery.trim().toLowerCase());
  const mode = computed(() => navigation.currentViewMode);
  const localCustom = computed(() => library.localSortMode === 'custom');

  const favoriteSongPaths = computed(() => {
    const fav = new Set(collections.favoritePaths);
    return library.canonicalSongPaths.filter((p) => fav.has(p) && library.songLookup.has(p));
  });

  const allPathsAnswered = shallowRef(false);
  const allPaths = backEndList(
    () => mode.value === 'all' && !localCustom.value,
    () =>
      loadAllViewSongPaths({
        query: navigation.searchQuery,
        artistFilter: navigation.localMusicTab === 'artist' ? navigation.currentArtistFilter : '',
        albumFilter: navigation.localMusicTab === 'album' ? navigation.currentAlbumFilter : '',
        sortMode: library.localSortMode,
      }),
    () => [
      navigation.searchQuery,
      navigation.localMusicTab,
      navigation.currentArtistFilter,
      navigation.currentAlbumFilter,
      library.localSortMode,
      library.canonicalSongPaths,
      libraryAllSongPathCacheVersion.value,
    ],
    () => (allPathsAnswered.value = true),
  );

  // While the view's list and the library's are on their way at start, the all view shows the
  // first songs the back end sent ahead of them; they go once both have come.
  const allViewSongs = (): LibrarySong[] => {
    const list = records(allPaths.value);
    if (list.length) return list;
    const tab = navigation.localMusicTab;
    if ((tab === 'artist' && navigation.currentArtistFilter) || (tab === 'album' && navigation.currentAlbumFilter)) return list;
    return startupFirstSongs(library.localSortMode) ?? list;
  };
  // A view list that failed or came empty ends them too, once the library is in.
  watch(
    () => library.canonicalSongPaths.length > 0 && (allPaths.value.length > 0 || allPathsAnswered.value),
    (both) => {
      if (both) dropStartupFirstSongs();
    },
  );

  const favDetailTab = () => navigation.favTab === 'artists' || navigation.favTab === 'albums';
  const favoritePathsList = backEndList(
    () =>
      mode.value === 'favorites' &&
      !localCustom.value &&
      favoriteSongPaths.value.length > 0 &&
      (!favDetailTab() || !!navigation.favDetailFilter),
    () =>
      loadFavoriteSongPaths({
        favoritePaths: favoriteSongPaths.value,
        query: navigation.searchQuery,
        sortMode: library.localSortMode,
        detailFilter: favDetailTab() && navigation.favDetailFilter ? { ...navigation.favDetailFilter } : null,
      }),
    () => [
      favoriteSongPaths.value,
      navigation.searchQuery,
      library.localSortMode,
      navigation.favTab,
      navigation.favDetailFilter?.type,
      navigation.favDetailFilter?.name,
      library.canonicalSongPaths,
      libraryCollectionSongPathCacheVersion.value,
    ],
  );

  // The source-list songs that lie directly in a folder.
  const songsDirectlyIn = (folder: string) => {
    if (!folder) return [];
    const f = comparablePath(folder);
    return sourceSongs.value.filter((s) => parentFolder(s.path) === f);
  };

  const currentFolderSourceSongs = computed(() => songsDirectlyIn(navigation.currentFolderFilter));

  const folderPaths = backEndList(
    () => mode.value === 'folder' && !!navigation.currentFolderFilter && library.folderSortMode !== 'custom',
    () =>
      loadFolderViewSongPaths({
        folderPath: navigation.currentFolderFilter,
        query: navigation.searchQuery,
        sortMode: library.folderSortMode,
      }),
    () => [
      navigation.currentFolderFilter,
      navigation.searchQuery,
      library.folderSortMode,
      currentFolderSourceSongs.value.map((s) => s.path).join('\u0000'),
      libraryFolderSongPathCacheVersion.value,
    ],
  );

  const artistTabPaths = backEndList(
    () => mode.value === 'all' && navigation.localMusicTab === 'artist' && !!navigation.currentArtistFilter,
    () => loadArtistSongPaths(navigation.currentArtistFilter),
    () => [navigation.currentArtistFilter, library.canonicalSongPaths, libraryDetailSongPathCacheVersion.value],
  );

  const albumTabPaths = backEndList(
    () => mode.value === 'all' && navigation.localMusicTab === 'album' && !!navigation.currentAlbumFilter,
    () => loadAlbumSongPaths(navigation.currentAlbumFilter),
    () => [navigation.currentAlbumFilter, library.canonicalSongPaths, libraryDetailSongPathCacheVersion.value],
  );

  const detailPaths = backEndList(
    () => (mode.value === 'artist' || mode.value === 'album') && !!navigation.filterCondition,
    () =>
      mode.value === 'artist'
        ? loadArtistSongPaths(navigation.filterCondition)
        : loadAlbumSongPaths(navigation.filterCondition),
    () => [navigation.filterCondition, library.canonicalSongPaths, libraryDetailSongPathCacheVersion.value],
  );

  const customFavorites = computed<LibrarySong[]>(() => {
    const favs = records(favoriteSongPaths.value);
    const filter = navigation.favDetailFilter;
    if (navigation.favTab === 'artists') {
      return filter?.type === 'artist' ? favs.filter((s) => getSongArtistNames(s).includes(filter.name)) : [];
    }
    if (navigation.favTab === 'albums') {
      return filter?.type === 'album' ? favs.filter((s) => getSongAlbumKey(s) === filter.name) : [];
    }
    return favs;
  });

  // The recent list is newest first whatever the local sort mode: a recent list in another
  // order is no recent list.
  const recentSongs = computed<LibrarySong[]>(() => records(collections.recentSongs.map((e) => e.path)));

  const currentFolderSongs = computed<LibrarySong[]>(() =>
    sortFolderSongs(
      currentFolderSourceSongs.value,
      library.folderSortMode,
      library.folderCustomOrder[navigation.currentFolderFilter] ?? [],
    ),
  );

  const matching = (songs: readonly LibrarySong[]) => songs.filter((s) => songMatchesSearch(s, search.value));

  const currentViewSongs = computed<LibrarySong[]>(() => {
    void library.songVersion;
    const view = mode.value;
    if (search.value) {
      switch (view) {
        case 'all':
          return localCustom.value ? sortByInitialLetter(matching(canonicalSongs.value), getSongDisplayTitle) : records(allPaths.value);
        case 'favorites':
          return localCustom.value ? matching(customFavorites.value) : records(favoritePathsList.value);
        case 'recent':
          return matching(recentSongs.value);
        case 'folder':
          return library.folderSortMode !== 'custom'
            ? records(folderPaths.value)
            : sortByInitialLetter(matching(currentFolderSongs.value), getSongDisplayTitle);
        case 'artist': {
          const list = matching(records(detailPaths.value));
          return localCustom.value ? list : sortSongsByMode(list, library.localSortMode);
        }
        case 'album':
          return albumTrackOrder(matching(records(detailPaths.value)), library.albumDetailSortMode);
        default:
          return matching(canonicalSongs.value);
      }
    }
    switch (view) {
      case 'all': {
        if (!localCustom.value) return allViewSongs();
        let base = canonicalSongs.value;
        if (navigation.localMusicTab === 'artist' && navigation.currentArtistFilter) base = records(artistTabPaths.value);
        else if (navigation.localMusicTab === 'album' && navigation.currentAlbumFilter) base = records(albumTabPaths.value);
        return orderByCustom(base, library.localCustomOrder, (s) => s.path);
      }
      case 'folder':
        return library.folderSortMode !== 'custom' ? records(folderPaths.value) : currentFolderSongs.value;
      case 'artist': {
        const list = records(detailPaths.value);
        return localCustom.value ? list : sortSongsByMode(list, library.localSortMode);
      }
      case 'album':
        return albumTrackOrder(records(detailPaths.value), library.albumDetailSortMode);
      case 'recent':
        return recentSongs.value;
      case 'favorites':
        return localCustom.value ? customFavorites.value : records(favoritePathsList.value);
      case 'playlist': {
        const playlist = collections.getPlaylistById(navigation.filterCondition);
        if (!playlist) return [];
        return sortPlaylistSongs(records(playlist.songPaths), collections.playlistSortMode);
      }
      default:
        return [];
    }
  });

  const artistList = computed<ArtistCatalogEntry[]>(() =>
    sortArtistCatalog(library.artistCatalog, library.artistSortMode, library.artistCustomOrder),
  );
  const albumList = computed<AlbumCatalogEntry[]>(() =>
    sortAlbumCatalog(library.albumCatalog, library.albumSortMode, library.albumCustomOrder),
  );
  const filteredArtistList = computed(() =>
    search.value ? artistList.value.filter((a) => a.name.toLowerCase().includes(search.value)) : artistList.value,
  );
  const filteredAlbumList = computed(() =>
    search.value
      ? albumList.value.filter(
          (a) => a.name.toLowerCase().includes(search.value) || a.artist.toLowerCase().includes(search.value),
        )
      : albumList.value,
  );

  const folderList = computed(() =>
    library.watchedFolders.map((path) => {
      const songs = songsDirectlyIn(path);
      return { path, name: folderDisplayName(path), count: songs.length, firstSongPath: songs[0]?.path ?? '' };
    }),
  );

  const favoriteSongList = computed(() => records(favoriteSongPaths.value));

  // Catalogs: the newest request's answer counts; a failure gives an empty list.
  function catalog<T>(applies: () => boolean, request: () => Promise<T[]>, inputs: () => unknown[]) {
    return backEndList<T>(applies, request, inputs);
  }
  const favArtistList = catalog(
    () => favoriteSongPaths.value.length > 0,
    () => invokeCommand<unknown[]>('get_favorite_artist_catalog', { favoritePaths: favoriteSongPaths.value }),
    () => [favoriteSongPaths.value],
  );
  const favAlbumList = catalog(
    () => favoriteSongPaths.value.length > 0,
    () => invokeCommand<unknown[]>('get_favorite_album_catalog', { favoritePaths: favoriteSongPaths.value }),
    () => [favoriteSongPaths.value],
  );
  const recentEntries = () => collections.recentSongs.map((e) => ({ songPath: e.path, playedAt: e.playedAt }));
  const recentAlbumList = catalog(
    () => collections.recentSongs.length > 0,
    () => invokeCommand<RecentAlbumCatalogEntry[]>('get_recent_album_catalog', { recentEntries: recentEntries() }),
    () => [collections.recentSongs],
  );
  const recentPlaylistList = catalog(
    () => collections.recentSongs.length > 0 && collections.playlists.length > 0,
    () =>
      invokeCommand<RecentPlaylistCatalogEntry[]>('get_recent_playlist_catalog', {
        playlists: collections.playlists.map((p) => ({ id: p.id, name: p.name, songPaths: p.songPaths })),
        recentEntries: recentEntries(),
      }),
    () => [collections.recentSongs, collections.playlists.map((p) => [p.id, p.name, ...p.songPaths].join('\u0000'))],
  );

  // The view shows only the first songs sent ahead of its list.
  const showsFirstSongsOnly = () => {
    const first = startupFirstSongs(library.localSortMode);
    return !!first && currentViewSongs.value === first;
  };

  const isFolderMode = computed(() => mode.value === 'folder');
  const isLocalMusic = computed(() => mode.value === 'all' || mode.value === 'artist' || mode.value === 'album');

  return {
    currentViewSongs,
    showsFirstSongsOnly,
    displaySongList: currentViewSongs,
    artistList,
    albumList,
    filteredArtistList,
    filteredAlbumList,
    folderList,
    currentFolderSongs,
    favoriteSongList,
    favArtistList,
    favAlbumList,
    recentAlbumList,
    recentPlaylistList,
    isFolderMode,
    isLocalMusic,
    canonicalSongs,
    librarySongs: canonicalSongs,
    sourceSongs,
    songList: sourceSongs,
    libraryFolders,
    libraryHierarchy,
    folderTree: libraryHierarchy,
    activeRootPath,
    searchQuery,
  };
}

export type LibraryViews = ReturnType<typeof useLibraryViews>;
