// One record per song path, shared by every list, with one instance per distinct text.
import { markRaw } from 'vue';
import type { LibrarySong } from '../types/library';

// Texts that many songs share are pooled: artist, album, album artist, album key, track and
// disc number, format, and both artist lists. Paths are shared by construction (every list
// holds the record's own path text); names and titles are nearly all distinct, so pooling
// them would only cost time.

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((x, i) => x === b[i]);
  }
  return a === b;
}

export function sameList(a: readonly string[], b: readonly string[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export class TextPool {
  private texts = new Map<string, string>();
  private lists = new Map<string, string[]>();

  text<T>(v: T): T {
    if (typeof v !== 'string') return v;
    const known = this.texts.get(v);
    if (known !== undefined) return known as T;
    this.texts.set(v, v);
    return v;
  }

  list<T>(v: T): T {
    if (!Array.isArray(v)) return v;
    const key = v.length === 1 && typeof v[0] === 'string' ? v[0] : v.join('\u0000');
    const known = this.lists.get(key);
    if (known && sameValue(known, v)) return known as T;
    const pooled = markRaw(v.map((x) => this.text(x)));
    this.lists.set(key, pooled);
    return pooled as T;
  }

  clear(): void {
    this.texts.clear();
    this.lists.clear();
  }
}

export class SongRecords {
  readonly records = new Map<string, LibrarySong>();
  private pool = new TextPool();
  private changes = 0;

  get(path: string): LibrarySong | undefined {
    return this.records.get(path);
  }

  // Each field is named where it is read: a loop over field names makes every access a
  // keyed lookup, which costs more than the rest of a large merge.
  private intern(song: LibrarySong): void {
    const pool = this.pool;
    if ('artist' in song) song.artist = pool.text(song.artist);
    if ('album' in song) song.album = pool.text(song.album);
    if ('album_artist' in song) song.album_artist = pool.text(song.album_artist);
    if ('album_key' in song) song.album_key = pool.text(song.album_key);
    if ('track_number' in song) song.track_number = pool.text(song.track_number);
    if ('disc_number' in song) song.disc_number = pool.text(song.disc_number);
    if ('format' in song) song.format = pool.text(song.format);
    if ('artist_names' in song) song.artist_names = pool.list(song.artist_names);
    if ('effective_artist_names' in song) song.effective_artist_names = pool.list(song.effective_artist_names);
  }

  // Inserts a copy of a new song or updates a known one; true when anything changed.
  upsert(song: LibrarySong): boolean {
    const known = this.records.get(song.path);
    if (known === song) return false;
    if (!known) {
      const copy = { ...song };
      this.intern(copy);
      this.records.set(copy.path, copy);
      return true;
    }
    return this.update(known, song);
  }

  // A field's newer value: pooled (texts that many songs share, and lists), or as given.
  private pooled = <T>(a: T, b: T): T => {
    if (sameValue(a, b)) return a;
    this.changes++;
    return Array.isArray(b) ? (this.pool.list([...b]) as T) : this.pool.text(b);
  };
  private plain = <T>(a: T, b: T): T => {
    if (sameValue(a, b)) return a;
    this.changes++;
    return Array.isArray(b) ? (this.pool.list([...b]) as T) : b;
  };

  // The fields a newer copy of a known song may change, named one by one (see intern); the
  // others keep their first value.
  private update(k: LibrarySong, s: LibrarySong): boolean {
    const before = this.changes;
    const text = this.pooled;
    const plain = this.plain;
    if ('id' in s) k.id = plain(k.id, s.id);
    if ('name' in s) k.name = plain(k.name, s.name);
    if ('title' in s) k.title = plain(k.title, s.title);
    if ('path' in s) k.path = plain(k.path, s.path);
    if ('artist' in s) k.artist = text(k.artist, s.artist);
    if ('artist_names' in s) k.artist_names = text(k.artist_names, s.artist_names);
    if ('effective_artist_names' in s) k.effective_artist_names = text(k.effective_artist_names, s.effective_artist_names);
    if ('album' in s) k.album = text(k.album, s.album);
    if ('album_artist' in s) k.album_artist = text(k.album_artist, s.album_artist);
    if ('album_key' in s) k.album_key = text(k.album_key, s.album_key);
    if ('track_number' in s) k.track_number = text(k.track_number, s.track_number);
    if ('disc_number' in s) k.disc_number = text(k.disc_number, s.disc_number);
    if ('is_various_artists_album' in s) k.is_various_artists_album = plain(k.is_various_artists_album, s.is_various_artists_album);
    if ('collapse_artist_credits' in s) k.collapse_artist_credits = plain(k.collapse_artist_credits, s.collapse_artist_credits);
    if ('duration' in s) k.duration = plain(k.duration, s.duration);
    if ('bitrate' in s) k.bitrate = plain(k.bitrate, s.bitrate);
    if ('sample_rate' in s) k.sample_rate = plain(k.sample_rate, s.sample_rate);
    if ('bit_depth' in s) k.bit_depth = plain(k.bit_depth, s.bit_depth);
    if ('format' in s) k.format = text(k.format, s.format);
    if ('added_at' in s) k.added_at = plain(k.added_at, s.added_at);
    if ('file_modified_at' in s) k.file_modified_at = plain(k.file_modified_at, s.file_modified_at);
    return this.changes !== before;
  }

  // Upserts a song list: its paths (no empty or repeated path) and whether a record changed.
  upsertAll(songs: readonly LibrarySong[]): { paths: string[]; changed: boolean } {
    const paths: string[] = [];
    const seen = new Set<string>();
    let changed = false;
    for (const song of songs) {
      const path = song?.path;
      if (typeof path !== 'string' || !path || seen.has(path)) continue;
      seen.add(path);
      if (this.upsert(song)) changed = true;
      paths.push(this.records.get(path)!.path);
    }
    return { paths, changed };
  }

  // Deletes the records of paths outside keep; true when any was deleted (the pool is then
  // rebuilt from the records that stay).
  retainOnly(keep: (path: string) => boolean): boolean {
    let deleted = false;
    for (const path of [...this.records.keys()]) {
      if (!keep(path)) {
        this.records.delete(path);
        deleted = true;
      }
    }
    if (deleted) {
      this.pool.clear();
      for (const song of this.records.values()) this.intern(song);
    }
    return deleted;
  }
}
