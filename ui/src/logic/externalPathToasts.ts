// The toasts after dropped or opened paths were handled: the first matching row only.
import type { LibrarySong } from '../types/library';
import type { ToastType } from '../composables/useToast';

export interface ExternalPathsResult {
  source: 'drop' | 'open';
  importedFolderCount: number;
  skippedFolderCount: number;
  playableSongs: LibrarySong[];
  ignoredFileCount: number;
}

export interface ToastSpec {
  text: string;
  type: ToastType;
}

function songName(song: LibrarySong): string {
  return (typeof song.title === 'string' && song.title.trim()) || song.name || song.path;
}

export function externalPathToasts(r: ExternalPathsResult): ToastSpec[] {
  const c = r.importedFolderCount;
  const s = r.playableSongs.length;
  const i = r.ignoredFileCount;
  const k = r.skippedFolderCount;
  const infos = (): ToastSpec[] => [
    ...(i > 0 ? [{ text: `已忽略 ${i} 个不支持的文件`, type: 'info' as const }] : []),
    ...(k > 0 ? [{ text: `${k} 个文件夹已在音乐库中，已跳过`, type: 'info' as const }] : []),
  ];
  if (c > 0 && s > 0) {
    return [{ text: `已导入 ${c} 个文件夹，并开始播放 ${songName(r.playableSongs[0])}`, type: 'success' }, ...infos()];
  }
  if (c > 0) return [{ text: `已导入 ${c} 个文件夹`, type: 'success' }, ...infos()];
  if (s > 1) return [{ text: `已载入 ${s} 首歌曲并开始播放`, type: 'success' }, ...infos()];
  if (s === 1) {
    return [
      { text: `正在播放 ${songName(r.playableSongs[0])}`, type: 'success' },
      ...(k > 0 ? [{ text: `${k} 个文件夹已在音乐库中，已跳过`, type: 'info' as const }] : []),
    ];
  }
  if (k > 0) return [{ text: `${k} 个文件夹已在音乐库中，未重复导入`, type: 'info' }];
  return [
    {
      text: r.source === 'open' ? '没有找到可导入的音乐文件或文件夹' : '拖入的内容中没有可导入的音乐文件或文件夹',
      type: 'error',
    },
  ];
}
