// The host module's bridge calls: the frequent small ones through a worker, the rest as page
// fetches, with the same answers and failures either way; a worker that cannot run hands its
// calls back to the page.
import { describe, it, expect, vi } from 'vitest';

const fetched: string[] = [];
vi.stubGlobal(
  'fetch',
  vi.fn(async (path: string) => {
    fetched.push(path);
    return { ok: true, json: async () => ({ ok: `page ${path}` }) };
  }),
);

type Reply = { status: number; text: string } | { failed: string };
class FakeWorker {
  static last: FakeWorker | null = null;
  onmessage: ((m: { data: unknown }) => void) | null = null;
  onerror: ((e: { preventDefault(): void }) => void) | null = null;
  asked: { id: number; path: string; label: string; body: string }[] = [];
  terminated = false;
  constructor() {
    FakeWorker.last = this;
  }
  postMessage(ask: { id: number; path: string; label: string; body: string }) {
    this.asked.push(ask);
  }
  terminate() {
    this.terminated = true;
  }
  answer(reply: Reply) {
    const ask = this.asked.shift()!;
    this.onmessage?.({ data: { id: ask.id, ...reply } });
  }
}
vi.stubGlobal('Worker', FakeWorker);

const host = await import('../src/host');

describe('bridge calls through the worker', () => {
  it('answers and fails as a page fetch would', async () => {
    const cases: { reply: Reply; resolves?: unknown; rejects?: unknown }[] = [
      { reply: { status: 200, text: '{"ok":[0.5,1]}' }, resolves: [0.5, 1] },
      { reply: { status: 200, text: '{"error":"no device"}' }, rejects: 'no device' },
      { reply: { status: 403, text: '' }, rejects: 'the host answered 403' },
      { reply: { failed: 'Failed to fetch' }, rejects: new TypeError('Failed to fetch') },
      { reply: { status: 200, text: '{"ok":' }, rejects: SyntaxError },
    ];
    for (const c of cases) {
      const call = host.invoke('get_audio_visualizer_samples');
      const worker = FakeWorker.last!;
      expect(worker.asked[0]).toMatchObject({ path: '/invoke/get_audio_visualizer_samples', label: 'main', body: '{}' });
      worker.answer(c.reply);
      if ('resolves' in c) await expect(call).resolves.toEqual(c.resolves);
      else if (typeof c.rejects === 'function') await expect(call).rejects.toThrow(c.rejects as typeof Error);
      else await expect(call).rejects.toEqual(c.rejects);
    }
    expect(fetched).toEqual([]);
  });

  it('leaves other calls to the page, and gives the page back what a failed worker held', async () => {
    expect(await host.invoke('get_library_folders')).toBe('page /invoke/get_library_folders');
    const worker = FakeWorker.last!;
    const held = host.invoke('get_playback_progress', { x: 1 });
    expect(worker.asked.map((a) => a.body)).toEqual(['{"x":1}']);
    worker.onerror!({ preventDefault: () => undefined });
    expect(worker.terminated).toBe(true);
    await expect(held).resolves.toBe('page /invoke/get_playback_progress');
    await expect(host.invoke('get_playback_progress')).resolves.toBe('page /invoke/get_playback_progress');
    expect(fetched).toEqual([
      '/invoke/get_library_folders',
      '/invoke/get_playback_progress',
      '/invoke/get_playback_progress',
    ]);
  });
});
