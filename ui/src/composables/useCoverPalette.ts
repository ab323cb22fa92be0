// The four cover colours of the flow background: extracted from the current cover on a
// 56 × 56 canvas, cached, and kept in the `ui` store's dominantColors while "flow" is on.
import { watch } from 'vue';
import { convertFileSrc } from '../host';
import { TtlLruCache } from '../services/ttlLruCache';
import { useUiStore } from '../stores/ui';
import { usePlaybackStore } from '../stores/playback';
import { useSettingsStore } from '../stores/settings';
import { PALETTE_SIZE, fallbackColors, paletteCacheKey, paletteFromPixels } from '../logic/coverPalette';

const cache = new TtlLruCache<string, string[]>(128, 900_000);
export const NEUTRAL_COLORS = ['transparent', 'transparent', 'transparent', 'transparent'];

// An image path as the page loads it: URLs (http, data, our asset addresses) as they are,
// a file path as an asset URL.
export function imageUrlOf(path: string): string {
  if (/^(https?:|data:|blob:|asset:)/.test(path) || path.startsWith('/asset?')) return path;
  return convertFileSrc(path);
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.decoding = 'async';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('the cover did not load'));
    img.src = url;
  });
}

export async function extractPalette(
  imageUrl: string,
  count: number,
  options: { colorBoost?: number; depth?: number } = {},
): Promise<string[]> {
  const boost = options.colorBoost ?? 56;
  const depth = options.depth ?? 58;
  const key = paletteCacheKey(imageUrl, count, boost, depth);
  const hit = cache.get(key);
  if (hit) return [...hit];
  let colours: string[];
  try {
    const img = await loadImage(imageUrl);
    const canvas = document.createElement('canvas');
    canvas.width = PALETTE_SIZE;
    canvas.height = PALETTE_SIZE;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('no drawing context');
    ctx.drawImage(img, 0, 0, PALETTE_SIZE, PALETTE_SIZE);
    const { data } = ctx.getImageData(0, 0, PALETTE_SIZE, PALETTE_SIZE);
    colours = paletteFromPixels(data, PALETTE_SIZE, PALETTE_SIZE, count, boost, depth);
  } catch {
    colours = fallbackColors(count);
  }
  cache.set(key, colours);
  return [...colours];
}

export const clearPaletteCache = () => cache.clear();

const SETTLE_MS = 500;

// Drives dominantColors in the main window's player runtime.
export function useDominantColors() {
  const ui = useUiStore();
  const playback = usePlaybackStore();
  const settings = useSettingsStore();
  let request = 0;
  let lastKey = '';
  let settle: ReturnType<typeof setTimeout> | null = null;
  let wasFlow = false;

  async function update(): Promise<void> {
    const theme = settings.settings.theme;
    const flow = theme.dynamicBgType === 'flow';
    if (wasFlow && !flow) clearPaletteCache();
    wasFlow = flow;
    const cover = playback.currentCover;
    if (!flow || !cover) {
      request++;
      lastKey = '';
      ui.dominantColors = [...NEUTRAL_COLORS];
      return;
    }
    const url = imageUrlOf(cover);
    const key = JSON.stringify([url, theme.flowColorBoost, theme.flowDepth]);
    if (key === lastKey) return;
    lastKey = key;
    const n = ++request;
    const colours = await extractPalette(url, 4, { colorBoost: theme.flowColorBoost, depth: theme.flowDepth });
    if (n === request) ui.dominantColors = colours;
  }

  watch(() => playback.currentCover, () => void update());
  watch(() => settings.settings.theme.dynamicBgType, () => void update());
  watch(
    () => [settings.settings.theme.flowColorBoost, settings.settings.theme.flowDepth],
    () => {
      if (settle !== null) clearTimeout(settle);
      settle = setTimeout(() => {
        settle = null;
        void update();
      }, SETTLE_MS);
    },
  );
  void update();
  return {
    dispose() {
      if (settle !== null) clearTimeout(settle);
      request++;
    },
  };
}
