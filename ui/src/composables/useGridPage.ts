// What the artist and album pages share: the windowed grid over their scroll container
// (letter groups in the "name" mode), the rendered cards' covers, drag reordering (not while
// searching), the scroll memory per route, sort mode and search, and the covers remembered
// around the visible area when the page is left.
import { computed, onDeactivated, onUnmounted, ref, type Ref } from 'vue';
import { useRoute } from 'vue-router';
import { useVirtualGrid } from './useVirtualGrid';
import { useGridCovers } from './useGridCovers';
import { useGridCardDrag } from './useGridCardDrag';
import { useGridScrollMemory } from './useGridScrollMemory';
import { getInitialLetter } from '../logic/initialLetter';
import { gridScrollMemoryKey } from '../logic/gridLayout';
import type { TtlLruCache } from '../services/ttlLruCache';

// Artists and albums alike carry a name and the path of the song whose cover they show.
interface GridItem {
  name: string;
  firstSongPath: string;
}

export interface GridPageOptions<T extends GridItem> {
  page: 'artists' | 'albums';
  title: string;
  modes: { value: string; label: string }[];
  // The card's data attributes besides its cover path.
  cardData: (item: T) => Record<string, string>;
  items: Ref<readonly T[]>;
  sortMode: Ref<string>;
  searchQuery: Ref<string>;
  columnsFor: (windowWidth: number) => number;
  itemHeight: (columns: number, containerWidth: number) => number;
  rowGap: number;
  coverMemory: { cache: TtlLruCache<string, unknown>; putUrls: boolean };
  drag: {
    type: 'artist' | 'album';
    key: (item: T) => string;
    data: (item: T, index: number) => Record<string, unknown>;
    store: (keys: string[]) => void;
  };
}

export function useGridPage<T extends GridItem>(o: GridPageOptions<T>) {
  const route = useRoute();
  const container = ref<HTMLElement | null>(null);
  const grid = useVirtualGrid<T>(container, {
    items: o.items,
    columnsFor: o.columnsFor,
    itemHeight: o.itemHeight,
    rowGap: o.rowGap,
    letterOf: computed(() => (o.sortMode.value === 'name' ? (item: T) => getInitialLetter(item.name) : null)),
  });
  const wanted = computed(() =>
    grid.rendered.value.flatMap((r) => (r.kind === 'items' ? r.items.map((item) => item.firstSongPath) : [])),
  );
  const covers = useGridCovers(container, wanted, { ...o.coverMemory, key: `${o.page}-current` });
  const drag = useGridCardDrag<T>({
    ...o.drag,
    items: o.items,
    disabled: computed(() => o.searchQuery.value.trim() !== ''),
  });
  useGridScrollMemory(
    container,
    computed(() => gridScrollMemoryKey(o.page, route.path, o.sortMode.value, o.searchQuery.value)),
  );
  onDeactivated(covers.rememberAround);
  onUnmounted(covers.rememberAround);
  return {
    title: o.title,
    kind: o.drag.type,
    modes: o.modes,
    sortMode: o.sortMode,
    itemKey: o.drag.key,
    cardData: (item: T) => ({ 'data-cover-path': item.firstSongPath, ...o.cardData(item) }),
    container,
    grid,
    covers,
    drag,
  };
}

export type GridPage<T extends GridItem> = ReturnType<typeof useGridPage<T>>;
