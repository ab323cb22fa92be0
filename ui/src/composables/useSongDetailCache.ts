// Song details by path: 8 kept for 300 s, one request per path at a time.
import { invokeCommand } from '../services/invoke';
import { TtlLruCache } from '../services/ttlLruCache';

export interface SongDetail {
  path: string;
  genre: string | null;
  year: number | string | null;
  track_number: string | null;
  disc_number: string | null;
  comment: string | null;
  container: string | null;
  codec: string | null;
  file_size: number | null;
}

const cache = new TtlLruCache<string, SongDetail>(8, 300_000);
const inFlight = new Map<string, Promise<SongDetail>>();

export function useSongDetailCache() {
  function loadSongDetail(path: string): Promise<SongDetail | null> {
    if (!path) return Promise.resolve(null);
    const held = cache.get(path);
    if (held) return Promise.resolve(held);
    const pending = inFlight.get(path);
    if (pending) return pending;
    const call = invokeCommand<SongDetail>('get_song_detail', { path })
      .then((d) => {
        cache.set(path, d);
        return d;
      })
      .finally(() => inFlight.delete(path));
    inFlight.set(path, call);
    return call;
  }
  function clearSongDetailCache() {
    cache.clear();
    inFlight.clear();
  }
  return { loadSongDetail, clearSongDetailCache };
}
