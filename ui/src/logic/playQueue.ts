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

export const SHUFFLE_STACK_LIMIT = 256;

export function pushLimited(stack: readonly string[], path: string, limit = SHUFFLE_STACK_LIMIT): string[] {
  const next = [...stack, path];
  return next.length > limit ? next.slice(next.length - limit) : next;
}
