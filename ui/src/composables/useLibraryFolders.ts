// Library folders: adding and removing them with their scans, and the intake of dropped or
// opened paths (folders are imported, audio files played).
import { fileApi, libraryApi } from '../services/api';
import { addFolderRequest, normalizeScanRequest, type ScanRequest } from '../logic/scanRequests';
import { isSameOrInside } from '../logic/folderPaths';
import type { ExternalPathsResult } from '../logic/externalPathToasts';
import type { useLibraryStore } from '../stores/library';
import type { LibraryScanRuntime } from './useLibraryScanRuntime';
import type { LibrarySong } from '../types/library';

export interface LibraryFoldersDeps {
  library: ReturnType<typeof useLibraryStore>;
  scan: () => LibraryScanRuntime;
  fetchFolderTree: () => Promise<void>;
  // Makes the songs the play queue and plays the first.
  playExternalSongs: (songs: LibrarySong[]) => void;
}

export function createLibraryFolders(deps: LibraryFoldersDeps) {
  const { library } = deps;

  async function fetchLibraryFolders(): Promise<void> {
    try {
      library.setLibraryFolders(await libraryApi.getLibraryFolders());
    } catch (e) {
      console.error('Failed to fetch library folders:', e);
    }
  }

  function defaultAddRequest(path: string): ScanRequest {
    return addFolderRequest(path, library.libraryFolders.length > 0, library.canonicalSongPaths.length > 0);
  }

  async function addLibraryFolderRecord(path: string, request?: Partial<ScanRequest>): Promise<void> {
    await libraryApi.addLibraryFolder(path);
    await fetchLibraryFolders();
    await deps.scan().scanLibrary(request ? normalizeScanRequest(request) : defaultAddRequest(path));
    await deps.fetchFolderTree();
  }

  async function removeLibraryFolderRecord(path: string): Promise<void> {
    await libraryApi.removeLibraryFolder(path);
    await fetchLibraryFolders();
    await deps.scan().scanLibrary({ trigger: 'manual-rescan', visibility: 'inline' });
    await deps.fetchFolderTree();
  }

  async function linkLibraryFolder(path: string, request?: Partial<ScanRequest>): Promise<ScanRequest> {
    const used = request ? normalizeScanRequest({ sourcePath: path, ...request }) : defaultAddRequest(path);
    await addLibraryFolderRecord(path, used);
    return used;
  }

  const unlinkLibraryFolder = (path: string) => removeLibraryFolderRecord(path);

  async function processExternalPaths(
    paths: readonly string[],
    options: { source: 'drop' | 'open' },
  ): Promise<ExternalPathsResult> {
    const result: ExternalPathsResult = {
      source: options.source,
      importedFolderCount: 0,
      skippedFolderCount: 0,
      playableSongs: [],
      ignoredFileCount: 0,
    };
    const given = [...new Set(paths.map((p) => (typeof p === 'string' ? p.trim() : '')).filter((p) => p))];
    if (given.length === 0) return result;
    const isDir = await Promise.all(given.map((p) => fileApi.isDirectory(p).catch(() => false)));
    const folders = given.filter((_, i) => isDir[i] === true);
    const files = given.filter((_, i) => isDir[i] !== true);

    for (const folder of folders) {
      if (library.libraryFolders.some((f) => isSameOrInside(folder, f.path))) {
        result.skippedFolderCount++;
        continue;
      }
      try {
        await linkLibraryFolder(folder);
        result.importedFolderCount++;
      } catch (e) {
        console.error('Failed to import external folder:', e);
      }
    }
    // Started, not awaited: the dropped files play at once.
    if (result.skippedFolderCount > 0) void deps.scan().scanLibrary({ trigger: 'manual-rescan', visibility: 'silent' });

    if (files.length) {
      let songs: LibrarySong[] = [];
      try {
        songs = await fileApi.parseAudioFiles(files);
      } catch (e) {
        console.error('Failed to parse external audio files:', e);
      }
      const seen = new Set<string>();
      result.playableSongs = (songs ?? []).filter((s) => s && s.path && !seen.has(s.path) && !!seen.add(s.path));
      if (result.playableSongs.length) deps.playExternalSongs(result.playableSongs);
    }
    result.ignoredFileCount = Math.max(0, files.length - result.playableSongs.length);
    return result;
  }

  return {
    fetchLibraryFolders,
    addLibraryFolderRecord,
    removeLibraryFolderRecord,
    linkLibraryFolder,
    unlinkLibraryFolder,
    processExternalPaths,
  };
}

export type LibraryFolders = ReturnType<typeof createLibraryFolders>;
