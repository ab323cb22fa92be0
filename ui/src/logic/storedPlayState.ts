// The play state as one stored value: the queue, the source list, the current song and its
// position are written together, so a restart finds them as one save left them. Older
// versions kept each in a key of its own (OLDER_PLAY_STATE_KEYS).
import { isCompactSongList, type CompactSongList } from './storedSongList';

export const PLAY_STATE_KEY = 'player_play_state';
export const OLDER_PLAY_STATE_KEYS = [
  'player_playlist_paths',
  'player_queue_paths',
  'player_last_song_path',
  'player_last_time',
  'player_playlist',
  'player_queue',
  'player_last_song',
] as const;

const VERSION = 1;

export interface StoredPlayState {
  // Absent when the source list was the library itself.
  list?: CompactSongList;
  queue?: CompactSongList;
  song: string | null;
  time?: number;
}

// The stored text of a state whose lists are given as their JSON texts. Both engines count a
// value against a quota of 5,242,880 per origin: Chromium in characters, WebKit in bytes, two a
// character for a text with any character above U+00FF. Such characters are written as
// escapes where that costs less than the doubled text.
export function playStateText(parts: { list?: string; queue?: string; song: string | null; time?: number }): string {
  let text = `{"v":${VERSION},"song":${JSON.stringify(parts.song)}`;
  if (parts.time !== undefined && Number.isFinite(parts.time)) text += `,"time":${JSON.stringify(parts.time)}`;
  if (parts.queue !== undefined) text += `,"queue":${parts.queue}`;
  if (parts.list !== undefined) text += `,"list":${parts.list}`;
  return narrowText(text + '}');
}

const WIDE = /[^\u0000-\u00ff]/g;

function narrowText(json: string): string {
  if (!/[^\u0000-\u00ff]/.test(json)) return json;
  const escaped = json.replace(WIDE, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  return escaped.length < 2 * json.length ? escaped : json;
}

// The state of a stored text, or undefined when it is none.
export function parsePlayState(text: string | null): StoredPlayState | undefined {
  if (text === null) return undefined;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return undefined;
  const r = v as Record<string, unknown>;
  if (r.v !== VERSION) return undefined;
  const state: StoredPlayState = { song: typeof r.song === 'string' && r.song.length > 0 ? r.song : null };
  if (typeof r.time === 'number' && Number.isFinite(r.time)) state.time = r.time;
  if (isCompactSongList(r.queue)) state.queue = r.queue;
  if (isCompactSongList(r.list)) state.list = r.list;
  return state;
}

// The parts of a queue of `length` songs kept when the whole does not fit: halves, quarters...
// down to none, each from just before the current song at `at` on (from the start without
// one): the songs to come matter most.
export function queueWindows(length: number, at: number): [number, number][] {
  const out: [number, number][] = [];
  for (let size = Math.floor(length / 2); size > 0; size = Math.floor(size / 2)) {
    const from = at >= 0 && at < length ? at - Math.floor((size - 1) / 2) : 0;
    const start = Math.max(0, Math.min(from, length - size));
    out.push([start, start + size]);
  }
  out.push([0, 0]);
  return out;
}
