// The desktop-lyrics window's modes towards the desktop: click-through while locked or
// hidden, hidden while another program runs full screen, and kept on top by the back end's
// guard.
import { onMounted, onUnmounted, ref, watch, type Ref } from 'vue';
import { getCurrentWindow } from '../host';
import { windowApi } from '../services/api';

const FULLSCREEN_POLL_MS = 300;

export function useDesktopLyricsWindowModes(opts: {
  isLocked: Ref<boolean>;
  isAlwaysOnTop: Ref<boolean>;
  autoHideWhenFullscreen: Ref<boolean>;
  isResizeQuiet: Ref<boolean>;
  isSystemHidden: Ref<boolean>;
  onBecomeInert: () => void;
}) {
  const { isLocked, isAlwaysOnTop, autoHideWhenFullscreen, isResizeQuiet, isSystemHidden } = opts;
  const win = getCurrentWindow();
  // Window calls in the order the modes changed, so a later change is never overtaken.
  let chain: Promise<void> = Promise.resolve();
  const inOrder = (step: () => Promise<void>) => (chain = chain.then(step, step));

  watch(
    [isLocked, isSystemHidden],
    async ([locked, hidden], previous) => {
      const inert = locked || hidden;
      const wasInert = previous ? previous[0] || previous[1] : false;
      if (inert && !wasInert) opts.onBecomeInert();
      await inOrder(async () => {
        try {
          await win.setIgnoreCursorEvents(inert);
          await win.setFocusable(!inert);
        } catch (e) {
          console.error('Failed to update desktop lyrics click-through:', e);
        }
      });
    },
    { immediate: true },
  );

  let checking = false;
  async function checkFullscreen() {
    if (isResizeQuiet.value || !autoHideWhenFullscreen.value) {
      isSystemHidden.value = false;
      return;
    }
    if (checking) return;
    checking = true;
    let fullscreen = false;
    try {
      fullscreen = (await windowApi.getForegroundFullscreenState())?.isFullscreen === true;
    } catch {
      fullscreen = false;
    } finally {
      checking = false;
    }
    // The answer may come after the setting was turned off or a resize began.
    isSystemHidden.value = fullscreen && autoHideWhenFullscreen.value && !isResizeQuiet.value;
  }
  watch(autoHideWhenFullscreen, (on) => {
    if (!on) isSystemHidden.value = false;
  });

  function applyTopmost(on: boolean) {
    return inOrder(async () => {
      try {
        await win.setAlwaysOnTop(on);
        await windowApi.refreshCurrentWindowTopmost(on);
        await (on ? windowApi.startTopmostGuard() : windowApi.stopTopmostGuard());
      } catch (e) {
        console.error('Failed to update desktop lyrics always on top:', e);
      }
    });
  }
  watch(isAlwaysOnTop, (on) => void applyTopmost(on));

  let poll: ReturnType<typeof setInterval> | undefined;
  onMounted(() => {
    void applyTopmost(isAlwaysOnTop.value);
    void checkFullscreen();
    poll = setInterval(() => void checkFullscreen(), FULLSCREEN_POLL_MS);
  });
  onUnmounted(() => {
    clearInterval(poll);
    void inOrder(async () => {
      try {
        await windowApi.stopTopmostGuard();
      } catch (e) {
        console.error('Failed to stop the topmost guard:', e);
      }
    });
  });
}
