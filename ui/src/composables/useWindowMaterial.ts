// Theme commands, the window material of the calling window, and the main window's theme
// synchronisation: the dark class on the document, the window's theme and material, again
// on every focus (and 120 ms later).
import { computed, nextTick, ref, watch, onUnmounted, getCurrentInstance } from 'vue';
import { getCurrentWebview, getCurrentWindow } from '../host';
import { windowApi } from '../services/api';
import { useSettingsStore } from '../stores/settings';
import {
  defaultCapabilities,
  isDarkTheme,
  materialSteps,
  mergeCapabilities,
  resolveMaterial,
  themeModePatch,
  windowMaterialPatch,
  type Material,
  type MaterialCapabilities,
} from '../logic/windowMaterial';
import type { ThemeSettings } from '../logic/settingsModel';

const capabilities = ref<MaterialCapabilities>(defaultCapabilities());
const isWindowMaterialReady = ref(false);
const activeWindowMaterial = ref<Material>('none');
let loaded = false;
let loading: Promise<MaterialCapabilities> | null = null;

export function loadWindowMaterialCapabilities(force = false): Promise<MaterialCapabilities> {
  if (loaded && !force) return Promise.resolve(capabilities.value);
  if (loading) return loading;
  loading = (async () => {
    try {
      capabilities.value = mergeCapabilities(await windowApi.getWindowMaterialCapabilities());
    } catch (e) {
      console.error('Failed to query window material capabilities:', e);
      capabilities.value = defaultCapabilities();
    }
    loaded = true;
    isWindowMaterialReady.value = true;
    loading = null;
    return capabilities.value;
  })();
  return loading;
}

export async function applyWindowMaterial(requested: string, dark: boolean, tint = 50): Promise<Material> {
  const caps = await loadWindowMaterialCapabilities();
  const material = resolveMaterial(requested, caps);
  const win = getCurrentWindow();
  try {
    for (const step of materialSteps(material, dark, tint)) {
      if (step.kind === 'background') {
        await win.setBackgroundColor(step.color).catch((e) => console.error('Failed to set window background color:', e));
        await getCurrentWebview()
          .setBackgroundColor(step.color)
          .catch((e) => console.error('Failed to set window background color:', e));
      } else if (step.kind === 'effects') {
        await win.setEffects({ effects: step.effects, color: step.color });
      } else if (step.kind === 'clearEffects') {
        await win.clearEffects();
      } else if (step.kind === 'darkMode') {
        await windowApi.setDarkModeForWindow(step.dark);
      } else {
        await win.setShadow(step.on).catch((e) => console.error('Failed to set window shadow:', e));
      }
    }
    activeWindowMaterial.value = material;
  } catch (e) {
    console.error('Failed to apply window material:', e);
    activeWindowMaterial.value = 'none';
  }
  return activeWindowMaterial.value;
}

// The theme commands of the settings page and the title bar.
export function useThemeCommands() {
  const store = useSettingsStore();
  const theme = computed(() => store.settings.theme);
  const isCustomTheme = computed(() => theme.value.mode === 'custom');
  const isDark = computed(() => isDarkTheme(theme.value));
  const setThemeMode = (mode: ThemeSettings['mode']) => store.patchTheme(themeModePatch(mode));
  return {
    isCustomTheme,
    isDarkTheme: isDark,
    setThemeMode,
    toggleThemeMode: () => setThemeMode(isDark.value ? 'light' : 'dark'),
    setDynamicBackgroundType: (type: ThemeSettings['dynamicBgType']) => store.patchTheme({ dynamicBgType: type }),
    setWindowMaterial: (m: ThemeSettings['windowMaterial']) => store.patchTheme(windowMaterialPatch(m)),
    updateCustomBackground: (bg: Partial<ThemeSettings['customBackground']>) =>
      store.patchTheme({ customBackground: { ...theme.value.customBackground, ...bg } }),
  };
}

export function useWindowMaterialState() {
  return {
    capabilities,
    isWindowMaterialReady,
    activeWindowMaterial,
    hasWindowMaterial: computed(() => activeWindowMaterial.value !== 'none'),
    isMicaWindowMaterial: computed(() => activeWindowMaterial.value === 'mica'),
  };
}

export const FOCUS_REAPPLY_MS = 120;

// The main window's synchronisation of scheme and material with the theme.
export function useThemeSync() {
  const store = useSettingsStore();
  const win = getCurrentWindow();
  let repeat: ReturnType<typeof setTimeout> | null = null;
  let offFocus: (() => void) | null = null;
  let disposed = false;

  // The document's scheme follows at once.
  function applyScheme(): void {
    document.documentElement.classList.toggle('dark', isDarkTheme(store.settings.theme));
  }

  // The window's theme and material: one run at a time, each with the theme as it stands when
  // it starts, and a run asked for meanwhile comes after it. Runs side by side would finish in
  // any order, and an older theme could win over the newer one.
  async function applyToWindow(): Promise<void> {
    await nextTick();
    const t = store.settings.theme;
    const dark = document.documentElement.classList.contains('dark');
    await win.setTheme(dark ? 'dark' : 'light').catch((e) => console.error('Failed to set window theme:', e));
    await applyWindowMaterial(t.windowMaterial, dark, t.windowBlurTint);
  }
  let running: Promise<void> | null = null;
  let again = false;
  function sync(): Promise<void> {
    applyScheme();
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await applyToWindow();
        } while (again && !disposed);
      } finally {
        running = null;
      }
    })();
    return running;
  }

  void loadWindowMaterialCapabilities();
  watch(() => store.settings.theme, () => void sync(), { deep: true, immediate: true });
  void win
    .onFocusChanged((focused) => {
      if (!focused || disposed) return;
      void sync();
      if (repeat !== null) clearTimeout(repeat);
      repeat = setTimeout(() => {
        repeat = null;
        void sync();
      }, FOCUS_REAPPLY_MS);
    })
    .then((off) => {
      if (disposed) off();
      else offFocus = off;
    });

  if (getCurrentInstance()) {
    onUnmounted(() => {
      disposed = true;
      if (repeat !== null) clearTimeout(repeat);
      offFocus?.();
    });
  }
}
