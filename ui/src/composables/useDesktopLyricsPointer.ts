// The desktop-lyrics window under the pointer: the toolbar, dimming while the pointer
// rests, the surface flash, dragging, and the quiet period after a resize. Moves and
// resizes go to the main window as the bounds to remember.
import { onUnmounted, ref, type Ref } from 'vue';
import { emitTo, getCurrentWindow } from '../host';

const DIM_AFTER_MS = 850;
const TOOLBAR_HIDE_MS = 140;
const RESIZE_QUIET_MS = 1200;
const FLASH_MS = 1500;

export function useDesktopLyricsPointer(opts: { isLocked: Ref<boolean>; isSystemHidden: Ref<boolean> }) {
  const { isLocked, isSystemHidden } = opts;
  const showDragShadow = ref(false);
  const isToolbarVisible = ref(false);
  const isDimmed = ref(false);
  const isResizeQuiet = ref(false);

  let dimTimer: ReturnType<typeof setTimeout> | undefined;
  let toolbarTimer: ReturnType<typeof setTimeout> | undefined;
  let quietTimer: ReturnType<typeof setTimeout> | undefined;
  let flashTimer: ReturnType<typeof setTimeout> | undefined;

  function flashSurface() {
    showDragShadow.value = true;
    clearTimeout(flashTimer);
    flashTimer = setTimeout(() => (showDragShadow.value = false), FLASH_MS);
  }

  function clearDim() {
    clearTimeout(dimTimer);
    isDimmed.value = false;
  }

  function armDim() {
    clearDim();
    dimTimer = setTimeout(() => {
      if (!isLocked.value && !isSystemHidden.value && !isResizeQuiet.value) isDimmed.value = true;
    }, DIM_AFTER_MS);
  }

  function showToolbar() {
    clearTimeout(toolbarTimer);
    if (!isLocked.value && !isSystemHidden.value) isToolbarVisible.value = true;
  }

  function hideToolbar() {
    clearTimeout(toolbarTimer);
    isToolbarVisible.value = false;
  }

  function onEnter() {
    showToolbar();
    armDim();
  }

  function onMove() {
    if (isLocked.value) return;
    showToolbar();
    armDim();
  }

  function onLeave() {
    clearDim();
    if (isResizeQuiet.value) return;
    clearTimeout(toolbarTimer);
    toolbarTimer = setTimeout(() => (isToolbarVisible.value = false), TOOLBAR_HIDE_MS);
  }

  function onPress(e: MouseEvent) {
    if (e.button !== 0 || isLocked.value || isSystemHidden.value) return;
    if ((e.target as Element | null)?.closest('button, [data-no-drag]')) return;
    flashSurface();
    getCurrentWindow()
      .startDragging()
      .catch((err) => console.error('Failed to start dragging desktop lyrics window:', err));
  }

  const sendBounds = (b: { x: number; y: number; width: number; height: number }) =>
    emitTo('main', 'desktop-lyrics:bounds', b).catch((e) => console.error('Failed to send desktop lyrics bounds:', e));

  async function onMoved(p: { x: number; y: number }) {
    flashSurface();
    try {
      const size = await getCurrentWindow().outerSize();
      await sendBounds({ x: p.x, y: p.y, width: size.width, height: size.height });
    } catch (e) {
      console.error('Failed to read desktop lyrics window size:', e);
    }
  }

  async function onResized(s: { width: number; height: number }) {
    clearTimeout(dimTimer);
    clearTimeout(toolbarTimer);
    clearTimeout(quietTimer);
    isResizeQuiet.value = true;
    isSystemHidden.value = false;
    isDimmed.value = false;
    showToolbar();
    flashSurface();
    quietTimer = setTimeout(() => (isResizeQuiet.value = false), RESIZE_QUIET_MS);
    try {
      const pos = await getCurrentWindow().outerPosition();
      await sendBounds({ x: pos.x, y: pos.y, width: s.width, height: s.height });
    } catch (e) {
      console.error('Failed to read desktop lyrics window position:', e);
    }
  }

  onUnmounted(() => [dimTimer, toolbarTimer, quietTimer, flashTimer].forEach((t) => clearTimeout(t)));

  return {
    showDragShadow,
    isToolbarVisible,
    isDimmed,
    isResizeQuiet,
    flashSurface,
    hideToolbar,
    clearDim,
    onEnter,
    onMove,
    onLeave,
    onPress,
    onMoved,
    onResized,
  };
}
