// What the artist, album, recent and favourite pages use of the navigation store, the library
// store and the library views.
import { storeToRefs } from 'pinia';
import { useLibraryStore } from '../stores/library';
import { useNavigationStore } from '../stores/navigation';
import { useLibraryViews } from './useLibraryViews';
import { usePlayer } from './usePlayer';

export function useLibraryBrowse() {
  const library = useLibraryStore();
  const { searchQuery } = storeToRefs(useNavigationStore());
  const { artistSortMode, albumSortMode, canonicalSongs } = storeToRefs(library);
  const { filteredArtistList, filteredAlbumList } = useLibraryViews();
  const { sortingDomain } = usePlayer();
  return {
    searchQuery,
    artistSortMode,
    albumSortMode,
    filteredArtistList,
    filteredAlbumList,
    canonicalSongs,
    updateArtistOrder: sortingDomain.updateArtistOrder,
    updateAlbumOrder: sortingDomain.updateAlbumOrder,
  };
}
