// The songs whose full covers the player page keeps at hand: the current one, the first of
// the play-next list, and the current one's neighbours in the queue (wrapping around).

export function coverNeighbourhood(current: string, playNext: readonly string[], queue: readonly string[]): string[] {
  const out: string[] = [];
  const add = (p: string | undefined) => {
    if (p && !out.includes(p) && out.length < 4) out.push(p);
  };
  add(current);
  add(playNext[0]);
  const at = queue.indexOf(current);
  if (queue.length > 1 && at >= 0) {
    add(queue[(at - 1 + queue.length) % queue.length]);
    add(queue[(at + 1) % queue.length]);
  }
  return out;
}
