// The song list in the strip's snapshots: sent only when it is not the list the strip holds,
// since it may be a whole library's view. The lists are new arrays whenever they change; the
// length marks a change made in place.

export interface QueueMemo<T> {
  // The list to put into the next snapshot, or undefined when the strip holds it already.
  take(list: readonly T[]): readonly T[] | undefined;
  // The strip holds nothing (it was created again, reloaded, or a send failed).
  forget(): void;
}

export function queueMemo<T>(): QueueMemo<T> {
  let sent: { list: readonly T[]; length: number } | null = null;
  return {
    take(list) {
      if (sent && sent.list === list && sent.length === list.length) return undefined;
      sent = { list, length: list.length };
      return list;
    },
    forget() {
      sent = null;
    },
  };
}

// The strip's list after a snapshot: the one it brings, else the one it had.
export function nextQueue<T>(held: T[], snapshot: { queue?: unknown }): T[] {
  if (snapshot.queue === undefined) return held;
  return Array.isArray(snapshot.queue) ? (snapshot.queue as T[]) : [];
}
