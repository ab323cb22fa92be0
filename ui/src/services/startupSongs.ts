// The main window's cached song list, asked for as the page starts: the back end reads and
// sends it while the page loads its views, and the library start takes this answer instead
// of asking again. Nothing scans before the library start, so the answer is the same.
//
// Beside it, the first songs of the view the page opens on (the all view, in the stored
// order): a few kilobytes the page can draw as the first screen while the whole list, many
// megabytes for a large library, is on its way (the back end reads them on a connection of
// their own).
import { shallowRef } from 'vue';
import { invokeCommand, invokeListCommand, type ListAnswer } from './invoke';
import { readText } from './storage';
import { storedLocalSortMode } from '../logic/homeSort';
import type { LibrarySong } from '../types/library';

// Rows enough for the first screen of a tall window, with the table's overscan.
export const FIRST_SCREEN_ROWS = 64;

let early: Promise<ListAnswer<LibrarySong[]> | null> | null = null;
const firstSongs = shallowRef<{ sortMode: string; songs: LibrarySong[] } | null>(null);
let firstDropped = false;
let afterDrop: Array<() => void> = [];

export function requestStartupSongs(): void {
  if (early) return;
  firstSongs.value = null;
  firstDropped = false;
  const sortMode = storedLocalSortMode(readText('player_local_sort_mode')) ?? 'title';
  if (sortMode !== 'custom') {
    const args = { query: '', artistFilter: '', albumFilter: '', sortMode, count: FIRST_SCREEN_ROWS };
    invokeCommand<LibrarySong[]>('get_library_all_view_first_songs', args).then(
      (songs) => {
        if (!firstDropped && Array.isArray(songs) && songs.length) firstSongs.value = { sortMode, songs };
      },
      () => undefined,
    );
  }
  early = invokeListCommand<LibrarySong[]>('get_library_songs_cached', {}, null);
  // A failure is reported by the load that takes it.
  early.catch(() => undefined);
}

// The early answer, once; null when none was asked for or it was taken.
export function takeStartupSongs(): Promise<ListAnswer<LibrarySong[]> | null> | null {
  const p = early;
  early = null;
  return p;
}

// The first songs of the all view in this order with no search or filter, while they are
// kept; null when they were not asked for or are gone.
export function startupFirstSongs(sortMode: string): LibrarySong[] | null {
  const f = firstSongs.value;
  return f && f.sortMode === sortMode ? f.songs : null;
}

// Once the view has its own list (or the library came without songs), the first songs go.
export function dropStartupFirstSongs(): void {
  firstDropped = true;
  firstSongs.value = null;
  const waiting = afterDrop;
  afterDrop = [];
  for (const fn of waiting) fn();
}

// Runs fn once the first songs are gone (at once when none are kept).
export function afterStartupFirstSongs(fn: () => void): void {
  if (firstSongs.value) afterDrop.push(fn);
  else fn();
}
