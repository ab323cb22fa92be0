// The library tab's scan status card: the phase title and the filled part of the bar
// (null: no total yet, the bar slides as an indeterminate one).
import type { LibraryScanProgress } from '../types/library';

const titles: Record<string, string> = {
  collecting: '正在扫描文件',
  parsing: '正在解析歌曲信息',
  writing: '正在写入音乐库',
  complete: '扫描完成',
  error: '扫描失败',
};

export function statusPhaseTitle(phase: string): string {
  return titles[phase] ?? '等待扫描';
}

export function statusBarPercent(p: Pick<LibraryScanProgress, 'current' | 'total'>): number | null {
  if (!(p.total > 0)) return null;
  return Math.min(100, Math.max(8, (p.current / p.total) * 100));
}

export function isLibraryScanning(p: LibraryScanProgress | null): boolean {
  return !!p && !p.done && !p.failed;
}
