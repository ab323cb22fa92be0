// What the user starts on the library: folders added or removed (with their toasts), dropped
// or opened paths, scans. Every failure is caught, logged and, where asked for, shown.
import { dialog } from '../host';
import { showToast } from './useToast';
import { errorText, type LibraryScanRuntime } from './useLibraryScanRuntime';
import { externalPathToasts } from '../logic/externalPathToasts';
import { addFolderRequest, type ScanRequest } from '../logic/scanRequests';
import type { LibraryFolders } from './useLibraryFolders';
import type { FolderTree } from './useFolderTree';
import type { useLibraryStore } from '../stores/library';

export interface LibraryActionsDeps {
  library: ReturnType<typeof useLibraryStore>;
  folders: LibraryFolders;
  scan: LibraryScanRuntime;
  tree: FolderTree;
}

async function chooseFolder(title: string): Promise<string | null> {
  const chosen = await dialog.open({ directory: true, multiple: false, title });
  return typeof chosen === 'string' && chosen ? chosen : null;
}

export function createLibraryActions({ library, folders, scan }: LibraryActionsDeps) {
  async function addLibraryFolderLinked(
    path: string,
    options: { showToast?: boolean; scanOptions?: Partial<ScanRequest> } = {},
  ): Promise<ScanRequest> {
    const used = await folders.linkLibraryFolder(path, options.scanOptions);
    if (options.showToast) showToast(used.visibility === 'silent' ? '已将文件夹加入音乐库' : '已添加音乐库文件夹', 'success');
    return used;
  }

  async function addLibraryFolder(): Promise<void> {
    try {
      const path = await chooseFolder('选择音乐文件夹');
      if (!path) return;
      const request = addFolderRequest(path, library.libraryFolders.length > 0, library.canonicalSongPaths.length > 0);
      await addLibraryFolderLinked(path, { scanOptions: request, showToast: request.visibility === 'silent' });
    } catch (e) {
      console.error('Failed to add library folder:', e);
      showToast('添加音乐文件夹失败: ' + errorText(e), 'error');
    }
  }

  async function removeLibraryFolderLinked(path: string, options: { showToast?: boolean } = {}): Promise<void> {
    await folders.unlinkLibraryFolder(path);
    if (options.showToast !== false) showToast('已从音乐库移除文件夹', 'success');
  }

  async function removeLibraryFolder(path: string): Promise<void> {
    try {
      await removeLibraryFolderLinked(path);
    } catch (e) {
      console.error('Failed to remove library folder:', e);
    }
  }

  async function addLibraryFolderPath(path: string): Promise<boolean> {
    try {
      await addLibraryFolderLinked(path);
      return true;
    } catch (e) {
      console.error('Failed to add library folder path:', e);
      return false;
    }
  }

  async function removeLibraryFolderPath(path: string): Promise<boolean> {
    try {
      await removeLibraryFolderLinked(path, { showToast: false });
      return true;
    } catch (e) {
      console.error('Failed to remove library folder path:', e);
      return false;
    }
  }

  async function handleExternalPaths(paths: readonly string[], options: { source: 'drop' | 'open' }) {
    try {
      const result = await folders.processExternalPaths(paths, options);
      for (const t of externalPathToasts(result)) showToast(t.text, t.type);
      return result;
    } catch (e) {
      console.error('Failed to process external paths:', e);
      return null;
    }
  }

  return {
    addLibraryFolder,
    addLibraryFolderLinked,
    removeLibraryFolder,
    removeLibraryFolderLinked,
    addLibraryFolderPath,
    removeLibraryFolderPath,
    handleExternalPaths,
    scanLibrary: scan.scanLibrary,
    chooseFolder,
  };
}

export type LibraryActions = ReturnType<typeof createLibraryActions>;
