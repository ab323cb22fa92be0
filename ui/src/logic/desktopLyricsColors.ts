// The colours of the desktop lyrics: the four-colour palette of a scheme, the text colours
// and the paint of a word by how far it is sung.
import type { DesktopLyricsSettings } from './settingsModel';

export type Palette = [string, string, string, string];

const SCHEMES: Record<string, Palette> = {
  auto: ['#8ec5ff', '#ff8cab', '#88f3c2', '#ffe07d'],
  default: ['#EC4141', '#ff8364', '#f7b267', '#ffd166'],
  pink: ['#f472b6', '#fb7185', '#f9a8d4', '#fbcfe8'],
  blue: ['#60a5fa', '#38bdf8', '#93c5fd', '#bfdbfe'],
  green: ['#34d399', '#22c55e', '#6ee7b7', '#bbf7d0'],
  white: ['#ffffff', '#f3f4f6', '#d1d5db', '#9ca3af'],
};

type ColorSettings = Pick<
  DesktopLyricsSettings,
  'colorScheme' | 'customPlayedColor' | 'customUnplayedColor' | 'customRomajiColor' | 'customTranslationColor'
>;

export function paletteOf(s: ColorSettings, themeColors: readonly string[]): Palette {
  if (s.colorScheme === 'custom') {
    return [s.customPlayedColor, s.customPlayedColor, s.customPlayedColor, s.customUnplayedColor];
  }
  if (s.colorScheme === 'auto') {
    const usable = themeColors.filter((c) => typeof c === 'string' && c.trim() && c.trim() !== 'transparent');
    if (usable.length === 0) return [...SCHEMES.auto];
    while (usable.length < 4) usable.push(usable[usable.length - 1]);
    return usable.slice(0, 4) as Palette;
  }
  return [...(SCHEMES[s.colorScheme] ?? SCHEMES.auto)];
}

const SECONDARY = 'rgba(255, 255, 255, 0.88)';
const TERTIARY = 'rgba(255, 255, 255, 0.76)';

export interface TextColors {
  primary: string;
  secondary: string;
  tertiary: string;
  romaji: string;
  translation: string;
}

export function textColors(s: ColorSettings, p: Palette): TextColors {
  const custom = s.colorScheme === 'custom';
  return {
    primary: custom ? s.customUnplayedColor : 'rgba(255, 255, 255, 0.98)',
    secondary: SECONDARY,
    tertiary: TERTIARY,
    romaji: custom ? s.customRomajiColor : `color-mix(in srgb, ${p[3]} 42%, ${SECONDARY})`,
    translation: custom ? s.customTranslationColor : `color-mix(in srgb, ${p[2]} 28%, ${TERTIARY})`,
  };
}

// A colour at an opacity, as CSS.
export const withAlpha = (color: string, percent: number) => `color-mix(in srgb, ${color} ${percent}%, transparent)`;

// The inline style of a word: not yet reached, it keeps the text colour; started, it is
// filled from the left up to its progress, clipped to the glyphs; finished, it glows. A
// filled word's shadow is a drop-shadow filter, since a text shadow would cover the fill.
export function wordPaint(progress: number, p: Palette, primary: string): Record<string, string> {
  if (progress <= 0) return { color: primary, textShadow: '0 1px 8px rgba(0, 0, 0, 0.18)' };
  const at = `${(progress * 100).toFixed(2)}%`;
  const glow = progress >= 1 ? `0 0 14px ${withAlpha(p[1], 45)}` : `0 0 10px ${withAlpha(p[0], 30)}`;
  return {
    color: 'transparent',
    backgroundImage: `linear-gradient(90deg, ${p[0]} 0%, ${p[1]} ${at}, ${primary} ${at}, ${primary} 100%)`,
    backgroundClip: 'text',
    WebkitBackgroundClip: 'text',
    filter: `drop-shadow(${glow})`,
  };
}
