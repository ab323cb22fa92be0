// The add-to-playlist dialog: one shared state per window.
import { computed, ref, shallowRef } from 'vue';
import { useCollectionsStore } from '../stores/collections';
import { showToast } from './useToast';

const showAddToPlaylistModal = ref(false);
const playlistAddTargetSongs = shallowRef<string[]>([]);
let onAdded: ((count: number) => void) | null = null;

export function useAddToPlaylistDialog() {
  const collections = useCollectionsStore();
  const selectedCount = computed(() => playlistAddTargetSongs.value.length);

  function openAddToPlaylistDialog(
    target: string | readonly string[] | null | undefined,
    options: { onAdded?: (count: number) => void } = {},
  ): boolean {
    const list = Array.isArray(target) ? target : [target];
    const paths = [...new Set(list.filter((p): p is string => typeof p === 'string' && p.length > 0))];
    if (paths.length === 0) return false;
    playlistAddTargetSongs.value = paths;
    showAddToPlaylistModal.value = true;
    onAdded = options.onAdded ?? null;
    return true;
  }

  function closeAddToPlaylistDialog(): void {
    showAddToPlaylistModal.value = false;
    playlistAddTargetSongs.value = [];
    onAdded = null;
  }

  function addSelectedSongsToPlaylist(playlistId: string): number {
    const added = collections.addSongsToPlaylist(playlistId, playlistAddTargetSongs.value);
    const callback = onAdded;
    closeAddToPlaylistDialog();
    callback?.(added);
    if (added === 0) showToast('歌单内歌曲重复', 'info');
    else showToast('已加入歌单', 'success');
    return added;
  }

  return {
    showAddToPlaylistModal,
    playlistAddTargetSongs,
    selectedCount,
    openAddToPlaylistDialog,
    closeAddToPlaylistDialog,
    addSelectedSongsToPlaylist,
  };
}
