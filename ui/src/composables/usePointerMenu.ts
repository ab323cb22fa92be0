import { computed, nextTick, onMounted, onUnmounted, ref, watch } from 'vue';
import { placeMenu } from '../logic/menuPlacement';

type PointerMenuProps = { visible: boolean; x: number; y: number };

// A context menu opened at the pointer: laid out there while invisible, measured, then placed
// inside the window. A press outside it calls `onOutside`. Bind `menu` as the menu's ref and
// `menuStyle` as its style.
export function usePointerMenu(props: PointerMenuProps, onOutside: () => void) {
  const menu = ref<HTMLElement | null>(null);
  const pos = ref({ x: 0, y: 0 });
  const measured = ref(false);

  watch(
    () => [props.visible, props.x, props.y],
    async () => {
      measured.value = false;
      if (!props.visible) return;
      pos.value = { x: props.x, y: props.y };
      await nextTick();
      const box = menu.value?.getBoundingClientRect();
      if (!box) return;
      pos.value = placeMenu(props.x, props.y, box.width, box.height, window.innerWidth, window.innerHeight);
      measured.value = true;
    },
    { immediate: true },
  );

  function onOutsideDown(e: MouseEvent) {
    if (props.visible && !menu.value?.contains(e.target as Node)) onOutside();
  }
  onMounted(() => window.addEventListener('mousedown', onOutsideDown, true));
  onUnmounted(() => window.removeEventListener('mousedown', onOutsideDown, true));

  const menuStyle = computed(() => ({
    left: pos.value.x + 'px',
    top: pos.value.y + 'px',
    visibility: measured.value ? ('visible' as const) : ('hidden' as const),
  }));
  return { menu, menuStyle };
}
