// The play queue when a song starts playing.

export interface QueueOptions {
  preserveQueue?: boolean;
  insertAfterCurrent?: boolean;
}

// queue, view: song paths; previous: the path of the song that played before, if any.
export function queueForPlay(
  queue: readonly string[],
  song: string,
  previous: string | null,
  view: readonly string[],
  options: QueueOptions = {},
): string[] {
  if (options.preserveQueue) return [...queue];
  if (options.insertAfterCurrent) {
    if (previous === song) return queue.length ? [...queue] : [song];
    const rest = queue.filter((p) => p !== song);
    if (previous === null) return [song];
    const list = rest.length ? rest : [previous];
    const at = list.indexOf(previous);
    if (at < 0) return [previous, song, ...list];
    return [...list.slice(0, at + 1), song, ...list.slice(at + 1)];
  }
  if (view.includes(song)) return [...view];
  if (!queue.includes(song)) return queue.length ? [...queue, song] : [song];
  return [...queue];
}

const NONE: ReadonlySet<string> = new Set();

export const SHUFFLE_STACK_LIMIT = 256;

export function pushLimited(stack: readonly string[], path: string, limit = SHUFFLE_STACK_LIMIT): string[] {
  const next = [...stack, path];
  return next.length > limit ? next.slice(next.length - limit) : next;
}

// The list next and previous walk: the queue, or the source list when the queue is empty.
export function walkList<T>(queue: readonly T[], source: readonly T[]): readonly T[] {
  return queue.length ? queue : source;
}

// The index after the current song's, wrapping to the start; a current song outside the
// list plays the first. Songs in `skip` are passed over; -1 when every song is.
export function nextIndex(paths: readonly string[], current: string | null, skip: ReadonlySet<string> = NONE): number {
  if (paths.length === 0) return -1;
  const at = current === null ? -1 : paths.indexOf(current);
  for (let step = 1; step <= paths.length; step++) {
    const i = (at + step + paths.length) % paths.length;
    if (!skip.has(paths[i])) return i;
  }
  return -1;
}

// The index before the current song's, wrapping to the end; a current song outside the
// list plays the last, as next then plays the first.
export function prevIndex(paths: readonly string[], current: string | null): number {
  if (paths.length === 0) return -1;
  const at = current === null ? -1 : paths.indexOf(current);
  if (at < 0) return paths.length - 1;
  return (at - 1 + paths.length) % paths.length;
}

// A random index: the only song of a list of one; otherwise any song but the current one,
// each equally likely (the first when every song is the current one). Songs in `skip` are
// never picked; -1 when every song is skipped.
export function randomIndex(
  paths: readonly string[],
  current: string | null,
  random: () => number = Math.random,
  skip: ReadonlySet<string> = NONE,
): number {
  const open: number[] = [];
  paths.forEach((p, i) => {
    if (!skip.has(p)) open.push(i);
  });
  if (open.length === 0) return -1;
  if (open.length === 1) return open[0];
  const others = open.filter((i) => paths[i] !== current);
  if (others.length === 0) return open[0];
  return others[Math.min(others.length - 1, Math.floor(random() * others.length))];
}

export const PLAY_MODES = 3;
export const nextPlayMode = (mode: number) => (mode + 1) % PLAY_MODES;
