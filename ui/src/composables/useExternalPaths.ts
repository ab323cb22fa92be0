// The main window's intake of dropped files and of paths handed over at launch or by a
// second start. Hand-overs are processed one after the other.
import { onMounted, onUnmounted, ref } from 'vue';
import { getCurrentWindow, listen, onDragDropEvent } from '../host';
import { appApi } from '../services/api';
import { useLibraryActions } from './usePlayer';

const isExternalDragActive = ref(false);

export function useExternalPaths() {
  const actions = useLibraryActions();
  let chain: Promise<unknown> = Promise.resolve();
  const offs: (() => void)[] = [];

  function handOver(work: () => Promise<unknown>) {
    chain = chain.then(work).catch((e) => console.error('Failed to process external paths:', e));
    return chain;
  }

  const handOverPaths = (paths: string[], source: 'drop' | 'open') =>
    handOver(() => actions.handleExternalPaths(paths, { source }));

  onMounted(async () => {
    offs.push(
      await onDragDropEvent((e) => {
        if (e.type === 'over') isExternalDragActive.value = true;
        else if (e.type === 'leave') isExternalDragActive.value = false;
        else {
          isExternalDragActive.value = false;
          void handOverPaths(e.paths, 'drop');
        }
      }),
      await listen('app:open-paths', () => {
        void handOver(async () => {
          const paths = await appApi.consumePendingOpenPaths();
          if (paths.length) await actions.handleExternalPaths(paths, { source: 'open' });
        });
      }),
    );
    // Shown once the launch paths are taken, without waiting for their processing. The host
    // answers calls in the order they were made, so the show and the focus are asked for at
    // once, after the take: waiting for its answer here would put the show behind whatever
    // the page does first with an answer that came before it (a whole library's songs).
    const taken = appApi.consumePendingOpenPaths();
    const win = getCurrentWindow();
    const shown = win.show();
    const focused = win.setFocus();
    try {
      const pending = await taken;
      if (pending.length) void handOverPaths(pending, 'open');
    } catch (e) {
      console.error('Failed to process external paths:', e);
    }
    try {
      await shown;
      await focused;
      console.info('tavro: window shown');
    } catch (e) {
      console.error('Failed to show window on startup:', e);
    }
  });

  onUnmounted(() => {
    for (const off of offs.splice(0)) off();
  });

  return { isExternalDragActive };
}
