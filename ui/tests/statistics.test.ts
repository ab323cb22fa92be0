import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const f = await import('../src/logic/statisticsFormat');
const { useStatisticsStore } = await import('../src/stores/statistics');

const hours = (set: Record<number, number>) => Array.from({ length: 24 }, (_, h) => set[h] ?? 0);

describe('statistics figures', () => {
  it.each([
    [90061, '1D 1H'],
    [59, '59S'],
    [0, '0S'],
    [3600, '1H 0M'],
    [61, '1M 1S'],
    [-5, '0S'],
  ])('library duration %s s reads %s', (s, text) => expect(f.formatLibraryDuration(s)).toBe(text));

  it.each([
    [0, '0S'],
    [3599, '59M 59S'],
    [3600, '1H 0M'],
    [90061, '25H 1M'],
    [7, '0M 7S'],
  ])('listening time %s s reads %s', (s, text) => expect(f.formatListeningTime(s)).toBe(text));

  it.each([
    [1536, '1.5 KB'],
    [1073741824, '1.0 GB'],
    [1048576, '1.0 MB'],
    [0, '0.0 KB'],
    [1024 ** 3 - 1, '1024.0 MB'],
  ])('%s bytes read %s', (b, text) => expect(f.formatFileSize(b)).toBe(text));

  it.each([
    [0, 0, '0%'],
    [1, 3, '33.3%'],
    [5, 5, '100.0%'],
  ])('lossless %s of %s reads %s', (l, t, text) => expect(f.formatLosslessShare(l, t)).toBe(text));

  it.each([
    [hours({}), '深夜 0:00 - 1:00'],
    [hours({ 9: 4, 20: 4 }), '上午 9:00 - 10:00'],
    [hours({ 12: 1 }), '中午 12:00 - 13:00'],
    [hours({ 14: 2, 3: 1 }), '下午 14:00 - 15:00'],
    [hours({ 21: 3 }), '晚上 21:00 - 22:00'],
    [hours({ 22: 3 }), '深夜 22:00 - 23:00'],
    [hours({ 5: 3 }), '深夜 5:00 - 6:00'],
    [hours({ 6: 3 }), '上午 6:00 - 7:00'],
    [hours({ 23: 1 }), '深夜 23:00 - 24:00'],
  ])('peak hour of %j reads %s', (h, text) => expect(f.peakHourLabel(h)).toBe(text));

  it.each([
    [59, '59s'],
    [60, '1m'],
    [3599, '59m'],
  ])('listened %s s reads %s', (v, text) => expect(f.formatListenedSeconds(v)).toBe(text));

  // Widths of the overview's row: 1200 × 800 and 960 × 600 windows give about 944 and 704 px.
  it.each([
    [6, 944, 3],
    [6, 704, 3],
    [6, 1400, 6],
    [6, 500, 3],
    [6, 320, 2],
    [6, 100, 1],
    [5, 944, 5],
    [5, 704, 3],
    [4, 704, 4],
    [4, 500, 2],
    [1, 0, 1],
  ])('%s cards in %s px stand in %s columns', (count, width, columns) => {
    expect(f.overviewColumns(count, width)).toBe(columns);
  });

  it.each([2, 3, 4, 5, 6])('%s cards: wherever three fit side by side, none stands alone on a row', (count) => {
    for (let width = 3 * 150 + 2 * 16; width <= 1600; width += 4) {
      const columns = f.overviewColumns(count, width);
      const rows = Math.ceil(count / columns);
      expect(rows === 1 || count - (rows - 1) * columns > 1, `${width} px: ${columns} columns`).toBe(true);
    }
  });

  it('the export file name uses the local time in two-digit fields', () => {
    expect(f.exportFileName(new Date(2024, 2, 5, 7, 8, 9))).toBe('TavroStats_2024-03-05_07-08-09.json');
    expect(f.exportFileName(new Date(2025, 11, 31, 23, 59, 0))).toBe('TavroStats_2025-12-31_23-59-00.json');
  });

  it('pie arcs start where the earlier ones ended and empty segments are left out', () => {
    const { total, segments } = f.pieSegments([
      { key: 'a', name: 'A', label: '', value: 1 },
      { key: 'b', name: 'B', label: '', value: 0 },
      { key: 'c', name: 'C', label: '', value: 3 },
    ]);
    expect(total).toBe(4);
    expect(segments.map((s) => s.key)).toEqual(['a', 'c']);
    expect(segments[0].share).toBe(25);
    expect(segments[1].offset).toBeCloseTo(f.PIE_CIRCUMFERENCE / 4);
    expect(segments[1].length).toBeCloseTo((f.PIE_CIRCUMFERENCE * 3) / 4);
    expect(f.pieSegments([{ key: 'a', name: 'A', label: '', value: 0 }]).segments).toEqual([]);
  });

  it('hidden cards: a list of texts, nothing for no key, a failure for something else', () => {
    expect([...f.readHiddenCards('["总歌曲", 3]')]).toEqual(['总歌曲']);
    expect(f.readHiddenCards(null).size).toBe(0);
    expect(() => f.readHiddenCards('{')).toThrow();
    expect(() => f.readHiddenCards('{"a":1}')).toThrow();
  });

  it.each([
    ['/m/a.mp3', { title: 'T', artist: 'A' }, { title: 'T', artist: 'A', inLibrary: true }],
    ['/m/a.mp3', { title: '', name: 'a.mp3', artist: '' }, { title: 'a.mp3', artist: '未知艺术家', inLibrary: true }],
    ['/m/gone.flac', undefined, { title: 'gone.flac', artist: '源文件已不存在', inLibrary: false }],
    ['', undefined, { title: '已删除歌曲', artist: '源文件已不存在', inLibrary: false }],
  ])('top song %s', (path, song, row) => expect(f.topSongRow(path, song)).toEqual(row));
});

