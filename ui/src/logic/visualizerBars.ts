// The spectrum strip's bar maths: 48 band levels spread over 112 bars that rise and fall
// smoothly, drawn centred with a rounded top and a vertical gradient.
export const LEVEL_COUNT = 48;
export const BAR_COUNT = 112;
export const RISE = 0.3;
export const FALL = 0.15;
export const REDRAW_FLOOR = 0.012;

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export interface BarLayout {
  baseline: number;
  barWidth: number;
  gap: number;
  left: number;
  radius: number;
}

// W, H in device pixels, r the device pixel ratio.
export function barLayout(W: number, H: number, r: number): BarLayout {
  const barWidth = Math.min(2.4 * r, Math.max(1.2 * r, W / (BAR_COUNT * 3.5)));
  const gap = Math.max(3.5 * r, (W - BAR_COUNT * barWidth) / (BAR_COUNT - 1));
  const total = BAR_COUNT * barWidth + (BAR_COUNT - 1) * gap;
  return { baseline: H - 2 * r, barWidth, gap, left: (W - total) / 2, radius: Math.min(barWidth / 2, 2 * r) };
}

// The level under bar i, interpolated between the two nearest bands.
export function levelAt(levels: ArrayLike<number>, i: number): number {
  const p = (i / (BAR_COUNT - 1)) * (LEVEL_COUNT - 1);
  const lo = Math.floor(p);
  const hi = Math.min(LEVEL_COUNT - 1, lo + 1);
  const a = Number(levels[lo]) || 0;
  const b = Number(levels[hi]) || 0;
  return Math.max(0, a + (b - a) * (p - lo));
}

export function barTarget(levels: ArrayLike<number>, i: number, playing: boolean): number {
  if (!playing) return 0;
  return Math.min(1, Math.pow(levelAt(levels, i), 0.72) * (1.12 - (0.28 * i) / (BAR_COUNT - 1)));
}

export function stepBar(old: number, target: number): number {
  const o = clamp01(old);
  const t = clamp01(target);
  const k = t > o ? RISE : FALL;
  return clamp01(o + (t - o) * k);
}

export function barHeight(value: number, i: number, H: number, r: number): number {
  const centre = Math.abs(i - 55.5) / 56;
  return Math.max(3 * r, value * H * 0.88 * (1 - 0.16 * centre * centre));
}

export const barAlpha = (value: number, playing: boolean) => (playing ? 0.36 + value * 0.42 : 0.2);

// One frame's new bar values; `more` tells whether another frame is wanted.
export function stepBars(bars: Float32Array | number[], levels: ArrayLike<number>, playing: boolean): boolean {
  let any = false;
  for (let i = 0; i < BAR_COUNT; i++) {
    const v = stepBar(bars[i] ?? 0, barTarget(levels, i, playing));
    bars[i] = v;
    if (v > REDRAW_FLOOR) any = true;
  }
  return playing || any;
}
