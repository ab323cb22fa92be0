import { describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import { createPinia } from 'pinia';
import { createMemoryHistory, createRouter } from 'vue-router';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

import SongTable from '../src/components/SongTable.vue';
import { useCollectionsStore } from '../src/stores/collections';
import { useCoverCache } from '../src/composables/useCoverCache';
import type { LibrarySong } from '../src/types/library';

const song = (i: number): LibrarySong =>
  ({ path: `/m/${i}.flac`, title: `Song ${i}`, artist: 'A', album: 'B', duration: 61, format: 'flac' }) as LibrarySong;

async function mountTable(songs: LibrarySong[], thumbnail: (args: unknown) => unknown = () => '') {
  const pinia = createPinia();
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { template: '<div/>' } }] });
  await router.push('/');
  backEnd.reset();
  for (const command of ['get_library_songs_cached', 'get_library_folders', 'get_library_artist_catalog', 'get_library_album_catalog', 'get_library_hierarchy'])
    backEnd.on(command, () => []);
  backEnd.on('get_song_cover_thumbnail', thumbnail);
  const w = mount(SongTable, { props: { songs }, global: { plugins: [pinia, router] } });
  await settle();
  return w;
}

const titles = (w: Awaited<ReturnType<typeof mountTable>>) => w.findAll('.song-row .song-title').map((t) => t.text());

