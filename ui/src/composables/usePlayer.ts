// The player runtime of a window, created on first use: it joins the library, the
// collections, playback, persistence and the sorting operations. The main shell creates it
// (the library start runs when the shell is mounted) and calls `init` (the start restore).
import { effectScope, getCurrentInstance, onMounted, onUnmounted, watch } from 'vue';
import { convertFileSrc, getCurrentWindow, listen } from '../host';
import { useLibraryStore } from '../stores/library';
import { usePlaybackStore } from '../stores/playback';
import { useCollectionsStore } from '../stores/collections';
import { useUiStore } from '../stores/ui';
import { useNavigationStore } from '../stores/navigation';
import { useSettingsStore } from '../stores/settings';
import { createFileOperations } from './useFileOperations';
import { useLyrics } from './useLyrics';
import { createLibraryScanBatch } from './useLibraryScanBatch';
import { createLibraryScanRuntime, errorText, type LibraryScanRuntime } from './useLibraryScanRuntime';
import { createFolderTree } from './useFolderTree';
import { createLibraryFolders } from './useLibraryFolders';
import { createLibraryActions } from './useLibraryActions';
import { createPersistedState } from './usePersistedState';
import { createPlaybackDomain } from './usePlaybackDomain';
import { createStartRestore } from './useStartRestore';
import { useRecentHistory } from './useRecentHistory';
import { useCoverCache } from './useCoverCache';
import { useLibraryViews } from './useLibraryViews';
import { showToast } from './useToast';
import { afterStartupFirstSongs } from '../services/startupSongs';
import type { LibraryScanBatch, LibraryScanProgress, LibrarySong } from '../types/library';

