// The window's one drag session, shared by song drags of the library pages, playlist drags
// of the sidebar and card drags of the artist and album grids.
import { reactive } from 'vue';
import type { LibrarySong } from '../types/library';

export interface PlaylistDragData {
  index: number;
  id: string;
  name: string;
}

export interface DragSession {
  active: boolean;
  showGhost: boolean;
  type: 'song' | 'playlist' | 'folder' | 'artist' | 'album';
  songs: LibrarySong[];
  data: PlaylistDragData | unknown;
  targetFolder: { path: string; name: string } | null;
  targetPlaylist: { id: string; name: string } | null;
  insertIndex: number;
}

const session = reactive<DragSession>({
  active: false,
  showGhost: false,
  type: 'song',
  songs: [],
  data: null,
  targetFolder: null,
  targetPlaylist: null,
  insertIndex: -1,
});

export function useDragSession(): DragSession {
  return session;
}

export function endDragSession(): void {
  session.showGhost = false;
  session.active = false;
}
