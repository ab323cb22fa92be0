// The back end's word on the current play: its end (the file has sounded to its last
// sample) or its failure (the file cannot be opened or decoded).

// How long past a song's duration the page's own clock waits for the back end's word before
// it ends the track itself.
export const END_FALLBACK_SECONDS = 1.5;

export interface TrackEnd {
  path: string;
  playId: number;
}

export interface TrackFailure extends TrackEnd {
  // Seconds of the file that had sounded; 0 when nothing did.
  position: number;
  error: string;
}

// The end or failure of the current play, else null: one of an earlier play (a stale word
// that arrives after the page moved on) or of another song changes nothing.
export function currentPlayEnd(payload: unknown, playId: number, currentPath: string | null): TrackEnd | null {
  const p = payload as { path?: unknown; play_id?: unknown } | null;
  if (!p || typeof p !== 'object' || typeof p.path !== 'string' || p.play_id !== playId) return null;
  if (currentPath === null || p.path !== currentPath) return null;
  return { path: p.path, playId };
}

export function currentPlayFailure(payload: unknown, playId: number, currentPath: string | null): TrackFailure | null {
  const end = currentPlayEnd(payload, playId, currentPath);
  if (!end) return null;
  const p = payload as { position?: unknown; error?: unknown };
  const position = typeof p.position === 'number' && Number.isFinite(p.position) && p.position > 0 ? p.position : 0;
  return { ...end, position, error: typeof p.error === 'string' ? p.error : '' };
}

// Whether every song that playback could move on to has failed: the walk list and the
// play-next list (nothing to move on to counts as all failed).
export function everyFailed(walk: readonly string[], playNext: readonly string[], failed: ReadonlySet<string>): boolean {
  return [...walk, ...playNext].every((p) => failed.has(p));
}

export const failedToastText = (title: string) => `无法播放：${title}`;
export const ALL_FAILED_TEXT = '播放队列中的歌曲都无法播放';
