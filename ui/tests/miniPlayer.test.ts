import { describe, expect, it } from 'vitest';
import { nextQueue, queueMemo } from '../src/logic/miniPlayerQueue';
import { clampMiniPosition, parseSavedPosition, savedPositionText, type MonitorArea } from '../src/logic/miniPlayerPosition';
import {
  coverTooltip,
  marqueeScrolls,
  marqueeText,
  miniHeight,
  popoverLeft,
  queueArtist,
  volumeAt,
} from '../src/logic/miniPlayerView';

const monitor = (x: number, y: number, width: number, height: number, scaleFactor?: number): MonitorArea => ({
  workArea: { position: { x, y }, size: { width, height } },
  scaleFactor,
});
const fullHd = monitor(0, 0, 1920, 1040, 1);

describe('mini player position', () => {
  it.each([
    ['far off the only monitor', { x: 5000, y: 5000 }, [fullHd], { x: 1620, y: 620 }],
    ['left of and above the work area', { x: -400, y: -90 }, [fullHd], { x: 0, y: 0 }],
    ['inside stays, list room kept', { x: 100, y: 200 }, [fullHd], { x: 100, y: 200 }],
    ['no monitors: unchanged', { x: 5000, y: 5000 }, [], { x: 5000, y: 5000 }],
    ['on a removed right monitor: onto the remaining one', { x: 2500, y: 300 }, [fullHd], { x: 1620, y: 300 }],
    ['nearest of two side by side', { x: 2100, y: 900 }, [fullHd, monitor(1920, 0, 1920, 1040, 1)], { x: 2100, y: 620 }],
    ['scale 2: work area halved in logical pixels', { x: 5000, y: 5000 }, [monitor(0, 0, 3840, 2080, 2)], { x: 1620, y: 620 }],
    ['a missing scale counts as 1', { x: 5000, y: 5000 }, [monitor(0, 0, 1920, 1040)], { x: 1620, y: 620 }],
    ['a work area smaller than the box pins its top-left corner', { x: 900, y: 900 }, [monitor(50, 60, 250, 300, 1)], { x: 50, y: 60 }],
    ['ties go to the first monitor', { x: 810, y: 462.5 }, [monitor(0, 0, 1920, 1000, 1), monitor(0, 0, 1920, 1000, 1)], { x: 810, y: 463 }],
    ['a fraction is rounded', { x: 10.4, y: 20.6 }, [fullHd], { x: 10, y: 21 }],
  ])('%s', (_, p, monitors, want) => {
    expect(clampMiniPosition(p, monitors)).toEqual(want);
  });

  it.each([
    ['{"x": 100, "y": 200}', { x: 100, y: 200 }],
    ['{"x": 10.6, "y": -3.4}', { x: 11, y: -3 }],
    ['{"x": "100", "y": 200}', null],
    ['{"x": 100}', null],
    ['{"x": 1e400, "y": 0}', null],
    ['[100, 200]', null],
    ['null', null],
    ['{x: 1}', null],
    [null, null],
  ])('the stored text %s reads as %j', (text, want) => {
    expect(parseSavedPosition(text)).toEqual(want);
  });

  it('writes the rounded position; a non-finite one is not written', () => {
    expect(savedPositionText({ x: 99.6, y: 200.2 })).toBe('{"x":100,"y":200}');
    expect(savedPositionText({ x: NaN, y: 1 })).toBeNull();
  });
});

