import { describe, expect, it } from 'vitest';
import { BAR_COUNT, barAlpha, barHeight, barLayout, barTarget, levelAt, stepBar, stepBars } from '../src/logic/visualizerBars';
import { FALLBACK_PALETTE, colourBuckets, paletteFromPixels, rgbToHsl } from '../src/logic/coverPalette';
import { flowColors, flowLook } from '../src/logic/flowBackground';

describe('visualiser bars', () => {
  it('lays 112 bars out centred', () => {
    const l = barLayout(1160, 64, 1);
    expect(l.barWidth).toBeCloseTo(2.4);
    expect(l.gap).toBeCloseTo((1160 - 112 * 2.4) / 111);
    expect(l.left).toBeCloseTo(0);
    expect(l.baseline).toBe(62);
    expect(l.radius).toBeCloseTo(1.2);
    const narrow = barLayout(400, 64, 2);
    expect(narrow.barWidth).toBeCloseTo(2.4);
    expect(narrow.gap).toBe(7);
    expect(narrow.left).toBeCloseTo((400 - (112 * 2.4 + 111 * 7)) / 2);
  });

  it('spreads 48 levels over the bars by interpolation', () => {
    const levels = Array.from({ length: 48 }, (_, i) => i / 47);
    expect(levelAt(levels, 0)).toBe(0);
    expect(levelAt(levels, 111)).toBe(1);
    expect(levelAt(levels, 55)).toBeCloseTo(((55 / 111) * 47) / 47);
    expect(levelAt([-1, -1], 0)).toBe(0);
  });

  it.each([
    ['a full level at the first bar is capped at 1', 1, 0, true, 1],
    ['the last bar is weighted 0.84', 0.5, 111, true, Math.pow(0.5, 0.72) * 0.84],
    ['paused bars aim at 0', 1, 0, false, 0],
  ])('target: %s', (_, level, i, playing, target) => {
    expect(barTarget(new Array(48).fill(level), i, playing)).toBeCloseTo(target);
  });

  it.each([
    [0, 1, 0.3],
    [1, 0, 0.85],
    [0.5, 0.5, 0.5],
    [2, -1, 0.85],
  ])('from %s toward %s the bar moves to %s', (old, target, next) => {
    expect(stepBar(old, target)).toBeCloseTo(next);
  });

  it('paused bars fall at 0.15 a frame to the 3-pixel floor and then stop drawing', () => {
    const bars = new Array(BAR_COUNT).fill(1);
    const levels = new Array(48).fill(1);
    let frames = 0;
    while (stepBars(bars, levels, false)) frames++;
    expect(frames).toBe(Math.ceil(Math.log(0.012) / Math.log(0.85)) - 1);
    expect(barHeight(bars[0], 0, 64, 1)).toBe(3);
    expect(barHeight(1, 55.5, 100, 1)).toBeCloseTo(88);
    expect(barHeight(1, 0, 100, 1)).toBeCloseTo(88 * (1 - 0.16 * (55.5 / 56) ** 2));
    expect([barAlpha(1, true), barAlpha(1, false)]).toEqual([0.78, 0.2]);
  });
});

// A cover of one colour, w × h pixels.
const plain = (r: number, g: number, b: number, w = 56, h = 56, a = 255) => {
  const px = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < w * h; i++) px.set([r, g, b, a], i * 4);
  return px;
};

