import { describe, expect, it } from 'vitest';
import {
  CHECK_FAILED_DIALOG,
  RELEASES_URL,
  compareVersions,
  formatReleaseDate,
  normalizeVersion,
  readRelease,
  updateDialogFor,
} from '../src/logic/updateCheck';
import { desktopOffsetSeconds, generalOffsetSeconds, offsetLabel } from '../src/logic/lyricOffsets';
import { materialRules } from '../src/logic/materialRules';
import { defaultCapabilities, type MaterialCapabilities } from '../src/logic/windowMaterial';
import { placeFontMenu } from '../src/logic/fontMenuPlacement';
import { steppedValue, typographyLabel, typographyRows, typographyValue } from '../src/logic/lyricTypography';
import { acceleratorText, bindingFromKeyPress, bindingLabel, sameBinding } from '../src/logic/shortcutBindings';
import { statusBarPercent, statusPhaseTitle } from '../src/logic/libraryStatus';
import { fileNameOf, nextStep, preprocessRows, previousStep, templateExample } from '../src/logic/toolbox';

describe('versions', () => {
  it.each([
    ['v2.0.1-beta', '2.0.1'],
    ['  1.3.4 ', '1.3.4'],
    ['Release 1.4.0', '1.4.0'],
    ['v7', '7'],
    ['V', ''],
    ['Unknown', 'Unknown'],
  ])('normalises %j to %j', (given, expected) => expect(normalizeVersion(given)).toBe(expected));

  it.each([
    ['1.3.10', '1.3.4', 1],
    ['1.3.4', '1.3.10', -1],
    ['1.3', '1.3.0', 0],
    ['v1.3.4', '1.3.4', 0],
    ['1.3.4', 'Unknown', 1],
    ['1.2b.0', '1.2.0', 0],
    ['2.0', '1.99.99', 1],
  ])('compares %s with %s as %i', (a, b, expected) => expect(compareVersions(a, b)).toBe(expected));
});

describe('the latest-release answer', () => {
  it.each([
    [200, { tag_name: 'v1.3.10', html_url: 'H', published_at: 'P', body: 'N' }, { version: '1.3.10', url: 'H', publishedAt: 'P', notes: 'N' }],
    [200, { tag_name: 5, name: 'Release 1.4.0' }, { version: '1.4.0', url: RELEASES_URL, publishedAt: null, notes: null }],
  ])('status %i %j', (status, body, expected) => expect(readRelease(status, body)).toEqual(expected));

  it.each([
    [403, { tag_name: 'v9.0.0' }, 'GitHub API returned 403'],
    [200, { tag_name: 5, name: null }, 'Latest release version is missing'],
    [200, { tag_name: 'v' }, 'Latest release version is missing'],
    [200, null, 'Latest release version is missing'],
  ])('status %i %j fails', (status, body, message) => expect(() => readRelease(status, body)).toThrow(message));

  it.each([
    ['2026-03-07T12:00:00Z', '2026/03/07'],
    [null, ''],
    ['not a date', ''],
  ])('date %j reads %j', (given, expected) => expect(formatReleaseDate(given)).toBe(expected));
});

describe('the update dialog per case', () => {
  const release = (version: string, publishedAt: string | null = null) => ({ version, url: 'H', publishedAt, notes: null });
  it.each([
    [
      '1.3.4',
      release('1.3.10', '2026-03-07T12:00:00Z'),
      {
        title: '发现新版本',
        content: '当前版本：v1.3.4；最新版本：v1.3.10；发布时间：2026/03/07。是否前往下载页面？',
        confirmText: '前往下载',
        cancelText: '稍后',
        action: 'open-release',
        url: 'H',
      },
    ],
    [
      '1.3.4',
      release('1.4.0'),
      {
        title: '发现新版本',
        content: '当前版本：v1.3.4；最新版本：v1.4.0。是否前往下载页面？',
        confirmText: '前往下载',
        cancelText: '稍后',
        action: 'open-release',
        url: 'H',
      },
    ],
    [
      '1.3.4',
      release('1.3.4'),
      { title: '已是最新版本', content: '当前版本 v1.3.4 已是最新版本。', confirmText: '知道了', cancelText: '关闭', action: 'close', url: RELEASES_URL },
    ],
    [
      '1.3.4',
      release('1.2.9'),
      {
        title: '当前版本较新',
        content: '当前版本 v1.3.4 高于 GitHub 最新发布版本 v1.2.9。你现在大概率运行的是测试版或未发布版本。',
        confirmText: '知道了',
        cancelText: '关闭',
        action: 'close',
        url: RELEASES_URL,
      },
    ],
    ['Unknown', release('0.0.1'), expect.objectContaining({ title: '发现新版本' })],
  ])('running %s', (current, r, expected) => expect(updateDialogFor(current, r)).toEqual(expected));

  it('a failure has its own dialog', () => {
    expect(CHECK_FAILED_DIALOG).toMatchObject({ title: '检查更新失败', confirmText: '知道了', cancelText: '关闭', action: 'close' });
  });
});