describe('mini player strip', () => {
  it.each([
    [false, false, false, 75],
    [false, true, false, 135],
    [false, false, true, 135],
    [true, false, false, 420],
    [true, true, true, 420],
  ])('list %s, volume %s, dragging %s: %i high', (showList, showVolume, isVolumeDragging, h) => {
    expect(miniHeight({ showList, showVolume, isVolumeDragging })).toBe(h);
  });

  it.each([
    [150, 300, 70],
    [40, 300, 8],
    [290, 300, 132],
  ])('popover under a button centred at %i in a %i wide window starts at %i', (centre, width, left) => {
    expect(popoverLeft(centre, width)).toBe(left);
  });

  it.each([
    [10, 0],
    [20, 0],
    [70, 50],
    [70.4, 50],
    [70.6, 51],
    [120, 100],
    [300, 100],
  ])('pointer at %d on a bar from 20, 100 wide: volume %i', (x, v) => {
    expect(volumeAt(x, 20, 100)).toBe(v);
  });

  const song = { title: 'Song', path: '/m/a.mp3', name: 'a.mp3', artist: 'Singer' };
  it.each([
    ['the lyric line first', '一句歌词', song, '一句歌词'],
    ['the title without a line', '', song, 'Song'],
    ['the file name without a title', '', { ...song, title: '' }, 'a'],
    ['the program without a song', '', null, 'Tavro Player'],
  ])('marquee: %s', (_, lyric, s, want) => {
    expect(marqueeText(lyric, s)).toBe(want);
  });

  it.each([
    ['一二三四五六七八九十一二三四五六七八九十', false],
    ['一二三四五六七八九十一二三四五六七八九十一', true],
    ['abcdefghijklmnopqrst', false],
    ['🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵🎵', false],
    ['', false],
  ])('the line %s scrolls: %s', (text, scrolls) => {
    expect(marqueeScrolls(text)).toBe(scrolls);
  });

  it('cover tooltip and queue artist fall back to the file name and "Unknown Artist"', () => {
    expect(coverTooltip(song)).toBe('Song - Singer');
    expect(coverTooltip({ ...song, title: '' })).toBe('a.mp3 - Singer');
    expect(queueArtist({ ...song, artist: '' })).toBe('Unknown Artist');
  });
});

describe('mini player queue', () => {
  const a = ['a1', 'a2'];
  const b = ['b1'];
  const grown = ['a1', 'a2'];
  // Steps on one memo: a list offered ('take'), the strip losing its list ('forget'), or a
  // list changed in place ('push').
  type Step = ['take', string[], boolean] | ['forget'] | ['push', string[]];
  it.each<[string, Step[]]>([
    ['the first list is sent', [['take', a, true]]],
    ['the same list again is not', [['take', a, true], ['take', a, false], ['take', a, false]]],
    ['another list is, and the first again after it', [['take', a, true], ['take', b, true], ['take', a, true]]],
    ['an equal but new array is', [['take', a, true], ['take', [...a], true]]],
    ['an empty list is, once', [['take', [], true], ['take', a, true], ['take', [], true]]],
    ['a list grown in place is', [['take', grown, true], ['push', grown], ['take', grown, true], ['take', grown, false]]],
    ['a strip that holds nothing gets the list again', [['take', a, true], ['forget'], ['take', a, true], ['take', a, false]]],
    ['forgetting before anything was sent changes nothing', [['forget'], ['take', a, true], ['take', a, false]]],
  ])('%s', (_, steps) => {
    const memo = queueMemo<string>();
    steps.forEach((step, i) => {
      if (step[0] === 'forget') return memo.forget();
      if (step[0] === 'push') return void step[1].push('more');
      const [, list, sent] = step;
      expect(memo.take(list), `step ${i}`).toBe(sent ? list : undefined);
    });
  });

  const held = ['held'];
  it.each<[string, { queue?: unknown }, string[]]>([
    ['a snapshot without a queue keeps the list held', {}, held],
    ['an undefined queue keeps it too', { queue: undefined }, held],
    ['a new queue replaces it', { queue: ['new'] }, ['new']],
    ['an empty queue empties it', { queue: [] }, []],
    ['a queue that is not a list empties it', { queue: null }, []],
  ])('%s', (_, snapshot, want) => {
    expect(nextQueue(held, snapshot)).toEqual(want);
  });
});
