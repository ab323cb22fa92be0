// Favourites, playlists and the recent list as pages and the player use them.
import { storeToRefs } from 'pinia';
import { useRouter } from 'vue-router';
import { useCollectionsStore } from '../stores/collections';
import { useRecentHistory } from './useRecentHistory';
import { useAddToPlaylistDialog } from './useAddToPlaylistDialog';
import { useAppNavigation } from './useAppNavigation';
import { queryText } from '../logic/routeQuery';
import type { LibrarySong } from '../types/library';

type SongOrPath = LibrarySong | string | null | undefined;

const pathOf = (s: SongOrPath) => (typeof s === 'string' ? s : (s?.path ?? ''));

export function useCollections() {
  const collections = useCollectionsStore();
  const router = useRouter();
  const navigation = useAppNavigation();
  const history = useRecentHistory();
  const dialog = useAddToPlaylistDialog();
  const { favoritePaths, playlists, recentSongs } = storeToRefs(collections);

  function deletePlaylist(id: string): boolean {
    const removed = collections.deletePlaylist(id);
    const route = router.currentRoute.value;
    if (route.path === '/' && queryText(route.query.view) === 'playlist' && queryText(route.query.filter) === id) {
      void navigation.openHomeAll({ replace: true });
    }
    return removed;
  }

  return {
    favoritePaths,
    playlists,
    recentSongs,
    createPlaylist: collections.createPlaylist,
    deletePlaylist,
    getPlaylistById: collections.getPlaylistById,
    addToPlaylist: collections.addToPlaylist,
    removeFromPlaylist: collections.removeFromPlaylist,
    addSongsToPlaylist: collections.addSongsToPlaylist,
    reorderPlaylists: collections.reorderPlaylists,
    getSongsFromPlaylist: collections.getSongsFromPlaylist,
    viewPlaylist: (id: string) => navigation.openHomePlaylist(id),
    isFavorite: (s: SongOrPath) => collections.isFavoritePath(pathOf(s)),
    toggleFavorite: (s: SongOrPath) => {
      const path = pathOf(s);
      return path ? collections.toggleFavoritePath(path) : false;
    },
    addToHistory: history.addToHistory,
    removeFromHistory: history.removeFromHistory,
    clearHistory: history.clearHistory,
    openAddToPlaylistDialog: dialog.openAddToPlaylistDialog,
  };
}
