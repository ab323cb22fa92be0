// Records of the library commands as the page receives them.

export interface LibrarySong {
  id: number | null;
  name: string;
  title: string;
  path: string;
  artist: string;
  artist_names: string[];
  effective_artist_names: string[];
  album: string;
  album_artist: string;
  album_key: string;
  is_various_artists_album: boolean;
  collapse_artist_credits: boolean;
  duration: number;
  cover_thumb_path: string | null;
  bitrate: number | null;
  sample_rate: number | null;
  bit_depth: number | null;
  format: string;
  track_number: string | null;
  disc_number: string | null;
  added_at: number | null;
  file_modified_at: number | null;
  codec: string | null;
  container: string | null;
  [key: string]: unknown;
}

export interface LibraryFolder {
  path: string;
  song_count: number;
}

export interface FolderTreeNode {
  name: string;
  path: string;
  children: FolderTreeNode[];
  child_count: number;
  children_loaded: boolean;
  song_count: number;
  cover_song_path: string | null;
  is_expanded: boolean;
  is_loading?: boolean;
}

export interface ArtistCatalogEntry {
  name: string;
  count: number;
  firstSongPath: string;
}

export interface AlbumCatalogEntry {
  key: string;
  name: string;
  count: number;
  artist: string;
  firstSongPath: string;
}

// The albums and playlists of the recently played songs, newest play first.
export interface RecentAlbumCatalogEntry {
  key: string;
  name: string;
  artist: string;
  playedAt: number;
  firstSongPath: string;
}

export interface RecentPlaylistCatalogEntry {
  id: string;
  name: string;
  count: number;
  playedAt: number;
  firstSongPath: string;
}

export interface LibraryScanProgress {
  phase: string;
  current: number;
  total: number;
  folder_path: string;
  folder_index: number;
  folder_total: number;
  message: string | null;
  done: boolean;
  failed: boolean;
  [key: string]: unknown;
}

export interface LibraryScanBatch {
  songs?: LibrarySong[];
  deleted_paths?: string[];
}

export interface RecentEntry {
  path: string;
  playedAt: number;
}

export interface Playlist {
  id: string;
  name: string;
  songPaths: string[];
  createdAt: string;
  [key: string]: unknown;
}