describe('the two lyric offset editors', () => {
  it.each([
    ['123', 0.123, 0.12],
    [123.4, 0.1234, 0.12],
    ['5000', 1, 1],
    ['-2000', -1, -1],
    ['', 0, 0],
    ['abc', 0, 0],
    [Infinity, 0, 0],
    ['-15', -0.015, -0.01],
    ['995', 0.995, 1],
  ])('%j: general %d, desktop lyrics %d', (given, general, desktop) => {
    expect(generalOffsetSeconds(given)).toBeCloseTo(general, 10);
    expect(desktopOffsetSeconds(given)).toBeCloseTo(desktop, 10);
  });

  it.each([
    [0, '0 ms'],
    [0.123, '+123 ms'],
    [-0.05, '-50 ms'],
    [0.0004, '0 ms'],
    [0.1234, '+123 ms'],
  ])('%d s reads %s', (s, label) => expect(offsetLabel(s)).toBe(label));
});

describe('window material rules', () => {
  const caps = (c: Partial<MaterialCapabilities>) => ({ ...defaultCapabilities(), ...c });
  const w11 = caps({ isWindows: true, windowsBuildNumber: 22631, supportsAcrylic: true, supportsMica: true, supportsBlur: true, systemTransparencyEnabled: true });
  const plain = { mode: 'light', dynamicBgType: 'none', windowMaterial: 'none' } as const;
  const states = (r: ReturnType<typeof materialRules>) =>
    (['acrylic', 'mica', 'blur'] as const).map((m) => `${r.buttons[m].disabled ? 'off' : 'on'}:${r.buttons[m].reason ?? '-'}`);

  it.each([
    ['Linux', caps({}), plain, 'windows', ['off:windows11', 'off:windows11', 'off:windows'], false],
    ['Windows 11', w11, plain, null, ['on:-', 'on:-', 'on:-'], false],
    ['Windows 11, flow on', w11, { ...plain, dynamicBgType: 'flow' }, 'theme-conflict', ['off:theme-conflict', 'off:theme-conflict', 'off:theme-conflict'], false],
    ['Windows 11, custom skin', w11, { ...plain, mode: 'custom' }, 'theme-conflict', ['off:theme-conflict', 'off:theme-conflict', 'off:theme-conflict'], true],
    ['Windows 10', { ...w11, windowsBuildNumber: 19045 }, plain, null, ['off:windows11', 'off:windows11', 'on:-'], false],
    ['no build number', { ...w11, windowsBuildNumber: null }, plain, null, ['off:windows11', 'off:windows11', 'on:-'], false],
    ['Windows 11 without blur', { ...w11, supportsBlur: false }, plain, null, ['on:-', 'on:-', 'off:windows'], false],
    ['transparency off, mica selected', { ...w11, systemTransparencyEnabled: false }, { ...plain, windowMaterial: 'mica' }, 'transparency', ['off:transparency', 'on:transparency', 'off:transparency'], true],
    ['Linux, dark and flow', caps({}), { mode: 'dark', dynamicBgType: 'flow', windowMaterial: 'none' }, 'theme-conflict', ['off:windows11', 'off:windows11', 'off:windows'], false],
  ] as const)('%s', (_, c, theme, section, buttons, dynamicDisabled) => {
    const r = materialRules(c, theme);
    expect(r.sectionReason).toBe(section);
    expect(states(r)).toEqual(buttons);
    expect(r.dynamicDisabled).toBe(dynamicDisabled);
  });
});

describe('font menu placement', () => {
  it.each([
    ['room below', { top: 100, bottom: 140, right: 900, width: 200 }, 1200, 800, { left: 580, width: 320, upwards: false, top: 150, maxHeight: 360 }],
    ['near the bottom with more room above', { top: 700, bottom: 740, right: 900, width: 200 }, 1200, 800, { left: 580, width: 320, upwards: true, bottom: 110, maxHeight: 360 }],
    ['little room either way stays below', { top: 150, bottom: 190, right: 900, width: 200 }, 1200, 400, { upwards: false, top: 200, maxHeight: 184 }],
    ['a short space keeps 180', { top: 60, bottom: 100, right: 900, width: 200 }, 1200, 200, { upwards: false, maxHeight: 180 }],
    ['a wide trigger near the left edge', { top: 100, bottom: 140, right: 300, width: 400 }, 1200, 800, { left: 16, width: 400 }],
    ['a narrow window', { top: 100, bottom: 140, right: 300, width: 200 }, 300, 800, { left: 16, width: 268 }],
  ])('%s', (_, trigger, w, h, expected) => expect(placeFontMenu(trigger, w, h)).toMatchObject(expected));
});

describe('desktop-lyrics typography', () => {
  const [scale, , offsetX] = typographyRows;
  it.each([
    [1.5, 1, 1.5],
    [0.52, -1, 0.5],
    [1, 1, 1.05],
    [0.95, 1, 1],
  ] as const)('font scale %d stepped %i gives %d', (v, d, expected) => expect(steppedValue(scale, v, d)).toBe(expected));

  it('offsets are whole and limited, labels carry their sign', () => {
    expect(typographyValue(offsetX, 31.6)).toBe(30);
    expect(typographyValue(offsetX, -2.4)).toBe(-2);
    expect(typographyLabel(offsetX, 5)).toBe('+5%');
    expect(typographyLabel(offsetX, -5)).toBe('-5%');
    expect(typographyLabel(scale, 1.05)).toBe('105%');
  });
});

