// The facts the player page lists for a song without timed lyrics.

export interface SongDetailRecord {
  genre?: string | null;
  year?: string | number | null;
  file_size?: number | null;
}

export interface FactSong {
  artist?: string | null;
  album?: string | null;
  sample_rate?: number | null;
  bitrate?: number | null;
  genre?: unknown;
  year?: unknown;
}

export interface SongFact {
  label: string;
  value: string;
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

export function formatFileSize(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const decimals = unit === 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
  return `${value.toFixed(decimals)} ${UNITS[unit]}`;
}

function present(v: unknown): string {
  if (v === null || v === undefined) return '';
  return String(v).trim();
}

export function qualityText(song: FactSong): string {
  if (!song.bitrate) return 'Standard';
  return `${song.sample_rate ?? ''}Hz / ${song.bitrate}kbps`;
}

export function songFacts(song: FactSong, detail: SongDetailRecord | null): SongFact[] {
  const size = detail?.file_size;
  const facts: SongFact[] = [
    { label: '歌手', value: present(song.artist) },
    { label: '专辑', value: present(song.album) },
    { label: '音质', value: qualityText(song) },
    { label: '风格', value: present(detail?.genre) || present(song.genre) },
    { label: '年份', value: present(detail?.year) || present(song.year) },
    { label: '大小', value: typeof size === 'number' && Number.isFinite(size) ? formatFileSize(size) : '' },
  ];
  return facts.filter((f) => f.value !== '');
}
