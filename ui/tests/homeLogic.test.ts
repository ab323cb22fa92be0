import { describe, expect, it } from 'vitest';
import {
  firstRows,
  homeScopeKey,
  isRowVisible,
  jumpLetter,
  letterAtOffset,
  memoryPage,
  qualityInputOf,
  qualitySubtitle,
  qualityTier,
  rootOfFolder,
  rowNumber,
  rowTitle,
  windowSlice,
  drawnRows,
  slotRotation,
} from '../src/logic/songTable';
import {
  gapOffset,
  nextInsertIndex,
  pressSelection,
  reorderPaths,
  sweepSelection,
  withDisplayedOrder,
} from '../src/logic/songDrag';
import { hasAlbumInfo, hasArtistInfo, placeSubmenu, showsDeleteFromDisk, submenuArtists } from '../src/logic/songMenu';
import { placeMenu } from '../src/logic/menuPlacement';
import {
  formatBitrate,
  formatFileSize,
  formatFormat,
  formatInfoDuration,
  formatSampleRate,
} from '../src/logic/songInfo';
import {
  albumDetailSortEntries,
  chosenSortMode,
  gradientIndex,
  isEntryMarked,
  localSortEntries,
  nameHash,
  playlistSortEntries,
  sortMenuPosition,
} from '../src/logic/homeSort';
import { cardStayMs, cardTexts, emptyState } from '../src/logic/firstImport';
import { getSongArtistNames } from '../src/logic/songOrder';
import type { LibraryScanProgress, LibrarySong } from '../src/types/library';

describe('song table windowing', () => {
  it.each([
    ['5 songs at the top of a 600 px list: all rows, no spacers', 5, 0, 600, 0, 5],
    ['500 songs at the top of 720 px: 10 visible + 20 below', 500, 0, 720, 0, 30],
    ['halfway down: 20 above, the visible rows, 20 below', 500, 250 * 72 + 30, 720, 230, 280],
    ['a partial row counts towards the visible rows', 500, 0, 730, 0, 31],
    ['at the very end the slice stops at the last row', 500, 495 * 72, 720, 475, 500],
    ['an empty list renders nothing', 0, 0, 600, 0, 0],
  ])('%s', (_, n, top, h, start, end) => {
    const s = windowSlice(n, top, h);
    expect([s.start, s.end]).toEqual([start, end]);
    expect(s.topSpacer).toBe(start * 72);
    expect(s.bottomSpacer).toBe((n - end) * 72);
  });

  // 600 px of view holds 9 rows (the ninth in part) at 72 px; 4 more on each side are drawn,
  // and every drawn row lies inside the rendered slice.
  it.each([
    [0, 600, 0, 14],
    [72 * 10 + 30, 600, 6, 24],
    [72 * 2, 600, 0, 16],
    [72 * 500, 0, 496, 505],
  ])('at scroll %i in %i px the drawn rows are [%i, %i)', (top, h, from, to) => {
    expect(drawnRows(top, h)).toEqual({ from, to });
    const s = windowSlice(100_000, top, h);
    expect(s.start).toBeLessThanOrEqual(from);
    expect(s.end).toBeGreaterThanOrEqual(to);
  });

  // Rows stand in slot order (index modulo the slot count), so a moved window keeps every
  // remaining row's element where it was and no element moves.
  it.each([
    ['the top of a long list', 100_000, 0, 720],
    ['one row down', 100_000, 72, 720],
    ['a window that wraps the slots', 100_000, 72 * 37 + 5, 720],
    ['the end of the list', 500, 495 * 72, 720],
    ['a list shorter than the slots', 12, 0, 720],
    ['a partial last row', 100_000, 72 * 1234, 730],
  ])('slot order at %s', (_, n, top, h) => {
    const slots = Math.ceil(h / 72) + 40;
    const s = windowSlice(n, top, h);
    const indices = Array.from({ length: s.end - s.start }, (_, i) => s.start + i);
    const at = slotRotation(s.start, indices.length, slots);
    const order = [...indices.slice(at), ...indices.slice(0, at)].map((i) => i % slots);
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(new Set(order).size).toBe(order.length);
  });

  it.each([
    [0, '01'],
    [8, '09'],
    [9, '10'],
    [99, '100'],
  ])('row index %i reads %s', (i, text) => expect(rowNumber(i)).toBe(text));

  it('a song without a title shows its file name without the last extension', () => {
    expect(rowTitle({ title: '', name: 'a.b.flac', path: '/m/a.b.flac' })).toBe('a.b');
    expect(rowTitle({ title: 'T', name: 'x.mp3', path: '/m/x.mp3' })).toBe('T');
  });

  it('memory keys: the page is kept from the last library page; the scope by view', () => {
    expect(memoryPage('/favorites', '/')).toBe('/favorites');
    expect(memoryPage('/settings', '/recent')).toBe('/recent');
    expect(homeScopeKey('folder', '', '/m/a', '/m')).toBe('folder::/m/a::/m');
    expect(homeScopeKey('artist', 'Bach', '', null)).toBe('artist::Bach');
    expect(homeScopeKey('statistics', '', '', null)).toBe('statistics');
    expect(homeScopeKey('all', 'x', '', null)).toBe('all');
  });

  it('the current row is visible while any part of it is inside the box', () => {
    expect(isRowVisible(10, 0, 720)).toBe(false);
    expect(isRowVisible(9, 0, 720)).toBe(true);
    expect(isRowVisible(0, 72, 720)).toBe(false);
    expect(isRowVisible(0, 71, 720)).toBe(true);
  });

  it('the locate rule takes the longest root holding the folder, with "/" only and case kept', () => {
    const roots = ['/music', '/music/classic/', '/Music'];
    expect(rootOfFolder(roots, '/music/classic/bach')).toBe('/music/classic/');
    expect(rootOfFolder(roots, '/music/pop')).toBe('/music');
    expect(rootOfFolder(roots, '/Music/x')).toBe('/Music');
    expect(rootOfFolder(roots, '/musicals')).toBeNull();
    expect(rootOfFolder(['/m\\a'], '/m/a')).toBeNull();
  });
});

