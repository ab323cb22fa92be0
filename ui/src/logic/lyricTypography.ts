// The desktop-lyrics tab's typography rows: ranges, steps, defaults, the stored form of a
// value and its label.
export type TypographyKey = 'playerFontScale' | 'playerLineGap' | 'playerOffsetX' | 'playerOffsetY';

export interface TypographyRow {
  key: TypographyKey;
  label: string;
  resetTitle: string;
  min: number;
  max: number;
  step: number;
  defaultValue: number;
  kind: 'percent' | 'offset';
}

export const typographyRows: readonly TypographyRow[] = [
  { key: 'playerFontScale', label: '字号', resetTitle: '重置字号', min: 0.5, max: 1.5, step: 0.05, defaultValue: 1, kind: 'percent' },
  { key: 'playerLineGap', label: '行距', resetTitle: '重置行距', min: 0.5, max: 1.5, step: 0.05, defaultValue: 1, kind: 'percent' },
  { key: 'playerOffsetX', label: '横向偏移', resetTitle: '重置横向偏移', min: -30, max: 30, step: 1, defaultValue: 0, kind: 'offset' },
  { key: 'playerOffsetY', label: '纵向偏移', resetTitle: '重置纵向偏移', min: -25, max: 25, step: 1, defaultValue: 0, kind: 'offset' },
];

// Limited to the row's range; scale and gap to two decimals, offsets whole.
export function typographyValue(row: TypographyRow, value: number): number {
  const n = Number.isFinite(value) ? value : row.defaultValue;
  const limited = Math.min(row.max, Math.max(row.min, n));
  return row.kind === 'percent' ? Math.round(limited * 100) / 100 : Math.round(limited);
}

export function steppedValue(row: TypographyRow, current: number, direction: 1 | -1): number {
  return typographyValue(row, current + direction * row.step);
}

export function typographyLabel(row: TypographyRow, value: number): string {
  if (row.kind === 'percent') return Math.round(value * 100) + '%';
  const v = Math.round(value);
  return (v > 0 ? '+' : '') + v + '%';
}

export const colorSchemes = [
  { value: 'auto', label: '封面取色' },
  { value: 'default', label: '经典红' },
  { value: 'pink', label: '柔粉' },
  { value: 'blue', label: '澄蓝' },
  { value: 'green', label: '青绿' },
  { value: 'white', label: '白色' },
  { value: 'custom', label: '自定义' },
] as const;

export const alignments = [
  { value: 'left', label: '靠左' },
  { value: 'center', label: '居中' },
  { value: 'right', label: '靠右' },
] as const;
