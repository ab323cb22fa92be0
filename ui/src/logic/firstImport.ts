// The empty-list messages and the first-import card: status, percent and texts.
import type { LibraryScanProgress } from '../types/library';
import type { LibraryScanSession } from './scanRequests';

export const CARD_MIN_MS = 700;
export const CARD_AFTER_MS = 900;

export type CardStatus = 'error' | 'success' | 'scanning';

export function cardStatus(p: LibraryScanProgress | null): CardStatus {
  if (p?.failed) return 'error';
  if (p?.done) return 'success';
  return 'scanning';
}

export function cardScanPercent(p: LibraryScanProgress | null): number {
  if (!p) return 0;
  if (p.total <= 0) return 12;
  return Math.min(100, Math.max(8, (p.current / p.total) * 100));
}

const phaseLabels: Record<string, string> = {
  collecting: '扫描文件',
  parsing: '解析信息',
  writing: '写入音乐库',
  complete: '导入完成',
  error: '导入失败',
};

export const cardPhaseLabel = (p: LibraryScanProgress | null) => (p && phaseLabels[p.phase]) || '准备导入';

export function cardFolderLabel(p: LibraryScanProgress | null): string {
  if (!p || p.folder_total <= 1) return '';
  return `文件夹 ${p.folder_index}/${p.folder_total}`;
}

export function cardStayMs(startedAt: number, now: number): number {
  return Math.max(0, CARD_MIN_MS - (now - startedAt)) + CARD_AFTER_MS;
}

export const isHeroSession = (s: LibraryScanSession | null) => !!s && s.trigger === 'first-import' && s.visibility === 'hero';

export interface CardTexts {
  title: string;
  percent: number;
  indeterminate: boolean;
  count: string;
  note: string;
  phase: string;
}

export function cardTexts(p: LibraryScanProgress | null, librarySongCount: number): CardTexts {
  const status = cardStatus(p);
  const phase = cardPhaseLabel(p);
  const total = p?.total ?? 0;
  const title =
    status === 'error'
      ? '这段音乐之旅暂时被打断了'
      : status === 'success'
        ? librarySongCount > 0
          ? '万籁俱寂，静待乐起。'
          : '这次没有发现可导入的歌曲'
        : '即将开始美妙的音乐之旅...';
  const percent = status === 'success' ? 100 : Math.round(cardScanPercent(p));
  let count: string;
  if (status === 'success') count = librarySongCount > 0 ? `${librarySongCount} 首已入库` : '未发现歌曲';
  else if (status === 'error') count = '导入已中断';
  else if (total > 0) count = `${p!.current} / ${total}`;
  else count = phase;
  let note: string;
  if (status === 'success') note = '现在可以开始浏览、搜索和播放';
  else if (status === 'error') note = '重新扫描后会继续建立音乐库';
  else if (total > 0) note = (p!.folder_path ?? '').trim() || phase;
  else note = cardFolderLabel(p) || '正在准备导入';
  return { title, percent, indeterminate: status === 'scanning' && total <= 0, count, note, phase };
}

export interface EmptyInputs {
  view: string;
  query: string;
  libraryEmpty: boolean;
  hasFolders: boolean;
  cardShowing: boolean;
  checking: boolean;
  lastScanFailed: boolean;
}

export type EmptyState =
  | { kind: 'onboarding' }
  | { kind: 'message'; text: string }
  | { kind: 'checking' }
  | { kind: 'empty-result'; title: string; hint: string };

export function viewMessage(view: string, hasQuery: boolean): string {
  if (hasQuery) return '未找到匹配的歌曲';
  if (view === 'folder') return '该文件夹内暂无歌曲';
  if (view === 'playlist') return '歌单暂无歌曲';
  return '列表为空';
}

export function emptyState(i: EmptyInputs): EmptyState {
  const hasQuery = i.query.trim().length > 0;
  const bare = i.view === 'all' && !hasQuery && i.libraryEmpty && !i.cardShowing;
  if (bare && !i.hasFolders) return { kind: 'onboarding' };
  if ((i.view === 'folder' && !hasQuery) || hasQuery) return { kind: 'message', text: viewMessage(i.view, hasQuery) };
  if (bare && i.checking) return { kind: 'checking' };
  if (bare) {
    return i.lastScanFailed
      ? {
          kind: 'empty-result',
          title: '暂时无法读取你的音乐库',
          hint: '你可以前往设置中的音乐库页重新扫描，或检查目录是否仍然可访问。',
        }
      : {
          kind: 'empty-result',
          title: '未在当前音乐库中发现可导入音频',
          hint: '可以尝试重新选择文件夹，或确认目录中包含受支持的音频文件。',
        };
  }
  return { kind: 'message', text: viewMessage(i.view, hasQuery) };
}
