// The song context menu's rules: valid artist and album names, the artist submenu's names,
// the red entry, and the submenu's place.
import type { LibrarySong } from '../types/library';
import { MENU_EDGE } from './menuPlacement';

export function isValidName(name: unknown): boolean {
  if (typeof name !== 'string') return false;
  const t = name.trim();
  return t.length > 0 && t.toLowerCase() !== 'unknown';
}

function validUnique(names: unknown): string[] {
  if (!Array.isArray(names)) return [];
  const out: string[] = [];
  for (const n of names) {
    if (!isValidName(n)) continue;
    const t = (n as string).trim();
    if (!out.includes(t)) out.push(t);
  }
  return out;
}

export function submenuArtists(song: LibrarySong): string[] {
  const effective = validUnique(song.effective_artist_names);
  if (effective.length > 1) return effective;
  const credited = validUnique(song.artist_names);
  if (credited.length > 1) return credited;
  return [];
}

export function hasArtistInfo(song: LibrarySong, artistNames: readonly string[]): boolean {
  return (
    artistNames.some(isValidName) ||
    (song.artist_names ?? []).some(isValidName) ||
    (song.effective_artist_names ?? []).some(isValidName)
  );
}

export function hasAlbumInfo(song: LibrarySong): boolean {
  if (isValidName(song.album)) return true;
  const key = (song.album_key ?? '').trim();
  return key.length > 0 && !key.toLowerCase().startsWith('unknown::');
}

export const showsDeleteFromDisk = (isFolderView: boolean, isManagementMode: boolean) => isFolderView && isManagementMode;

// The submenu's corner beside the "查看歌手" entry.
export function placeSubmenu(
  entry: { left: number; right: number; top: number },
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { x: number; y: number } {
  let x = entry.right + 8;
  let y = entry.top - 6;
  if (x + width > windowWidth) x = entry.left - 8 - width;
  if (y + height > windowHeight - MENU_EDGE) y = windowHeight - MENU_EDGE - height;
  return { x: Math.max(MENU_EDGE, x), y: Math.max(MENU_EDGE, y) };
}
