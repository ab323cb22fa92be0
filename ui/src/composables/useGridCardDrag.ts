// Reordering a grid's cards by dragging one onto another (not while searching): the window's
// drag session carries the dragged card; the release stores the new order.
import { onUnmounted, ref, type Ref } from 'vue';
import { useDragSession } from './useDragSession';
import { reorderedKeys } from '../logic/gridLayout';

const START_DISTANCE = 5;

export function useGridCardDrag<T>(options: {
  type: 'artist' | 'album';
  items: Ref<readonly T[]>;
  key: (item: T) => string;
  data: (item: T, index: number) => Record<string, unknown>;
  disabled: Ref<boolean>;
  store: (keys: string[]) => void;
}) {
  const session = useDragSession();
  const draggedIndex = ref<number | null>(null);
  const targetIndex = ref<number | null>(null);
  let press: { x: number; y: number; index: number; item: T } | null = null;
  let justDragged = false;

  function end() {
    session.active = false;
    session.type = 'song';
    session.data = null;
    draggedIndex.value = null;
    targetIndex.value = null;
  }

  function onMove(e: PointerEvent) {
    if (!press || draggedIndex.value !== null) return;
    if (Math.hypot(e.clientX - press.x, e.clientY - press.y) <= START_DISTANCE || session.active) return;
    session.active = true;
    session.type = options.type;
    session.data = options.data(press.item, press.index);
    draggedIndex.value = press.index;
  }

  function onUp() {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    const from = draggedIndex.value;
    const to = targetIndex.value;
    press = null;
    if (from === null) return;
    justDragged = true;
    setTimeout(() => (justDragged = false), 0);
    if (to !== null && to !== from) {
      const keys = reorderedKeys(options.items.value, from, to, options.key);
      if (keys) options.store(keys);
    }
    end();
  }

  function onPress(e: PointerEvent, index: number, item: T) {
    if (e.button !== 0 || options.disabled.value) return;
    press = { x: e.clientX, y: e.clientY, index, item };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  }

  function onEnter(index: number) {
    if (draggedIndex.value !== null && session.active && session.type === options.type) targetIndex.value = index;
  }
  function onLeave(index: number) {
    if (targetIndex.value === index) targetIndex.value = null;
  }

  onUnmounted(() => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    if (draggedIndex.value !== null) end();
  });

  // A click that ended a drag is not a click on the card.
  const wasDragging = () => justDragged;
  return { draggedIndex, targetIndex, onPress, onEnter, onLeave, wasDragging };
}
