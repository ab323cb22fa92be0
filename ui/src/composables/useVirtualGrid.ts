// A windowed grid over a scroll container: rows from the grid layout, the rows near the
// visible area with two rows of overscan, spacers for the rest, the pinned letter header,
// and the container's size followed through a resize observer.
import { computed, onMounted, onUnmounted, ref, type Ref } from 'vue';
import { buildGridRows, pinnedHeader, totalHeight, visibleRows } from '../logic/gridLayout';

export interface VirtualGridOptions<T> {
  items: Ref<readonly T[]>;
  // Columns by window width; the item height by columns and container width.
  columnsFor: (windowWidth: number) => number;
  itemHeight: (columns: number, containerWidth: number) => number;
  rowGap: number;
  // Letter of an item when the grid groups by letter; null otherwise.
  letterOf: Ref<((item: T) => string) | null>;
}

export function useVirtualGrid<T>(container: Ref<HTMLElement | null>, options: VirtualGridOptions<T>) {
  const scrollTop = ref(0);
  const viewHeight = ref(0);
  const viewWidth = ref(0);
  const windowWidth = ref(typeof window === 'undefined' ? 1280 : window.innerWidth);

  const columns = computed(() => options.columnsFor(windowWidth.value));
  const itemHeight = computed(() => options.itemHeight(columns.value, viewWidth.value));
  const layout = computed(() =>
    buildGridRows(
      options.items.value,
      { columns: columns.value, itemHeight: itemHeight.value, rowGap: options.rowGap },
      options.letterOf.value,
    ),
  );
  const pitch = computed(() => itemHeight.value + options.rowGap);
  const range = computed(() =>
    visibleRows(layout.value, scrollTop.value, viewHeight.value, pitch.value, options.letterOf.value !== null),
  );
  // Plain numbers, so that what depends on them changes only when the drawn rows do, not on
  // every scrolled pixel.
  const first = computed(() => range.value.first);
  const last = computed(() => range.value.last);
  const rendered = computed(() => layout.value.slice(first.value, last.value));
  const topSpacer = computed(() => layout.value[first.value]?.top ?? 0);
  const bottomSpacer = computed(() => {
    const total = totalHeight(layout.value);
    const end = layout.value[last.value - 1];
    return end ? total - (end.top + end.height) : total - topSpacer.value;
  });
  const pinned = computed(() => (options.letterOf.value ? pinnedHeader(layout.value, scrollTop.value) : null));
  // The row of the pinned header (hidden in place), -1 for none.
  const pinnedIndex = computed(() => pinned.value?.index ?? -1);
  // Where the pinned header is drawn; read by its own small component only.
  const pinnedHeaderState = computed(() =>
    pinned.value ? { letter: pinned.value.letter, y: scrollTop.value - pinned.value.shift } : null,
  );

  function measure() {
    const el = container.value;
    windowWidth.value = window.innerWidth;
    if (!el) return;
    viewHeight.value = el.clientHeight;
    viewWidth.value = el.clientWidth;
    scrollTop.value = el.scrollTop;
  }
  const onScroll = () => {
    if (container.value) scrollTop.value = container.value.scrollTop;
  };

  let observer: ResizeObserver | null = null;
  onMounted(() => {
    measure();
    container.value?.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', measure);
    if (typeof ResizeObserver !== 'undefined' && container.value) {
      observer = new ResizeObserver(() => measure());
      observer.observe(container.value);
    }
  });
  onUnmounted(() => {
    container.value?.removeEventListener('scroll', onScroll);
    window.removeEventListener('resize', measure);
    observer?.disconnect();
  });

  return { columns, itemHeight, layout, rendered, topSpacer, bottomSpacer, pinned, pinnedIndex, pinnedHeaderState, scrollTop, viewHeight, viewWidth, windowWidth, measure };
}
