// The `ui` store: flags of the main window.
import { defineStore } from 'pinia';
import { ref } from 'vue';

export const useUiStore = defineStore('ui', () => {
  const showPlaylist = ref(false);
  const showMiniPlaylist = ref(false);
  const showPlayerDetail = ref(false);
  const showQueue = ref(false);
  const isMiniMode = ref(false);
  const showVolumePopover = ref(false);
  const dominantColors = ref<string[]>(['transparent', 'transparent', 'transparent', 'transparent']);
  return { showPlaylist, showMiniPlaylist, showPlayerDetail, showQueue, isMiniMode, showVolumePopover, dominantColors };
});
