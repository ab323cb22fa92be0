import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

const { createPlaybackDomain } = await import('../src/composables/usePlaybackDomain');
const { usePlaybackStore } = await import('../src/stores/playback');
const { useLibraryStore } = await import('../src/stores/library');
const { queueForPlay, nextIndex, prevIndex, randomIndex } = await import('../src/logic/playQueue');
const { needsClockCorrection, acknowledgedSeekTime, formatDuration, mutedVolume, recordPlayPayload, ListenAccount } = await import(
  '../src/logic/playbackNumbers'
);
const { currentPlayEnd, currentPlayFailure, everyFailed, ALL_FAILED_TEXT } = await import('../src/logic/trackEvents');
const { useToast } = await import('../src/composables/useToast');

// Timers the test moves by hand: time advances and timeouts and intervals run when asked.
function manualTimers() {
  let now = 0;
  let nextId = 1;
  const intervals = new Map<number, () => void>();
  const timeouts = new Map<number, { at: number; fn: () => void }>();
  return {
    now: () => now,
    setInterval: (fn: () => void) => {
      const id = nextId++;
      intervals.set(id, fn);
      return id;
    },
    clearInterval: (id: unknown) => void intervals.delete(id as number),
    setTimeout: (fn: () => void, ms: number) => {
      const id = nextId++;
      timeouts.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (id: unknown) => void timeouts.delete(id as number),
    advance(ms: number) {
      now += ms;
    },
    // The timeouts due by now in time order, with those they set that are due too.
    runDue() {
      for (;;) {
        const next = [...timeouts].filter(([, t]) => t.at <= now).sort((a, b) => a[1].at - b[1].at)[0];
        if (!next) return;
        timeouts.delete(next[0]);
        next[1].fn();
      }
    },
    runIntervals() {
      [...intervals.values()].forEach((f) => f());
    },
    get intervalCount() {
      return intervals.size;
    },
    get timeoutCount() {
      return timeouts.size;
    },
  };
}

const song = (name: string, duration = 200, extra: Record<string, unknown> = {}) =>
  ({ path: `/m/${name}.mp3`, name: `${name}.mp3`, title: name, artist: 'Artist', album: 'Album', duration, track_number: '01', ...extra }) as never;

const stubCovers = () =>
  ({
    primeCoverPath: () => undefined,
    peekCoverUrl: () => '',
    peekCoverPath: () => '',
    getFullCoverUrl: () => '',
    preloadPriorityCovers: () => undefined,
    preloadFullCovers: () => undefined,
    retainFullCoverPaths: () => undefined,
    loadCover: async () => '',
    loadCoverPath: async () => '',
    loadFullCover: async () => '',
  }) as never;

let timers: ReturnType<typeof manualTimers>;
let view: unknown[];
let picks: number[];

function domain() {
  return createPlaybackDomain({
    currentViewSongs: () => view as never,
    covers: stubCovers(),
    loadLibrarySongsFromCache: async () => undefined,
    timers,
    random: () => picks.shift() ?? 0,
  });
}

beforeEach(() => {
  backEnd.reset();
  setActivePinia(createPinia());
  timers = manualTimers();
  view = [];
  picks = [];
  for (const c of ['play_audio', 'update_playback_metadata', 'pause_audio', 'resume_audio', 'seek_audio', 'set_volume', 'record_play']) {
    backEnd.on(c, () => null);
  }
  backEnd.on('get_playback_progress', () => 0);
});

const A = song('A');
const B = song('B');
const C = song('C');
const D = song('D');
const paths = (...names: string[]) => names.map((n) => `/m/${n}.mp3`);
const current = () => usePlaybackStore().currentSong?.title;

describe('the queue when a song starts', () => {
  it.each([
    ['the shown list holds the song: the queue becomes that list', paths('A'), 'B', null, paths('A', 'B', 'C'), {}, paths('A', 'B', 'C')],
    ['a song outside the shown list is appended', paths('A', 'B'), 'D', 'A', paths('X'), {}, paths('A', 'B', 'D')],
    ['an empty queue becomes the one song', [], 'D', null, [], {}, paths('D')],
    ['a song already queued keeps the queue', paths('A', 'D'), 'D', 'A', [], {}, paths('A', 'D')],
    ['preserveQueue keeps it whatever the list', paths('A'), 'D', 'A', paths('D'), { preserveQueue: true }, paths('A')],
    ['insertAfterCurrent: right after the previous song', paths('A', 'B', 'C'), 'D', 'A', [], { insertAfterCurrent: true }, paths('A', 'D', 'B', 'C')],
    ['insertAfterCurrent moves a queued song behind the previous one', paths('A', 'B', 'D'), 'D', 'A', [], { insertAfterCurrent: true }, paths('A', 'D', 'B')],
    ['insertAfterCurrent, previous not queued: previous, song, then the list', paths('B', 'C'), 'D', 'A', [], { insertAfterCurrent: true }, paths('A', 'D', 'B', 'C')],
    ['insertAfterCurrent, only the song queued: previous then song', paths('D'), 'D', 'A', [], { insertAfterCurrent: true }, paths('A', 'D')],
    ['insertAfterCurrent without a previous song: the one song', paths('A', 'B'), 'D', null, [], { insertAfterCurrent: true }, paths('D')],
    ['insertAfterCurrent with the same song again keeps the queue', paths('A', 'B'), 'A', 'A', [], { insertAfterCurrent: true }, paths('A', 'B')],
    ['insertAfterCurrent with the same song and no queue: the one song', [], 'A', 'A', [], { insertAfterCurrent: true }, paths('A')],
  ])('%s', (_, queue, name, previous, shown, options, expected) => {
    const prev = previous === null ? null : `/m/${previous}.mp3`;
    expect(queueForPlay(queue, `/m/${name}.mp3`, prev, shown, options)).toEqual(expected);
  });
});

describe('a play while the view shows only its first rows', () => {
  it('waits for the whole list and plays the last song asked, queued with the whole view', async () => {
    let partial = true;
    const waiting: Array<() => void> = [];
    const d = createPlaybackDomain({
      currentViewSongs: () => view as never,
      currentViewPartial: () => partial,
      afterCurrentViewWhole: (fn) => waiting.push(fn),
      covers: stubCovers(),
      loadLibrarySongsFromCache: async () => undefined,
      timers,
    });
    view = [A, B];
    d.playSong(A);
    d.playSong(B);
    await settle();
    expect(backEnd.named('play_audio')).toHaveLength(0);
    expect(waiting).toHaveLength(1);
    partial = false;
    view = [A, B, C, D];
    waiting.forEach((fn) => fn());
    await settle();
    expect(backEnd.named('play_audio').map((c) => c.args.path)).toEqual(paths('B'));
    expect(usePlaybackStore().playQueuePaths).toEqual(paths('A', 'B', 'C', 'D'));
  });
});

describe('next and previous', () => {
  it.each([
    ['next on the last song wraps to the first', 'next', paths('A', 'B', 'C'), 'C', 0],
    ['next with the current song outside the list plays the first', 'next', paths('A', 'B', 'C'), 'D', 0],
    ['previous on the first song wraps to the last', 'prev', paths('A', 'B', 'C'), 'A', 2],
    ['previous with the current song outside the list plays the last', 'prev', paths('A', 'B', 'C'), 'D', 2],
    ['previous in a list of one plays it', 'prev', paths('A'), 'D', 0],
  ])('%s', (_, way, list, currentName, expected) => {
    const at = way === 'next' ? nextIndex(list, `/m/${currentName}.mp3`) : prevIndex(list, `/m/${currentName}.mp3`);
    expect(at).toBe(expected);
  });

  it.each([
    ['one song: that song', ['/a'], '/a', 0.9, 0],
    ['never the current song', ['/a', '/b', '/c'], '/b', 0.5, 2],
    ['every song the current one: the first', ['/a', '/a'], '/a', 0.7, 0],
  ])('a random pick, %s', (_, list, cur, r, expected) => {
    expect(randomIndex(list, cur, () => r)).toBe(expected);
  });

  it('list loop and single loop both move on; the play-next list comes first, in order', async () => {
    const d = domain();
    view = [A, B, C];
    d.playSong(C);
    d.nextSong();
    expect(current()).toBe('A');
    usePlaybackStore().playMode = 1;
    d.nextSong();
    expect(current()).toBe('B');
    d.playNext(C);
    d.playNext(D);
    d.nextSong();
    expect(current()).toBe('D');
    // Neither queued nor shown: D joins the queue when it starts.
    expect(usePlaybackStore().playQueuePaths).toEqual(paths('A', 'B', 'C', 'D'));
    d.nextSong();
    expect(current()).toBe('C');
    expect(usePlaybackStore().tempQueuePaths).toEqual([]);
  });

  it('shuffle walks back through its history and forward again', async () => {
    const d = domain();
    usePlaybackStore().playMode = 2;
    view = [A, B, C];
    d.playSong(A);
    d.playSong(B);
    d.playSong(C);
    d.prevSong();
    expect(current()).toBe('B');
    d.nextSong();
    expect(current()).toBe('C');
    d.prevSong();
    expect(current()).toBe('B');
    d.nextSong();
    expect(current()).toBe('C');
    // An empty future picks at random, never the current song.
    picks = [0.99];
    d.nextSong();
    expect(current()).toBe('B');
  });

  it('the source list is walked when the queue is empty', () => {
    const d = domain();
    useLibraryStore().setSourceSongs([A, B]);
    usePlaybackStore().setCurrentSong(A);
    d.nextSong();
    expect(current()).toBe('B');
  });
});

describe('the listen account', () => {
  it('9 s of play and a long pause report nothing; 6 s, a seek and 5 s report about 11 s', async () => {
    const d = domain();
    view = [A, B, C];
    d.playSong(A);
    await settle();
    timers.advance(9000);
    d.pauseSong();
    timers.advance(60000);
    d.nextSong();
    await settle();
    expect(backEnd.named('record_play')).toHaveLength(0);

    timers.advance(6000);
    await d.seekTo(100);
    timers.advance(5000);
    d.nextSong();
    await settle();
    const [call] = backEnd.named('record_play');
    expect(call.args.payload).toEqual({
      songPath: '/m/B.mp3',
      listenedMs: 11000,
      durationMs: 200000,
      title: 'B',
      artist: 'Artist',
      album: 'Album',
      trackNumber: '01',
    });
  });

  it.each([
    ['a title of blanks falls back to the file name without the extension', { title: '  ', path: '/m/x.y.flac' }, 'x.y'],
    ['a trimmed title', { title: ' Tone ', path: '/m/t.mp3' }, 'Tone'],
  ])('%s', (_, fields, title) => {
    expect(recordPlayPayload({ ...(song('t') as object), ...fields } as never, 12)?.title).toBe(title);
  });

  it('under ten seconds is no listen', () => {
    expect(recordPlayPayload(song('t'), 9.999)).toBeNull();
    expect(recordPlayPayload(song('t', 30.9), 10)?.durationMs).toBe(30900);
  });

  it('a failed play counts nothing and leaves the song current, not loaded', async () => {
    backEnd.on('play_audio', () => {
      throw 'no device';
    });
    const d = domain();
    d.playSong(A);
    await settle();
    const p = usePlaybackStore();
    expect([p.isPlaying, p.isSongLoaded, current()]).toEqual([false, false, 'A']);
    expect(timers.intervalCount).toBe(0);
  });
});

describe('the clock', () => {
  it.each([
    [0.04, false],
    [0.06, true],
    [-0.06, true],
  ])('a drift of %s s is corrected: %s', (drift, corrected) => {
    expect(needsClockCorrection(10 + drift, 10)).toBe(corrected);
  });

  it('anchors at the back end position once a second when it drifted too far', async () => {
    const d = domain();
    d.playSong(song('A', 100));
    await settle();
    timers.advance(2000);
    timers.runDue();
    expect(usePlaybackStore().currentTime).toBeCloseTo(2, 5);
    backEnd.on('get_playback_progress', () => 2.04);
    timers.runIntervals();
    await settle();
    expect(usePlaybackStore().currentTime).toBeCloseTo(2, 5);
    backEnd.on('get_playback_progress', () => 2.5);
    timers.runIntervals();
    await settle();
    expect(usePlaybackStore().currentTime).toBe(2.5);
  });

  it('the store\'s time moves at whole seconds and at the marks, the exact position between; paused, no timer runs', async () => {
    const d = domain();
    const p = usePlaybackStore();
    d.playSong(song('A', 100));
    await settle();
    timers.advance(600);
    timers.runDue();
    expect(p.currentTime).toBe(0);
    expect(d.position()).toBeCloseTo(0.6, 5);
    timers.advance(400);
    timers.runDue();
    expect(p.currentTime).toBeCloseTo(1, 5);
    d.setClockMarks(() => [1.25, 40]);
    timers.advance(250);
    timers.runDue();
    expect(p.currentTime).toBeCloseTo(1.25, 5);
    d.pauseSong();
    expect(p.currentTime).toBeCloseTo(1.25, 5);
    expect(timers.timeoutCount).toBe(0);
    expect(timers.intervalCount).toBe(0);
    timers.advance(5000);
    expect(d.position()).toBeCloseTo(1.25, 5);
  });

  it('only the latest seek acknowledgement counts', async () => {
    const d = domain();
    d.playSong(song('A', 100));
    await settle();
    await d.seekTo(50);
    await d.seekTo(25);
    expect(backEnd.named('seek_audio').map((c) => c.args)).toEqual([
      { time: 50, isPlaying: true, requestId: 1 },
      { time: 25, isPlaying: true, requestId: 2 },
    ]);
    d.handleSeekCompleted({ request_id: 1, time: 60 });
    expect(usePlaybackStore().currentTime).toBe(25);
    expect(d.isSeekPending()).toBe(true);
    d.handleSeekCompleted({ request_id: 2, time: 26 });
    expect(usePlaybackStore().currentTime).toBe(26);
    expect(d.isSeekPending()).toBe(false);
  });

  it.each([
    [{ request_id: 3, time: 1 }, 3, 1],
    [{ request_id: 2, time: 1 }, 3, null],
    [{ request_id: 3 }, 3, null],
    [null, 3, null],
  ])('acknowledgement %j with seek %i gives %s', (payload, latest, expected) => {
    expect(acknowledgedSeekTime(payload, latest)).toBe(expected);
  });

  it('without the back end\'s word the clock ends the track 1.5 s late: the next song, in single loop the same one again', async () => {
    const d = domain();
    view = [song('A', 3), B];
    d.playSong(view[0] as never);
    await settle();
    usePlaybackStore().playMode = 1;
    timers.advance(3500);
    timers.runDue();
    // Drawn at the end, waiting for the word.
    expect(usePlaybackStore().currentTime).toBe(3);
    expect(backEnd.named('play_audio')).toHaveLength(1);
    timers.advance(1100);
    timers.runDue();
    expect(current()).toBe('A');
    expect(backEnd.named('play_audio')).toHaveLength(2);
    await settle();
    usePlaybackStore().playMode = 0;
    timers.advance(4600);
    timers.runDue();
    expect(current()).toBe('B');
  });
});

describe('volume', () => {
  it('mute at 37 gives 0, again gives 100', () => {
    const d = domain();
    const p = usePlaybackStore();
    p.volume = 37;
    d.toggleMute();
    expect(p.volume).toBe(0);
    d.toggleMute();
    expect(p.volume).toBe(100);
    expect(backEnd.named('set_volume').map((c) => c.args.volume)).toEqual([0, 1]);
    expect([mutedVolume(1), mutedVolume(0)]).toEqual([0, 100]);
  });

  it.each([
    [0, '00:00'],
    [undefined, '00:00'],
    [59.9, '00:59'],
    [61, '01:01'],
    [3725, '62:05'],
  ])('formatDuration(%s) is %s', (s, text) => {
    expect(formatDuration(s as number)).toBe(text);
  });
});

// The back end's events for the play with number `id` (each play_audio sends its number).
const lastPlayId = () => backEnd.named('play_audio').at(-1)!.args.playId as number;
const ended = (path: string, id = lastPlayId()) => backEnd.emit('playback-ended', { path, play_id: id });
const failed = (path: string, position = 0, id = lastPlayId()) =>
  backEnd.emit('playback-failed', { path, play_id: id, position, error: 'No such file or directory (os error 2)' });
const playedPaths = () => backEnd.named('play_audio').map((c) => c.args.path);
const errorToasts = () => useToast().toasts.filter((t) => t.type === 'error').map((t) => t.text);

function wired() {
  const d = domain();
  backEnd.listeners.set('playback-ended', [(p) => d.handlePlaybackEnded(p)]);
  backEnd.listeners.set('playback-failed', [(p) => d.handlePlaybackFailed(p)]);
  useToast().toasts.splice(0);
  return d;
}

describe('the back end\'s word on the current play', () => {
  it.each([
    ['the current play', { path: '/a', play_id: 4 }, 4, '/a', true],
    ['an earlier play of the same song', { path: '/a', play_id: 3 }, 4, '/a', false],
    ['another song', { path: '/b', play_id: 4 }, 4, '/a', false],
    ['no current song', { path: '/a', play_id: 4 }, 4, null, false],
    ['a play without a number', { path: '/a', play_id: null }, 4, '/a', false],
    ['not an object', 'ended', 4, '/a', false],
    ['null', null, 4, '/a', false],
  ])('%s: %s', (_, payload, id, path, counts) => {
    expect(currentPlayEnd(payload, id, path) !== null).toBe(counts);
  });

  it.each([
    [{ position: 12.5, error: 'decoding failed' }, 12.5, 'decoding failed'],
    [{ position: -1, error: 7 }, 0, ''],
    [{}, 0, ''],
  ])('a failure %j counts %s s that sounded', (extra, position, error) => {
    expect(currentPlayFailure({ path: '/a', play_id: 1, ...extra }, 1, '/a')).toEqual({ path: '/a', playId: 1, position, error });
  });

  it('an end moves on at once, with no frame drawn (a hidden window); single loop plays the song again', async () => {
    const d = wired();
    view = [song('A', 4), song('B', 4), song('C', 4)];
    d.playSong(view[0] as never);
    await settle();
    for (const [name, next] of [['A', 'B'], ['B', 'C'], ['C', 'A']]) {
      timers.advance(4000);
      ended(`/m/${name}.mp3`);
      expect(current()).toBe(next);
      await settle();
    }
    usePlaybackStore().playMode = 1;
    timers.advance(4000);
    ended('/m/A.mp3');
    expect(playedPaths().slice(-2)).toEqual(paths('A', 'A'));
  });

  it('a stale end, an end of another song and an end while paused change nothing', async () => {
    const d = wired();
    view = [A, B, C];
    d.playSong(A);
    await settle();
    const first = lastPlayId();
    d.playSong(A);
    await settle();
    ended('/m/A.mp3', first);
    ended('/m/B.mp3');
    expect(playedPaths()).toEqual(paths('A', 'A'));
    d.pauseSong();
    ended('/m/A.mp3');
    expect(playedPaths()).toEqual(paths('A', 'A'));
    // The clock ended the track before the word came: the word of the replaced play is stale.
    d.togglePlay();
    timers.advance(201600);
    timers.runDue();
    expect(current()).toBe('B');
    ended('/m/A.mp3', lastPlayId() - 1);
    expect(current()).toBe('B');
  });
});

describe('files that cannot be played', () => {
  it('[missing, corrupt, good]: one toast naming each failed song, the good one plays, no listen for the failed ones', async () => {
    const d = wired();
    const good = song('Good', 30);
    view = [song('Missing', 200), song('Corrupt', 200), good];
    d.playSong(view[0] as never);
    // The failure may come before play_audio has answered.
    failed('/m/Missing.mp3');
    await settle();
    timers.advance(30);
    failed('/m/Corrupt.mp3');
    await settle();
    expect(current()).toBe('Good');
    expect(usePlaybackStore().isPlaying).toBe(true);
    expect(usePlaybackStore().isSongLoaded).toBe(true);
    expect(errorToasts()).toEqual(['无法播放：Missing', '无法播放：Corrupt']);
    timers.advance(30000);
    ended('/m/Good.mp3');
    await settle();
    expect(backEnd.named('record_play').map((c) => (c.args.payload as { songPath: string }).songPath)).toEqual(['/m/Good.mp3']);
  });

  it('a file that fails part way counts what sounded, then moves on', async () => {
    const d = wired();
    view = [A, B];
    d.playSong(A);
    await settle();
    timers.advance(60000);
    failed('/m/A.mp3', 12.5);
    await settle();
    expect(current()).toBe('B');
    expect(backEnd.named('record_play').map((c) => (c.args.payload as { listenedMs: number }).listenedMs)).toEqual([12500]);
  });

  it.each([
    ['list loop', 0],
    ['single loop', 1],
    ['shuffle', 2],
  ])('%s: once every song failed, playback stops with one message and sends nothing more', async (_, mode) => {
    const d = wired();
    usePlaybackStore().playMode = mode;
    picks = [0, 0, 0, 0, 0, 0];
    view = [A, B, C];
    d.playNext(D);
    d.playSong(A);
    for (let i = 0; i < 10 && usePlaybackStore().isPlaying; i++) {
      await settle();
      failed(usePlaybackStore().currentSongPath!);
    }
    await settle();
    // Each song once, then silence.
    expect([...playedPaths()].sort()).toEqual(paths('A', 'B', 'C', 'D'));
    expect(usePlaybackStore().isPlaying).toBe(false);
    expect(errorToasts().filter((t) => t === ALL_FAILED_TEXT)).toHaveLength(1);
    expect(errorToasts()).toHaveLength(4);
    const sent = backEnd.calls.length;
    timers.advance(10000);
    timers.runDue();
    timers.runIntervals();
    await settle();
    expect(backEnd.calls.slice(sent).map((c) => c.command)).not.toContain('play_audio');
    expect(backEnd.named('record_play')).toHaveLength(0);
    // Playing again tries anew.
    d.togglePlay();
    expect(backEnd.named('play_audio')).toHaveLength(5);
  });

  it('a failure while paused only tells: nothing starts, and playing again tries the song anew', async () => {
    const d = wired();
    view = [A, B];
    d.playSong(A);
    await settle();
    d.pauseSong();
    failed('/m/A.mp3', 5);
    await settle();
    expect(playedPaths()).toEqual(paths('A'));
    expect(errorToasts()).toEqual(['无法播放：A']);
    d.togglePlay();
    expect(playedPaths()).toEqual(paths('A', 'A'));
  });

  it('a song that sounded to its end forgets the failures before it', async () => {
    const d = wired();
    view = [A, B];
    d.playSong(A);
    await settle();
    failed('/m/A.mp3');
    await settle();
    ended('/m/B.mp3');
    await settle();
    // A is tried again and fails: B still plays, no stop.
    failed('/m/A.mp3');
    await settle();
    expect(current()).toBe('B');
    expect(usePlaybackStore().isPlaying).toBe(true);
    expect(errorToasts()).not.toContain(ALL_FAILED_TEXT);
  });

  it.each([
    ['all failed', ['/a', '/b'], [], ['/a', '/b'], true],
    ['one left in the queue', ['/a', '/b'], [], ['/a'], false],
    ['one left in the play-next list', ['/a'], ['/c'], ['/a'], false],
    ['nothing to move on to', [], [], ['/a'], true],
  ])('every song failed, %s', (_, walk, next, gone, expected) => {
    expect(everyFailed(walk, next, new Set(gone))).toBe(expected);
  });

  it.each([
    ['next passes over failed songs', 'next', ['/a', '/b', '/c'], '/a', ['/a', '/b'], 2],
    ['next wraps past failed songs', 'next', ['/a', '/b', '/c'], '/b', ['/b', '/c'], 0],
    ['next with every song failed', 'next', ['/a', '/b'], '/a', ['/a', '/b'], -1],
    ['random never picks a failed song', 'random', ['/a', '/b', '/c'], '/a', ['/a', '/b'], 2],
    ['random with every song failed', 'random', ['/a', '/b'], '/a', ['/a', '/b'], -1],
  ])('%s', (_, way, list, cur, skip, expected) => {
    const at = way === 'next' ? nextIndex(list, cur, new Set(skip)) : randomIndex(list, cur, () => 0, new Set(skip));
    expect(at).toBe(expected);
  });
});

describe('listening time that sounded', () => {
  // Each step: [operation, position]; the listen then, with a song of 100 s.
  it.each([
    ['played to 9 s', [['start', 0], ['stop', 9]], 9],
    ['a seek counts neither way', [['start', 0], ['restart', 6, 100], ['stop', 105]], 11],
    ['never past the duration', [['start', 0], ['stop', 90], ['start', 0], ['stop', 90]], 100],
    ['a position that stood still adds nothing', [['start', 0], ['stop', 0]], 0],
    ['a position set back (a stall corrected) never counts below nothing', [['start', 5], ['stop', 2]], 0],
    ['a restart while stopped does not start counting', [['restart', 6, 100], ['stop', 150]], 0],
  ])('%s', (_, steps, expected) => {
    const a = new ListenAccount();
    for (const [op, at, to] of steps as [string, number, number?][]) {
      if (op === 'start') a.start(at);
      else if (op === 'stop') a.stop(at);
      else a.restart(at, to!);
    }
    expect(a.listened(0, 100)).toBe(expected);
  });

  it('a track heard again after a seek back, whose end came late (no frames), counts its duration, no more', async () => {
    const d = wired();
    view = [song('A', 12), B];
    d.playSong(view[0] as never);
    await settle();
    timers.advance(10000);
    await d.seekTo(0);
    timers.advance(15000);
    ended('/m/A.mp3');
    await settle();
    expect((backEnd.named('record_play')[0].args.payload as { listenedMs: number }).listenedMs).toBe(12000);
  });

  it('a stall (the back end stands at 0) counts no time; a play that failed at once none', async () => {
    const d = wired();
    view = [song('A', 100), song('B', 100)];
    d.playSong(view[0] as never);
    await settle();
    for (let s = 0; s < 30; s++) {
      timers.advance(1000);
      timers.runIntervals();
      await settle();
    }
    d.nextSong();
    await settle();
    expect(backEnd.named('record_play')).toHaveLength(0);
    timers.advance(20000);
    failed('/m/B.mp3');
    await settle();
    expect(backEnd.named('record_play')).toHaveLength(0);
  });
});
