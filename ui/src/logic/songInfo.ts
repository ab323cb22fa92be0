// The song information dialog's formats.
export function formatFileSize(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '无';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const decimals = unit === 0 || value >= 100 ? 0 : value >= 10 ? 1 : 2;
  return `${value.toFixed(decimals)} ${units[unit]}`;
}

export function formatInfoDuration(seconds: number | null | undefined): string {
  const s = Math.floor(Number(seconds) || 0);
  if (s <= 0) return '无';
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export function formatSampleRate(hz: number | null | undefined): string {
  return hz && hz > 0 ? `${(hz / 1000).toFixed(1)} kHz` : '无';
}

export function formatBitDepth(bits: number | null | undefined): string {
  return bits && bits > 0 ? `${bits} bit` : '无';
}

export function formatBitrate(kbps: number | null | undefined): string {
  return kbps && kbps > 0 ? `${Math.round(kbps)} kbps` : '待扫描';
}

export function formatFormat(format: string | null | undefined, container: string | null | undefined): string {
  return (format || container || '无').toUpperCase();
}

export function formatUnixTime(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds)) return '无';
  return new Date(seconds * 1000).toLocaleString();
}

export const orNone = (v: unknown) => (v === null || v === undefined || v === '' || v === 0 ? '无' : String(v));