function createPlayerRuntime() {
  const library = useLibraryStore();
  const playback = usePlaybackStore();
  const collections = useCollectionsStore();
  const ui = useUiStore();
  const navigation = useNavigationStore();
  const covers = useCoverCache();
  const views = useLibraryViews();
  const history = useRecentHistory();

  const batch = createLibraryScanBatch({ library, playback });
  const tree = createFolderTree({ library });
  let scan: LibraryScanRuntime;
  const lyrics = useLyrics();
  const playbackDomain = createPlaybackDomain({
    currentViewSongs: () => views.currentViewSongs.value,
    currentViewPartial: () => views.showsFirstSongsOnly(),
    afterCurrentViewWhole: afterStartupFirstSongs,
    covers,
    loadLibrarySongsFromCache: () => scan.loadLibrarySongsFromCache(),
    toAssetUrl: convertFileSrc,
    viewMode: () => navigation.currentViewMode,
    addToHistory: (song) => history.addToHistory(song),
    removeFromHistory: (paths) => history.removeFromHistory(paths),
    loadLyrics: () => lyrics.loadLyrics(),
    setAlwaysOnTop: (on) => getCurrentWindow().setAlwaysOnTop(on),
  });
  // The store's time moves at each line start too, so that the current line is never late.
  const settings = useSettingsStore();
  const lyricMarks = () => lyrics.parsedLyrics.value.map((l) => l.time + settings.audioDelay);
  watch([lyrics.parsedLyrics, () => settings.audioDelay], () => playbackDomain.setClockMarks(lyricMarks), {
    immediate: true,
  });
  const folders = createLibraryFolders({
    library,
    scan: () => scan,
    fetchFolderTree: tree.fetchFolderTree,
    playExternalSongs: (songs: LibrarySong[]) => {
      playback.setPlayQueue(songs);
      playback.setTempQueue([]);
      playbackDomain.resetShuffleState();
      playbackDomain.playSong(songs[0], { preserveQueue: true });
    },
  });
  scan = createLibraryScanRuntime({
    library,
    batch,
    fetchLibraryFolders: folders.fetchLibraryFolders,
    fetchFolderTree: tree.fetchFolderTree,
  });
  const actions = createLibraryActions({ library, folders, scan, tree });
  const fileOperations = createFileOperations({
    library,
    playback,
    collections,
    navigation,
    scanLibrary: (request) => scan.scanLibrary(request),
    removeLibraryFolderLinked: (path, options) => actions.removeLibraryFolderLinked(path, options),
    refreshStateSongReferences: () => batch.refreshStateSongReferences([]),
    removeFromHistory: (paths) => history.removeFromHistory(paths),
    stopCurrentSong: () => playbackDomain.stopCurrentSong(),
  });

  const windowDomain = {
    toggleAlwaysOnTop: playbackDomain.toggleAlwaysOnTop,
    togglePlayerDetail: () => (ui.showPlayerDetail = !ui.showPlayerDetail),
    toggleQueue: () => (ui.showQueue = !ui.showQueue),
  };

  // Folder-tree actions over the library actions.
  async function addFolderTreeFolderLinked(path: string, options: { showToast?: boolean } = {}) {
    await actions.addLibraryFolderLinked(path);
    if (options.showToast !== false) showToast('已将文件夹添加到音乐库', 'success');
  }
  async function removeFolderTreeFolderLinked(path: string, options: { showToast?: boolean } = {}) {
    await actions.removeLibraryFolderLinked(path, { showToast: false });
    if (options.showToast !== false) showToast('已从音乐库移除文件夹', 'success');
  }
  async function addFolderTreeFolder() {
    try {
      const path = await actions.chooseFolder('选择要添加到音乐库的文件夹');
      if (path) await addFolderTreeFolderLinked(path);
    } catch (e) {
      console.error('Failed to add library folder from folder tree:', e);
      showToast('添加失败: ' + errorText(e), 'error');
    }
  }
  async function removeFolderTreeFolder(path: string) {
    try {
      await removeFolderTreeFolderLinked(path);
    } catch (e) {
      console.error('Failed to remove library folder from folder tree:', e);
    }
  }

  const persisted = createPersistedState();
  persisted.install();

  let onUnload: (() => void) | null = null;
  const startRestore = createStartRestore({
    restorePathBackedState: playbackDomain.restorePathBackedState,
    restoreRecentHistory: history.restoreRecentHistory,
    refreshStateSongReferences: () => batch.refreshStateSongReferences([]),
    restoreDone: persisted.restoreDone,
    installUnloadHandler: () => {
      if (onUnload) return;
      onUnload = () => {
        persisted.flushPersistedState();
        persisted.writeLastTime();
      };
      window.addEventListener('beforeunload', onUnload);
    },
  });

  // Sorting domain: each order update stores the order and switches its mode to "custom".
  const sortingDomain = {
    reorderWatchedFolders: library.reorderWatchedFolders,
    reorderPlaylists: collections.reorderPlaylists,
    updateArtistOrder(names: string[]) {
      library.artistCustomOrder = [...names];
      library.artistSortMode = 'custom';
    },
    updateAlbumOrder(keys: string[]) {
      library.albumCustomOrder = [...keys];
      library.albumSortMode = 'custom';
    },
    updateFolderOrder(folder: string, paths: string[]) {
      library.folderCustomOrder = { ...library.folderCustomOrder, [folder]: [...paths] };
      library.folderSortMode = 'custom';
    },
    updateLocalOrder(paths: string[]) {
      library.localCustomOrder = [...paths];
      library.localSortMode = 'custom';
    },
    setFolderSortMode: (mode: string) => (library.folderSortMode = mode),
    setLocalSortMode: (mode: string) => (library.localSortMode = mode),
    setAlbumDetailSortMode: (mode: string) => (library.albumDetailSortMode = mode),
    setPlaylistSortMode: (mode: string) => (collections.playlistSortMode = mode),
  };

  const eventOffs: (() => void)[] = [];
  async function listenToScanEvents() {
    eventOffs.push(
      await listen('library-scan-progress', (p) => scan.onScanProgress(p as LibraryScanProgress)),
      await listen('library-scan-batch', (p) => batch.applyLibraryScanBatch(p as LibraryScanBatch)),
    );
  }

  // The system media keys, the seek acknowledgements and the ends and failures of tracks.
  async function listenToPlayerEvents() {
    const d = playbackDomain;
    eventOffs.push(
      await listen('seek_completed', (p) => d.handleSeekCompleted(p)),
      await listen('playback-ended', (p) => d.handlePlaybackEnded(p)),
      await listen('playback-failed', (p) => d.handlePlaybackFailed(p)),
      await listen('player:play', () => {
        if (!playback.isPlaying) d.togglePlay();
      }),
      await listen('player:pause', () => {
        if (playback.isPlaying) d.togglePlay();
      }),
      await listen('player:next', () => d.nextSong()),
      await listen('player:prev', () => d.prevSong()),
    );
  }

  async function startLibrary() {
    await listenToScanEvents();
    await scan.bootstrapLibrary();
  }

  function stopPlaybackRuntime() {
    playbackDomain.stopPlaybackRuntime();
    scan.dispose();
    persisted.dispose();
    for (const off of eventOffs.splice(0)) off();
    if (onUnload) window.removeEventListener('beforeunload', onUnload);
    onUnload = null;
  }

  return {
    library,
    playback,
    collections,
    ui,
    views,
    scan,
    batch,
    tree,
    folders,
    actions,
    persisted,
    playbackDomain,
    windowDomain,
    fileOperations,
    libraryDomain: fileOperations,
    sortingDomain,
    listenToPlayerEvents,
    startRestore,
    folderTreeActions: {
      addFolderTreeFolder,
      removeFolderTreeFolder,
      addFolderTreeFolderLinked,
      removeFolderTreeFolderLinked,
    },
    startLibrary,
    stopPlaybackRuntime,
    schedulePersistedState: persisted.schedulePersistedState,
    flushPersistedState: persisted.flushPersistedState,
    resetShuffleState: playbackDomain.resetShuffleState,
    restorePathBackedState: playbackDomain.restorePathBackedState,
  };
}

export type PlayerRuntime = ReturnType<typeof createPlayerRuntime> & { init: () => void };

let runtime: PlayerRuntime | null = null;

export function usePlayer(): PlayerRuntime {
  if (!runtime) {
    const scope = effectScope(true);
    const created = scope.run(createPlayerRuntime)!;
    let initialised = false;
    runtime = {
      ...created,
      // The start restore, run when the calling component (the main shell) mounts.
      init() {
        if (initialised) return;
        initialised = true;
        onMounted(() => {
          void created.startRestore.runStartRestore().catch((e) => console.error('Start restore failed:', e));
          void created.listenToPlayerEvents();
        });
        onUnmounted(() => created.stopPlaybackRuntime());
      },
    };
    if (getCurrentInstance()) {
      onMounted(() => {
        void created.startLibrary();
      });
    }
  }
  return runtime;
}

// The pieces of the runtime under the names the pages use.
export const useLibraryScanRuntime = () => usePlayer().scan;
export const useLibraryFolders = () => usePlayer().folders;
export const useLibraryActions = () => usePlayer().actions;
export const useFolderTree = () => ({ ...usePlayer().tree, ...usePlayer().folderTreeActions });
