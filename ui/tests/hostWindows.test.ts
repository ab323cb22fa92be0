// The host module's window functions over the browser bridge: the close hold follows the
// attached handlers, and created windows get a page of their own that goes with them.
import { describe, it, expect, vi, beforeEach } from 'vitest';
import type { WindowHandle } from '../src/host';

const posts: { path: string; body: Record<string, unknown> }[] = [];
const answers = new Map<string, unknown>();
vi.stubGlobal(
  'fetch',
  vi.fn(async (path: string, init: { body: string }) => {
    posts.push({ path, body: JSON.parse(init.body) });
    const answer = answers.has(path) ? answers.get(path) : { ok: null };
    return { ok: true, json: async () => answer };
  }),
);
// The bridge's stream: it tells its number (1) first; `send` stands for what comes later.
class FakeEventSource {
  static last: FakeEventSource | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((m: unknown) => void) | null = null;
  private named = new Map<string, (m: { data: string }) => void>();
  constructor() {
    FakeEventSource.last = this;
    setTimeout(() => this.send('stream', '1'), 0);
  }
  addEventListener(name: string, handler: (m: { data: string }) => void) {
    this.named.set(name, handler);
  }
  send(name: string, data: string) {
    this.named.get(name)?.({ data });
  }
}
vi.stubGlobal('EventSource', FakeEventSource);

const host = await import('../src/host');
const dispatch = (event: string, payload: unknown = null) => window.__tavroHost!.dispatch(event, payload);
const holds = () => posts.filter((p) => p.path === '/host/window-hold-close').map((p) => p.body.hold);

beforeEach(() => {
  posts.length = 0;
  answers.clear();
});

describe('close handlers', () => {
  it('hold the close from the first attached to the last detached', async () => {
    const me = host.getCurrentWindow();
    const seen: string[] = [];
    const offA = await me.onCloseRequested(() => seen.push('a'));
    const offB = await me.onCloseRequested(() => seen.push('b'));
    expect(holds()).toEqual([true]);
    dispatch('window:close-requested');
    offA();
    offA();
    expect(holds()).toEqual([true]);
    dispatch('window:close-requested');
    offB();
    expect(holds()).toEqual([true, false]);
    dispatch('window:close-requested');
    expect(seen).toEqual(['a', 'b', 'b']);
  });

  it('name the page\'s event stream, and hold again on the stream that replaces it', async () => {
    const sent = () =>
      posts.filter((p) => p.path === '/host/window-hold-close').map((p) => [p.body.label, p.body.hold, p.body.stream]);
    const off = await host.getCurrentWindow().onCloseRequested(() => undefined);
    expect(sent()).toEqual([['main', true, 1]]);
    // The bridge reconnected: the holds of the old stream ended with it.
    FakeEventSource.last!.send('stream', '2');
    expect(sent()).toEqual([
      ['main', true, 1],
      ['main', true, 2],
    ]);
    off();
    expect(sent().at(-1)).toEqual(['main', false, 2]);
  });
});

describe('created windows', () => {
  it('open a page by label with the label in its address, closed on destroy', async () => {
    const page = { close: vi.fn() };
    const open = vi.spyOn(window, 'open').mockReturnValue(page as unknown as Window);
    const w = await host.createWindow('desktop-lyrics', { url: '/', width: 900, height: 280, visible: false });
    expect(posts[0]).toEqual({
      path: '/host/window-create',
      body: { label: 'desktop-lyrics', url: '/', width: 900, height: 280, visible: false },
    });
    expect(open).toHaveBeenCalledWith('/?label=desktop-lyrics', 'desktop-lyrics');
    await w.destroy();
    expect(posts.at(-1)?.path).toBe('/host/window-destroy');
    expect(page.close).toHaveBeenCalledTimes(1);
    open.mockRestore();
  });

  it('reject with the host error and open nothing', async () => {
    const open = vi.spyOn(window, 'open');
    answers.set('/host/window-create', { error: 'window `mini-player` already exists' });
    await expect(host.createWindow('mini-player', {})).rejects.toBe('window `mini-player` already exists');
    expect(open).not.toHaveBeenCalled();
    open.mockRestore();
  });

  it('are found only while the host has them', async () => {
    answers.set('/host/window-state', { ok: null });
    expect(await host.findWindow('mini-player')).toBeNull();
    answers.set('/host/window-state', { ok: { label: 'mini-player' } });
    expect((await host.findWindow('mini-player'))?.label).toBe('mini-player');
  });
});

describe('geometry requests', () => {
  it.each([
    ['setPosition logical', (w: WindowHandle) => w.setPosition({ x: 1, y: 2 }, 'logical'), '/host/window-set-position', { x: 1, y: 2, physical: false }],
    ['setSize physical', (w: WindowHandle) => w.setSize({ width: 3, height: 4 }, 'physical'), '/host/window-set-size', { width: 3, height: 4, physical: true }],
    ['setMinSize null', (w: WindowHandle) => w.setMinSize(null), '/host/window-set-min-size', { width: null, height: null }],
    ['setMaxSize', (w: WindowHandle) => w.setMaxSize({ width: 300, height: 75 }), '/host/window-set-max-size', { width: 300, height: 75 }],
  ])('%s', async (_name, call, path, body) => {
    await call(host.getWindow('mini-player'));
    expect(posts.at(-1)).toEqual({ path, body: { label: 'mini-player', ...body } });
  });
});
