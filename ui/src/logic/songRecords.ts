// One record per song path, shared by every list, with one instance per distinct text.
import { markRaw } from 'vue';
import type { LibrarySong } from '../types/library';

// Texts that many songs share are pooled: artist, album, album artist, album key, track and
// disc number, format, codec, container, and both artist lists. Paths are shared by construction (every list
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
    if ('codec' in song) song.codec = pool.text(song.codec);
    if ('container' in song) song.container = pool.text(song.container);
    if ('artist_names' in song) song.artist_names = pool.list(song.artist_names);
    if ('effective_artist_names' in song) song.effective_artist_names = pool.list(song.effective_artist_names);
  }

  // Inserts a copy of a new song (or, with `adopt`, the song itself: a back-end answer that
  // nothing else holds) or updates a known one; true when anything changed.
  upsert(song: LibrarySong, adopt = false): boolean {
    const known = this.records.get(song.path);
    if (known === song) return false;
    if (!known) {
      const copy = adopt ? song : { ...song };
      this.intern(copy);
      this.records.set(copy.path, copy);
      return true;
    }
    return this.update(known, song);
  }

  // The fields a newer copy of a known song may change, named one by one (see intern); the
  // others keep their first value. Each field is compared where it is read, with no call for
  // an equal one: a merge of a rescan compares every field of thousands of songs, often
  // before this code is optimised.
  private update(k: LibrarySong, s: LibrarySong): boolean {
    const pool = this.pool;
    let changed = false;
    if (s.id !== undefined && k.id !== s.id) {
      k.id = s.id;
      changed = true;
    }
    if (s.name !== undefined && k.name !== s.name) {
      k.name = s.name;
      changed = true;
    }
    if (s.title !== undefined && k.title !== s.title) {
      k.title = s.title;
      changed = true;
    }
    if (s.artist !== undefined && k.artist !== s.artist) {
      k.artist = pool.text(s.artist);
      changed = true;
    }
    if (s.artist_names !== undefined && !sameValue(k.artist_names, s.artist_names)) {
      k.artist_names = pool.list([...s.artist_names]);
      changed = true;
    }
    if (s.effective_artist_names !== undefined && !sameValue(k.effective_artist_names, s.effective_artist_names)) {
      k.effective_artist_names = pool.list([...s.effective_artist_names]);
      changed = true;
    }
    if (s.album !== undefined && k.album !== s.album) {
      k.album = pool.text(s.album);
      changed = true;
    }
    if (s.album_artist !== undefined && k.album_artist !== s.album_artist) {
      k.album_artist = pool.text(s.album_artist);
      changed = true;
    }
    if (s.album_key !== undefined && k.album_key !== s.album_key) {
      k.album_key = pool.text(s.album_key);
      changed = true;
    }
    if (s.track_number !== undefined && k.track_number !== s.track_number) {
      k.track_number = pool.text(s.track_number);
      changed = true;
    }
    if (s.disc_number !== undefined && k.disc_number !== s.disc_number) {
      k.disc_number = pool.text(s.disc_number);
      changed = true;
    }
    if (s.is_various_artists_album !== undefined && k.is_various_artists_album !== s.is_various_artists_album) {
      k.is_various_artists_album = s.is_various_artists_album;
      changed = true;
    }
    if (s.collapse_artist_credits !== undefined && k.collapse_artist_credits !== s.collapse_artist_credits) {
      k.collapse_artist_credits = s.collapse_artist_credits;
      changed = true;
    }
    if (s.duration !== undefined && k.duration !== s.duration) {
      k.duration = s.duration;
      changed = true;
    }
    if (s.bitrate !== undefined && k.bitrate !== s.bitrate) {
      k.bitrate = s.bitrate;
      changed = true;
    }
    if (s.sample_rate !== undefined && k.sample_rate !== s.sample_rate) {
      k.sample_rate = s.sample_rate;
      changed = true;
    }
    if (s.bit_depth !== undefined && k.bit_depth !== s.bit_depth) {
      k.bit_depth = s.bit_depth;
      changed = true;
    }
    if (s.format !== undefined && k.format !== s.format) {
      k.format = pool.text(s.format);
      changed = true;
    }
    if (s.codec !== undefined && k.codec !== s.codec) {
      k.codec = pool.text(s.codec);
      changed = true;
    }
    if (s.container !== undefined && k.container !== s.container) {
      k.container = pool.text(s.container);
      changed = true;
    }
    if (s.added_at !== undefined && k.added_at !== s.added_at) {
      k.added_at = s.added_at;
      changed = true;
    }
    if (s.file_modified_at !== undefined && k.file_modified_at !== s.file_modified_at) {
      k.file_modified_at = s.file_modified_at;
      changed = true;
    }
    return changed;
  }

  // Upserts a song list: its paths (no empty or repeated path) and whether a record changed.
  upsertAll(songs: readonly LibrarySong[], adopt = false): { paths: string[]; changed: boolean } {
    if (adopt && this.records.size === 0) return this.adoptAll(songs);
    const paths: string[] = [];
    const seen = new Set<string>();
    let changed = false;
    for (const song of songs) {
      const path = song?.path;
      if (typeof path !== 'string' || !path || seen.has(path)) continue;
      seen.add(path);
      if (this.upsert(song, adopt)) changed = true;
      paths.push(this.records.get(path)!.path);
    }
    return { paths, changed };
  }

  // upsertAll of an answer into no records (the library's first list): every song becomes its
  // own record, and a repeated path is told by the records alone, with no lookup beside them.
  private adoptAll(songs: readonly LibrarySong[]): { paths: string[]; changed: boolean } {
    const records = this.records;
    const paths: string[] = [];
    for (const song of songs) {
      const path = song?.path;
      if (typeof path !== 'string' || !path || records.has(path)) continue;
      this.intern(song);
      records.set(path, song);
      paths.push(path);
    }
    return { paths, changed: paths.length > 0 };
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
