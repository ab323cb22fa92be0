// One record per song path, shared by every list, with one instance per distinct text.
import { markRaw } from 'vue';
import type { LibrarySong } from '../types/library';

// The fields a newer copy of a known song may change; the others keep their first value.
export const updatableSongFields = [
  'id',
  'name',
  'title',
  'path',
  'artist',
  'artist_names',
  'effective_artist_names',
  'album',
  'album_artist',
  'album_key',
  'track_number',
  'disc_number',
  'is_various_artists_album',
  'collapse_artist_credits',
  'duration',
  'bitrate',
  'sample_rate',
  'bit_depth',
  'format',
  'added_at',
  'file_modified_at',
] as const;

// Texts that many songs share. Paths are shared by construction (every list holds the
// record's own path text); names and titles are nearly all distinct, so pooling them would
// only cost time.
const pooledTexts = [
  'artist',
  'album',
  'album_artist',
  'album_key',
  'track_number',
  'disc_number',
  'format',
] as const;
const pooledLists = ['artist_names', 'effective_artist_names'] as const;
const pooledTextFields: ReadonlySet<string> = new Set(pooledTexts);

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

  private intern(song: LibrarySong): void {
    for (const f of pooledTexts) if (f in song) (song as Record<string, unknown>)[f] = this.pool.text(song[f]);
    for (const f of pooledLists) if (f in song) (song as Record<string, unknown>)[f] = this.pool.list(song[f]);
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
    let changed = false;
    for (const f of updatableSongFields) {
      if (!(f in song) || sameValue(known[f], song[f])) continue;
      const v = song[f];
      (known as Record<string, unknown>)[f] = Array.isArray(v)
        ? this.pool.list([...v])
        : pooledTextFields.has(f)
          ? this.pool.text(v)
          : v;
      changed = true;
    }
    return changed;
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
