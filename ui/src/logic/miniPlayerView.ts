// The mini player strip's own rules: its height, the volume popover's place and value, the
// marquee line and the texts of the cover tooltip and the queue rows.
import type { LibrarySong } from '../types/library';
import { MINI_HEIGHT, MINI_LIST_HEIGHT } from './miniPlayerPosition';
import { songTitle } from './playbackNumbers';

export const MINI_VOLUME_HEIGHT = 135;
export const POPOVER_WIDTH = 160;

export function miniHeight(s: { showList: boolean; showVolume: boolean; isVolumeDragging: boolean }): number {
  if (s.showList) return MINI_LIST_HEIGHT;
  if (s.showVolume || s.isVolumeDragging) return MINI_VOLUME_HEIGHT;
  return MINI_HEIGHT;
}

// The popover's left edge: centred under the button, kept 8 px inside the window.
export function popoverLeft(buttonCentre: number, windowWidth: number): number {
  return Math.min(Math.max(buttonCentre - POPOVER_WIDTH / 2, 8), windowWidth - POPOVER_WIDTH - 8);
}

export function volumeAt(pointerX: number, barLeft: number, barWidth: number): number {
  return Math.round(Math.min(Math.max((pointerX - barLeft) / barWidth, 0), 1) * 100);
}

type SongText = Pick<LibrarySong, 'title' | 'path'> & Partial<Pick<LibrarySong, 'name' | 'artist' | 'duration'>>;

export function marqueeText(lyricText: string, song: SongText | null): string {
  return lyricText || (song ? songTitle(song) : 'Tavro Player');
}

// Only a lyric line longer than 20 characters scrolls.
export function marqueeScrolls(lyricText: string): boolean {
  return Array.from(lyricText).length > 20;
}

export function coverTooltip(song: SongText): string {
  return `${song.title || song.name || ''} - ${song.artist ?? ''}`;
}

export function queueArtist(song: SongText): string {
  return song.artist || 'Unknown Artist';
}
