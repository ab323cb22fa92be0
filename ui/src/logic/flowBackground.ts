// The looks of the window background: the base colour and tint of the layer, and the
// "flow" colour field built from the cover palette and the four flow settings.
import { FALLBACK_PALETTE } from './coverPalette';
import type { Material } from './windowMaterial';

export interface BackgroundState {
  mode: string;
  material: Material;
  dark: boolean;
}

export function backgroundBase({ mode, material, dark }: BackgroundState): string {
  if (mode === 'custom') return '#000000';
  if (material !== 'none') return 'transparent';
  return dark ? '#121212' : '#fafafa';
}

// The tint over the window while a material shows through; none without one.
export function materialTint({ material, dark }: BackgroundState): string {
  if (material === 'none') return '';
  const mica = material === 'mica';
  if (dark) return mica ? 'rgba(14, 16, 18, 0.42)' : 'rgba(12, 14, 16, 0.34)';
  return mica ? 'rgba(248, 249, 251, 0.62)' : 'rgba(250, 250, 252, 0.5)';
}

// The palette's colours when at least three are known, else the fallback palette.
export function flowColors(dominant: readonly string[]): string[] {
  const known = dominant.filter((c) => !!c && c !== 'transparent');
  return known.length >= 3 ? known : [...FALLBACK_PALETTE];
}

export interface FlowSettings {
  flowColorBoost: number;
  flowDepth: number;
  flowSpeed: number;
  flowTexture: number;
}

export interface FlowLook {
  colors: string[];
  backing: string;
  baseOpacity: number;
  baseBackground: string;
  blobOpacity: number;
  blobColors: [string, string, string];
  blendMode: 'multiply' | 'screen';
  periods: [number, number, number];
  noiseOpacity: number;
  veilColor: string;
  veilOpacity: number;
}

const unit = (v: number) => Math.min(1, Math.max(0, (Number(v) || 0) / 100));
const round2 = (v: number) => Math.round(v * 100) / 100;

export function flowLook(palette: readonly string[], settings: FlowSettings, state: BackgroundState): FlowLook {
  const colors = flowColors(palette);
  const [c0, c1, c2, c3] = colors;
  const c = unit(settings.flowColorBoost);
  const d = unit(settings.flowDepth);
  const s = unit(settings.flowSpeed);
  const x = unit(settings.flowTexture);
  const mica = state.material === 'mica';
  const hasMaterial = state.material !== 'none';

  const p = 0.36 + 0.15 * c - 0.05 * d;
  const baseOpacity = mica ? Math.max(0.14, 0.36 * p) : Math.max(0.34, p);
  const baseBackground =
    `radial-gradient(circle at 18% 18%, ${c1} 0%, transparent ${38 + 8 * d}%), ` +
    `radial-gradient(circle at 82% 78%, ${c3 ?? c2 ?? c0} 0%, transparent ${42 + 10 * d}%), ` +
    `linear-gradient(135deg, ${c0} 0%, ${c2 ?? c1 ?? c0} 100%)`;
  const b = 0.45 + 0.18 * c;
  const blobOpacity = mica ? Math.max(0.18, 0.34 * b) : Math.min(0.86, b);

  let veilColor: string;
  if (!state.dark) veilColor = hasMaterial ? 'rgba(255, 255, 255, 0.02)' : 'rgba(255, 255, 255, 0.03)';
  else veilColor = mica ? 'rgba(0, 0, 0, 0.08)' : hasMaterial ? 'rgba(0, 0, 0, 0.16)' : 'rgba(0, 0, 0, 0.22)';
  const veilOpacity = Math.min(1, Math.min(1.1, Math.max(0.8, 0.91 + 0.26 * d - 0.08 * c)));

  let backing: string;
  if (mica) backing = state.dark ? 'rgba(0, 0, 0, 0.08)' : 'rgba(255, 255, 255, 0.4)';
  else if (hasMaterial) backing = state.dark ? 'rgba(0, 0, 0, 0.25)' : 'rgba(255, 255, 255, 0.6)';
  else backing = state.dark ? '#1a1a1a' : '#ffffff';

  return {
    colors,
    backing,
    baseOpacity,
    baseBackground,
    blobOpacity,
    blobColors: [c1, c2 ?? c0, c3 ?? c1],
    blendMode: state.dark ? 'screen' : 'multiply',
    periods: [round2(18 - 8 * s), round2(22 - 9 * s), round2(26 - 10 * s)],
    noiseOpacity: (0.004 + 0.022 * x) * (mica ? 0.55 : 1),
    veilColor,
    veilOpacity,
  };
}

// A tile of fractal noise, as an image the page may load (a data URL).
export const GRAIN_TILE =
  'data:image/svg+xml;utf8,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">' +
      '<filter id="n"><feTurbulence type="fractalNoise" baseFrequency="0.65" numOctaves="3" stitchTiles="stitch"/></filter>' +
      '<rect width="100%" height="100%" filter="url(#n)"/></svg>',
  );
