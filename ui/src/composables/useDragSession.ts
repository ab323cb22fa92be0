// The window's one drag session, shared by song drags of the library pages, playlist drags
// of the sidebar and card drags of the artist and album grids.
import { reactive } from 'vue';

export interface PlaylistDragData {
  index: number;
  id: string;
  name: string;
}

export interface DragSession {
  active: boolean;
  type: 'song' | 'playlist' | 'artist' | 'album';
  data: PlaylistDragData | unknown;
  targetPlaylist: string | null;
}

const session = reactive<DragSession>({ active: false, type: 'song', data: null, targetPlaylist: null });

export function useDragSession(): DragSession {
  return session;
}
