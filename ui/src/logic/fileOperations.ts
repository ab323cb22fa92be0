// The path rules and list updates of the file operations: '/' is the only separator and
// paths compare case-sensitively, as the file system does.
import { comparablePath, isSameOrInside } from './folderPaths';
import { parentFolder } from './songOrder';
import type { LibrarySong, Playlist, RecentEntry } from '../types/library';

export { isSameOrInside as isInsideFolder, parentFolder };

// True when the song lies directly in the folder (not below a subfolder).
export function isSongDirectlyInFolder(songPath: string, folder: string): boolean {
  const f = folder.endsWith('/') && folder.length > 1 ? folder.slice(0, -1) : folder;
  return parentFolder(songPath) === f;
}

export interface MovedFile {
  old_path: string;
  new_path: string;
}

// Per source folder: how many files left it and whether its cover song was one of them.
export function groupMovesByFolder(
  moved: readonly MovedFile[],
  coverOf: (folder: string) => string | null | undefined,
): Map<string, { count: number; coverMoved: boolean }> {
  const out = new Map<string, { count: number; coverMoved: boolean }>();
  for (const m of moved) {
    const folder = parentFolder(m.old_path);
    const entry = out.get(folder) ?? { count: 0, coverMoved: false };
    entry.count++;
    if (coverOf(folder) === m.old_path) entry.coverMoved = true;
    out.set(folder, entry);
  }
  return out;
}

// The list with each moved path replaced by its new path; a path that would then appear
// twice stays at its first place.
export function rewritePaths(list: readonly string[], renamed: ReadonlyMap<string, string>): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const p of list) {
    const q = renamed.get(p) ?? p;
    if (seen.has(q)) continue;
    seen.add(q);
    out.push(q);
  }
  return out;
}

export function changesAny(list: readonly string[], renamed: ReadonlyMap<string, string>): boolean {
  return list.some((p) => renamed.has(p));
}

export function rewritePlaylists(playlists: readonly Playlist[], renamed: ReadonlyMap<string, string>): Playlist[] {
  return playlists.map((p) => (changesAny(p.songPaths, renamed) ? { ...p, songPaths: rewritePaths(p.songPaths, renamed) } : p));
}

// Records (songs, recent entries) under their new paths; one that would then appear twice
// stays at its first place.
function rewriteRecords<T extends { path: string }>(list: readonly T[], renamed: ReadonlyMap<string, string>): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const r of list) {
    const path = renamed.get(r.path);
    const next = path === undefined ? r : { ...r, path };
    if (seen.has(next.path)) continue;
    seen.add(next.path);
    out.push(next);
  }
  return out;
}
export const rewriteSongs = rewriteRecords<LibrarySong>;
export const rewriteEntries = rewriteRecords<RecentEntry>;

export function withoutPaths(list: readonly string[], gone: ReadonlySet<string>): string[] {
  return list.filter((p) => !gone.has(p));
}

// The songs inside a folder that its fresh scan no longer lists.
export function removedByRefresh(libraryPaths: readonly string[], folder: string, answer: readonly string[]): string[] {
  const kept = new Set(answer);
  return libraryPaths.filter((p) => isSameOrInside(p, folder) && !kept.has(p));
}

export { comparablePath };
