// A song list as the page saves it: library songs by their database id, any other song by
// its path. At 100,000 songs a list of paths outgrows the webview's storage (5 MB in
// WebKit, counted in bytes; 5 M characters in Chromium); a list of ids stays far inside it.
export type StoredSongList = (number | string)[];

const isId = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

export function encodeSongList(paths: readonly string[], idOf: (path: string) => number | null | undefined): StoredSongList {
  return paths.map((p) => {
    const id = idOf(p);
    return isId(id) ? id : p;
  });
}

// The paths of a saved list: ids the lookup does not know and entries of neither kind drop
// out. Undefined when the saved value is no list.
export function decodeSongList(raw: unknown, pathOfId: (id: number) => string | undefined): string[] | undefined {
  if (!Array.isArray(raw)) return undefined;
  const out: string[] = [];
  for (const e of raw) {
    if (typeof e === 'string' && e.length > 0) out.push(e);
    else if (isId(e)) {
      const p = pathOfId(e);
      if (p !== undefined) out.push(p);
    }
  }
  return out;
}
