// The song details of the library pages: 8 entries for 300 s, one request per path at a time.
import { createCachedLoader } from '../services/cachedLoader';
import { invokeCommand } from '../services/invoke';
import type { SongDetailRecord } from '../logic/songFacts';

const loader = createCachedLoader<SongDetailRecord>(8, 300_000);

export function useSongDetailCache() {
  return {
    loadSongDetail: (path: string) =>
      loader.load(path, () => invokeCommand<SongDetailRecord>('get_song_detail', { path })),
    clearSongDetailCache: () => loader.clear(),
  };
}
