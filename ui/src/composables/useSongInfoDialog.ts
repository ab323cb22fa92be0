// The song information dialog: one shared state per window.
import { ref, shallowRef } from 'vue';
import type { LibrarySong } from '../types/library';

const isSongInfoVisible = ref(false);
const currentSongInfo = shallowRef<LibrarySong | null>(null);
let clearTimer: ReturnType<typeof setTimeout> | null = null;

export function useSongInfoDialog() {
  function openSongInfo(song: LibrarySong) {
    if (clearTimer) clearTimeout(clearTimer);
    clearTimer = null;
    currentSongInfo.value = song;
    isSongInfoVisible.value = true;
  }
  function closeSongInfo() {
    isSongInfoVisible.value = false;
    if (clearTimer) clearTimeout(clearTimer);
    clearTimer = setTimeout(() => {
      clearTimer = null;
      currentSongInfo.value = null;
    }, 300);
  }
  return { isSongInfoVisible, currentSongInfo, openSongInfo, closeSongInfo };
}
