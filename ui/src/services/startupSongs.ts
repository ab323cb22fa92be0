// The main window's cached song list, asked for as the page starts: the back end reads and
// sends it while the page loads its views, and the library start takes this answer instead
// of asking again. Nothing scans before the library start, so the answer is the same.
import { invokeCommand } from './invoke';
import type { LibrarySong } from '../types/library';

let early: Promise<LibrarySong[]> | null = null;

export function requestStartupSongs(): void {
  if (early) return;
  early = invokeCommand<LibrarySong[]>('get_library_songs_cached');
  // A failure is reported by the load that takes it.
  early.catch(() => undefined);
}

// The early answer, once; null when none was asked for or it was taken.
export function takeStartupSongs(): Promise<LibrarySong[]> | null {
  const p = early;
  early = null;
  return p;
}
