// A front-end name and the exact argument object for each command.
import { invokeCommand } from './invoke';
import type { FolderTreeNode, LibraryFolder, LibrarySong } from '../types/library';

export interface PlayAudioArgs {
  path: string;
  title: string;
  artist: string;
  album: string;
  cover: string;
  duration: number;
  // The page's number for the play; the back end's end and failure events carry it.
  playId?: number;
}

export interface PlaybackMetadataArgs {
  title: string;
  artist: string;
  album: string;
  cover: string;
  duration: number;
  isPlaying: boolean;
}

export interface SeekArgs {
  time: number;
  isPlaying: boolean;
  requestId: number;
}

export interface RecordPlayPayload {
  songPath: string;
  title: string;
  listenedMs: number;
  durationMs: number;
  artist: string;
  album: string;
  trackNumber: string | null;
}

export interface RecentHistoryEntry {
  songPath: string;
  playedAt: number;
}

export const playerApi = {
  setVolume: (v: number) => invokeCommand<null>('set_volume', { volume: v }),
  getPlaybackProgress: () => invokeCommand<number>('get_playback_progress'),
  getAudioVisualizerSamples: () => invokeCommand<number[]>('get_audio_visualizer_samples'),
  recordPlay: (p: RecordPlayPayload) => invokeCommand<null>('record_play', { payload: p }),
  playAudio: (a: PlayAudioArgs) =>
    invokeCommand<null>('play_audio', {
      path: a.path,
      title: a.title,
      artist: a.artist,
      album: a.album,
      cover: a.cover,
      duration: a.duration,
      ...(a.playId === undefined ? {} : { playId: a.playId }),
    }),
  updatePlaybackMetadata: (a: PlaybackMetadataArgs) =>
    invokeCommand<null>('update_playback_metadata', {
      title: a.title,
      artist: a.artist,
      album: a.album,
      cover: a.cover,
      duration: a.duration,
      isPlaying: a.isPlaying,
    }),
  pauseAudio: () => invokeCommand<null>('pause_audio'),
  resumeAudio: () => invokeCommand<null>('resume_audio'),
  seekAudio: (a: SeekArgs) =>
    invokeCommand<null>('seek_audio', { time: a.time, isPlaying: a.isPlaying, requestId: a.requestId }),
  setOutputDevice: (id: string | null) => invokeCommand<null>('set_output_device', { deviceId: id }),
  getOutputDevices: () => invokeCommand<unknown>('get_output_devices'),
  getCurrentOutputDevice: () => invokeCommand<unknown>('get_current_output_device'),
};

export const fileApi = {
  deleteFolder: (path: string) => invokeCommand<null>('delete_folder', { path }),
  moveFileToFolder: (sourcePath: string, targetFolder: string) =>
    invokeCommand<null>('move_file_to_folder', { sourcePath, targetFolder }),
  batchMoveMusicFiles: (paths: string[], targetFolder: string) =>
    invokeCommand<{ moved_paths: { old_path: string; new_path: string }[] }>('batch_move_music_files', {
      paths,
      targetFolder,
    }),
  getFolderFirstSong: (folderPath: string) => invokeCommand<string | null>('get_folder_first_song', { folderPath }),
  scanMusicFolder: (folderPath: string) => invokeCommand<LibrarySong[]>('scan_music_folder', { folderPath }),
  moveMusicFile: (oldPath: string, newPath: string) => invokeCommand<null>('move_music_file', { oldPath, newPath }),
  showInFolder: (path: string) => invokeCommand<null>('show_in_folder', { path }),
  deleteMusicFile: (path: string) => invokeCommand<null>('delete_music_file', { path }),
  isDirectory: (path: string) => invokeCommand<boolean>('is_directory', { path }),
  parseAudioFiles: (paths: string[]) => invokeCommand<LibrarySong[]>('parse_audio_files', { paths }),
};

export const libraryApi = {
  getLibraryFolders: () => invokeCommand<LibraryFolder[]>('get_library_folders'),
  getLibraryHierarchy: () => invokeCommand<FolderTreeNode[]>('get_library_hierarchy'),
  getFolderChildren: (folderPath: string) => invokeCommand<FolderTreeNode[]>('get_folder_children', { folderPath }),
  addLibraryFolder: (path: string) => invokeCommand<null>('add_library_folder', { path }),
  removeLibraryFolder: (path: string) => invokeCommand<null>('remove_library_folder', { path }),
  addSidebarFolder: (path: string) => invokeCommand<null>('add_sidebar_folder', { path }),
  removeSidebarFolder: (path: string) => invokeCommand<null>('remove_sidebar_folder', { path }),
  getSidebarHierarchy: () => invokeCommand<FolderTreeNode[]>('get_sidebar_hierarchy'),
  createFolder: (parentPath: string, folderName: string) =>
    invokeCommand<string>('create_folder', { parentPath, folderName }),
  refreshFolderSongs: (folderPath: string) => invokeCommand<LibrarySong[]>('refresh_folder_songs', { folderPath }),
};

