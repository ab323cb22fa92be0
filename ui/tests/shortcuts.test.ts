import { describe, expect, it } from 'vitest';
import {
  acceleratorText,
  bindingFromKeyPress,
  bindingLabel,
  isEditableTarget,
  isHeldElsewhere,
  matchingAction,
  sameBinding,
  steppedVolume,
} from '../src/logic/shortcutBindings';
import { createDefaultShortcutSettings, mergeShortcutSettings, normalizeShortcutSettings, type ShortcutActionId } from '../src/logic/shortcutSettings';
import { createShortcutRuntime, occupiedGlobalShortcutActionIds, type ShortcutService } from '../src/composables/useGlobalShortcuts';

const b = (code: string, mods: Partial<Record<'ctrl' | 'alt' | 'shift' | 'meta', boolean>> = {}) => ({
  code,
  ctrl: false,
  alt: false,
  shift: false,
  meta: false,
  ...mods,
});
const press = (code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('binding texts', () => {
  it.each([
    [null, '未设置'],
    [b('ArrowUp', { ctrl: true }), 'Ctrl + Up'],
    [b('KeyP', { ctrl: true, alt: true, shift: true, meta: true }), 'Ctrl + Alt + Shift + Meta + P'],
    [b('Digit1'), '1'],
    [b('Numpad5', { alt: true }), 'Alt + Num 5'],
    [b('Escape'), 'Esc'],
    [b('Space'), 'Space'],
    [b('F7'), 'F7'],
  ])('label of %j is %s', (binding, label) => {
    expect(bindingLabel(binding)).toBe(label);
  });

  it('uses a given fallback for no binding', () => {
    expect(bindingLabel(null, '无')).toBe('无');
  });

  it.each([
    [null, null],
    [b('ArrowUp', { ctrl: true }), 'control+ArrowUp'],
    [b('KeyP', { ctrl: true, alt: true }), 'control+alt+KeyP'],
    [b('KeyK', { meta: true, shift: true, ctrl: true }), 'shift+control+super+KeyK'],
  ])('accelerator of %j is %s', (binding, text) => {
    expect(acceleratorText(binding)).toBe(text);
  });
});

describe('key presses', () => {
  it.each([
    ['no code', press(''), null],
    ['a modifier key itself', press('ControlLeft', { ctrlKey: true }), null],
    ['a key with modifiers', press('KeyM', { ctrlKey: true }), b('KeyM', { ctrl: true })],
  ])('%s', (_, p, binding) => {
    expect(bindingFromKeyPress(p)).toEqual(binding);
  });

  it('compares bindings by code and all four flags', () => {
    expect(sameBinding(null, null)).toBe(true);
    expect(sameBinding(null, b('KeyA'))).toBe(false);
    expect(sameBinding(b('KeyA', { ctrl: true }), b('KeyA', { ctrl: true }))).toBe(true);
    expect(sameBinding(b('KeyA', { ctrl: true }), b('KeyA', { ctrl: true, shift: true }))).toBe(false);
  });

  it('takes the first action in action order when two local bindings are equal', () => {
    const local = { ...createDefaultShortcutSettings().local, nextSong: b('Space') };
    expect(matchingAction(local, press('Space'))).toBe('togglePlay');
    expect(matchingAction(local, press('ArrowUp', { ctrlKey: true }))).toBe('volumeUp');
    expect(matchingAction(local, press('ArrowUp', { ctrlKey: true, shiftKey: true }))).toBeNull();
  });

  it('leaves presses in editable elements alone', () => {
    document.body.innerHTML = `<input id="i"><div contenteditable="true"><span id="c">x</span></div>
      <div role="textbox" id="t"></div><div data-shortcut-capture="true"><b id="k">k</b></div><button id="n">n</button>`;
    for (const id of ['i', 'c', 't', 'k']) expect(isEditableTarget(document.getElementById(id))).toBe(true);
    expect(isEditableTarget(document.getElementById('n'))).toBe(false);
    expect(isEditableTarget(null)).toBe(false);
  });

  it.each([
    [50, 5, 55],
    [98, 5, 100],
    [100, 5, null],
    [0, -5, null],
    [3, -5, 0],
  ])('volume %d stepped by %d gives %s', (v, d, next) => {
    expect(steppedVolume(v, d)).toBe(next);
  });
});

describe('shortcut settings', () => {
  it('reads a stored binding of blanks as unbound, not as the default', () => {
    const s = normalizeShortcutSettings({ local: { togglePlay: { code: '   ' } } });
    expect(s.local.togglePlay).toBeNull();
    expect(s.local.nextSong).toEqual(b('ArrowRight', { ctrl: true }));
  });

  it('merges switches and per-action bindings over the base', () => {
    const merged = mergeShortcutSettings(
      { globalEnabled: true, global: { togglePlay: null } },
      { enabled: false, global: { nextSong: { code: 'KeyN', alt: 1 } }, local: 'nonsense' },
    );
    expect(merged.enabled).toBe(false);
    expect(merged.globalEnabled).toBe(true);
    expect(merged.global.togglePlay).toBeNull();
    expect(merged.global.nextSong).toEqual(b('KeyN', { alt: true }));
    expect(merged.local).toEqual(createDefaultShortcutSettings().local);
  });

  it.each([
    ['HotKey already registered', true],
    ['shortcut `control+alt+KeyP` is already held by another program', true],
    ['invalid shortcut `x`', false],
  ])('"%s" means held elsewhere: %s', (text, held) => {
    expect(isHeldElsewhere(text)).toBe(held);
  });
});

// A service that refuses some accelerators, like another program holding them.
function fakeService(refuse: Record<string, string> = {}) {
  const held = new Set<string>();
  const calls: string[] = [];
  let gate: Promise<void> = Promise.resolve();
  const service: ShortcutService & { held: Set<string>; calls: string[]; pause(): () => void } = {
    held,
    calls,
    pause() {
      let open!: () => void;
      gate = new Promise((r) => (open = r));
      return () => open();
    },
    async register([s]) {
      calls.push(`register ${s}`);
      await gate;
      if (refuse[s]) throw refuse[s];
      held.add(s);
    },
    async unregister(list) {
      calls.push(`unregister ${list.join(',')}`);
      for (const s of list) held.delete(s);
    },
    async unregisterAll() {
      calls.push('unregisterAll');
      held.clear();
    },
    async onEvent() {
      return () => undefined;
    },
  };
  return service;
}

describe('global registration', () => {
  const globalOn = () => ({ ...createDefaultShortcutSettings(), globalEnabled: true });

  it('holds the eight defaults; a combination held elsewhere only marks its action', async () => {
    const service = fakeService({ 'control+alt+KeyP': 'shortcut `control+alt+KeyP` is already held by another program' });
    const toasts: string[] = [];
    const ran: ShortcutActionId[] = [];
    const rt = createShortcutRuntime({ settings: globalOn, run: (a) => ran.push(a), service, toast: (t) => toasts.push(t) });
    await rt.registerGlobalShortcuts();
    expect([...service.held].sort()).toEqual(
      ['control+alt+ArrowDown', 'control+alt+ArrowLeft', 'control+alt+ArrowRight', 'control+alt+ArrowUp', 'control+alt+KeyD', 'control+alt+KeyL', 'control+alt+KeyM'].sort(),
    );
    expect(occupiedGlobalShortcutActionIds.value).toEqual(['togglePlay']);
    expect(toasts).toEqual([]);
    rt.onGlobal({ shortcut: 'control+alt+ArrowRight', state: 'Released' });
    rt.onGlobal({ shortcut: 'control+alt+ArrowRight', state: 'Pressed' });
    expect(ran).toEqual(['nextSong']);
  });

  it('any other error leaves nothing registered and shows one toast', async () => {
    const service = fakeService({ 'control+alt+ArrowUp': 'invalid shortcut' });
    const toasts: string[] = [];
    const rt = createShortcutRuntime({ settings: globalOn, run: () => undefined, service, toast: (t) => toasts.push(t) });
    await rt.registerGlobalShortcuts();
    expect(service.held.size).toBe(0);
    expect(toasts).toEqual(['全局快捷键注册失败：invalid shortcut']);
  });

  it('switching on and off at once leaves no grab', async () => {
    const service = fakeService();
    let settings = globalOn();
    const rt = createShortcutRuntime({ settings: () => settings, run: () => undefined, service, toast: () => undefined });
    const open = service.pause();
    const first = rt.registerGlobalShortcuts();
    settings = { ...settings, globalEnabled: false };
    const second = rt.registerGlobalShortcuts();
    open();
    await Promise.all([first, second]);
    expect(service.held.size).toBe(0);
    expect(occupiedGlobalShortcutActionIds.value).toEqual([]);
  });

  it('the local handler ignores repeats, claimed presses and switched-off shortcuts', () => {
    const ran: ShortcutActionId[] = [];
    let settings = createDefaultShortcutSettings();
    const rt = createShortcutRuntime({ settings: () => settings, run: (a) => ran.push(a), service: fakeService(), toast: () => undefined });
    const key = (init: KeyboardEventInit) => {
      const e = new KeyboardEvent('keydown', { cancelable: true, ...init });
      document.body.dispatchEvent(e);
      rt.onKeyDown(e);
      return e;
    };
    const e = key({ code: 'ArrowUp', ctrlKey: true });
    expect(e.defaultPrevented).toBe(true);
    key({ code: 'ArrowUp', ctrlKey: true, repeat: true });
    settings = { ...settings, enabled: false };
    key({ code: 'Space' });
    expect(ran).toEqual(['volumeUp']);
  });
});
