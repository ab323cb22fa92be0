// The play state as the page saved it (the queue and the source list, and the current song and
// its position, of one save), read from its stored texts: library songs as their database ids,
// other songs as their paths. Null when there is none.
const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const CHECK_WIDTH = 5;

export const PLAY_STATE_KEY = 'player_play_state';
export const PLAY_POSITION_KEY = 'player_play_position';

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

export function savedPlayState(listsText, positionText = null) {
  if (!listsText) return null;
  const lists = JSON.parse(listsText);
  const position = positionText ? JSON.parse(positionText) : null;
  const { song, time } = position?.save === lists.save ? position : lists;
  return { song, time, queue: entries(lists.queue), list: entries(lists.list) };
}
