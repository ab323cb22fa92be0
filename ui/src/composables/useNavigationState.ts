// The navigation state as pages use it, with the sort modes and their setters.
import { storeToRefs } from 'pinia';
import { useNavigationStore } from '../stores/navigation';
import { useLibraryStore } from '../stores/library';
import { useCollectionsStore } from '../stores/collections';
import { useUiStore } from '../stores/ui';

export function useNavigationState() {
  const navigation = useNavigationStore();
  const library = useLibraryStore();
  const collections = useCollectionsStore();
  const { isMiniMode } = storeToRefs(useUiStore());
  const { folderSortMode, localSortMode, albumDetailSortMode } = storeToRefs(library);
  const { playlistSortMode } = storeToRefs(collections);
  return {
    ...storeToRefs(navigation),
    isMiniMode,
    folderSortMode,
    localSortMode,
    albumDetailSortMode,
    playlistSortMode,
    setFolderSortMode: (m: string) => (library.folderSortMode = m),
    setLocalSortMode: (m: string) => (library.localSortMode = m),
    setAlbumDetailSortMode: (m: string) => (library.albumDetailSortMode = m),
    setPlaylistSortMode: (m: string) => (collections.playlistSortMode = m),
    setSearch: navigation.setSearch,
  };
}
