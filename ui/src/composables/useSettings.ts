// The settings as components use them. The first use in a window merges the older
// `app_settings` object in once.
import { storeToRefs } from 'pinia';
import { useSettingsStore } from '../stores/settings';
import { mergeSettings, createDefaultSettings } from '../logic/settingsModel';
import { readText, writeJson } from '../services/storage';

let legacyMerged = false;

function mergeLegacyAppSettings(store: ReturnType<typeof useSettingsStore>) {
  const text = readText('app_settings');
  if (text === null) return;
  try {
    const merged = mergeSettings(createDefaultSettings(), JSON.parse(text));
    store.patchSettings(merged);
    if (readText('player_settings') === null) writeJson('player_settings', merged);
  } catch (e) {
    console.error('Failed to parse legacy app settings', e);
  }
}

export function useSettings() {
  const store = useSettingsStore();
  if (!legacyMerged) {
    legacyMerged = true;
    mergeLegacyAppSettings(store);
  }
  const { settings, audioDelay, theme, sidebar } = storeToRefs(store);
  return {
    settings,
    audioDelay,
    theme,
    sidebar,
    patchSettings: store.patchSettings,
    patchTheme: store.patchTheme,
    replaceTheme: store.replaceTheme,
    patchSidebar: store.patchSidebar,
  };
}
