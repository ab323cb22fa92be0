// The batch mode of the recent and favourite pages: the selection, playing and queueing the
// list or the selection, and the add-to-playlist dialog. Leaving batch mode clears the
// selection.
import { computed, ref, watch, type Ref } from 'vue';
import { usePlayer } from './usePlayer';
import { useAddToPlaylistDialog } from './useAddToPlaylistDialog';
import type { LibrarySong } from '../types/library';

export function useSongPageBatch(songs: Ref<readonly LibrarySong[]>) {
  const { playbackDomain } = usePlayer();
  const dialog = useAddToPlaylistDialog();
  const isBatchMode = ref(false);
  const selectedSet = ref<Set<string>>(new Set());
  // The selection in list order.
  const selectedPaths = computed(() => songs.value.filter((s) => selectedSet.value.has(s.path)).map((s) => s.path));
  watch(isBatchMode, (on) => {
    if (!on) selectedSet.value = new Set();
  });

  const playAll = () => {
    if (songs.value.length) playbackDomain.playSong(songs.value[0]);
  };
  const queueAll = () => playbackDomain.addSongsToQueue(songs.value);
  const playSelected = () => {
    const first = songs.value.find((s) => selectedSet.value.has(s.path));
    if (first) playbackDomain.playSong(first);
  };
  const addToPlaylist = () => {
    if (selectedPaths.value.length) dialog.openAddToPlaylistDialog(selectedPaths.value);
  };
  const clearSelection = () => (selectedSet.value = new Set());
  return { isBatchMode, selectedSet, selectedPaths, playAll, queueAll, playSelected, addToPlaylist, clearSelection };
}
