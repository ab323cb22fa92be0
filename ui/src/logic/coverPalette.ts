// The cover palette: colour buckets of a 56 × 56 downscale, scored and picked for variety,
// then turned into hue-saturation-lightness colours shaped by the boost and depth settings.
export const PALETTE_SIZE = 56;

export const FALLBACK_PALETTE = [
  'hsl(220, 28%, 34%)',
  'hsl(196, 58%, 56%)',
  'hsl(340, 52%, 58%)',
  'hsl(42, 72%, 60%)',
];

export function fallbackColors(n: number): string[] {
  return Array.from({ length: n }, (_, i) => FALLBACK_PALETTE[i % FALLBACK_PALETTE.length]);
}

export function paletteCacheKey(imageUrl: string, count: number, colorBoost = 56, depth = 58): string {
  return JSON.stringify({ imageUrl, count, colorBoost, depth });
}

// r, g, b in 0..255 → hue in degrees, saturation and lightness in 0..1.
export function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  const R = r / 255;
  const G = g / 255;
  const B = b / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === R) h = (G - B) / d + (G < B ? 6 : 0);
  else if (max === G) h = (B - R) / d + 2;
  else h = (R - G) / d + 4;
  return [h * 60, s, l];
}

export interface Bucket {
  hue: number;
  s: number;
  l: number;
  count: number;
  score: number;
}

// Buckets of the pixels (RGBA rows of `width` pixels), every second pixel both ways.
export function colourBuckets(pixels: ArrayLike<number>, width: number, height: number): Bucket[] {
  const sums = new Map<string, { n: number; s: number; l: number; x: number; y: number }>();
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const o = (y * width + x) * 4;
      if (pixels[o + 3] < 160) continue;
      const [h, s, l] = rgbToHsl(pixels[o], pixels[o + 1], pixels[o + 2]);
      if (l < 0.02 || l > 0.98) continue;
      const key = s < 0.12 ? `neutral-${Math.round(4 * l)}` : `${Math.round(h / 18)}-${Math.round(5 * s)}-${Math.round(4 * l)}`;
      const e = sums.get(key) ?? { n: 0, s: 0, l: 0, x: 0, y: 0 };
      const rad = (h * Math.PI) / 180;
      e.n++;
      e.s += s;
      e.l += l;
      e.x += Math.cos(rad);
      e.y += Math.sin(rad);
      sums.set(key, e);
    }
  }
  const out: Bucket[] = [];
  for (const e of sums.values()) {
    if (e.n <= 3) continue;
    let hue = (Math.atan2(e.y, e.x) * 180) / Math.PI;
    if (hue < 0) hue += 360;
    // A pure grey sums to a zero vector: hue 0.
    if (Math.abs(e.x) < 1e-9 && Math.abs(e.y) < 1e-9) hue = 0;
    const s = e.s / e.n;
    const l = e.l / e.n;
    const score =
      e.n *
      (0.78 + 1.4 * s) *
      (1 - 0.45 * Math.min(1, Math.abs(l - 0.5) / 0.5)) *
      (s < 0.12 ? 0.52 : 1) *
      (l < 0.08 || l > 0.92 ? 0.3 : 1);
    out.push({ hue, s, l, count: e.n, score });
  }
  return out.sort((a, b) => b.score - a.score);
}

function distance(a: Bucket, b: Bucket): number {
  let dh = Math.abs(a.hue - b.hue) % 360;
  if (dh > 180) dh = 360 - dh;
  return 0.65 * (dh / 180) + 0.2 * Math.abs(a.s - b.s) + 0.15 * Math.abs(a.l - b.l);
}

// Up to n buckets: the best first, then each time the one farthest from the chosen ones.
export function chooseBuckets(sorted: readonly Bucket[], n: number): Bucket[] {
  if (sorted.length === 0 || n <= 0) return [];
  const chosen = [sorted[0]];
  const rest = sorted.slice(1);
  while (chosen.length < n && rest.length) {
    let best = 0;
    let bestValue = -Infinity;
    rest.forEach((c, i) => {
      const dmin = Math.min(...chosen.map((x) => distance(c, x)));
      const v = c.score * (0.8 + 1.85 * dmin);
      if (v > bestValue) {
        bestValue = v;
        best = i;
      }
    });
    chosen.push(rest.splice(best, 1)[0]);
  }
  return chosen;
}

const lerp = (a: number, z: number, t: number) => a + (z - a) * t;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const hsl = (h: number, s: number, l: number) => `hsl(${Math.round(h)}, ${Math.round(s)}%, ${Math.round(l)}%)`;

export function bucketColour(bucket: Bucket, i: number, boost: number, depth: number): string {
  const b = clamp(boost / 100, 0, 1);
  const d = clamp(depth / 100, 0, 1);
  const sigma = 100 * bucket.s;
  const lambda = 100 * bucket.l;
  let S: number;
  let L: number;
  if (i === 0) {
    S = sigma < 14 ? lerp(18, 30, b) : clamp(sigma * lerp(0.84, 1.02, b) + lerp(8, 18, b), 24, lerp(50, 68, b));
    L = clamp(lambda * lerp(0.84, 0.58, d) + lerp(10, 4, d), lerp(32, 18, d), lerp(54, 38, d));
  } else {
    S =
      sigma < 14
        ? lerp(24 + 6 * i, 36 + 5 * i, b)
        : clamp(sigma * lerp(0.9, 1.08, b) + lerp(12, 22, b), lerp(34, 42, b), lerp(66, 82, b));
    L = clamp(lambda * lerp(0.9, 0.7, d) + lerp(12 + 2 * i, 8 + i, d), lerp(46, 34, d), lerp(72, 58, d));
  }
  return hsl(bucket.hue, S, L);
}

// Colour k (k ≥ 1) derived from the first chosen bucket when the cover gives too few.
export function derivedColour(first: Bucket | undefined, k: number, boost: number, depth: number): string {
  const base = first ?? { hue: 220, s: 0.35, l: 0.38, count: 0, score: 0 };
  const b = clamp(boost / 100, 0, 1);
  const d = clamp(depth / 100, 0, 1);
  const j = (k - 1) % 4;
  const hue = (((base.hue + [24, -28, 52, -58][j]) % 360) + 360) % 360;
  const e = [10, 4, 14, 8][j];
  const sigma = 100 * base.s;
  const lambda = 100 * base.l;
  const S =
    sigma < 12 ? lerp(30 + 4 * k, 40 + 4 * k, b) : clamp(sigma * lerp(0.88, 1.02, b) + lerp(16, 26, b), 40, lerp(68, 84, b));
  const L = clamp(lambda * lerp(0.92, 0.74, d) + lerp(e, e - 6, d), lerp(48, 34, d), lerp(70, 56, d));
  return hsl(hue, S, L);
}

// n colours from RGBA pixels; the fallback colours when no bucket is left.
export function paletteFromPixels(
  pixels: ArrayLike<number>,
  width: number,
  height: number,
  n: number,
  boost = 56,
  depth = 58,
): string[] {
  const buckets = colourBuckets(pixels, width, height);
  if (buckets.length === 0) return fallbackColors(n);
  const chosen = chooseBuckets(buckets, n);
  const colours = chosen.map((c, i) => bucketColour(c, i, boost, depth));
  while (colours.length < n) colours.push(derivedColour(chosen[0], colours.length, boost, depth));
  return colours.slice(0, n);
}
