import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createFolderTree } = await import('../src/composables/useFolderTree');
const { useLibraryStore } = await import('../src/stores/library');
const { findNode } = await import('../src/logic/folderPaths');

const node = (path: string, child_count = 0) => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  children: [],
  child_count,
  children_loaded: child_count === 0,
  song_count: 0,
  cover_song_path: null,
  is_expanded: false,
});
const roots = () => [{ ...node('/m', 2), children: [node('/m/Big', 2), node('/m/Small')], children_loaded: true }];

// An answer the test hands out when it wants.
function held<T>() {
  let release!: (v: T) => void;
  const promise = new Promise<T>((r) => (release = r));
  return { promise, release };
}

beforeEach(() => {
  backEnd.reset();
  setActivePinia(createPinia());
  useLibraryStore().setLibraryHierarchy(roots() as never);
  backEnd.on('get_folder_children', ({ folderPath }) => [node(`${folderPath}/One`), node(`${folderPath}/Two`)]);
});

describe('a folder opened while the tree is fetched again', () => {
  it.each([
    ['its children arrive before the tree', true],
    ['the tree arrives before its children', false],
  ])('stays open with its children when %s', async (_case, childrenFirst) => {
    const library = useLibraryStore();
    const tree = createFolderTree({ library });
    const hierarchy = held<unknown>();
    const children = held<unknown>();
    backEnd.on('get_library_hierarchy', () => hierarchy.promise);
    backEnd.on('get_folder_children', ({ folderPath }) =>
      children.promise.then(() => [node(`${folderPath}/One`), node(`${folderPath}/Two`)]),
    );

    const fetched = tree.fetchFolderTree();
    await settle();
    const toggled = tree.toggleFolderNode('/m/Big');
    await settle();
    if (childrenFirst) {
      children.release(null);
      await toggled;
      hierarchy.release(roots());
    } else {
      hierarchy.release(roots());
      await settle();
      children.release(null);
    }
    await Promise.all([fetched, toggled]);

    const big = findNode(library.libraryHierarchy, '/m/Big')!;
    expect(big.is_expanded).toBe(true);
    expect(big.is_loading ?? false).toBe(false);
    expect(big.children.map((c) => c.name)).toEqual(['One', 'Two']);
  });
});
