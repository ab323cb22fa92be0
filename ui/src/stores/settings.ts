// The `settings` store (every user preference) and the `lyrics-settings` store over it.
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import {
  createDefaultSettings,
  createDefaultSidebar,
  createDefaultTheme,
  mergeSettings,
  mergeTheme,
  replaceSettings as mergedOverDefaults,
  type DesktopLyricsSettings,
  type LyricsSettings,
  type Settings,
  type SidebarSettings,
  type ThemeSettings,
} from '../logic/settingsModel';

export const useSettingsStore = defineStore('settings', () => {
  const settings = ref<Settings>(createDefaultSettings());

  const audioDelay = computed(() => settings.value.lyricsSyncOffset);

  function replaceSettings(patch: unknown) {
    settings.value = mergedOverDefaults(patch);
  }
  function patchSettings(patch: unknown) {
    settings.value = mergeSettings(settings.value, patch);
  }
  function resetSettings() {
    settings.value = createDefaultSettings();
  }
  function replaceTheme(theme: Partial<ThemeSettings>) {
    settings.value = { ...settings.value, theme: mergeTheme(createDefaultTheme(), theme) };
  }
  function patchTheme(patch: Partial<ThemeSettings>) {
    patchSettings({ theme: patch });
  }
  function replaceSidebar(sidebar: Partial<SidebarSettings>) {
    settings.value = { ...settings.value, sidebar: { ...createDefaultSidebar(), ...sidebar } };
  }
  function patchSidebar(patch: Partial<SidebarSettings>) {
    patchSettings({ sidebar: patch });
  }

  const theme = computed<ThemeSettings>({
    get: () => settings.value.theme,
    set: (t) => replaceTheme(t),
  });
  const sidebar = computed<SidebarSettings>({
    get: () => settings.value.sidebar,
    set: (s) => replaceSidebar(s),
  });

  return {
    settings,
    audioDelay,
    theme,
    sidebar,
    replaceSettings,
    patchSettings,
    resetSettings,
    replaceTheme,
    patchTheme,
    replaceSidebar,
    patchSidebar,
  };
});

export const useLyricsSettingsStore = defineStore('lyrics-settings', () => {
  const store = useSettingsStore();
  const lyricsSettings = computed<LyricsSettings>(() => store.settings.lyrics);
  const desktopLyricsSettings = computed<DesktopLyricsSettings>(() => store.settings.desktopLyrics);
  const patchLyricsSettings = (patch: Partial<LyricsSettings>) => store.patchSettings({ lyrics: patch });
  const patchDesktopLyricsSettings = (patch: Partial<DesktopLyricsSettings>) =>
    store.patchSettings({ desktopLyrics: patch });
  return {
    lyricsSettings,
    desktopLyricsSettings,
    patchLyricsSettings,
    replaceLyricsSettings: patchLyricsSettings,
    patchDesktopLyricsSettings,
    replaceDesktopLyricsSettings: patchDesktopLyricsSettings,
  };
});