describe('cover palette', () => {
  it.each([
    [[255, 0, 0], [0, 1, 0.5]],
    [[0, 255, 0], [120, 1, 0.5]],
    [[128, 128, 128], [0, 0, 0.502]],
  ])('rgb %j is hsl %j', (rgb, hsl) => {
    const [h, s, l] = rgbToHsl(rgb[0], rgb[1], rgb[2]);
    expect([h, s]).toEqual(hsl.slice(0, 2));
    expect(l).toBeCloseTo(hsl[2], 2);
  });

  it('a plain red cover gives four colours, the first with hue 0, the others derived from it', () => {
    const colours = paletteFromPixels(plain(224, 16, 16), 56, 56, 4, 56, 58);
    expect(colours).toHaveLength(4);
    expect(colours[0]).toMatch(/^hsl\(0, /);
    expect(colours.slice(1).map((c) => c.match(/^hsl\((\d+),/)![1])).toEqual(['24', '332', '52']);
    expect(colours).not.toEqual(FALLBACK_PALETTE);
  });

  it('a grey cover gives a neutral bucket with hue 0 and the low-saturation formulas', () => {
    const buckets = colourBuckets(plain(120, 120, 120), 56, 56);
    expect(buckets).toHaveLength(1);
    expect(buckets[0].hue).toBe(0);
    expect(buckets[0].count).toBe(784);
    const [first] = paletteFromPixels(plain(120, 120, 120), 56, 56, 4, 56, 58);
    // S = lerp(18, 30, 0.56) = 24.72; L = 47.06 × lerp(0.84, 0.58, 0.58) + lerp(10, 4, 0.58) = 38.95
    expect(first).toBe('hsl(0, 25%, 39%)');
  });

  it('transparent, black or white covers leave no bucket: the fallback colours', () => {
    expect(paletteFromPixels(plain(200, 0, 0, 56, 56, 100), 56, 56, 4)).toEqual(FALLBACK_PALETTE);
    expect(paletteFromPixels(plain(0, 0, 0), 56, 56, 4)).toEqual(FALLBACK_PALETTE);
    expect(paletteFromPixels(plain(255, 255, 255), 56, 56, 3)).toEqual(FALLBACK_PALETTE.slice(0, 3));
  });

  it('two colour halves give two chosen colours and two derived ones', () => {
    const px = plain(20, 40, 220);
    for (let i = 0; i < 56 * 28; i++) px.set([240, 200, 20, 255], i * 4);
    const colours = paletteFromPixels(px, 56, 56, 4);
    const hues = colours.map((c) => Number(c.match(/^hsl\((\d+),/)![1]));
    expect(hues.slice(0, 2).sort((a, b) => a - b)).toEqual([49, 234]);
    expect(hues).toHaveLength(4);
  });
});

describe('flow background', () => {
  it('uses the palette when at least three colours are known, else the fallback palette', () => {
    expect(flowColors(['a', 'b', 'c', 'transparent'])).toEqual(['a', 'b', 'c']);
    expect(flowColors(['a', 'transparent', '', 'transparent'])).toEqual(FALLBACK_PALETTE);
  });

  it('builds the base gradients from the colours, with the settings shaping opacities and speed', () => {
    const look = flowLook(['c0', 'c1', 'c2', 'c3'], { flowColorBoost: 100, flowDepth: 0, flowSpeed: 100, flowTexture: 100 }, {
      mode: 'light',
      material: 'none',
      dark: false,
    });
    expect(look.baseBackground).toBe(
      'radial-gradient(circle at 18% 18%, c1 0%, transparent 38%), radial-gradient(circle at 82% 78%, c3 0%, transparent 42%), linear-gradient(135deg, c0 0%, c2 100%)',
    );
    expect(look.baseOpacity).toBeCloseTo(0.51);
    expect(look.blobOpacity).toBeCloseTo(0.63);
    expect(look.periods).toEqual([10, 13, 16]);
    expect(look.noiseOpacity).toBeCloseTo(0.026);
    expect(look.veilOpacity).toBeCloseTo(0.83);
    const mica = flowLook(['c0', 'c1', 'c2'], { flowColorBoost: 0, flowDepth: 100, flowSpeed: 0, flowTexture: 0 }, {
      mode: 'dark',
      material: 'mica',
      dark: true,
    });
    expect(mica.baseBackground).toContain('82% 78%, c2 0%');
    expect(mica.baseOpacity).toBeCloseTo(0.14);
    expect(mica.blendMode).toBe('screen');
    expect(mica.veilColor).toBe('rgba(0, 0, 0, 0.08)');
  });
});