describe('toolbox', () => {
  it('file names split at "/" only', () => {
    expect(fileNameOf('/music/a\\b.flac')).toBe('a\\b.flac');
    expect(fileNameOf('/music/dir/')).toBe('dir');
  });
  it('steps go forward and back in order', () => {
    expect(['preprocess', 'tagging', 'rename', 'refresh'].map((s) => nextStep(s as never))).toEqual(['tagging', 'rename', 'refresh', 'refresh']);
    expect(['tagging', 'rename', 'refresh'].map((s) => previousStep(s as never))).toEqual(['preprocess', 'tagging', 'rename']);
  });
  it('preset examples name a sample song', () => expect(templateExample('{title} - {artist}')).toBe('晴天 - 周杰伦.flac'));
  it('the preprocess rows follow the song list, else the applicable and refused items', () => {
    const items = [
      { original_path: '/m/01.song.flac', original_name: '01.song.flac', new_name: 'song.flac', status: 'rules', error: null },
      { original_path: '/m/a.flac', original_name: 'a.flac', new_name: 'a.flac', status: 'skipped', error: 'No rules matched or missing tags' },
      { original_path: '/m/02 b.flac', original_name: '02 b.flac', new_name: '02 b.flac', status: 'skipped', error: '与其他文件的新文件名相同' },
    ];
    expect(preprocessRows(['/m/01.song.flac', '/m/a.flac', '/m/02 b.flac'], items)).toEqual([
      { originalName: '01.song.flac', newName: 'song.flac', changed: true, reason: null },
      { originalName: 'a.flac', newName: 'a.flac', changed: false, reason: null },
      { originalName: '02 b.flac', newName: '02 b.flac', changed: false, reason: '与其他文件的新文件名相同' },
    ]);
    expect(preprocessRows([], items)).toEqual([
      { originalName: '01.song.flac', newName: 'song.flac', changed: true, reason: null },
      { originalName: '02 b.flac', newName: '02 b.flac', changed: false, reason: '与其他文件的新文件名相同' },
    ]);
  });
});

describe('shortcut bindings', () => {
  const b = (code: string, mods: Partial<Record<'ctrl' | 'alt' | 'shift' | 'meta', boolean>> = {}) => ({
    code,
    ctrl: false,
    alt: false,
    shift: false,
    meta: false,
    ...mods,
  });
  it.each([
    [b('ArrowUp', { ctrl: true }), 'Ctrl + Up', 'control+ArrowUp'],
    [b('KeyP', { ctrl: true, alt: true }), 'Ctrl + Alt + P', 'control+alt+KeyP'],
    [b('Digit1', { shift: true, meta: true }), 'Shift + Meta + 1', 'shift+super+Digit1'],
    [b('Numpad5'), 'Num 5', 'Numpad5'],
    [b('Escape'), 'Esc', 'Escape'],
    [b('F7'), 'F7', 'F7'],
    [null, '未设置', null],
  ])('%j reads %s and registers as %s', (binding, label, accelerator) => {
    expect(bindingLabel(binding)).toBe(label);
    expect(acceleratorText(binding)).toBe(accelerator);
  });

  it('a modifier alone makes no binding; equality needs every flag', () => {
    const press = { ctrlKey: true, altKey: false, shiftKey: false, metaKey: false };
    expect(bindingFromKeyPress({ ...press, code: 'ControlLeft' })).toBeNull();
    expect(bindingFromKeyPress({ ...press, code: '' })).toBeNull();
    expect(bindingFromKeyPress({ ...press, code: 'KeyM' })).toEqual(b('KeyM', { ctrl: true }));
    expect(sameBinding(b('KeyM', { ctrl: true }), b('KeyM', { ctrl: true }))).toBe(true);
    expect(sameBinding(b('KeyM', { ctrl: true }), b('KeyM', { ctrl: true, alt: true }))).toBe(false);
    expect(sameBinding(null, null)).toBe(true);
    expect(sameBinding(null, b('KeyM'))).toBe(false);
  });
});

describe('the library status card', () => {
  it.each([
    ['collecting', '正在扫描文件'],
    ['parsing', '正在解析歌曲信息'],
    ['writing', '正在写入音乐库'],
    ['complete', '扫描完成'],
    ['error', '扫描失败'],
    ['starting', '等待扫描'],
  ])('phase %s is titled %s', (phase, title) => expect(statusPhaseTitle(phase)).toBe(title));
  it.each([
    [0, 0, null],
    [1, 100, 8],
    [50, 100, 50],
    [300, 200, 100],
  ])('%i of %i fills %j', (current, total, expected) => expect(statusBarPercent({ current, total })).toBe(expected));
});