export const historyApi = {
  addToHistory: (songPath: string) => invokeCommand<null>('add_to_history', { songPath }),
  removeFromRecentHistory: (songPaths: string[]) => invokeCommand<null>('remove_from_recent_history', { songPaths }),
  clearRecentHistory: () => invokeCommand<null>('clear_recent_history'),
  getRecentHistory: (limit: number) => invokeCommand<RecentHistoryEntry[]>('get_recent_history', { limit }),
  importRecentHistory: (entries: RecentHistoryEntry[]) =>
    invokeCommand<null>('import_recent_history', {
      entries: entries.map((e) => ({ songPath: e.songPath, playedAt: e.playedAt })),
    }),
};

export const windowApi = {
  setMiniBoundaryEnabled: (enabled: boolean) => invokeCommand<null>('set_mini_boundary_enabled', { enabled }),
  setDarkModeForWindow: (dark: boolean) => invokeCommand<null>('set_dark_mode_for_window', { dark }),
  getWindowMaterialCapabilities: () => invokeCommand<Record<string, unknown>>('get_window_material_capabilities'),
  getForegroundFullscreenState: () => invokeCommand<{ isFullscreen: boolean }>('get_foreground_fullscreen_state'),
  refreshCurrentWindowTopmost: (enabled: boolean) => invokeCommand<null>('refresh_current_window_topmost', { enabled }),
  startTopmostGuard: () => invokeCommand<null>('start_topmost_guard'),
  stopTopmostGuard: () => invokeCommand<null>('stop_topmost_guard'),
};

export const appApi = {
  clearAllAppData: () => invokeCommand<null>('clear_all_app_data'),
  clearCoverCache: () => invokeCommand<null>('clear_cover_cache'),
  openExternalProgram: (path: string, args: string[] = []) => invokeCommand<null>('open_external_program', { path, args }),
  consumePendingOpenPaths: () => invokeCommand<string[]>('consume_pending_open_paths'),
};

export type StatisticsTimeRange = 'Days7' | 'Days30' | 'ThisYear' | 'All';

export interface LibraryStats {
  total_songs: number;
  total_duration: number;
  total_file_size: number;
  album_count: number;
  artist_count: number;
  lossless_count: number;
  hires_count: number;
  this_month_added: number;
}

export interface TopSongEntry {
  song_path: string;
  play_count: number;
  value: number;
}

export interface BehaviorStats {
  total_plays: number;
  total_duration: number;
  top_songs: TopSongEntry[];
  top_songs_by_duration: TopSongEntry[];
  top_artists: { artist: string; play_count: number }[];
  top_albums: { album: string; play_count: number }[];
  hour_distribution: number[];
  recent_activity: number[];
}

export interface StatisticsExportResult {
  filePath: string;
  exportId: string;
  exportedAt: string;
}

export interface StatisticsImportPreview {
  version: number;
  exportedAt: string;
  appVersion: string;
  exportId: string;
  songStatsCount: number;
  dailyStatsCount: number;
  recentPlaysCount: number;
  matchedSongCount: number;
  unmatchedSongCount: number;
  duplicateImportDetected: boolean;
}

export interface StatisticsImportResult {
  mode: string;
  matchedSongCount: number;
  unmatchedSongCount: number;
  mergedSongCount: number;
  importedRecentPlaysCount: number;
  duplicateImportSkipped: boolean;
}

export const statisticsApi = {
  getLibraryStats: () => invokeCommand<LibraryStats>('get_library_stats'),
  getBehaviorStats: (range: StatisticsTimeRange) =>
    invokeCommand<BehaviorStats>('get_behavior_stats', { timeRange: { type: range } }),
  getQualityDistribution: () => invokeCommand<Record<string, number>>('get_quality_distribution'),
  getFormatDistribution: () => invokeCommand<Record<string, number>>('get_format_distribution'),
  exportStatisticsFile: (filePath: string, includeRecentPlays: boolean) =>
    invokeCommand<StatisticsExportResult>('export_statistics_file', { options: { filePath, includeRecentPlays } }),
  previewStatisticsImport: (filePath: string) =>
    invokeCommand<StatisticsImportPreview>('preview_statistics_import', { options: { filePath } }),
  importStatisticsFile: (filePath: string, mode: 'merge' | 'overwrite', continueDuplicateImport = false) =>
    invokeCommand<StatisticsImportResult>('import_statistics_file', {
      options: { filePath, mode, continueDuplicateImport },
    }),
};
