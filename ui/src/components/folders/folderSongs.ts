// The source-list songs by the folder that holds them directly, built once per change of the
// list and shared by every row of the tree.
import { computed, type ComputedRef, type InjectionKey } from 'vue';
import { comparablePath } from '../../logic/folderPaths';
import { parentFolder } from '../../logic/songOrder';
import type { LibrarySong } from '../../types/library';

export type FolderSongsIndex = ComputedRef<Map<string, LibrarySong[]>>;
export const FOLDER_SONGS: InjectionKey<FolderSongsIndex> = Symbol('folder-songs');

export function folderSongsIndex(songs: () => readonly LibrarySong[]): FolderSongsIndex {
  return computed(() => {
    const map = new Map<string, LibrarySong[]>();
    for (const s of songs()) {
      const folder = comparablePath(parentFolder(s.path));
      const list = map.get(folder);
      if (list) list.push(s);
      else map.set(folder, [s]);
    }
    return map;
  });
}
