import { describe, expect, it } from 'vitest';
import cases from './initial-letter-cases.json';
import { compareByInitialLetter, getInitialLetter, sortByInitialLetter } from '../src/logic/initialLetter';
import { albumTrackOrder, orderByCustom, sortAlbumCatalog, sortArtistCatalog } from '../src/logic/songOrder';
import type { LibrarySong } from '../src/types/library';

describe('initial letters', () => {
  it.each(cases.letters as [string, string][])('%j groups under %s', (name, letter) => {
    expect(getInitialLetter(name)).toBe(letter);
  });

  it.each(cases.orders as [string, string][])('%j comes before %j', (a, b) => {
    expect(compareByInitialLetter(a, b)).toBeLessThan(0);
    expect(compareByInitialLetter(b, a)).toBeGreaterThan(0);
  });

  it('sorts by label, a missing label as empty', () => {
    const items = [{ n: '北京' }, { n: undefined }, { n: 'apple' }, { n: '巴黎' }, { n: '3' }];
    expect(sortByInitialLetter(items, (i) => i.n).map((i) => i.n)).toEqual(['3', 'apple', '巴黎', '北京', undefined]);
  });
});

function song(path: string, fields: Partial<LibrarySong> = {}): LibrarySong {
  return { path, name: path.split('/').pop()!, title: '', artist: '', ...fields } as LibrarySong;
}

describe('album track order', () => {
  const songs = [
    song('/a/10.mp3', { disc_number: '1/2', track_number: '10' }),
    song('/a/none.mp3', { title: 'B side' }),
    song('/a/03.mp3', { disc_number: '1/2', track_number: '03' }),
    song('/a/d2.mp3', { disc_number: '2', track_number: '1' }),
    song('/a/t1.mp3', { track_number: '1', title: 'No disc' }),
    song('/a/same-b.mp3', { disc_number: '1', track_number: '05', title: 'Same' }),
    song('/a/same-a.mp3', { disc_number: '1', track_number: '05', title: 'Same' }),
  ];

  it('orders by disc, track, title, path; songs without a number last', () => {
    expect(albumTrackOrder(songs, 'track_number').map((s) => s.path)).toEqual([
      '/a/03.mp3',
      '/a/same-a.mp3',
      '/a/same-b.mp3',
      '/a/10.mp3',
      '/a/d2.mp3',
      '/a/t1.mp3',
      '/a/none.mp3',
    ]);
  });

  it('reverses the whole order for track_number_desc', () => {
    expect(albumTrackOrder(songs, 'track_number_desc').map((s) => s.path)).toEqual(
      albumTrackOrder(songs, 'track_number').map((s) => s.path).reverse(),
    );
  });

  it('uses the song order for other modes', () => {
    const dated = [song('/x/1.mp3', { added_at: 5 }), song('/x/2.mp3', { added_at: 9 }), song('/x/3.mp3')];
    expect(albumTrackOrder(dated, 'added_at').map((s) => s.path)).toEqual(['/x/2.mp3', '/x/1.mp3', '/x/3.mp3']);
  });
});

describe('grids', () => {
  const artists = [
    { name: '周杰伦', count: 3, firstSongPath: '' },
    { name: 'Adele', count: 3, firstSongPath: '' },
    { name: '阿杜', count: 9, firstSongPath: '' },
  ];

  it.each([
    ['name', ['阿杜', 'Adele', '周杰伦']],
    ['count', ['阿杜', 'Adele', '周杰伦']],
    ['custom', ['周杰伦', 'Adele', '阿杜']],
  ])('artists by %s', (mode, expected) => {
    expect(sortArtistCatalog(artists, mode, ['周杰伦']).map((a) => a.name)).toEqual(expected);
  });

  it('albums by artist then name in the default mode', () => {
    const albums = [
      { key: 'b', name: 'Zeta', count: 1, artist: 'Beta', firstSongPath: '' },
      { key: 'a2', name: 'Later', count: 2, artist: 'Alpha', firstSongPath: '' },
      { key: 'a1', name: 'Early', count: 1, artist: 'Alpha', firstSongPath: '' },
    ];
    expect(sortAlbumCatalog(albums, 'artist', []).map((a) => a.key)).toEqual(['a1', 'a2', 'b']);
    expect(sortAlbumCatalog(albums, 'custom', ['b']).map((a) => a.key)).toEqual(['b', 'a2', 'a1']);
  });

  it('custom orders keep the others after, in their order', () => {
    expect(orderByCustom(['x', 'y', 'z', 'w'], ['z', 'x'], (s) => s)).toEqual(['z', 'x', 'y', 'w']);
  });
});
