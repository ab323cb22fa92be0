// The `collections` store: favourites, playlists and the recent list.
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { useLibraryStore } from './library';
import type { LibrarySong, Playlist, RecentEntry } from '../types/library';

export const RECENT_LIMIT = 200;

function localDate(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function newPlaylistId(now: number = Date.now(), random: number = Math.random()): string {
  return `${now}${String(random).replace(/\D/g, '')}`;
}

export const useCollectionsStore = defineStore('collections', () => {
  const library = useLibraryStore();
  const favoritePaths = ref<string[]>([]);
  const playlists = ref<Playlist[]>([]);
  const recentSongs = ref<RecentEntry[]>([]);
  const playlistSortMode = ref('custom');

  const setFavoritePaths = (paths: string[]) => (favoritePaths.value = [...paths]);
  const setPlaylists = (list: Playlist[]) => (playlists.value = [...list]);
  const setRecentSongs = (list: RecentEntry[]) => (recentSongs.value = [...list]);

  function createPlaylist(name: string, songPaths: readonly string[] = []): string | null {
    if (typeof name !== 'string' || !name.trim()) return null;
    const id = newPlaylistId();
    const unique = [...new Set(songPaths)];
    playlists.value = [...playlists.value, { id, name, songPaths: unique, createdAt: localDate(new Date()) }];
    return id;
  }

  function deletePlaylist(id: string): boolean {
    const before = playlists.value.length;
    playlists.value = playlists.value.filter((p) => p.id !== id);
    return playlists.value.length !== before;
  }

  const getPlaylistById = (id: string) => playlists.value.find((p) => p.id === id) ?? null;

  function addToPlaylist(id: string, path: string): boolean {
    const p = getPlaylistById(id);
    if (!p || p.songPaths.includes(path)) return false;
    p.songPaths = [...p.songPaths, path];
    return true;
  }

  function removeFromPlaylist(id: string, path: string): boolean {
    const p = getPlaylistById(id);
    if (!p || !p.songPaths.includes(path)) return false;
    p.songPaths = p.songPaths.filter((x) => x !== path);
    return true;
  }

  function addSongsToPlaylist(id: string, paths: readonly string[]): number {
    const p = getPlaylistById(id);
    if (!p) return 0;
    const have = new Set(p.songPaths);
    const added: string[] = [];
    for (const path of paths) {
      if (have.has(path)) continue;
      have.add(path);
      added.push(path);
    }
    if (added.length) p.songPaths = [...p.songPaths, ...added];
    return added.length;
  }

  function reorderPlaylists(from: number, to: number): void {
    const list = [...playlists.value];
    if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return;
    const [moved] = list.splice(from, 1);
    list.splice(to, 0, moved);
    playlists.value = list;
  }

  function getSongsFromPlaylist(id: string): LibrarySong[] {
    const p = getPlaylistById(id);
    if (!p) return [];
    const source = new Set(library.sourceSongPaths);
    return p.songPaths.filter((path) => source.has(path)).map((path) => library.songLookup.get(path)!);
  }

  // Every rendered row asks; a set answers without walking the list.
  const favoriteSet = computed(() => new Set(favoritePaths.value));
  const isFavoritePath = (path: string) => !!path && favoriteSet.value.has(path);

  function toggleFavoritePath(path: string): boolean {
    if (isFavoritePath(path)) {
      favoritePaths.value = favoritePaths.value.filter((p) => p !== path);
      return false;
    }
    favoritePaths.value = [...favoritePaths.value, path];
    return true;
  }

  function removeFavoritePaths(paths: readonly string[]): void {
    const gone = new Set(paths);
    favoritePaths.value = favoritePaths.value.filter((p) => !gone.has(p));
  }

  const clearFavorites = () => (favoritePaths.value = []);

  function addRecentSong(song: { path: string }, now: number = Date.now()): void {
    const entry = { path: song.path, playedAt: Math.floor(now / 1000) };
    recentSongs.value = [entry, ...recentSongs.value.filter((e) => e.path !== song.path)].slice(0, RECENT_LIMIT);
  }

  function removeRecentSongs(paths: readonly string[]): void {
    const gone = new Set(paths);
    recentSongs.value = recentSongs.value.filter((e) => !gone.has(e.path));
  }

  const clearRecentSongs = () => (recentSongs.value = []);

  return {
    favoritePaths,
    playlists,
    recentSongs,
    playlistSortMode,
    setFavoritePaths,
    setPlaylists,
    setRecentSongs,
    createPlaylist,
    deletePlaylist,
    getPlaylistById,
    addToPlaylist,
    removeFromPlaylist,
    addSongsToPlaylist,
    reorderPlaylists,
    getSongsFromPlaylist,
    isFavoritePath,
    toggleFavoritePath,
    removeFavoritePaths,
    clearFavorites,
    addRecentSong,
    removeRecentSongs,
    clearRecentSongs,
  };
});
