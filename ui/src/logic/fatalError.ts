// The texts of the fatal-error page.

export const FATAL_ERROR_KEY = 'tavro_last_fatal_error';
export const FATAL_SENTENCE = '应用启动时发生异常。请把下面的错误信息反馈给开发者。';

export function fatalErrorDetails(error: unknown): string {
  if (error instanceof Error) {
    const head = `${error.name}: ${error.message}`;
    return error.stack ? `${head}\n\n${error.stack}` : head;
  }
  if (typeof error === 'string') return error;
  try {
    const json = JSON.stringify(error, null, 2);
    if (json !== undefined) return json;
  } catch {
    // falls through to the plain text form
  }
  return String(error);
}

// Browsers report a ResizeObserver that skipped notifications for one frame as a window error
// with no error object; nothing failed, so it must not replace the interface.
export function isBenignWindowError(error: unknown, message: string): boolean {
  return (error === null || error === undefined) && /^ResizeObserver loop\b/.test(message);
}
