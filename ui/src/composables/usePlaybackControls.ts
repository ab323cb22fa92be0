// What the footer, the player page and the shortcuts use of playback: the current song,
// covers, position, volume, mode, the queue, the `ui` flags and the controller's operations.
import { storeToRefs } from 'pinia';
import { usePlaybackStore } from '../stores/playback';
import { useUiStore } from '../stores/ui';
import { usePlayer } from './usePlayer';

export function usePlaybackControls() {
  const player = usePlayer();
  const playback = usePlaybackStore();
  const ui = useUiStore();
  const { currentSong, currentCover, currentCoverFull, isPlaying, volume, currentTime, playMode, playQueue, tempQueue } =
    storeToRefs(playback);
  const { showPlaylist, showPlayerDetail, showQueue, showVolumePopover, dominantColors, isMiniMode } = storeToRefs(ui);
  return {
    currentSong,
    currentCover,
    currentCoverFull,
    isPlaying,
    volume,
    currentTime,
    playMode,
    playQueue,
    tempQueue,
    showPlaylist,
    showPlayerDetail,
    showQueue,
    showVolumePopover,
    dominantColors,
    isMiniMode,
    ...player.playbackDomain,
    ...player.windowDomain,
    closePlayerDetail: () => (ui.showPlayerDetail = false),
  };
}
