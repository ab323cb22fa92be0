// The albums of one artist from the library songs, ordered by the album sort mode.
import type { LibrarySong } from '../types/library';
import { compareByInitialLetter } from './initialLetter';
import { getSongAlbumKey, getSongArtistNames } from './songOrder';

export interface ArtistAlbum {
  key: string;
  name: string;
  artist: string;
  count: number;
  firstSongPath: string;
}

export function artistAlbums(
  songs: readonly LibrarySong[],
  artist: string,
  sortMode: string,
  customOrder: readonly string[],
): ArtistAlbum[] {
  const groups = new Map<string, ArtistAlbum>();
  for (const s of songs) {
    if (!getSongArtistNames(s).includes(artist)) continue;
    const key = getSongAlbumKey(s);
    const g = groups.get(key);
    if (g) g.count++;
    else
      groups.set(key, {
        key,
        name: s.album || 'Unknown',
        artist: s.album_artist || s.artist || 'Unknown',
        count: 1,
        firstSongPath: s.path,
      });
  }
  const list = [...groups.values()];
  if (sortMode === 'name') return list.sort((a, b) => compareByInitialLetter(a.name, b.name));
  if (sortMode === 'custom') {
    const at = (k: string) => {
      const i = customOrder.indexOf(k);
      return i < 0 ? Number.MAX_SAFE_INTEGER : i;
    };
    return list.sort((a, b) => at(a.key) - at(b.key));
  }
  if (sortMode === 'artist') {
    return list.sort((a, b) => compareByInitialLetter(a.artist, b.artist) || compareByInitialLetter(a.name, b.name));
  }
  return list.sort((a, b) => b.count - a.count || a.artist.localeCompare(b.artist));
}
