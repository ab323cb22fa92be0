// The keyboard shortcuts of the main window: the local key handler and the registration of
// the global shortcuts with its detection of combinations held by other programs.
import { getCurrentInstance, onMounted, onUnmounted, watch } from 'vue';
import { globalShortcut } from '../host';
import { useSettingsStore } from '../stores/settings';
import { useUiStore } from '../stores/ui';
import { usePlaybackStore } from '../stores/playback';
import { usePlayer } from './usePlayer';
import { useCollections } from './useCollections';
import { useLyrics } from './useLyrics';
import { showToast } from './useToast';
import { occupiedActionIdSet, occupiedGlobalShortcutActionIds } from './shortcutOccupancy';
import { shortcutActionIds, type ShortcutActionId, type ShortcutSettings } from '../logic/shortcutSettings';
import { acceleratorText, isEditableTarget, isHeldElsewhere, matchingAction, steppedVolume } from '../logic/shortcutBindings';

export interface ShortcutService {
  register(shortcuts: string[]): Promise<unknown>;
  unregister(shortcuts: string[]): Promise<unknown>;
  unregisterAll(): Promise<unknown>;
  onEvent(handler: (e: { shortcut: string; state: 'Pressed' | 'Released' }) => void): Promise<() => void>;
}

export interface ShortcutRuntimeDeps {
  settings: () => ShortcutSettings;
  run: (action: ShortcutActionId) => void;
  service: ShortcutService;
  toast: (text: string) => void;
}

export { occupiedGlobalShortcutActionIds, occupiedActionIdSet };

export function createShortcutRuntime({ settings, run, service, toast }: ShortcutRuntimeDeps) {
  let registration = 0;
  let disposed = false;
  const actionOf = new Map<string, ShortcutActionId>();

  function onKeyDown(e: KeyboardEvent): void {
    if (!settings().enabled || e.defaultPrevented || e.repeat || isEditableTarget(e.target)) return;
    const action = matchingAction(settings().local, e);
    if (!action) return;
    e.preventDefault();
    e.stopPropagation();
    run(action);
  }

  function onGlobal(e: { shortcut: string; state: string }): void {
    if (e.state !== 'Pressed') return;
    const action = actionOf.get(e.shortcut);
    if (action) run(action);
  }

  const forget = () => {
    actionOf.clear();
    occupiedGlobalShortcutActionIds.value = [];
  };

  async function registerGlobalShortcuts(): Promise<void> {
    const n = ++registration;
    const overtaken = () => disposed || n !== registration;
    try {
      await service.unregisterAll();
    } catch (e) {
      console.error('Failed to unregister global shortcuts:', e);
    }
    if (overtaken()) return;
    forget();
    const s = settings();
    if (!s.globalEnabled) return;
    const wanted: [ShortcutActionId, string][] = [];
    for (const id of shortcutActionIds) {
      const accel = acceleratorText(s.global[id]);
      if (accel) wanted.push([id, accel]);
    }
    if (wanted.length === 0) return;
    const occupied: ShortcutActionId[] = [];
    for (const [id, accel] of wanted) {
      try {
        await service.register([accel]);
        actionOf.set(accel, id);
      } catch (e) {
        if (overtaken()) return;
        if (isHeldElsewhere(e)) {
          occupied.push(id);
          await service.unregister([accel]).catch(() => undefined);
          continue;
        }
        forget();
        await service.unregisterAll().catch(() => undefined);
        toast('全局快捷键注册失败：' + String(e));
        return;
      }
    }
    occupiedGlobalShortcutActionIds.value = occupied;
    if (overtaken()) {
      await service.unregisterAll().catch(() => undefined);
      forget();
    }
  }

  function dispose(): void {
    disposed = true;
    occupiedGlobalShortcutActionIds.value = [];
    void service.unregisterAll().catch(() => undefined);
  }

  return { onKeyDown, onGlobal, registerGlobalShortcuts, dispose };
}

// Installed by the main shell.
export function useGlobalShortcuts(): void {
  const settingsStore = useSettingsStore();
  const ui = useUiStore();
  const playback = usePlaybackStore();
  const player = usePlayer();
  const { toggleFavorite } = useCollections();
  const lyrics = useLyrics();

  const stepVolume = (delta: number) => {
    const v = steppedVolume(playback.volume, delta);
    if (v !== null) player.playbackDomain.setVolume(v);
  };
  const actions: Record<ShortcutActionId, () => void> = {
    togglePlay: () => player.playbackDomain.togglePlay(),
    prevSong: () => void player.playbackDomain.prevSong(),
    nextSong: () => void player.playbackDomain.nextSong(),
    volumeUp: () => stepVolume(5),
    volumeDown: () => stepVolume(-5),
    toggleMiniMode: () => (ui.isMiniMode = !ui.isMiniMode),
    toggleFavorite: () => {
      if (playback.currentSong) void toggleFavorite(playback.currentSong);
    },
    toggleDesktopLyrics: () => (lyrics.showDesktopLyrics.value = !lyrics.showDesktopLyrics.value),
    toggleLyricTranslation: () => (lyrics.lyricsSettings.showTranslation = !lyrics.lyricsSettings.showTranslation),
  };
  const runtime = createShortcutRuntime({
    settings: () => settingsStore.settings.shortcuts,
    run: (id) => actions[id](),
    service: globalShortcut,
    toast: (text) => showToast(text, 'error'),
  });

  let offEvents: (() => void) | null = null;
  if (!getCurrentInstance()) return;
  onMounted(async () => {
    window.addEventListener('keydown', runtime.onKeyDown);
    watch(
      () => [settingsStore.settings.shortcuts.globalEnabled, JSON.stringify(settingsStore.settings.shortcuts.global)],
      () => void runtime.registerGlobalShortcuts(),
    );
    offEvents = await globalShortcut.onEvent(runtime.onGlobal);
    void runtime.registerGlobalShortcuts();
  });
  onUnmounted(() => {
    window.removeEventListener('keydown', runtime.onKeyDown);
    offEvents?.();
    offEvents = null;
    runtime.dispose();
  });
}
