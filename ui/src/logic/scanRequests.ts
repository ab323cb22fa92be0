// Scan requests and records: defaults, folding requests made while a scan runs, the scan
// record, and the progress shown before and after a scan.
import type { LibraryScanProgress } from '../types/library';

export type ScanTrigger = 'bootstrap' | 'first-import' | 'folder-add' | 'manual-rescan';
export type ScanVisibility = 'silent' | 'inline' | 'hero';

export interface ScanRequest {
  trigger: ScanTrigger;
  visibility: ScanVisibility;
  sourcePath: string;
}

export interface LibraryScanSession {
  trigger: ScanTrigger;
  visibility: ScanVisibility;
  startedAt: number;
  hadLibraryFoldersAtStart: boolean;
  hadSongsAtStart: boolean;
  sourcePath?: string;
}

const rank: Record<ScanVisibility, number> = { silent: 1, inline: 2, hero: 3 };

export function visibilityRank(v: ScanVisibility): number {
  return rank[v] ?? 0;
}

export function normalizeScanRequest(r: Partial<ScanRequest> = {}): ScanRequest {
  return {
    trigger: r.trigger ?? 'manual-rescan',
    visibility: r.visibility ?? 'inline',
    sourcePath: r.sourcePath ?? '',
  };
}

// The request for adding one folder: a first import into an empty library shows prominently.
export function addFolderRequest(path: string, hasFolders: boolean, hasSongs: boolean): ScanRequest {
  const empty = !hasFolders && !hasSongs;
  return {
    trigger: empty ? 'first-import' : 'folder-add',
    visibility: empty ? 'hero' : 'silent',
    sourcePath: path,
  };
}

// A request made while a scan runs, folded into the one that waits for it.
export function foldScanRequest(waiting: ScanRequest | null, next: ScanRequest): ScanRequest {
  if (!waiting) return { ...next };
  return {
    trigger: next.trigger === 'bootstrap' && waiting.trigger !== 'bootstrap' ? waiting.trigger : next.trigger,
    visibility: visibilityRank(next.visibility) > visibilityRank(waiting.visibility) ? next.visibility : waiting.visibility,
    sourcePath: next.sourcePath || waiting.sourcePath,
  };
}

export function isScanActive(progress: LibraryScanProgress | null): boolean {
  return !!progress && !progress.done && !progress.failed;
}

export interface SessionContext {
  now: number;
  hasLibraryFolders: boolean;
  hasLibrarySongs: boolean;
  progress: LibraryScanProgress | null;
}

export function beginScanSession(
  stored: LibraryScanSession | null,
  request: ScanRequest,
  ctx: SessionContext,
): LibraryScanSession {
  const fresh: LibraryScanSession = {
    trigger: request.trigger,
    visibility: request.visibility,
    startedAt: ctx.now,
    hadLibraryFoldersAtStart: ctx.hasLibraryFolders,
    hadSongsAtStart: ctx.hasLibrarySongs,
  };
  if (request.sourcePath) fresh.sourcePath = request.sourcePath;
  if (!stored || !isScanActive(ctx.progress) || visibilityRank(request.visibility) > visibilityRank(stored.visibility)) {
    return fresh;
  }
  if (!stored.sourcePath && request.sourcePath) return { ...stored, sourcePath: request.sourcePath };
  return stored;
}

export function startingProgress(sourcePath: string, libraryFolderCount: number): LibraryScanProgress {
  return {
    phase: 'collecting',
    current: 0,
    total: 0,
    folder_path: sourcePath,
    folder_index: sourcePath ? 1 : 0,
    folder_total: Math.max(1, libraryFolderCount),
    message: null,
    done: false,
    failed: false,
  };
}

export function finalizedProgress(
  previous: LibraryScanProgress | null,
  session: LibraryScanSession | null,
  libraryFolderCount: number,
  songCount: number,
  failed: boolean,
  message?: string | null,
): LibraryScanProgress {
  return {
    phase: failed ? 'error' : 'complete',
    current: songCount,
    total: songCount,
    folder_path: previous ? previous.folder_path : (session?.sourcePath ?? ''),
    folder_index: previous ? previous.folder_index : 0,
    folder_total: previous ? previous.folder_total : Math.max(1, libraryFolderCount),
    message: message || (failed ? 'Library scan failed' : `Scan completed, ${songCount} songs indexed`),
    done: true,
    failed,
  };
}

// What the shell shows of a scan.
export function scanProgressPercent(progress: LibraryScanProgress | null): number {
  if (!progress) return 0;
  if (progress.total <= 0) return 8;
  return Math.min(100, Math.max(6, (progress.current / progress.total) * 100));
}

const phaseLabels: Record<string, string> = {
  collecting: '扫描文件',
  parsing: '解析元数据',
  writing: '写入音乐库',
  complete: '扫描完成',
  error: '扫描失败',
};

export function scanPhaseLabel(progress: LibraryScanProgress | null): string {
  return (progress && phaseLabels[progress.phase]) || '扫描音乐库';
}

export function scanFolderLabel(progress: LibraryScanProgress | null): string {
  if (!progress || progress.folder_total <= 1) return '';
  return `文件夹 ${progress.folder_index}/${progress.folder_total}`;
}