describe('letter rail', () => {
  const first = firstRows(['A', 'A', 'C', 'C', 'Z']);
  it.each([
    ['a letter with rows', 'C', 'C'],
    ['B without rows goes to C, the following one first', 'B', 'C'],
    ['D goes back to C (C at distance 1, E has none)', 'D', 'C'],
    ['"#" goes to Z', '#', 'Z'],
    ['"0" goes to A', '0', 'A'],
  ])('%s', (_, letter, target) => expect(jumpLetter(first, letter)).toBe(target));

  it('an empty rail has no target; the first row of each letter is remembered', () => {
    expect(jumpLetter(new Map(), 'A')).toBeNull();
    expect(first.get('C')).toBe(2);
  });

  it.each([
    [100, 100, 280, 0],
    [90, 100, 280, 0],
    [110, 100, 280, 1],
    [379, 100, 280, 27],
    [500, 100, 280, 27],
  ])('y %i on a rail at %i of %i px is letter %i', (y, top, h, i) => expect(letterAtOffset(y, top, h)).toBe(i));
});

describe('quality badge', () => {
  const q = (over: Partial<Parameters<typeof qualityTier>[0]>) => ({
    bitrate: 0,
    sampleRate: 0,
    bitDepth: 0,
    format: '',
    codec: '',
    container: '',
    ...over,
  });
  it.each([
    ['FLAC 16 bit / 44.1 kHz', q({ format: 'flac', bitDepth: 16, sampleRate: 44100, bitrate: 900 }), 'SQ'],
    ['FLAC 24 bit / 44.1 kHz', q({ format: 'flac', bitDepth: 24, sampleRate: 44100 }), 'HR'],
    ['FLAC 16 bit / 48 kHz', q({ format: 'flac', bitDepth: 16, sampleRate: 48000 }), 'HR'],
    ['AAC 256 kbps', q({ format: 'aac', bitrate: 256 }), 'HQ'],
    ['MP3 256 kbps', q({ format: 'mp3', bitrate: 256 }), null],
    ['MP3 320 kbps', q({ format: 'mp3', bitrate: 320 }), 'HQ'],
    ['the codec wins over the format', q({ format: 'flac', codec: 'mp3', bitrate: 256, bitDepth: 24 }), null],
    ['format in capitals', q({ format: 'WAV', bitDepth: 16, sampleRate: 44100 }), 'SQ'],
    ['ALAC in an m4a', q({ format: 'm4a', codec: 'alac', bitDepth: 24, sampleRate: 96000 }), 'HR'],
  ])('%s', (_, input, tier) => expect(qualityTier(input)).toBe(tier));

  it.each([
    [q({ format: 'flac', bitDepth: 16, sampleRate: 44100, bitrate: 905 }), '16-bit · 44.1 kHz · FLAC · 905 kbps'],
    [q({ format: 'm4a', codec: 'alac', container: 'mp4', bitDepth: 24, sampleRate: 96000 }), '24-bit · 96 kHz · ALAC / MP4'],
    [q({ format: 'mp3', container: 'mp3', sampleRate: 48000, bitrate: 320 }), '48 kHz · MP3 · 320 kbps'],
  ])('subtitle %#', (input, text) => expect(qualitySubtitle(input)).toBe(text));

  // One 24-bit ALAC song as the scan answers it and as the stored list gives it after a start.
  const scanned = {
    id: null, path: '/m/hi.m4a', bitrate: 1800, sample_rate: 96000, bit_depth: 24, format: 'm4a',
    container: 'mov', codec: 'alac', file_size: 4096,
  };
  const listed = {
    id: 7, path: '/m/hi.m4a', bitrate: 1800, sample_rate: 96000, bit_depth: 24, format: 'm4a',
    file_modified_at: 1, codec: 'alac', container: 'mov',
  };
  it.each([
    ['scan record', scanned, 'HR'],
    ['listed row', listed, 'HR'],
    ['row without codec', { ...listed, codec: null, container: null }, 'HQ'],
    ['row of an unknown bitrate', { path: '/m/x.mp3', format: 'mp3' }, null],
  ])('the badge of a %s', (_, song, tier) => expect(qualityTier(qualityInputOf(song))).toBe(tier));

  it('reads absent facts as 0 or empty', () => {
    expect(qualityInputOf({ bitrate: null, sample_rate: null, bit_depth: null, codec: null })).toEqual(q({}));
    expect(qualityInputOf(listed)).toEqual(qualityInputOf(scanned));
  });
});