describe('statistics store', () => {
  const libraryStats = { total_songs: 3 };
  const behavior = (n: number) => ({ total_plays: n, hour_distribution: hours({}) });

  beforeEach(() => {
    setActivePinia(createPinia());
    backEnd.reset();
    vi.useFakeTimers();
    let plays = 0;
    backEnd.on('get_library_stats', () => libraryStats);
    backEnd.on('get_behavior_stats', () => behavior(++plays));
    backEnd.on('get_quality_distribution', () => ({ hires: 1 }));
  });
  afterEach(() => vi.useRealTimers());

  it('loads what is absent once; present behaviour figures stay for another range', async () => {
    const s = useStatisticsStore();
    await s.ensureLoaded('Days30');
    expect(backEnd.named('get_behavior_stats').map((c) => c.args)).toEqual([{ timeRange: { type: 'Days30' } }]);
    expect(s.lastUpdated).not.toBeNull();
    await s.ensureLoaded('All');
    expect(s.currentBehaviorTimeRange).toBe('All');
    expect(backEnd.named('get_behavior_stats')).toHaveLength(1);
    expect(backEnd.named('get_library_stats')).toHaveLength(1);
  });

  it('a load failure keeps its text and ends the loading', async () => {
    backEnd.on('get_library_stats', () => {
      throw 'database is locked';
    });
    const s = useStatisticsStore();
    await s.ensureLoaded();
    expect(s.error).toBe('database is locked');
    expect(s.loading).toBe(false);
    await expect(s.refreshAll()).rejects.toBe('database is locked');
    expect(s.isRefreshing).toBe(false);
  });

  it('a refresh while one runs is ignored', async () => {
    const s = useStatisticsStore();
    const first = s.refreshAll('Days7');
    await s.refreshAll('All');
    await first;
    expect(backEnd.named('get_library_stats')).toHaveLength(1);
    expect(s.currentBehaviorTimeRange).toBe('Days7');
  });

  it('the heavy data goes 60 s after leaving, unless the page comes back first', async () => {
    const s = useStatisticsStore();
    await s.ensureLoaded();
    await s.ensureQualityDistribution();
    s.scheduleHeavyDataRelease();
    vi.advanceTimersByTime(59_000);
    await s.ensureLoaded();
    vi.advanceTimersByTime(5_000);
    expect(s.stats).not.toBeNull();
    s.scheduleHeavyDataRelease();
    vi.advanceTimersByTime(60_000);
    await settle();
    expect([s.stats, s.behaviorStats, s.qualityDistribution, s.formatDistribution]).toEqual([null, null, null, null]);
  });
});
