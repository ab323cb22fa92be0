import { beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent } from 'vue';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { backEnd, hostModule, settle } from './fakeBackEnd';
import { externalPathToasts, type ExternalPathsResult } from '../src/logic/externalPathToasts';
import type { LibrarySong } from '../src/types/library';

// The window's show and focus are logged with the commands, to tell their order.
vi.mock('../src/host', () => ({
  ...hostModule(),
  getCurrentWindow: () => ({
    show: async () => void backEnd.calls.push({ command: 'window show', args: {} }),
    setFocus: async () => void backEnd.calls.push({ command: 'window focus', args: {} }),
  }),
}));

const { useLibraryStore } = await import('../src/stores/library');
const { createLibraryFolders } = await import('../src/composables/useLibraryFolders');
const { useExternalPaths } = await import('../src/composables/useExternalPaths');

const song = (title: string, name = 'f.mp3') => ({ path: `/x/${name}`, name, title }) as LibrarySong;

function result(r: Partial<ExternalPathsResult>): ExternalPathsResult {
  return { source: 'drop', importedFolderCount: 0, skippedFolderCount: 0, playableSongs: [], ignoredFileCount: 0, ...r };
}

describe('toasts after dropped or opened paths', () => {
  it.each([
    [
      { importedFolderCount: 2, playableSongs: [song('Sine A')], ignoredFileCount: 1, skippedFolderCount: 3 },
      ['success 已导入 2 个文件夹，并开始播放 Sine A', 'info 已忽略 1 个不支持的文件', 'info 3 个文件夹已在音乐库中，已跳过'],
    ],
    [{ importedFolderCount: 1 }, ['success 已导入 1 个文件夹']],
    [
      { playableSongs: [song('a'), song('b')], ignoredFileCount: 2 },
      ['success 已载入 2 首歌曲并开始播放', 'info 已忽略 2 个不支持的文件'],
    ],
    [{ playableSongs: [song('Sine A')], ignoredFileCount: 1 }, ['success 正在播放 Sine A']],
    [{ playableSongs: [song('  ', 'name.flac')], skippedFolderCount: 1 }, ['success 正在播放 name.flac', 'info 1 个文件夹已在音乐库中，已跳过']],
    [{ skippedFolderCount: 1 }, ['info 1 个文件夹已在音乐库中，未重复导入']],
    [{ ignoredFileCount: 1 }, ['error 拖入的内容中没有可导入的音乐文件或文件夹']],
    [{ source: 'open' as const }, ['error 没有找到可导入的音乐文件或文件夹']],
  ])('%j', (r, expected) => {
    expect(externalPathToasts(result(r)).map((t) => `${t.type} ${t.text}`)).toEqual(expected);
  });
});

describe('processing dropped paths', () => {
  beforeEach(() => {
    backEnd.reset();
    setActivePinia(createPinia());
  });

  it('imports outside folders, skips library ones, and plays the audio files at once', async () => {
    const library = useLibraryStore();
    library.setLibraryFolders([{ path: '/music/', song_count: 1 }]);
    const scans: unknown[] = [];
    let releaseScan!: () => void;
    const played: LibrarySong[][] = [];
    const folders = createLibraryFolders({
      library,
      scan: () =>
        ({
          scanLibrary: (r: { trigger: string }) => {
            scans.push(r);
            // The rescan after skipped folders is never awaited.
            if (r.trigger === 'manual-rescan') return new Promise<void>((res) => (releaseScan = res));
            return Promise.resolve();
          },
        }) as never,
      fetchFolderTree: async () => undefined,
      playExternalSongs: (s) => played.push(s),
    });
    backEnd.on('is_directory', ({ path }) => path === '/music/sub' || path === '/Music' || path === '/other');
    backEnd.on('parse_audio_files', ({ paths }) => (paths as string[]).filter((p) => p.endsWith('.wav')).map((p) => ({ path: p, name: p })));
    backEnd.on('add_library_folder', () => null);
    backEnd.on('get_library_folders', () => [{ path: '/music/', song_count: 1 }]);
    const done = folders.processExternalPaths([' /music/sub ', '/Music', '/x.wav', '/y.txt', '/x.wav', ''], { source: 'drop' });
    const r = await done;
    expect(backEnd.named('add_library_folder').map((c) => c.args.path)).toEqual(['/Music']);
    expect(backEnd.named('parse_audio_files').map((c) => c.args.paths)).toEqual([['/x.wav', '/y.txt']]);
    expect(scans).toEqual([
      { trigger: 'folder-add', visibility: 'silent', sourcePath: '/Music' },
      { trigger: 'manual-rescan', visibility: 'silent' },
    ]);
    expect(played.map((s) => s.map((x) => x.path))).toEqual([['/x.wav']]);
    expect(r).toMatchObject({ importedFolderCount: 1, skippedFolderCount: 1, ignoredFileCount: 1 });
    releaseScan();
  }, 5000);
});

describe('the main window at launch', () => {
  const never = () => new Promise<string[]>(() => undefined);
  it.each([
    ['the take of the launch paths is not answered yet', never, []],
    ['the take fails', () => Promise.reject(new Error('gone')), []],
    ['a path was handed over at launch', async () => ['/x.wav'], [['/x.wav']]],
  ])('%s: shown and focused at once after the take', async (_, take, parsed) => {
    backEnd.reset();
    setActivePinia(createPinia());
    backEnd.on('consume_pending_open_paths', take);
    backEnd.on('is_directory', () => false);
    backEnd.on('parse_audio_files', () => []);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const w = mount(defineComponent({ setup: () => (useExternalPaths(), () => null) }));
    await settle(20);
    const launch = ['consume_pending_open_paths', 'window show', 'window focus'];
    expect(backEnd.calls.map((c) => c.command).filter((c) => launch.includes(c))).toEqual(launch);
    expect(backEnd.named('parse_audio_files').map((c) => c.args.paths)).toEqual(parsed);
    w.unmount();
    error.mockRestore();
  });
});
