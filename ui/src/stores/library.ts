// The `library` store: one record per song path shared by every list, the library and the
// source list, folders and their tree, catalogs, the scan state, watched folders, and the
// sort modes and custom orders of the library pages.
import { defineStore } from 'pinia';
import { computed, markRaw, ref, shallowRef } from 'vue';
import { SongRecords, sameList } from '../logic/songRecords';
import type { LibraryScanSession } from '../logic/scanRequests';
import type {
  AlbumCatalogEntry,
  ArtistCatalogEntry,
  FolderTreeNode,
  LibraryFolder,
  LibraryScanProgress,
  LibrarySong,
} from '../types/library';

export const albumSortModes = ['count', 'name', 'artist', 'custom'] as const;
export const albumDetailSortModes = [
  'track_number',
  'track_number_desc',
  'title',
  'artist',
  'added_at',
  'added_at_asc',
  'file_modified_at',
  'file_modified_at_asc',
] as const;
export const folderSortModes = ['title', 'name', 'artist', 'added_at', 'custom'] as const;
export { localSortModes } from '../logic/homeSort';
export const playlistSortModes = ['title', 'name', 'artist', 'added_at', 'added_at_asc', 'custom'] as const;

export const useLibraryStore = defineStore('library', () => {
  const songRecords = markRaw(new SongRecords());
  const songVersion = ref(0);
  const canonicalSongPaths = shallowRef<string[]>([]);
  const sourceSongPaths = shallowRef<string[]>([]);

  const libraryFolders = ref<LibraryFolder[]>([]);
  const libraryHierarchy = ref<FolderTreeNode[]>([]);
  const artistCatalog = shallowRef<ArtistCatalogEntry[]>([]);
  const albumCatalog = shallowRef<AlbumCatalogEntry[]>([]);
  const libraryScanProgress = ref<LibraryScanProgress | null>(null);
  const libraryScanSession = ref<LibraryScanSession | null>(null);
  const lastLibraryScanError = ref<string | null>(null);
  const watchedFolders = ref<string[]>([]);

  const artistSortMode = ref('name');
  const albumSortMode = ref('name');
  const albumDetailSortMode = ref('track_number');
  const folderSortMode = ref('title');
  const localSortMode = ref('title');
  const artistCustomOrder = ref<string[]>([]);
  const albumCustomOrder = ref<string[]>([]);
  const folderCustomOrder = ref<Record<string, string[]>>({});
  const localCustomOrder = ref<string[]>([]);

  function recordsOf(paths: readonly string[]): LibrarySong[] {
    const out: LibrarySong[] = [];
    for (const p of paths) {
      const r = songRecords.get(p);
      if (r) out.push(r);
    }
    return out;
  }

  const canonicalSongs = computed<LibrarySong[]>({
    get: () => {
      void songVersion.value;
      return recordsOf(canonicalSongPaths.value);
    },
    set: (songs) => setCanonicalSongs(songs),
  });
  const sourceSongs = computed<LibrarySong[]>({
    get: () => {
      void songVersion.value;
      return recordsOf(sourceSongPaths.value);
    },
    set: (songs) => setSourceSongs(songs),
  });
  // The library's paths as a set. A merge that only adds songs adds them to the set it already
  // has (see applySongChanges) instead of building it again over the whole library, so a
  // holder of the set sees those additions; any other change of the list makes a new one.
  let pathSet: { list: readonly string[]; set: Set<string> } | null = null;
  const canonicalPathSet = computed(() => {
    const list = canonicalSongPaths.value;
    if (pathSet?.list !== list) pathSet = { list, set: new Set(list) };
    return pathSet.set;
  });
  const songLookup = computed<ReadonlyMap<string, LibrarySong>>(() => {
    void songVersion.value;
    return songRecords.records;
  });

  function setList(target: typeof canonicalSongPaths, songs: readonly LibrarySong[], adopt = false): void {
    const { paths, changed } = songRecords.upsertAll(songs, adopt);
    let next = paths;
    if (sameList(paths, canonicalSongPaths.value)) next = canonicalSongPaths.value;
    else if (sameList(paths, sourceSongPaths.value)) next = sourceSongPaths.value;
    const previous = target.value;
    if (previous !== next) target.value = next;
    if (changed) songVersion.value++;
    // Records that neither list holds any more go.
    if (previous === next || previous.length === 0) return;
    const inNext = new Set(next);
    const gone = previous.filter((p) => !inNext.has(p));
    if (gone.length === 0) return;
    const other = new Set(target === canonicalSongPaths ? sourceSongPaths.value : canonicalSongPaths.value);
    const drop = new Set(gone.filter((p) => !other.has(p)));
    if (drop.size && songRecords.retainOnly((p) => !drop.has(p))) songVersion.value++;
  }

  function setCanonicalSongs(songs: readonly LibrarySong[]): void {
    setList(canonicalSongPaths, songs);
  }
  function setSourceSongs(songs: readonly LibrarySong[]): void {
    setList(sourceSongPaths, songs);
  }

  // The library and the source list both become these songs (one pass over them). With
  // `adopt` (a back-end answer that nothing else holds), new songs become records themselves
  // instead of copies: a large library is not held twice while it loads.
  function setLibraryAndSource(songs: readonly LibrarySong[], adopt = false): void {
    setList(canonicalSongPaths, songs, adopt);
    useLibraryAsSource();
  }

  // The source list becomes the library as it stands.
  function useLibraryAsSource(): void {
    const previous = sourceSongPaths.value;
    if (previous === canonicalSongPaths.value) return;
    sourceSongPaths.value = canonicalSongPaths.value;
    if (previous.length === 0) return;
    const inLibrary = canonicalPathSet.value;
    const drop = new Set(previous.filter((p) => !inLibrary.has(p)));
    if (drop.size && songRecords.retainOnly((p) => !drop.has(p))) songVersion.value++;
  }

  // The version of the library (as the back end tells it) whose list the library and its
  // records are, while nothing changed either since.
  let listVersion: { version: string; paths: readonly string[]; songVersion: number } | null = null;
  function setListVersion(version: string | null): void {
    listVersion = version ? { version, paths: canonicalSongPaths.value, songVersion: songVersion.value } : null;
  }
  function heldListVersion(): string | null {
    const v = listVersion;
    return v && v.paths === canonicalSongPaths.value && v.songVersion === songVersion.value ? v.version : null;
  }

  // The path of a library song by its database id, through a lookup built on first need.
  function pathOfSongId(): (id: number) => string | undefined {
    let byId: Map<number, string> | null = null;
    return (id) => {
      if (!byId) {
        byId = new Map();
        for (const p of canonicalSongPaths.value) {
          const songId = songRecords.get(p)?.id;
          if (typeof songId === 'number') byId.set(songId, p);
        }
      }
      return byId.get(id);
    };
  }

  // The database id of a library song, else null.
  function songIdOf(path: string): number | null {
    if (!canonicalPathSet.value.has(path)) return null;
    const id = songRecords.get(path)?.id;
    return typeof id === 'number' ? id : null;
  }

  function getSongByPath(path: string, fallback?: LibrarySong | null): LibrarySong | null {
    return songRecords.get(path) ?? fallback ?? null;
  }

  function resolveSongsByPaths(paths: readonly string[], fallbackSongs: readonly LibrarySong[] = []): LibrarySong[] {
    const fallback = new Map<string, LibrarySong>();
    for (const s of fallbackSongs) if (s && typeof s.path === 'string' && !fallback.has(s.path)) fallback.set(s.path, s);
    const out: LibrarySong[] = [];
    for (const p of paths) {
      const s = songRecords.get(p) ?? fallback.get(p);
      if (s) out.push(s);
    }
    return out;
  }

  // The library after scan changes, at the cost of the changes: each upsert updates the
  // record of its path in place, deleted paths leave, new paths follow in arrival order.
  function applySongChanges(upserts: readonly LibrarySong[], deleted: ReadonlySet<string>): void {
    const known = canonicalPathSet.value;
    let changed = false;
    const added: string[] = [];
    for (const song of upserts) {
      if (songRecords.upsert(song)) changed = true;
      if (!known.has(song.path)) added.push(songRecords.get(song.path)!.path);
    }
    let next = canonicalSongPaths.value;
    const gone = deleted.size ? next.filter((p) => deleted.has(p)) : [];
    if (gone.length) next = next.filter((p) => !deleted.has(p));
    if (added.length) {
      next = next.concat(added);
      if (!gone.length && pathSet?.list === canonicalSongPaths.value) {
        for (const p of added) pathSet.set.add(p);
        pathSet.list = next;
      }
    }
    if (next !== canonicalSongPaths.value) canonicalSongPaths.value = next;
    if (changed) songVersion.value++;
    if (gone.length) {
      const inSource = new Set(sourceSongPaths.value);
      const drop = new Set(gone.filter((p) => !inSource.has(p)));
      if (drop.size && songRecords.retainOnly((p) => !drop.has(p))) songVersion.value++;
    }
  }

  // Inserts or updates one record of a song that one of the lists holds.
  function setSongRecord(song: LibrarySong): void {
    if (songRecords.upsert(song)) songVersion.value++;
  }

  function reorderWatchedFolders(from: number, to: number): void {
    const list = [...watchedFolders.value];
    if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return;
    const [moved] = list.splice(from, 1);
    list.splice(to, 0, moved);
    watchedFolders.value = list;
  }

  return {
    songVersion,
    canonicalSongPaths,
    sourceSongPaths,
    canonicalSongs,
    librarySongs: canonicalSongs,
    sourceSongs,
    songList: sourceSongs,
    songLookup,
    canonicalPathSet,
    libraryFolders,
    libraryHierarchy,
    folderTree: libraryHierarchy,
    artistCatalog,
    albumCatalog,
    libraryScanProgress,
    libraryScanSession,
    lastLibraryScanError,
    watchedFolders,
    artistSortMode,
    albumSortMode,
    albumDetailSortMode,
    folderSortMode,
    localSortMode,
    artistCustomOrder,
    albumCustomOrder,
    folderCustomOrder,
    localCustomOrder,
    setCanonicalSongs,
    setLibrarySongs: setCanonicalSongs,
    setSourceSongs,
    setSongList: setSourceSongs,
    setLibraryAndSource,
    useLibraryAsSource,
    setListVersion,
    heldListVersion,
    pathOfSongId,
    songIdOf,
    getSongByPath,
    resolveSongsByPaths,
    setSongRecord,
    applySongChanges,
    reorderWatchedFolders,
    setLibraryFolders: (v: LibraryFolder[]) => (libraryFolders.value = v),
    setLibraryHierarchy: (v: FolderTreeNode[]) => (libraryHierarchy.value = v),
    setArtistCatalog: (v: ArtistCatalogEntry[]) => (artistCatalog.value = v),
    setAlbumCatalog: (v: AlbumCatalogEntry[]) => (albumCatalog.value = v),
    setLibraryScanProgress: (v: LibraryScanProgress | null) => (libraryScanProgress.value = v),
    setLibraryScanSession: (v: LibraryScanSession | null) => (libraryScanSession.value = v),
    setLastLibraryScanError: (v: string | null) => (lastLibraryScanError.value = v),
    setWatchedFolders: (v: string[]) => (watchedFolders.value = v),
  };
});
