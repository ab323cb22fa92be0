// The `navigation` store: what the library pages show.
import { defineStore } from 'pinia';
import { ref } from 'vue';
import type { ViewMode } from '../logic/routeQuery';

export interface FavoriteDetailFilter {
  type: 'artist' | 'album';
  name: string;
}

export const useNavigationStore = defineStore('navigation', () => {
  const currentViewMode = ref<ViewMode>('all');
  const filterCondition = ref('');
  const searchQuery = ref('');
  const localMusicTab = ref<'default' | 'artist' | 'album'>('default');
  const currentArtistFilter = ref('');
  const currentAlbumFilter = ref('');
  const currentFolderFilter = ref('');
  const favTab = ref<'songs' | 'artists' | 'albums'>('songs');
  const favDetailFilter = ref<FavoriteDetailFilter | null>(null);
  const recentTab = ref('songs');
  const activeRootPath = ref<string | null>(null);
  const setSearch = (text: string) => (searchQuery.value = text);
  return {
    currentViewMode,
    filterCondition,
    searchQuery,
    localMusicTab,
    currentArtistFilter,
    currentAlbumFilter,
    currentFolderFilter,
    favTab,
    favDetailFilter,
    recentTab,
    activeRootPath,
    setSearch,
  };
});
