// The recent list kept in step with the back end: local change first, then the command; a
// failing command is only logged. At start the list comes from the back end, or once from
// the legacy list, which is then imported.
import { historyApi } from '../services/api';
import { removeKey } from '../services/storage';
import { RECENT_LIMIT, useCollectionsStore } from '../stores/collections';
import type { LibrarySong, RecentEntry } from '../types/library';

const LEGACY_HISTORY_KEY = 'player_history';

export function useRecentHistory() {
  const collections = useCollectionsStore();

  async function addToHistory(song: LibrarySong | { path: string }): Promise<void> {
    collections.addRecentSong(song);
    removeKey(LEGACY_HISTORY_KEY);
    try {
      await historyApi.addToHistory(song.path);
    } catch (e) {
      console.error('add_to_history failed:', e);
    }
  }

  async function removeFromHistory(paths: readonly string[]): Promise<void> {
    if (paths.length === 0) return;
    collections.removeRecentSongs(paths);
    removeKey(LEGACY_HISTORY_KEY);
    try {
      await historyApi.removeFromRecentHistory([...paths]);
    } catch (e) {
      console.error('remove_from_recent_history failed:', e);
    }
  }

  async function clearHistory(): Promise<void> {
    collections.clearRecentSongs();
    removeKey(LEGACY_HISTORY_KEY);
    try {
      await historyApi.clearRecentHistory();
    } catch (e) {
      console.error('clear_recent_history failed:', e);
    }
  }

  // legacy: the list read from player_history at start (times in milliseconds).
  async function restoreRecentHistory(legacy: readonly RecentEntry[] | undefined): Promise<void> {
    try {
      const entries = await historyApi.getRecentHistory(RECENT_LIMIT);
      if (Array.isArray(entries) && entries.length) {
        // The back end answers milliseconds; the list keeps whole seconds.
        collections.setRecentSongs(
          entries.map((e) => ({ path: e.songPath, playedAt: Math.floor(e.playedAt / 1000) })),
        );
        if (collections.recentSongs.length) {
          removeKey(LEGACY_HISTORY_KEY);
          return;
        }
      }
    } catch (e) {
      console.error('get_recent_history failed:', e);
    }
    if (!legacy || legacy.length === 0) {
      collections.setRecentSongs([]);
      return;
    }
    const inSeconds = legacy.map((e) => ({ path: e.path, playedAt: Math.floor(e.playedAt / 1000) }));
    collections.setRecentSongs(inSeconds.slice(0, RECENT_LIMIT));
    try {
      await historyApi.importRecentHistory(inSeconds.map((e) => ({ songPath: e.path, playedAt: e.playedAt })));
      removeKey(LEGACY_HISTORY_KEY);
    } catch (e) {
      console.error('import_recent_history failed:', e);
    }
  }

  return { addToHistory, removeFromHistory, clearHistory, restoreRecentHistory };
}