describe('sort menus', () => {
  const entry = (list: typeof localSortEntries, label: string) => list.find((e) => e.label === label)!;
  it.each([
    ['音轨号 with track_number current turns over', albumDetailSortEntries, '音轨号', 'track_number', 'track_number_desc'],
    ['音轨号 again turns back', albumDetailSortEntries, '音轨号', 'track_number_desc', 'track_number'],
    ['添加时间 from another mode sets the first', localSortEntries, '添加时间', 'title', 'added_at'],
    ['添加时间 turns over', localSortEntries, '添加时间', 'added_at', 'added_at_asc'],
    ['修改时间 from its second mode sets the first', localSortEntries, '修改时间', 'file_modified_at_asc', 'file_modified_at'],
    ['a plain entry sets its mode', playlistSortEntries, '文件名', 'custom', 'name'],
  ])('%s', (_, list, label, current, next) => expect(chosenSortMode(entry(list, label), current)).toBe(next));

  it('the entry whose mode the current mode starts with is marked', () => {
    expect(isEntryMarked(entry(localSortEntries, '添加时间'), 'added_at_asc')).toBe(true);
    expect(isEntryMarked(entry(localSortEntries, '歌曲名'), 'added_at')).toBe(false);
  });

  it('the menu is right-aligned to a button past the middle of the window, else left-aligned', () => {
    expect(sortMenuPosition({ left: 700, right: 760, bottom: 100 }, 1200)).toEqual({ top: 108, right: 440 });
    expect(sortMenuPosition({ left: 300, right: 360, bottom: 100 }, 1200)).toEqual({ top: 108, left: 300 });
  });

  it('placeholder gradients follow the 32-bit hash', () => {
    expect(nameHash('a')).toBe(97);
    expect(nameHash('ab')).toBe(97 * 31 + 98);
    const long = 'x'.repeat(40);
    expect(Number.isInteger(nameHash(long)) && Math.abs(nameHash(long)) < 2 ** 31 + 1).toBe(true);
    expect(gradientIndex('ab')).toBe((97 * 31 + 98) % 8);
  });
});

