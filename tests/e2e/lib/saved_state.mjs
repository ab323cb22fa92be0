// The play state as the page saved it (one value: the queue, the source list, the current song
// and its position), read from its stored text: library songs as their database ids, other
// songs as their paths. Null when there is none.
const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const CHECK_WIDTH = 5;

export const PLAY_STATE_KEY = 'player_play_state';

function entries(list) {
  if (!list) return undefined;
  const out = [];
  const paths = [...(list.p ?? [])];
  for (let at = 0; at < list.s.length;) {
    if (list.s[at] === '~') {
      out.push(paths.shift());
      at += 1;
      continue;
    }
    let id = 0;
    for (const c of list.s.slice(at, at + list.w)) id = id * 64 + DIGITS.indexOf(c);
    out.push(id);
    at += list.w + CHECK_WIDTH;
  }
  return out;
}

export function savedPlayState(text) {
  if (!text) return null;
  const v = JSON.parse(text);
  return { song: v.song, time: v.time, queue: entries(v.queue), list: entries(v.list) };
}
