// The four cached song-path views: all songs, favourites and recent, artist and album detail,
// folder. Each answers the song paths in the back end's order.
import { invokeCommand } from './invoke';
import { cacheKey, createCachedLoader } from './cachedLoader';
import type { RecentEntry } from '../types/library';

const allView = createCachedLoader<string[]>(96, 300_000);
const collectionView = createCachedLoader<string[]>(96, 300_000);
const detailView = createCachedLoader<string[]>(96, 600_000);
const folderView = createCachedLoader<string[]>(96, 300_000);

export const libraryAllSongPathCacheVersion = allView.version;
export const libraryCollectionSongPathCacheVersion = collectionView.version;
export const libraryDetailSongPathCacheVersion = detailView.version;
export const libraryFolderSongPathCacheVersion = folderView.version;

export interface AllViewRequest {
  query?: string;
  artistFilter?: string;
  albumFilter?: string;
  sortMode: string;
}

export function loadAllViewSongPaths({ query = '', artistFilter = '', albumFilter = '', sortMode }: AllViewRequest) {
  return allView.load(cacheKey(sortMode, query, artistFilter, albumFilter), () =>
    invokeCommand<string[]>('get_library_song_paths_for_all_view', { query, artistFilter, albumFilter, sortMode }),
  );
}

export interface DetailFilter {
  type: 'artist' | 'album';
  name: string;
}

export interface FavoriteViewRequest {
  favoritePaths: string[];
  query?: string;
  sortMode: string;
  detailFilter?: DetailFilter | null;
}

export function loadFavoriteSongPaths({ favoritePaths, query = '', sortMode, detailFilter = null }: FavoriteViewRequest) {
  if (favoritePaths.length === 0) return Promise.resolve<string[]>([]);
  const key = cacheKey('favorites', sortMode, query, detailFilter?.type, detailFilter?.name, ...favoritePaths);
  return collectionView.load(key, () => {
    const args: Record<string, unknown> = { favoritePaths, query, sortMode };
    if (detailFilter) {
      args.detailFilterType = detailFilter.type;
      args.detailFilterValue = detailFilter.name;
    }
    return invokeCommand<string[]>('get_favorite_song_paths_view', args);
  });
}

export interface RecentViewRequest {
  recentSongs: RecentEntry[];
  query?: string;
  sortMode: string;
}

export function loadRecentSongPaths({ recentSongs, query = '', sortMode }: RecentViewRequest) {
  if (recentSongs.length === 0) return Promise.resolve<string[]>([]);
  const key = cacheKey('recent', sortMode, query, ...recentSongs.flatMap((e) => [e.path, e.playedAt]));
  return collectionView.load(key, () =>
    invokeCommand<string[]>('get_recent_song_paths_view', {
      recentEntries: recentSongs.map((e) => ({ songPath: e.path, playedAt: e.playedAt })),
      query,
      sortMode,
    }),
  );
}

export function loadArtistSongPaths(artistName: string) {
  if (!artistName) return Promise.resolve<string[]>([]);
  return detailView.load(cacheKey('artist::' + artistName), () =>
    invokeCommand<string[]>('get_library_song_paths_by_artist', { artistName }),
  );
}

export function loadAlbumSongPaths(albumKey: string) {
  if (!albumKey) return Promise.resolve<string[]>([]);
  return detailView.load(cacheKey('album::' + albumKey), () =>
    invokeCommand<string[]>('get_library_song_paths_by_album', { albumKey }),
  );
}

export interface FolderViewRequest {
  folderPath: string;
  query?: string;
  sortMode: string;
}

export function loadFolderViewSongPaths({ folderPath, query = '', sortMode }: FolderViewRequest) {
  if (!folderPath) return Promise.resolve<string[]>([]);
  return folderView.load(cacheKey(sortMode, folderPath, query), () =>
    invokeCommand<string[]>('get_library_song_paths_for_folder_view', { folderPath, query, sortMode }),
  );
}

export const clearLibraryAllSongPathCache = () => allView.clear();
export const clearLibraryCollectionSongPathCache = () => collectionView.clear();
export const clearLibraryDetailSongPathCache = () => detailView.clear();
export const clearLibraryFolderSongPathCache = () => folderView.clear();

export function clearLibrarySongPathCaches(): void {
  clearLibraryAllSongPathCache();
  clearLibraryCollectionSongPathCache();
  clearLibraryDetailSongPathCache();
  clearLibraryFolderSongPathCache();
}
