// The batch move dialog of the folder view and of Home's local-music header: it opens for a
// non-empty selection; a chosen folder receives the selected songs, and a done move closes
// the dialog and ends the batch.
import { computed, ref } from 'vue';
import type { FolderEntry } from '../logic/folderTree';

export interface MoveToFolderDialogDeps {
  selected: () => string[];
  entries: () => FolderEntry[];
  // True when the move was done; a failure has shown its toast and keeps the dialog.
  move: (paths: string[], folder: string, name: string) => Promise<boolean>;
  onMoved: () => void;
}

export function useMoveToFolderDialog({ selected, entries, move, onMoved }: MoveToFolderDialogDeps) {
  const visible = ref(false);
  const list = computed(entries);
  const count = computed(() => selected().length);
  const open = () => {
    if (selected().length) visible.value = true;
  };
  const close = () => (visible.value = false);
  async function confirm(path: string, name: string) {
    if (await move(selected(), path, name)) {
      visible.value = false;
      onMoved();
    }
  }
  return { visible, entries: list, count, open, close, confirm };
}

export type MoveToFolderDialog = ReturnType<typeof useMoveToFolderDialog>;
