import { onMounted, onUnmounted, ref, watch } from 'vue';

const CLOSE_MS = 200;

// The closing of a small dialog: it fades for CLOSE_MS before it answers and hides, and
// answers once however often it is asked. `onKey` sees the keys pressed while it is shown.
export function useModalClosing(
  props: { visible: boolean },
  hide: () => void,
  onKey: (e: KeyboardEvent) => void,
) {
  const closing = ref(false);
  watch(
    () => props.visible,
    (v) => {
      if (v) closing.value = false;
    },
  );

  function closeThen(answer: () => void) {
    if (closing.value) return;
    closing.value = true;
    setTimeout(() => {
      answer();
      hide();
    }, CLOSE_MS);
  }

  function onWindowKey(e: KeyboardEvent) {
    if (props.visible) onKey(e);
  }
  onMounted(() => window.addEventListener('keydown', onWindowKey));
  onUnmounted(() => window.removeEventListener('keydown', onWindowKey));

  return { closing, closeThen };
}
