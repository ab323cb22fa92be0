// The sort menus of Home's headers: their entries, the toggles, the marked entry, and the
// menu's place under its button.
export interface SortEntry {
  label: string;
  mode: string;
  toggle?: string;
}

export const localSortModes = [
  'title',
  'artist',
  'added_at',
  'added_at_asc',
  'file_modified_at',
  'file_modified_at_asc',
  'custom',
] as const;

// The library's order that a start restores from its stored text: the title order's old names
// are the title order; null for none or one unknown.
export function storedLocalSortMode(stored: string | null): string | null {
  const mode = stored === 'name' || stored === 'default' ? 'title' : stored;
  return mode !== null && (localSortModes as readonly string[]).includes(mode) ? mode : null;
}

export const localSortEntries: SortEntry[] = [
  { label: '歌曲名', mode: 'title' },
  { label: '歌手', mode: 'artist' },
  { label: '添加时间', mode: 'added_at', toggle: 'added_at_asc' },
  { label: '修改时间', mode: 'file_modified_at', toggle: 'file_modified_at_asc' },
  { label: '自定义', mode: 'custom' },
];

export const albumDetailSortEntries: SortEntry[] = [
  { label: '音轨号', mode: 'track_number', toggle: 'track_number_desc' },
  { label: '歌曲名', mode: 'title' },
  { label: '歌手', mode: 'artist' },
  { label: '添加时间', mode: 'added_at', toggle: 'added_at_asc' },
  { label: '修改时间', mode: 'file_modified_at', toggle: 'file_modified_at_asc' },
];

export const playlistSortEntries: SortEntry[] = [
  { label: '歌曲名', mode: 'title' },
  { label: '文件名', mode: 'name' },
  { label: '歌手', mode: 'artist' },
  { label: '添加时间', mode: 'added_at', toggle: 'added_at_asc' },
  { label: '自定义', mode: 'custom' },
];

// A toggling entry chosen while its first mode is current switches to the second.
export function chosenSortMode(entry: SortEntry, current: string): string {
  return entry.toggle && current === entry.mode ? entry.toggle : entry.mode;
}

export const isEntryMarked = (entry: SortEntry, current: string) => current.startsWith(entry.mode);

export const isEntryReversed = (entry: SortEntry, current: string) => !!entry.toggle && current === entry.toggle;

export function sortMenuPosition(button: { left: number; right: number; bottom: number }, windowWidth: number) {
  const top = button.bottom + 8;
  return button.left > windowWidth / 2 ? { top, right: windowWidth - button.right } : { top, left: button.left };
}

// Placeholder gradients of the header covers: a 32-bit string hash.
export function nameHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (text.charCodeAt(i) + ((h << 5) - h)) | 0;
  return h;
}

export const gradientIndex = (text: string, count = 8) => Math.abs(nameHash(text)) % count;
