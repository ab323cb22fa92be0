// Readers and writers of the page's persistent storage. Every reader tolerates a missing key
// and unreadable JSON by answering nothing.
import type { LibrarySong, Playlist, RecentEntry } from '../types/library';

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function readJson(key: string): unknown {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

export function removeKey(key: string): void {
  localStorage.removeItem(key);
}

export function readStringList(key: string): string[] | undefined {
  const v = readJson(key);
  if (!Array.isArray(v)) return undefined;
  return v.filter((e): e is string => typeof e === 'string' && e.length > 0);
}

// A saved song list: its paths and ids (see storedSongList), other entries dropped.
export function readList(key: string): (string | number)[] | undefined {
  const v = readJson(key);
  if (!Array.isArray(v)) return undefined;
  return v.filter((e): e is string | number => (typeof e === 'string' && e.length > 0) || typeof e === 'number');
}

function isSongObject(v: unknown): v is LibrarySong {
  return isPlainObject(v) && typeof v.path === 'string';
}

export function readSongList(key: string): LibrarySong[] | undefined {
  const v = readJson(key);
  if (!Array.isArray(v)) return undefined;
  return v.filter(isSongObject);
}

export function readSong(key: string): LibrarySong | undefined {
  const v = readJson(key);
  return isSongObject(v) ? v : undefined;
}

// Entries {path, playedAt}, or {song: {path}, playedAt} of older versions.
export function readHistoryList(key: string): RecentEntry[] | undefined {
  const v = readJson(key);
  if (!Array.isArray(v)) return undefined;
  const out: RecentEntry[] = [];
  for (const e of v) {
    if (!isPlainObject(e)) continue;
    const song = isPlainObject(e.song) ? e.song : undefined;
    const path = typeof e.path === 'string' ? e.path : song && typeof song.path === 'string' ? song.path : undefined;
    const playedAt =
      typeof e.playedAt === 'number' ? e.playedAt : song && typeof song.playedAt === 'number' ? song.playedAt : undefined;
    if (path !== undefined && playedAt !== undefined && Number.isFinite(playedAt)) out.push({ path, playedAt });
  }
  return out;
}

export function readObject(key: string): Record<string, unknown> | undefined {
  const v = readJson(key);
  return isPlainObject(v) ? v : undefined;
}

export function readNumber(key: string): number | undefined {
  const text = readText(key);
  if (text === null || text.trim() === '') return undefined;
  const n = Number(text);
  return Number.isFinite(n) ? n : undefined;
}

export function writeNumber(key: string, n: number): void {
  localStorage.setItem(key, String(n));
}

export function readPlaylists(key: string): Playlist[] | undefined {
  const v = readJson(key);
  if (!Array.isArray(v)) return undefined;
  return v.filter(
    (p): p is Playlist =>
      isPlainObject(p) && typeof p.id === 'string' && typeof p.name === 'string' && Array.isArray(p.songPaths),
  );
}
