// The one call of back-end commands.
import { invoke } from '../host';

// Rejects with what the back end reported: a text, or {code, message} for
// batch_move_music_files.
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(name, args);
}
