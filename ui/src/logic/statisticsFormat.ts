// The statistics page's figures as text: durations, sizes, shares, the peak hour, the pies'
// arcs and the export file name.

export type TimeRange = 'Days7' | 'Days30' | 'ThisYear' | 'All';

export const timeRanges: ReadonlyArray<{ label: string; value: TimeRange }> = [
  { label: '近7天', value: 'Days7' },
  { label: '近30天', value: 'Days30' },
  { label: '今年', value: 'ThisYear' },
  { label: '全部', value: 'All' },
];

export const overviewCardIds = ['总歌曲', '专辑', '歌手', '总时长', '库大小', '无损占比'] as const;
export const behaviorCardIds = [
  '总听歌时长',
  '播放次数',
  '最活跃时段',
  '最常播放(按次数)',
  '最常播放(按时长)',
  '24 小时播放分布',
  '常听歌手',
  '常听专辑',
] as const;
export const allCardIds: readonly string[] = [...overviewCardIds, ...behaviorCardIds];

// Columns of the overview cards in a row `width` px wide: as few rows as fit, with the cards
// spread evenly over them, so that no card stands alone on a last row that others could share.
export const OVERVIEW_CARD_MIN_WIDTH = 150;
export const OVERVIEW_CARD_GAP = 16;
export function overviewColumns(count: number, width: number): number {
  if (count <= 1) return 1;
  const fit = Math.max(1, Math.floor((width + OVERVIEW_CARD_GAP) / (OVERVIEW_CARD_MIN_WIDTH + OVERVIEW_CARD_GAP)));
  return Math.ceil(count / Math.ceil(count / fit));
}

const whole = (n: unknown) => {
  const v = Number(n);
  return Number.isFinite(v) ? Math.max(0, Math.floor(v)) : 0;
};

