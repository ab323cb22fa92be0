// Binds a song table to the window's drag session: sweep selection in batch mode, drags onto
// playlists, folders and list positions, auto-scroll near the list's edges.
import { onMounted, onUnmounted, type Ref } from 'vue';
import { useDragSession, endDragSession } from './useDragSession';
import { useLibraryStore } from '../stores/library';
import { useNavigationStore } from '../stores/navigation';
import { useCollectionsStore } from '../stores/collections';
import { usePlayer } from './usePlayer';
import { showToast } from './useToast';
import {
  SELECTION_ZONE,
  autoScrollStep,
  dragStarted,
  nextInsertIndex,
  pressSelection,
  reorderPaths,
  reorderSongs,
  sweepSelection,
  withDisplayedOrder,
} from '../logic/songDrag';
import type { LibrarySong } from '../types/library';

export const FOLDER_DROP_EVENT = 'tavro:song-folder-drop';

const dragViews = new Set(['all', 'artist', 'album', 'playlist', 'folder']);

export function useSongDrag(
  songs: () => LibrarySong[],
  isBatchMode: () => boolean,
  selectedPaths: Ref<Set<string>>,
  container: () => HTMLElement | null,
) {
  const session = useDragSession();
  const library = useLibraryStore();
  const navigation = useNavigationStore();
  const collections = useCollectionsStore();
  const player = usePlayer();

  let held = false;
  let pressX = 0;
  let pressY = 0;
  let anchor = -1;
  let selecting = false;
  let direction: 'select' | 'deselect' = 'select';
  let scrollFrame = 0;
  let pointerY = 0;

  function stopAutoScroll() {
    if (scrollFrame) cancelAnimationFrame(scrollFrame);
    scrollFrame = 0;
  }

  function autoScroll() {
    const el = container();
    if (!el || !held) return stopAutoScroll();
    const box = el.getBoundingClientRect();
    const step = autoScrollStep(pointerY, box.top, box.bottom);
    if (step === 0) return stopAutoScroll();
    el.scrollTop += step;
    scrollFrame = requestAnimationFrame(autoScroll);
  }
  function ensureAutoScroll() {
    if (!scrollFrame) scrollFrame = requestAnimationFrame(autoScroll);
  }

  function handleTableDragStart({ event, song, index }: { event: MouseEvent; song: LibrarySong; index: number }) {
    pressX = event.clientX;
    pressY = event.clientY;
    held = true;
    const list = songs();
    if (isBatchMode()) {
      const row = (event.currentTarget as HTMLElement | null) ?? (event.target as HTMLElement).closest('[data-index]');
      const box = (row as HTMLElement | null)?.getBoundingClientRect();
      const inSelectionZone = !box || event.clientX - box.left < box.width * SELECTION_ZONE;
      if (inSelectionZone) {
        const r = pressSelection(
          list.map((s) => s.path),
          selectedPaths.value,
          anchor,
          index,
          event.shiftKey,
        );
        selectedPaths.value = r.selected;
        anchor = r.anchor;
        direction = r.direction;
        selecting = true;
        return;
      }
      const next = new Set(selectedPaths.value);
      next.add(song.path);
      selectedPaths.value = next;
      session.type = 'song';
      session.songs = list.filter((s) => next.has(s.path));
      session.insertIndex = index;
      return;
    }
    if (!dragViews.has(navigation.currentViewMode)) {
      held = false;
      return;
    }
    session.type = 'song';
    session.songs = [song];
    session.insertIndex = index;
  }

  function rowIndexAt(x: number, y: number, el: HTMLElement): number {
    const hit = document.elementFromPoint(x, y)?.closest('[data-index]') as HTMLElement | null;
    if (hit && el.contains(hit)) return Number(hit.dataset.index);
    const rows = el.querySelectorAll<HTMLElement>('[data-index]');
    if (!rows.length) return -1;
    const first = rows[0];
    return y < first.getBoundingClientRect().top ? Number(first.dataset.index) : Number(rows[rows.length - 1].dataset.index);
  }

  function onMove(e: MouseEvent) {
    if (!held) return;
    pointerY = e.clientY;
    const el = container();
    if (selecting) {
      if (!el) return;
      const box = el.getBoundingClientRect();
      if (e.clientY >= box.top && e.clientY <= box.bottom) {
        const list = songs();
        const at = Math.min(list.length - 1, Math.max(0, rowIndexAt(e.clientX, e.clientY, el)));
        if (at >= 0 && at !== anchor && anchor >= 0) {
          selectedPaths.value = sweepSelection(
            list.map((s) => s.path),
            selectedPaths.value,
            anchor,
            at,
            direction,
          );
          anchor = at;
        }
      }
      ensureAutoScroll();
      return;
    }
    if (session.type !== 'song' || !session.songs.length) return;
    if (!session.active) {
      if (!dragStarted(pressX, pressY, e.clientX, e.clientY)) return;
      session.active = true;
      session.showGhost = true;
    }
    ensureAutoScroll();
    const under = document.elementFromPoint(e.clientX, e.clientY);
    const folder = under?.closest('.folder-drop-target') as HTMLElement | null;
    if (folder) {
      session.targetFolder = { path: folder.dataset.folderPath ?? '', name: folder.dataset.folderName ?? '' };
      session.targetPlaylist = null;
      session.insertIndex = -1;
      return;
    }
    session.targetFolder = null;
    const playlist = under?.closest('.playlist-drop-target') as HTMLElement | null;
    if (playlist) {
      session.targetPlaylist = { id: playlist.dataset.playlistId ?? '', name: playlist.dataset.playlistName ?? '' };
      session.insertIndex = -1;
      return;
    }
    session.targetPlaylist = null;
    if (isBatchMode() || !el) return;
    const box = el.getBoundingClientRect();
    const inside = e.clientX >= box.left && e.clientX <= box.right && e.clientY >= box.top && e.clientY <= box.bottom;
    if (!inside) {
      session.insertIndex = -1;
      return;
    }
    const y = e.clientY - box.top + el.scrollTop;
    session.insertIndex = nextInsertIndex(y, session.insertIndex, songs().length - 1);
  }

  function reorderList() {
    const list = songs();
    const target = list[session.insertIndex]?.path;
    if (!target) return;
    const moving = new Set(session.songs.map((s) => s.path));
    const displayed = list.map((s) => s.path);
    if (navigation.currentViewMode === 'playlist') {
      const playlist = collections.getPlaylistById(navigation.filterCondition);
      if (!playlist) return;
      const r = reorderPaths(displayed, moving, target);
      if (!r.changed) return;
      playlist.songPaths = withDisplayedOrder(playlist.songPaths, r.list);
      collections.playlistSortMode = 'custom';
      return;
    }
    const source = reorderSongs(library.sourceSongs, moving, target);
    if (source.changed) library.setSourceSongs(source.list);
    const r = reorderPaths(displayed, moving, target);
    if (!r.changed) return;
    if (navigation.currentViewMode === 'folder' && navigation.currentFolderFilter) {
      player.sortingDomain.updateFolderOrder(navigation.currentFolderFilter, r.list);
    } else if (navigation.currentViewMode === 'all') {
      player.sortingDomain.updateLocalOrder(r.list);
    }
  }

  function onUp() {
    const wasHeld = held;
    held = false;
    stopAutoScroll();
    selecting = false;
    if (!wasHeld || !session.active || session.type !== 'song') {
      if (wasHeld && !session.active) session.insertIndex = -1;
      return;
    }
    if (session.targetFolder) {
      session.showGhost = false;
      window.dispatchEvent(new CustomEvent(FOLDER_DROP_EVENT, { detail: { ...session.targetFolder } }));
    } else if (session.targetPlaylist) {
      const { id, name } = session.targetPlaylist;
      const added = collections.addSongsToPlaylist(
        id,
        session.songs.map((s) => s.path),
      );
      if (added > 0) showToast(`已添加 ${added} 首歌曲到 ${name}`, 'success');
      else showToast('歌曲已存在于歌单', 'info');
      endDragSession();
    } else if (session.insertIndex >= 0) {
      reorderList();
      endDragSession();
    } else {
      endDragSession();
    }
    session.insertIndex = -1;
    setTimeout(() => (session.targetPlaylist = null), 100);
  }

  onMounted(() => {
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  });
  onUnmounted(() => {
    stopAutoScroll();
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', onUp);
  });

  return { handleTableDragStart };
}