describe('song information formats', () => {
  it.each([
    [1536, '1.50 KB'],
    [10485760, '10.0 MB'],
    [150, '150 B'],
    [0, '无'],
    [null, '无'],
    [1024 ** 5 * 3, '3072 TB'],
    [200 * 1024, '200 KB'],
  ])('%s bytes read %s', (bytes, text) => expect(formatFileSize(bytes)).toBe(text));

  it('durations, rates, bitrate and format', () => {
    expect(formatInfoDuration(30.4)).toBe('0:30');
    expect(formatInfoDuration(605)).toBe('10:05');
    expect(formatInfoDuration(0)).toBe('无');
    expect(formatSampleRate(44100)).toBe('44.1 kHz');
    expect(formatSampleRate(48000)).toBe('48.0 kHz');
    expect(formatSampleRate(null)).toBe('无');
    expect(formatBitrate(0)).toBe('待扫描');
    expect(formatBitrate(319.6)).toBe('320 kbps');
    expect(formatFormat('flac', 'ogg')).toBe('FLAC');
    expect(formatFormat('', 'ogg')).toBe('OGG');
    expect(formatFormat('', '')).toBe('无');
  });
});

describe('song drag', () => {
  const L = ['a', 'b', 'c', 'd'];
  it.each([
    ['{b} onto d', ['b'], 'd', ['a', 'c', 'd', 'b'], true],
    ['{d} onto b', ['d'], 'b', ['a', 'd', 'b', 'c'], true],
    ['{b, d} onto a', ['b', 'd'], 'a', ['b', 'd', 'a', 'c'], true],
    ['the target inside the moving set', ['b', 'c'], 'c', L, false],
    ['nothing moving', ['x'], 'a', L, false],
    ['a target not in the list puts them at the end', ['a'], 'zz', ['b', 'c', 'd', 'a'], true],
    ['{c} onto b: moving up inserts before it', ['c'], 'b', ['a', 'c', 'b', 'd'], true],
  ])('reorder %s', (_, moving, target, list, changed) => {
    expect(reorderPaths(L, new Set(moving), target)).toEqual({ list, changed });
  });

  it('a playlist reorder keeps the entries that are not displayed in their places', () => {
    expect(withDisplayedOrder(['a', 'gone', 'b', 'c', 'x'], ['c', 'a', 'b'])).toEqual(['c', 'gone', 'a', 'b', 'x']);
  });

  it.each([
    ['none yet, pointer on row 0: stays', 30, -1, 9, -1],
    ['none yet, pointer on row 3 passes 1.5 rows', 3 * 72 + 10, -1, 9, 3],
    ['within half a row above and 1.5 rows below: stays', 5 * 72 + 100, 5, 9, 5],
    ['more than half a row above: moves up', 4 * 72 + 30, 5, 9, 4],
    ['past 1.5 rows below: moves down', 6 * 72 + 40, 5, 9, 6],
    ['below the end: clamped to the last index', 20 * 72, 5, 9, 9],
  ])('insert index: %s', (_, y, current, last, next) => expect(nextInsertIndex(y, current, last)).toBe(next));

  const rows = ['r0', 'r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7'];
  it('batch: Shift-press row 7 with anchor 3 selects 3 to 7; a plain press toggles and anchors', () => {
    const r = pressSelection(rows, new Set(['r3']), 3, 7, true);
    expect([...r.selected].sort()).toEqual(['r3', 'r4', 'r5', 'r6', 'r7']);
    expect(r.anchor).toBe(3);
    expect(r.direction).toBe('select');
    const t = pressSelection(rows, new Set(['r2']), 3, 2, false);
    expect([...t.selected]).toEqual([]);
    expect(t).toMatchObject({ anchor: 2, direction: 'deselect' });
  });

  it('a sweep applies its direction to every row between anchor and pointer', () => {
    expect([...sweepSelection(rows, new Set(['r0']), 1, 3, 'select')].sort()).toEqual(['r0', 'r1', 'r2', 'r3']);
    expect([...sweepSelection(rows, new Set(rows), 5, 2, 'deselect')].sort()).toEqual(['r0', 'r1', 'r6', 'r7']);
  });

  it.each([
    ['the dragged row moves to the insert index', 2, 2, 5, 3],
    ['moving down, rows after it up to the index move up', 4, 2, 5, -1],
    ['moving down, the row past the index stays', 6, 2, 5, 0],
    ['moving up, rows from the index up to it move down', 3, 5, 2, 1],
    ['no insert index, nothing moves', 3, 5, -1, 0],
  ])('gap: %s', (_, index, dragged, insert, offset) => expect(gapOffset(index, dragged, insert)).toBe(offset));
});