// Library duration in seconds: "{d}D {h}H", "{h}H {m}M", "{m}M {s}S" or "{s}S".
export function formatLibraryDuration(seconds: unknown): string {
  const t = whole(seconds);
  const d = Math.floor(t / 86400);
  const h = Math.floor((t % 86400) / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = t % 60;
  if (d > 0) return `${d}D ${h}H`;
  if (h > 0) return `${h}H ${m}M`;
  if (m > 0) return `${m}M ${s}S`;
  return `${s}S`;
}

// Listening time in seconds: "0S", "{h}H {m}M" or "{m}M {s}S".
export function formatListeningTime(seconds: unknown): string {
  const t = whole(seconds);
  if (t === 0) return '0S';
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = t % 60;
  return h > 0 ? `${h}H ${m}M` : `${m}M ${s}S`;
}

export function formatFileSize(bytes: unknown): string {
  const b = whole(bytes);
  if (b >= 1024 ** 3) return `${(b / 1024 ** 3).toFixed(1)} GB`;
  if (b >= 1024 ** 2) return `${(b / 1024 ** 2).toFixed(1)} MB`;
  return `${(b / 1024).toFixed(1)} KB`;
}

export function formatLosslessShare(lossless: unknown, total: unknown): string {
  const t = whole(total);
  if (t === 0) return '0%';
  return `${((whole(lossless) / t) * 100).toFixed(1)}%`;
}

// The first hour with the largest count (ties keep the earliest).
export function peakHour(hours: readonly number[] | null | undefined): number {
  let best = 0;
  const list = hours ?? [];
  for (let h = 1; h < 24; h++) if ((Number(list[h]) || 0) > (Number(list[best]) || 0)) best = h;
  return best;
}

export function periodName(hour: number): string {
  if (hour >= 6 && hour < 12) return '上午';
  if (hour >= 12 && hour < 14) return '中午';
  if (hour >= 14 && hour < 18) return '下午';
  if (hour >= 18 && hour < 22) return '晚上';
  return '深夜';
}

export function peakHourLabel(hours: readonly number[] | null | undefined): string {
  const p = peakHour(hours);
  return `${periodName(p)} ${p}:00 - ${p + 1}:00`;
}

// The top-songs-by-time value: seconds below a minute, else whole minutes.
export function formatListenedSeconds(v: unknown): string {
  const s = whole(v);
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)}m`;
}

// The 24 counts with their largest (at least 1).
export function hourBars(hours: readonly number[] | null | undefined): { counts: number[]; max: number } {
  const counts = Array.from({ length: 24 }, (_, h) => Math.max(0, Number(hours?.[h]) || 0));
  return { counts, max: Math.max(1, ...counts) };
}

const two = (n: number) => String(n).padStart(2, '0');

export function exportFileName(at: Date): string {
  const date = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  const time = `${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}`;
  return `TavroStats_${date}_${time}.json`;
}

export interface PieSegmentInput {
  key: string;
  name: string;
  label: string;
  value: number;
}

export interface PieSegment extends PieSegmentInput {
  share: number; // percent
  length: number; // arc length on the ring
  offset: number; // where the arc starts on the ring
}

export const PIE_RADIUS = 40;
export const PIE_CIRCUMFERENCE = 2 * Math.PI * PIE_RADIUS;

// Arcs in order, each starting where the ones before it ended; empty segments left out.
export function pieSegments(inputs: readonly PieSegmentInput[]): { total: number; segments: PieSegment[] } {
  const total = inputs.reduce((sum, s) => sum + Math.max(0, Number(s.value) || 0), 0);
  if (total === 0) return { total, segments: [] };
  let start = 0;
  const all = inputs.map((s) => {
    const value = Math.max(0, Number(s.value) || 0);
    const share = (value / total) * 100;
    const length = (share / 100) * PIE_CIRCUMFERENCE;
    const seg = { ...s, value, share, length, offset: start };
    start += length;
    return seg;
  });
  return { total, segments: all.filter((s) => s.value > 0) };
}

export const qualitySegments = (d: Record<string, number>): PieSegmentInput[] => [
  { key: 'hires', name: 'HR', label: 'Hi-Res', value: d.hires },
  { key: 'super_quality', name: 'SQ', label: 'Super Quality', value: d.super_quality },
  { key: 'high_quality', name: 'HQ', label: 'High Quality', value: d.high_quality },
  { key: 'other', name: '其他', label: 'Standard', value: d.other },
];

export const formatSegments = (d: Record<string, number>): PieSegmentInput[] => [
  { key: 'flac', name: 'FLAC', label: '无损', value: d.flac },
  { key: 'mp3', name: 'MP3', label: '标准', value: d.mp3 },
  { key: 'alac', name: 'ALAC', label: '无损', value: d.alac },
  { key: 'wav', name: 'WAV', label: '无损', value: d.wav },
  { key: 'aiff', name: 'AIFF', label: '无损', value: d.aiff },
  { key: 'aac', name: 'AAC/MP4', label: '标准', value: d.aac },
  { key: 'ogg', name: 'OGG', label: '压缩', value: d.ogg },
  { key: 'other', name: '其他', label: 'Other', value: d.other },
];

// The ease of the pies' centre number: 1 − (1 − t)⁴.
export const easeOutQuart = (t: number) => 1 - (1 - Math.min(1, Math.max(0, t))) ** 4;

export function readHiddenCards(text: string | null): Set<string> {
  if (text === null) return new Set();
  const v = JSON.parse(text) as unknown;
  if (!Array.isArray(v)) throw new Error('hidden cards are not a list');
  return new Set(v.filter((e): e is string => typeof e === 'string'));
}

// The row of a top song: the library song when its path matches (same text), else what the
// path still tells.
export interface TopSongRow {
  title: string;
  artist: string;
  inLibrary: boolean;
}

export function lastPathComponent(path: string): string {
  const parts = path.split('/').filter((p) => p.length > 0);
  return parts[parts.length - 1] ?? '';
}

export function topSongRow(
  path: string,
  song: { title?: string; name?: string; artist?: string } | undefined,
): TopSongRow {
  if (song) {
    return { title: song.title || song.name || '未知歌曲', artist: song.artist || '未知艺术家', inLibrary: true };
  }
  return { title: lastPathComponent(path) || '已删除歌曲', artist: '源文件已不存在', inLibrary: false };
}
