// The batch mode of the recent and favourite pages: the selection, playing and queueing the
// list or the selection, and the add-to-playlist dialog. Leaving batch mode clears the
// selection.
import { ref, watch, type Ref } from 'vue';
import { usePlayer } from './usePlayer';
import { useAddToPlaylistDialog } from './useAddToPlaylistDialog';
import type { LibrarySong } from '../types/library';

export function useSongPageBatch(songs: Ref<readonly LibrarySong[]>) {
  const { playbackDomain } = usePlayer();
  const dialog = useAddToPlaylistDialog();
  const isBatchMode = ref(false);
  const selectedPaths = ref<string[]>([]);
  watch(isBatchMode, (on) => {
    if (!on) selectedPaths.value = [];
  });

  const playAll = () => {
    if (songs.value.length) playbackDomain.playSong(songs.value[0]);
  };
  const queueAll = () => playbackDomain.addSongsToQueue(songs.value);
  // The first selected song in list order.
  const playSelected = () => {
    const chosen = new Set(selectedPaths.value);
    const first = songs.value.find((s) => chosen.has(s.path));
    if (first) playbackDomain.playSong(first);
  };
  const addToPlaylist = () => {
    if (selectedPaths.value.length) dialog.openAddToPlaylistDialog(selectedPaths.value);
  };
  const clearSelection = () => (selectedPaths.value = []);
  return { isBatchMode, selectedPaths, playAll, queueAll, playSelected, addToPlaylist, clearSelection };
}
