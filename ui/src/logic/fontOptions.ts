// Font choices of the lyric views: nine presets, then the fonts installed on the system.
import { normalizeFontName } from './settingsModel';

export interface FontOption {
  value: string;
  label: string;
  fontFamily: string;
  isSystem?: boolean;
}

export const fontPresets: readonly FontOption[] = [
  { value: 'system', label: '跟随系统默认', fontFamily: 'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif' },
  { value: 'yahei', label: '微软雅黑', fontFamily: '"Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", sans-serif' },
  {
    value: 'dengxian',
    label: '等线',
    fontFamily: '"DengXian", "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", sans-serif',
  },
  { value: 'songti', label: '宋体', fontFamily: '"SimSun", "Songti SC", "STSong", serif' },
  { value: 'heiti', label: '黑体', fontFamily: '"SimHei", "Heiti SC", "Microsoft YaHei", sans-serif' },
  { value: 'kaiti', label: '楷体', fontFamily: '"KaiTi", "Kaiti SC", "STKaiti", serif' },
  { value: 'arial', label: 'Arial', fontFamily: 'Arial, "Helvetica Neue", Helvetica, sans-serif' },
  { value: 'georgia', label: 'Georgia', fontFamily: 'Georgia, "Times New Roman", serif' },
  {
    value: 'mono',
    label: '等宽字体',
    fontFamily: '"Cascadia Mono", "SFMono-Regular", Consolas, "Liberation Mono", monospace',
  },
];

const presetFirstFamilies = new Set(
  fontPresets.map((p) => p.fontFamily.split(',')[0].trim().replace(/["']/g, '').toLowerCase()),
);

const fontCollator = new Intl.Collator('zh-CN');

function quotedFamily(name: string): string {
  return `"${name.replace(/[\\"]/g, (c) => '\\' + c)}", system-ui, sans-serif`;
}

export function systemFontOptions(names: readonly unknown[]): FontOption[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const raw of names) {
    const name = normalizeFontName(raw);
    if (!name || presetFirstFamilies.has(name.toLowerCase()) || seen.has(name)) continue;
    seen.add(name);
    kept.push(name);
  }
  kept.sort(fontCollator.compare);
  return kept.map((name) => ({ value: name, label: name, fontFamily: quotedFamily(name), isSystem: true }));
}

export function resolveFontFamily(value: unknown): string {
  const preset = fontPresets.find((p) => p.value === value);
  if (preset) return preset.fontFamily;
  const name = normalizeFontName(value) || 'system';
  return quotedFamily(name);
}
