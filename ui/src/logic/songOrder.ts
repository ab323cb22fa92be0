// Song functions and the orders computed in the page: local song orders, the album track
// order, the artist and album grids and the watched-folder songs.
import type { AlbumCatalogEntry, ArtistCatalogEntry, LibrarySong } from '../types/library';
import { compareByInitialLetter, sortByInitialLetter } from './initialLetter';

const zh = new Intl.Collator('zh-CN');

export function getSongArtistNames(song: LibrarySong): string[] {
  if (Array.isArray(song.effective_artist_names) && song.effective_artist_names.length) return song.effective_artist_names;
  if (Array.isArray(song.artist_names) && song.artist_names.length) return song.artist_names;
  return [song.artist || 'Unknown'];
}

export function getSongAlbumKey(song: LibrarySong): string {
  if (song.album_key) return song.album_key;
  return `${song.album || 'Unknown'}::${song.album_artist || song.artist || 'Unknown'}`;
}

export function getSongDisplayTitle(song: LibrarySong): string {
  return song.title || song.name;
}

export function songSearchText(song: LibrarySong): string {
  return [song.artist, song.album_artist, ...getSongArtistNames(song)].filter((t) => t).join(' ').toLowerCase();
}

// query: already trimmed and lower-cased. The same fields as the back end's path views.
export function songMatchesSearch(song: LibrarySong, query: string): boolean {
  return (
    (song.name ?? '').toLowerCase().includes(query) ||
    (song.title ?? '').toLowerCase().includes(query) ||
    songSearchText(song).includes(query) ||
    (song.album ?? '').toLowerCase().includes(query)
  );
}

const time = (v: number | null | undefined) => (typeof v === 'number' ? v : 0);

export function sortSongsByMode(songs: readonly LibrarySong[], mode: string): LibrarySong[] {
  const list = [...songs];
  switch (mode) {
    case 'title':
      return list.sort((a, b) => zh.compare(getSongDisplayTitle(a), getSongDisplayTitle(b)));
    case 'artist':
      return list.sort((a, b) => zh.compare(a.artist ?? '', b.artist ?? ''));
    case 'added_at':
      return list.sort((a, b) => time(b.added_at) - time(a.added_at));
    case 'added_at_asc':
      return list.sort((a, b) => time(a.added_at) - time(b.added_at));
    case 'file_modified_at':
      return list.sort((a, b) => time(b.file_modified_at) - time(a.file_modified_at));
    case 'file_modified_at_asc':
      return list.sort((a, b) => time(a.file_modified_at) - time(b.file_modified_at));
    default:
      return list;
  }
}

// The first run of digits in a text; none gives null.
export function leadingNumber(v: unknown): number | null {
  if (typeof v !== 'string') return null;
  const m = /\d+/.exec(v);
  return m ? Number(m[0]) : null;
}

function compareNumbers(a: number | null, b: number | null): number {
  if (a === null && b === null) return 0;
  if (a === null) return 1;
  if (b === null) return -1;
  return a - b;
}

export function albumTrackOrder(songs: readonly LibrarySong[], mode: string): LibrarySong[] {
  if (mode !== 'track_number' && mode !== 'track_number_desc') return sortSongsByMode(songs, mode);
  const list = [...songs].sort(
    (a, b) =>
      compareNumbers(leadingNumber(a.disc_number), leadingNumber(b.disc_number)) ||
      compareNumbers(leadingNumber(a.track_number), leadingNumber(b.track_number)) ||
      zh.compare(getSongDisplayTitle(a), getSongDisplayTitle(b)) ||
      zh.compare(a.path, b.path),
  );
  return mode === 'track_number_desc' ? list.reverse() : list;
}

// Items ordered by their position in a custom order; the others after, in their order.
export function orderByCustom<T>(items: readonly T[], order: readonly string[], key: (item: T) => string): T[] {
  const position = new Map(order.map((k, i) => [k, i] as const));
  return items
    .map((item, i) => ({ item, i, at: position.get(key(item)) ?? Number.POSITIVE_INFINITY }))
    .sort((x, y) => (x.at === y.at ? x.i - y.i : x.at - y.at))
    .map((x) => x.item);
}

export function sortArtistCatalog(
  catalog: readonly ArtistCatalogEntry[],
  mode: string,
  customOrder: readonly string[],
): ArtistCatalogEntry[] {
  if (mode === 'name') return [...catalog].sort((a, b) => compareByInitialLetter(a.name, b.name));
  if (mode === 'custom') return orderByCustom(catalog, customOrder, (a) => a.name);
  return [...catalog].sort((a, b) => b.count - a.count || compareByInitialLetter(a.name, b.name));
}

export function sortAlbumCatalog(
  catalog: readonly AlbumCatalogEntry[],
  mode: string,
  customOrder: readonly string[],
): AlbumCatalogEntry[] {
  if (mode === 'name') return [...catalog].sort((a, b) => compareByInitialLetter(a.name, b.name));
  if (mode === 'custom') return orderByCustom(catalog, customOrder, (a) => a.key);
  if (mode === 'count') return [...catalog].sort((a, b) => b.count - a.count || compareByInitialLetter(a.artist, b.artist));
  return [...catalog].sort(
    (a, b) => compareByInitialLetter(a.artist, b.artist) || compareByInitialLetter(a.name, b.name),
  );
}

export function sortFolderSongs(songs: readonly LibrarySong[], mode: string, customOrder: readonly string[]): LibrarySong[] {
  switch (mode) {
    case 'title':
      return sortByInitialLetter(songs, getSongDisplayTitle);
    case 'name':
      return sortByInitialLetter(songs, (s) => s.name);
    case 'artist':
      return [...songs].sort((a, b) => zh.compare(a.artist ?? '', b.artist ?? ''));
    case 'added_at':
      return [...songs].sort((a, b) => time(b.added_at) - time(a.added_at));
    case 'custom':
      return customOrder.length ? orderByCustom(songs, customOrder, (s) => s.path) : [...songs];
    default:
      return [...songs];
  }
}

export function sortPlaylistSongs(songs: readonly LibrarySong[], mode: string): LibrarySong[] {
  switch (mode) {
    case 'title':
      return [...songs].sort((a, b) => zh.compare(getSongDisplayTitle(a), getSongDisplayTitle(b)));
    case 'name':
      return [...songs].sort((a, b) => zh.compare(a.name ?? '', b.name ?? ''));
    case 'artist':
      return [...songs].sort((a, b) => zh.compare(a.artist ?? '', b.artist ?? ''));
    case 'added_at':
      return [...songs].sort((a, b) => time(b.added_at) - time(a.added_at));
    case 'added_at_asc':
      return [...songs].sort((a, b) => time(a.added_at) - time(b.added_at));
    default:
      return [...songs];
  }
}

// The parent folder of a song path.
export function parentFolder(path: string): string {
  const at = path.lastIndexOf('/');
  return at <= 0 ? (at === 0 ? '/' : '') : path.slice(0, at);
}