describe('song context menu', () => {
  const song = (over: Partial<LibrarySong>): LibrarySong =>
    ({ path: '/m/a.mp3', name: 'a.mp3', title: 'a', artist: '', artist_names: [], effective_artist_names: [], album: '', album_key: '', ...over }) as LibrarySong;
  it.each([
    ['two valid credited artists', song({ artist_names: ['A', ' B ', 'a'] }), ['A', 'B', 'a']],
    ['effective names first', song({ effective_artist_names: ['X', 'Y'], artist_names: ['A', 'B'] }), ['X', 'Y']],
    ['one effective name falls back to the credits', song({ effective_artist_names: ['X'], artist_names: ['A', 'B'] }), ['A', 'B']],
    ['Unknown and blanks are dropped, duplicates once', song({ artist_names: ['Unknown', ' ', 'A', 'A'] }), []],
  ])('submenu: %s', (_, s, names) => expect(submenuArtists(s)).toEqual(names));

  it.each([
    ['artist "Unknown" and no credits', song({ artist: 'Unknown' }), false],
    ['a plain artist', song({ artist: 'Bach' }), true],
    ['only a credit', song({ artist: '', artist_names: ['Bach'], effective_artist_names: ['Bach'] }), true],
  ])('artist information: %s', (_, s, has) => expect(hasArtistInfo(s, getSongArtistNames(s))).toBe(has));

  it.each([
    ['an empty album with key unknown::x', song({ album: '', album_key: 'unknown::x' }), false],
    ['UNKNOWN::x counts as unknown too', song({ album: '', album_key: 'UNKNOWN::x' }), false],
    ['a key alone', song({ album: '', album_key: 'Live::Band' }), true],
    ['an album name', song({ album: 'Live' }), true],
    ['album "unknown"', song({ album: ' unknown ' }), false],
  ])('album information: %s', (_, s, has) => expect(hasAlbumInfo(s)).toBe(has));

  it('the red entry only in the folder view in management mode', () => {
    expect(showsDeleteFromDisk(true, true)).toBe(true);
    expect(showsDeleteFromDisk(true, false)).toBe(false);
    expect(showsDeleteFromDisk(false, true)).toBe(false);
  });

  it.each([
    ['room below and right', 100, 100, 800, { x: 100, y: 100 }],
    ['10 px above the bottom opens upwards', 100, 790, 800, { x: 100, y: 490 }],
    ['past the right edge opens leftwards', 1100, 100, 800, { x: 900, y: 100 }],
    ['kept 8 px from the top and left', 2, 250, 500, { x: 8, y: 8 }],
  ])('menu placement (200 x 300 menu): %s', (_, x, y, windowHeight, at) => {
    expect(placeMenu(x, y, 200, 300, 1200, windowHeight)).toEqual(at);
  });

  it('the submenu sits right of the entry, flips left at the edge, and stays above the bottom', () => {
    expect(placeSubmenu({ left: 100, right: 300, top: 200 }, 150, 100, 1200, 800)).toEqual({ x: 308, y: 194 });
    expect(placeSubmenu({ left: 1000, right: 1180, top: 200 }, 150, 100, 1200, 800)).toEqual({ x: 842, y: 194 });
    expect(placeSubmenu({ left: 100, right: 300, top: 750 }, 150, 100, 1200, 800)).toEqual({ x: 308, y: 692 });
  });
});

