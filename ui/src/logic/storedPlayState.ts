// The play state as stored: the lists (queue and source list) with the current song and its
// position when they were written, under a save number; and the song and position since, in a
// small value of their own that names the save it goes with. A restart takes the song and
// position of the small value only with the lists of its save, so the queue, the list, the
// song and its position always come from one save. Older versions kept each part in a key of
// its own (OLDER_PLAY_STATE_KEYS).
import { isCompactSongList, type CompactSongList } from './storedSongList';

export const PLAY_STATE_KEY = 'player_play_state';
export const PLAY_POSITION_KEY = 'player_play_position';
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

// The stored text of the lists (given as their JSON texts) of save `save`, with the song and
// position then. Both engines count a value against a quota of 5,242,880 per origin: Chromium
// in characters, WebKit in bytes, two a character for a text with any character above U+00FF.
// Such characters are written as escapes where that costs less than the doubled text.
export function playStateText(
  save: number,
  parts: { list?: string; queue?: string; song: string | null; time?: number },
): string {
  let text = `{"v":${VERSION},"save":${save},${songText(parts.song, parts.time)}`;
  if (parts.queue !== undefined) text += `,"queue":${parts.queue}`;
  if (parts.list !== undefined) text += `,"list":${parts.list}`;
  return narrowText(text + '}');
}

// The stored text of the song and position since save `save`.
export function playPositionText(save: number, song: string | null, time?: number): string {
  return narrowText(`{"v":${VERSION},"save":${save},${songText(song, time)}}`);
}

function songText(song: string | null, time?: number): string {
  const at = time !== undefined && Number.isFinite(time) ? `,"time":${JSON.stringify(time)}` : '';
  return `"song":${JSON.stringify(song)}${at}`;
}

const WIDE = /[^\u0000-\u00ff]/g;

function narrowText(json: string): string {
  if (!/[^\u0000-\u00ff]/.test(json)) return json;
  const escaped = json.replace(WIDE, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  return escaped.length < 2 * json.length ? escaped : json;
}

function parsed(text: string | null): Record<string, unknown> | undefined {
  if (text === null) return undefined;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return undefined;
  const r = v as Record<string, unknown>;
  return r.v === VERSION && typeof r.save === 'number' ? r : undefined;
}

function songOf(r: Record<string, unknown>): Pick<StoredPlayState, 'song' | 'time'> {
  const out: Pick<StoredPlayState, 'song' | 'time'> = { song: typeof r.song === 'string' && r.song.length > 0 ? r.song : null };
  if (typeof r.time === 'number' && Number.isFinite(r.time)) out.time = r.time;
  return out;
}

// The state of the stored texts (the lists', the position's), or undefined without lists.
export function parsePlayState(listsText: string | null, positionText: string | null = null): StoredPlayState | undefined {
  const lists = parsed(listsText);
  if (!lists) return undefined;
  const position = parsed(positionText);
  const state: StoredPlayState = songOf(position && position.save === lists.save ? position : lists);
  if (isCompactSongList(lists.queue)) state.queue = lists.queue;
  if (isCompactSongList(lists.list)) state.list = lists.list;
  return state;
}

// The parts of a queue of `length` songs kept when the whole does not fit: halves, quarters...
// down to none, each around the current song at `at` with as many songs to come as gone or one
// more (the songs to come matter most), or from the start without a current song.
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
