// The main window's theme synchronisation against a window whose operations answer late and
// in any order: the window ends with the newest theme's backing.
import { describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { effectScope, nextTick } from 'vue';
import { backEnd, hostModule, settle } from './fakeBackEnd';

type Rgba = [number, number, number, number];
const fake = vi.hoisted(() => ({
  // Each window background call waits here until the test lets it through.
  pending: [] as { color: Rgba; done: () => void }[],
  applied: [] as Rgba[],
  themes: [] as string[],
}));
vi.mock('../src/host', () => ({
  ...hostModule(),
  getCurrentWindow: () => ({
    setTheme: async (t: string) => void fake.themes.push(t),
    clearEffects: async () => null,
    setEffects: async () => null,
    setShadow: async () => null,
    setBackgroundColor: (color: Rgba) =>
      new Promise((resolve) =>
        fake.pending.push({ color, done: () => (fake.applied.push(color), resolve(null)) }),
      ),
    onFocusChanged: async () => () => undefined,
  }),
  getCurrentWebview: () => ({ setBackgroundColor: async () => null }),
}));

const { useSettingsStore } = await import('../src/stores/settings');
const { useThemeSync } = await import('../src/composables/useWindowMaterial');

const LIGHT: Rgba = [250, 250, 250, 255];
const DARK: Rgba = [18, 18, 18, 255];

// Lets the background calls through, newest first (the order that used to lose the newest
// theme), until none is left.
async function releaseNewestFirst() {
  for (let i = 0; i < 20; i++) {
    await settle(30);
    const next = fake.pending.pop();
    if (!next) return;
    next.done();
  }
}

describe('theme synchronisation', () => {
  it.each([
    ['the settings restore a dark theme while the start-up run waits', ['dark'], DARK],
    ['dark, then light again, while the first run waits', ['dark', 'light'], LIGHT],
    ['three changes while the first run waits', ['dark', 'light', 'dark'], DARK],
  ])('%s: the window ends with the newest backing', async (_, modes, backing) => {
    setActivePinia(createPinia());
    backEnd.reset();
    backEnd.on('get_window_material_capabilities', () => ({}));
    fake.pending.length = 0;
    fake.applied.length = 0;
    fake.themes.length = 0;
    const store = useSettingsStore();
    const scope = effectScope();
    scope.run(() => useThemeSync());
    await settle(30);
    for (const mode of modes) {
      store.patchTheme({ mode: mode as 'dark' | 'light' });
      await nextTick();
      await settle(5);
    }
    await releaseNewestFirst();
    expect(document.documentElement.classList.contains('dark')).toBe(modes[modes.length - 1] === 'dark');
    expect(fake.applied[fake.applied.length - 1]).toEqual(backing);
    // The start-up run and one run with the newest theme; nothing in between.
    expect(fake.applied).toHaveLength(2);
    expect(fake.themes[fake.themes.length - 1]).toBe(modes[modes.length - 1]);
    scope.stop();
  });
});