describe('the song table rows', () => {
  it('a record changed in place shows its new facts once the list comes again', async () => {
    const songs = [song(0), song(1)];
    const w = await mountTable(songs);
    expect(titles(w)).toEqual(['Song 0', 'Song 1']);
    songs[1].title = 'Renamed';
    songs[1].duration = 125;
    await w.setProps({ songs: [...songs] });
    expect(titles(w)).toEqual(['Song 0', 'Renamed']);
    expect(w.findAll('.song-duration').map((d) => d.text())).toEqual(['01:01', '02:05']);
  });

  it('state that lives outside the rows reaches the rows that stay: favourites, batch mode, selection', async () => {
    const w = await mountTable([song(0), song(1)]);
    useCollectionsStore().toggleFavoritePath('/m/1.flac');
    await settle();
    expect(w.findAll('.song-heart').map((h) => h.classes('is-favorite'))).toEqual([false, true]);
    await w.setProps({ isBatchMode: true, selectedPaths: new Set(['/m/0.flac']) });
    expect(w.findAll('.song-check').map((c) => (c.element as HTMLInputElement).checked)).toEqual([true, false]);
    expect(w.findAll('.song-row').map((r) => r.classes('is-selected'))).toEqual([true, false]);
    await w.findAll('.song-check')[1].trigger('click');
    expect([...(w.emitted('update:selectedPaths')![0][0] as Set<string>)]).toEqual(['/m/0.flac', '/m/1.flac']);
  });

  it('rows handed other songs as the window moves show those songs, numbers and covers only', async () => {
    const songs = Array.from({ length: 300 }, (_, i) => song(i));
    const covers = useCoverCache();
    for (const i of [5, 120, 131]) covers.primeCoverPath(`/m/${i}.flac`, `/thumbs/${i}.jpg`);
    const w = await mountTable(songs);
    const el = w.find('.song-table-scroll').element as HTMLElement;
    const shown = () =>
      w.findAll('.song-row').map((r) => {
        const i = Number(r.attributes('data-index'));
        const img = r.find('.song-cover img');
        const order = Number((r.element as HTMLElement).style.order);
        return { i, order, title: r.find('.song-title').text(), number: r.find('.song-number').text(), img: img.exists() ? img.attributes('src') : '' };
      });
    const expected = (i: number) => ({
      i,
      order: i + 1,
      title: `Song ${i}`,
      number: String(i + 1).padStart(2, '0'),
      img: [5, 120, 131].includes(i) ? `asset:/thumbs/${i}.jpg` : '',
    });
    for (const top of [0, 115 * 72 + 30, 125 * 72, 3 * 72]) {
      el.scrollTop = top;
      el.dispatchEvent(new Event('scroll'));
      await new Promise((r) => requestAnimationFrame(r));
      await settle();
      const first = Math.floor(top / 72);
      // Elements keep their places; each row's flex order puts it in its place on screen.
      const rows = shown().sort((a, b) => a.i - b.i);
      expect(rows.map((r) => r.i)).toEqual(Array.from({ length: rows.length }, (_, k) => Math.max(0, first - 20) + k));
      expect(rows).toEqual(rows.map((r) => expected(r.i)));
    }
  });

  it('a moved window leaves every element where it stands', async () => {
    const w = await mountTable(Array.from({ length: 300 }, (_, i) => song(i)));
    const el = w.find('.song-table-scroll').element as HTMLElement;
    // The scroll memory of an earlier table may still be restoring its position.
    for (let k = 0; k < 40; k++) await new Promise((r) => requestAnimationFrame(r));
    const scrollTo = async (top: number) => {
      el.scrollTop = top;
      el.dispatchEvent(new Event('scroll'));
      await new Promise((r) => requestAnimationFrame(r));
      await settle();
      return [...el.querySelectorAll<HTMLElement>('.song-row')];
    };
    const before = await scrollTo(100 * 72);
    const shownBefore = new Map(before.map((r) => [r.dataset.index, r]));
    const after = await scrollTo(110 * 72);
    expect(after.map((r) => Number(r.dataset.index)).sort((a, b) => a - b)[0]).toBe(90);
    expect(after.filter((r, k) => r !== before[k])).toEqual([]);
    for (const r of after) if (shownBefore.has(r.dataset.index)) expect(shownBefore.get(r.dataset.index)).toBe(r);
  });

  it('a cover that arrives after its row was drawn shows with the next frame, and goes with the cache', async () => {
    useCoverCache().clearCoverCaches();
    let release: () => void = () => undefined;
    const answered = new Promise<void>((r) => (release = r));
    const w = await mountTable([song(0), song(1), song(2)], async (args) =>
      (args as { path: string }).path === '/m/1.flac' ? (await answered, '/thumbs/1.jpg') : '',
    );
    const covers = () => w.findAll('.song-row').map((r) => (r.find('.song-cover img').exists() ? r.find('.song-cover img').attributes('src') : ''));
    const frame = async () => {
      await settle();
      await new Promise((r) => requestAnimationFrame(r));
      await settle();
    };
    await frame();
    expect(covers()).toEqual(['', '', '']);
    release();
    await frame();
    expect(covers()).toEqual(['', 'asset:/thumbs/1.jpg', '']);
    useCoverCache().clearCoverCaches();
    await frame();
    expect(covers()).toEqual(['', '', '']);
  });

  it('the scrollbar stands out while the list scrolls and until 900 ms after its last scroll', async () => {
    const w = await mountTable(Array.from({ length: 100 }, (_, i) => song(i)));
    const scroller = w.find('.song-table-scroll');
    vi.useFakeTimers();
    try {
      const emphasised = async () => {
        await nextTick();
        return scroller.classes('is-scroll-active');
      };
      expect(await emphasised()).toBe(false);
      await scroller.trigger('scroll');
      expect(await emphasised()).toBe(true);
      vi.advanceTimersByTime(600);
      await scroller.trigger('scroll');
      vi.advanceTimersByTime(899);
      expect(await emphasised()).toBe(true);
      vi.advanceTimersByTime(1);
      expect(await emphasised()).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  // The scroll memory's restore on mount moves nothing at the top of a list: the bar stays
  // unseen (nor is an overlay bar faded in and out as the window shows).
  it('a list mounted at its top, with no remembered place, does not show its scrollbar', async () => {
    const w = await mountTable(Array.from({ length: 100 }, (_, i) => song(i)));
    const scroller = w.find('.song-table-scroll');
    for (let i = 0; i < 3; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      await settle();
    }
    expect(scroller.classes('is-scroll-active')).toBe(false);
  });

  // Bars that lie over the rows are left out while idle (the engine would fade an unseen one
  // in and out whenever the window shows); bars that take room stay, or the rows would change
  // width as the list starts and stops scrolling.
  it.each([
    { bars: 'lying over the rows', room: 0, idle: true },
    { bars: 'taking room beside the rows', room: 8, idle: false },
  ])('the idle scrollbar, with bars $bars, is left out: $idle', async ({ room, idle }) => {
    const width = vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(100);
    const inner = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(100 - room);
    try {
      const w = await mountTable(Array.from({ length: 100 }, (_, i) => song(i)));
      const scroller = w.find('.song-table-scroll');
      const leftOut = async () => {
        await nextTick();
        return scroller.classes('has-no-idle-scrollbar');
      };
      expect(await leftOut()).toBe(idle);
      vi.useFakeTimers();
      try {
        await scroller.trigger('scroll');
        expect(await leftOut()).toBe(false);
        vi.advanceTimersByTime(900);
        expect(await leftOut()).toBe(idle);
      } finally {
        vi.useRealTimers();
      }
    } finally {
      width.mockRestore();
      inner.mockRestore();
    }
  });
});
