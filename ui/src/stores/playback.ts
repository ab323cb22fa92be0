// The `playback` store: the current song, the play queue and the play-next list (kept as
// paths and read through the library's records), volume, mode and covers.
import { defineStore } from 'pinia';
import { computed, markRaw, ref, shallowRef, watch } from 'vue';
import { useLibraryStore } from './library';
import type { LibrarySong } from '../types/library';

export const usePlaybackStore = defineStore('playback', () => {
  const library = useLibraryStore();

  const isPlaying = ref(false);
  const volume = ref(100);
  const currentTime = ref(0);
  const playMode = ref(0);
  const isSongLoaded = ref(false);
  const playQueuePaths = shallowRef<string[]>([]);
  const tempQueuePaths = shallowRef<string[]>([]);
  const currentSongPath = ref<string | null>(null);
  const currentCover = ref('');
  const currentCoverPath = ref('');
  const currentCoverFull = ref('');
  // The clock's exact position, read on demand: `currentTime` moves only at whole seconds
  // (and at the clock's marks).
  let positionReader: (() => number) | null = null;
  const position = () => (positionReader ? positionReader() : currentTime.value);
  const setPositionReader = (fn: (() => number) | null) => void (positionReader = fn);

  // Songs outside the library (a dropped file), kept while a list of this store holds them.
  const standaloneSongs = shallowRef(markRaw(new Map<string, LibrarySong>()));

  function resolve(path: string): LibrarySong | undefined {
    return library.songLookup.get(path) ?? standaloneSongs.value.get(path);
  }

  const playQueue = computed<LibrarySong[]>(() =>
    playQueuePaths.value.map(resolve).filter((s): s is LibrarySong => !!s),
  );
  const tempQueue = computed<LibrarySong[]>(() =>
    tempQueuePaths.value.map(resolve).filter((s): s is LibrarySong => !!s),
  );
  const currentSong = computed<LibrarySong | null>(() =>
    currentSongPath.value ? (resolve(currentSongPath.value) ?? null) : null,
  );

  function remember(songs: readonly (LibrarySong | null | undefined)[]): void {
    let map = standaloneSongs.value;
    for (const s of songs) {
      if (!s || !s.path || library.songLookup.has(s.path)) continue;
      if (map.get(s.path) === s) continue;
      if (map === standaloneSongs.value) map = markRaw(new Map(map));
      map.set(s.path, markRaw({ ...s }));
    }
    if (map !== standaloneSongs.value) standaloneSongs.value = map;
  }

  function forgetUnused(): void {
    const held = new Set([...playQueuePaths.value, ...tempQueuePaths.value]);
    if (currentSongPath.value) held.add(currentSongPath.value);
    const map = standaloneSongs.value;
    const keep = [...map].filter(([p]) => held.has(p) && !library.songLookup.has(p));
    if (keep.length !== map.size) standaloneSongs.value = markRaw(new Map(keep));
  }

  function pathsOf(songs: readonly LibrarySong[]): string[] {
    return songs.filter((s) => s && s.path).map((s) => s.path);
  }

  function setPlayQueue(songs: readonly LibrarySong[]): void {
    remember(songs);
    playQueuePaths.value = pathsOf(songs);
    forgetUnused();
  }
  function setTempQueue(songs: readonly LibrarySong[]): void {
    remember(songs);
    tempQueuePaths.value = pathsOf(songs);
    forgetUnused();
  }
  function setCurrentSong(song: LibrarySong | null): void {
    remember([song]);
    currentSongPath.value = song?.path ?? null;
    forgetUnused();
  }

  // A song that joined the library is read from there from now on.
  watch(
    () => library.songVersion,
    () => forgetUnused(),
  );

  return {
    isPlaying,
    volume,
    currentTime,
    playMode,
    isSongLoaded,
    playQueuePaths,
    tempQueuePaths,
    currentSongPath,
    playQueue,
    tempQueue,
    currentSong,
    currentCover,
    currentCoverPath,
    currentCoverFull,
    standaloneSongs,
    resolve,
    position,
    setPositionReader,
    setPlayQueue,
    setTempQueue,
    setCurrentSong,
  };
});
