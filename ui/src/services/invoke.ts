// The one call of back-end commands.
import { invoke, invokeList, type ListAnswer } from '../host';

export type { ListAnswer };

// Rejects with what the back end reported: a text, or {code, message} for
// batch_move_music_files.
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(name, args);
}

// A large list, unless the host tells that the list of the held version is still the list
// (then null).
export function invokeListCommand<T = unknown>(
  name: string,
  args: Record<string, unknown>,
  held: string | null,
): Promise<ListAnswer<T> | null> {
  return invokeList<T>(name, args, held);
}