describe('empty states and the first-import card', () => {
  const progress = (over: Partial<LibraryScanProgress>): LibraryScanProgress => ({
    phase: 'parsing',
    current: 0,
    total: 0,
    folder_path: '',
    folder_index: 1,
    folder_total: 1,
    message: null,
    done: false,
    failed: false,
    ...over,
  });

  it.each([
    ['finished 200 ms after the start stays 1400 ms', 1000, 1200, 1400],
    ['finished after 2 s stays 900 ms', 1000, 3000, 900],
  ])('%s', (_, start, now, ms) => expect(cardStayMs(start, now)).toBe(ms));

  it.each([
    ['total 0: 12 % and indeterminate', progress({ total: 0 }), 0, 12, true, '解析信息', '正在准备导入'],
    ['1 of 100: 8 %', progress({ current: 1, total: 100, folder_path: ' /m ' }), 0, 8, false, '1 / 100', '/m'],
    ['half way', progress({ current: 50, total: 100 }), 0, 50, false, '50 / 100', '解析信息'],
    ['done with songs', progress({ done: true, phase: 'complete', current: 3, total: 3 }), 3, 100, false, '3 首已入库', '现在可以开始浏览、搜索和播放'],
    ['done without songs', progress({ done: true, phase: 'complete' }), 0, 100, false, '未发现歌曲', '现在可以开始浏览、搜索和播放'],
    ['failed', progress({ failed: true, done: true, phase: 'error' }), 0, 12, false, '导入已中断', '重新扫描后会继续建立音乐库'],
    ['two folders, nothing counted yet', progress({ folder_index: 2, folder_total: 2 }), 0, 12, true, '解析信息', '文件夹 2/2'],
  ])('card: %s', (_, p, songs, percent, indeterminate, count, note) => {
    expect(cardTexts(p, songs)).toMatchObject({ percent, indeterminate, count, note });
  });

  it('card titles', () => {
    expect(cardTexts(progress({}), 0).title).toBe('即将开始美妙的音乐之旅...');
    expect(cardTexts(progress({ done: true }), 3).title).toBe('万籁俱寂，静待乐起。');
    expect(cardTexts(progress({ done: true }), 0).title).toBe('这次没有发现可导入的歌曲');
    expect(cardTexts(progress({ failed: true }), 0).title).toBe('这段音乐之旅暂时被打断了');
  });

  const base = { view: 'all', query: '', libraryEmpty: true, hasFolders: false, cardShowing: false, checking: false, lastScanFailed: false };
  it.each([
    ['a new user', {}, { kind: 'onboarding' }],
    ['a search in the folder view', { view: 'folder', query: ' x ' }, { kind: 'message', text: '未找到匹配的歌曲' }],
    ['an empty folder', { view: 'folder', libraryEmpty: false }, { kind: 'message', text: '该文件夹内暂无歌曲' }],
    ['an empty playlist', { view: 'playlist', libraryEmpty: false }, { kind: 'message', text: '歌单暂无歌曲' }],
    ['the start-up check', { hasFolders: true, checking: true }, { kind: 'checking' }],
    ['a failed scan', { hasFolders: true, lastScanFailed: true }, { kind: 'empty-result', title: '暂时无法读取你的音乐库' }],
    ['nothing found', { hasFolders: true }, { kind: 'empty-result', title: '未在当前音乐库中发现可导入音频' }],
    ['the card showing', { cardShowing: true }, { kind: 'message', text: '列表为空' }],
  ])('empty list: %s', (_, over, state) => expect(emptyState({ ...base, ...over })).toMatchObject(state));
});
