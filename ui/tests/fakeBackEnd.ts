// A stand-in for the host module: commands answered by handlers the test sets, every call
// recorded in order.
import { vi } from 'vitest';

export type Handler = (args: Record<string, unknown>) => unknown;

export const backEnd = {
  handlers: new Map<string, Handler>(),
  calls: [] as { command: string; args: Record<string, unknown>; held?: string | null }[],
  listeners: new Map<string, ((p: unknown) => void)[]>(),
  // The library version that list answers tell, as the desktop host does; null: none.
  listVersion: null as string | null,
  reset() {
    this.handlers.clear();
    this.calls.length = 0;
    this.listeners.clear();
    this.listVersion = null;
  },
  on(command: string, handler: Handler) {
    this.handlers.set(command, handler);
  },
  named(command: string) {
    return this.calls.filter((c) => c.command === command);
  },
  emit(event: string, payload: unknown) {
    for (const h of this.listeners.get(event) ?? []) h(payload);
  },
};

export async function fakeInvoke(command: string, args: Record<string, unknown> = {}) {
  backEnd.calls.push({ command, args });
  const h = backEnd.handlers.get(command);
  if (!h) throw `command ${command} is not available yet`;
  return h(args);
}

// A list call: no list when the held version is the library's.
export async function fakeInvokeList(command: string, args: Record<string, unknown>, held: string | null) {
  if (held && held === backEnd.listVersion) {
    backEnd.calls.push({ command, args, held });
    return null;
  }
  const value = await fakeInvoke(command, args);
  backEnd.calls[backEnd.calls.length - 1].held = held;
  return { value, version: backEnd.listVersion };
}

export function hostModule() {
  return {
    invoke: vi.fn(fakeInvoke),
    invokeList: vi.fn(fakeInvokeList),
    hostOp: vi.fn(async () => null),
    listen: vi.fn(async (event: string, handler: (p: unknown) => void) => {
      const list = backEnd.listeners.get(event) ?? [];
      list.push(handler);
      backEnd.listeners.set(event, list);
      return () => undefined;
    }),
    onDragDropEvent: vi.fn(async () => () => undefined),
    convertFileSrc: (p: string) => `asset:${p}`,
    currentLabel: () => 'main',
    getCurrentWindow: () => ({ show: async () => null, setFocus: async () => null }),
    dialog: { open: vi.fn(async () => null), save: vi.fn(async () => null) },
  };
}

// Lets pending promise continuations run.
export async function settle(rounds = 10) {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

// What a stored text costs against the quota, as the two engines measured count it: Chromium
// a unit a character, WebKit a byte a character of a text within Latin-1 and two otherwise.
export type StorageCount = 'chromium' | 'webkit';
export const STORAGE_QUOTA = 5 * 1024 * 1024;
export function storageCost(text: string, count: StorageCount): number {
  return count === 'webkit' && /[^\u0000-\u00ff]/.test(text) ? 2 * text.length : text.length;
}

// The page's storage, with every write logged; a key can be made to refuse writes, and the
// whole can have the quota of an engine (keys and values counted), over which a write throws
// as there and leaves the old value.
export class MemoryStorage {
  private items = new Map<string, string>();
  writes: string[] = [];
  refuse = new Set<string>();
  quota: { limit: number; count: StorageCount } | null = null;
  used(count: StorageCount = this.quota?.count ?? 'chromium') {
    let n = 0;
    for (const [k, v] of this.items) n += storageCost(k, count) + storageCost(v, count);
    return n;
  }
  get length() {
    return this.items.size;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(k: string) {
    return this.items.has(k) ? this.items.get(k)! : null;
  }
  setItem(k: string, v: string) {
    if (this.refuse.has(k)) throw new DOMException('storage is full', 'QuotaExceededError');
    if (this.quota) {
      const { limit, count } = this.quota;
      const old = this.items.get(k);
      const before = old === undefined ? 0 : storageCost(k, count) + storageCost(old, count);
      if (this.used() - before + storageCost(k, count) + storageCost(String(v), count) > limit) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
    }
    this.writes.push(k);
    this.items.set(k, String(v));
  }
  removeItem(k: string) {
    this.items.delete(k);
  }
  clear() {
    this.items.clear();
  }
  writesOf(k: string) {
    return this.writes.filter((w) => w === k).length;
  }
}

export function useMemoryStorage(): MemoryStorage {
  const s = new MemoryStorage();
  vi.stubGlobal('localStorage', s);
  return s;
}
