// The page's half of the host: commands, events, window, dialog, shortcut and opener
// operations, over the desktop webview's message channel or over the headless bridge.
// One build runs in both.

type Json = unknown;
type Handler = (payload: Json) => void;

interface DesktopChannel {
  postMessage(message: Json): Promise<Json>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tavro?: DesktopChannel } };
    __TAVRO_LABEL__?: string;
    __tavroHost?: { dispatch(event: string, payload: Json): void };
  }
}

const listeners = new Map<string, Set<Handler>>();

function deliver(event: string, payload: Json): void {
  for (const h of [...(listeners.get(event) ?? [])]) {
    try {
      h(payload);
    } catch (e) {
      console.error(`listener of ${event} failed`, e);
    }
  }
}

function desktopChannel(): DesktopChannel | undefined {
  return window.webkit?.messageHandlers?.tavro;
}

// The calling window's label: injected by the desktop host, else from the address or the
// window name; "main" when none is known or it cannot be read.
export function currentLabel(): string {
  try {
    if (window.__TAVRO_LABEL__) return window.__TAVRO_LABEL__;
    const fromUrl = new URLSearchParams(location.search).get('label');
    if (fromUrl) {
      window.name = fromUrl;
      return fromUrl;
    }
    return window.name || 'main';
  } catch {
    return 'main';
  }
}

// Answers of the host: {ok} or {error}; an error rejects with its value.
function unwrap(answer: Json): Json {
  const a = answer as { ok?: Json; error?: Json };
  if (a && typeof a === 'object' && 'error' in a) throw a.error;
  return a?.ok ?? null;
}

async function bridgePost(path: string, body: Json): Promise<Json> {
  const res = await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-Tavro-Window': currentLabel() },
    body: JSON.stringify(body ?? {}),
  });
  if (!res.ok) throw `the host answered ${res.status}`;
  return unwrap(await res.json());
}

let streamOpened: Promise<void> | undefined;
// Resolves once the bridge's event stream is open (or has failed to open), so that events
// sent after a listen has resolved reach the page.
function ensureEventStream(): Promise<void> {
  if (desktopChannel()) return Promise.resolve();
  if (!streamOpened) {
    const events = new EventSource(`/events?window=${encodeURIComponent(currentLabel())}`);
    events.onmessage = (m) => {
      const { event, payload } = JSON.parse(m.data) as { event: string; payload: Json };
      deliver(event, payload);
    };
    streamOpened = new Promise((resolve) => {
      events.onopen = () => resolve();
      events.onerror = () => resolve();
    });
  }
  return streamOpened;
}

// The desktop host delivers events by calling this.
window.__tavroHost = { dispatch: deliver };

export async function invoke<T = Json>(command: string, args: Record<string, Json> = {}): Promise<T> {
  const ch = desktopChannel();
  if (ch) return unwrap(await ch.postMessage({ kind: 'invoke', command, args })) as T;
  return (await bridgePost(`/invoke/${encodeURIComponent(command)}`, args)) as T;
}

// Window, tray, dialog, shortcut, event and opener operations of the host.
export async function hostOp<T = Json>(operation: string, body: Record<string, Json> = {}): Promise<T> {
  const ch = desktopChannel();
  if (ch) return unwrap(await ch.postMessage({ kind: 'host', operation, body })) as T;
  return (await bridgePost(`/host/${encodeURIComponent(operation)}`, body)) as T;
}

export async function listen(event: string, handler: Handler): Promise<() => void> {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(handler);
  await ensureEventStream();
  return () => {
    set!.delete(handler);
  };
}

// Files dragged onto the window from outside: over (repeated while the pointer moves),
// leave, and drop with the dropped paths.
export type DragDropEvent = { type: 'over'; paths: string[] } | { type: 'leave' } | { type: 'drop'; paths: string[] };

function droppedPaths(payload: Json): string[] {
  const paths = (payload as { paths?: unknown } | null)?.paths;
  return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string') : [];
}

export async function onDragDropEvent(handler: (e: DragDropEvent) => void): Promise<() => void> {
  const offs = await Promise.all([
    listen('window:drag-over', (p) => handler({ type: 'over', paths: droppedPaths(p) })),
    listen('window:drag-leave', () => handler({ type: 'leave' })),
    listen('window:drag-drop', (p) => handler({ type: 'drop', paths: droppedPaths(p) })),
  ]);
  return () => offs.forEach((off) => off());
}

export function emit(event: string, payload: Json = null): Promise<Json> {
  return hostOp('event-emit', { event, payload });
}

export function emitTo(label: string, event: string, payload: Json = null): Promise<Json> {
  return hostOp('event-emit', { event, payload, target: label });
}

export type Rgba = [number, number, number, number];

export interface WindowHandle {
  label: string;
  show(): Promise<Json>;
  hide(): Promise<Json>;
  minimize(): Promise<Json>;
  unminimize(): Promise<Json>;
  maximize(): Promise<Json>;
  unmaximize(): Promise<Json>;
  isMaximized(): Promise<boolean>;
  setFocus(): Promise<Json>;
  close(): Promise<Json>;
  state(): Promise<Json>;
  setAlwaysOnTop(on: boolean): Promise<Json>;
  setBackgroundColor(color: Rgba): Promise<Json>;
  setEffects(effects: { effects: string[]; color?: Rgba }): Promise<Json>;
  clearEffects(): Promise<Json>;
  setShadow(on: boolean): Promise<Json>;
  setTheme(theme: 'light' | 'dark'): Promise<Json>;
  startDragging(): Promise<Json>;
  // The window gaining (true) or losing (false) the keyboard focus.
  onFocusChanged(handler: (focused: boolean) => void): Promise<() => void>;
}

export function getWindow(label: string): WindowHandle {
  const op = (name: string) => () => hostOp(`window-${name}`, { label });
  return {
    label,
    show: op('show'),
    hide: op('hide'),
    minimize: op('minimize'),
    unminimize: op('unminimize'),
    maximize: op('maximize'),
    unmaximize: op('unmaximize'),
    isMaximized: async () => (await hostOp('window-is-maximized', { label })) === true,
    setFocus: op('focus'),
    close: op('close'),
    state: op('state'),
    setAlwaysOnTop: (on) => hostOp('window-set-always-on-top', { label, alwaysOnTop: on }),
    setBackgroundColor: (color) => hostOp('window-set-background-color', { label, color }),
    setEffects: ({ effects, color }) => hostOp('window-set-effects', { label, effects, color: color ?? null }),
    clearEffects: op('clear-effects'),
    setShadow: (on) => hostOp('window-set-shadow', { label, shadow: on }),
    // Not granted to the page: the host refuses it.
    setTheme: (theme) => hostOp('window-set-theme', { label, theme }),
    startDragging: op('start-dragging'),
    onFocusChanged: (handler) =>
      listen('window:focus-changed', (p) => {
        if (currentLabel() === label) handler(p === true);
      }),
  };
}

export function getCurrentWindow(): WindowHandle {
  return getWindow(currentLabel());
}

// The page's own webview; its background colour is not granted to the page either.
export function getCurrentWebview() {
  const label = currentLabel();
  return {
    label,
    setBackgroundColor: (color: Rgba) => hostOp('webview-set-background-color', { label, color }),
  };
}

// A window-drag region: a left press outside the controls moves the window.
export function startDraggingOnPress(e: MouseEvent): void {
  if (e.button !== 0) return;
  const target = e.target as Element | null;
  if (target?.closest('button, input, textarea, select, a, [data-no-drag]')) return;
  getCurrentWindow()
    .startDragging()
    .catch((err) => console.error('Failed to start dragging:', err));
}

export const dialog = {
  open: (options: Record<string, Json> = {}) => hostOp<string | null>('dialog-open', options),
  save: (options: Record<string, Json> = {}) => hostOp<string | null>('dialog-save', options),
};

export const globalShortcut = {
  register: (shortcuts: string[]) => hostOp('shortcut-register', { shortcuts }),
  unregister: (shortcuts: string[]) => hostOp('shortcut-unregister', { shortcuts }),
  unregisterAll: () => hostOp('shortcut-unregister-all'),
  isRegistered: (shortcut: string) => hostOp<boolean>('shortcut-is-registered', { shortcut }),
  // Presses and releases of the shortcuts this window registered, as it wrote them.
  onEvent: (handler: (e: { shortcut: string; state: 'Pressed' | 'Released' }) => void) =>
    listen('global-shortcut', (p) => handler(p as { shortcut: string; state: 'Pressed' | 'Released' })),
};

export function openUrl(url: string): Promise<Json> {
  return hostOp('opener-open-url', { url });
}

// The page address of a local file (covers, background images).
export function convertFileSrc(path: string): string {
  return desktopChannel() ? `asset://localhost/${encodeURIComponent(path)}` : `/asset?path=${encodeURIComponent(path)}`;
}

const OPENER_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

// Links that leave the page (target _blank, or Ctrl/Shift held) go to the system's handler.
export function handleLinkClick(e: MouseEvent, open: (url: string) => void = (u) => void openUrl(u)): boolean {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return false;
  const anchor = e.composedPath().find((n) => (n as Element).nodeName?.toUpperCase() === 'A') as
    | HTMLAnchorElement
    | undefined;
  if (!anchor || !anchor.getAttribute('href')) return false;
  if (anchor.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return false;
  let url: URL;
  try {
    url = new URL(anchor.href, location.href);
  } catch {
    return false;
  }
  if (!OPENER_SCHEMES.has(url.protocol)) return false;
  e.preventDefault();
  open(url.href);
  return true;
}

export function installLinkOpener(): void {
  window.addEventListener('click', (e) => handleLinkClick(e));
}

export interface AppInfo {
  version: string;
  // The origin the update check asks (replaced in tests).
  updateApiBase: string;
}

export async function getAppInfo(): Promise<AppInfo> {
  const info = (await hostOp('app-version')) as Partial<AppInfo> | null;
  if (!info || typeof info.version !== 'string') throw 'the host answered no version';
  return { version: info.version, updateApiBase: typeof info.updateApiBase === 'string' ? info.updateApiBase : '' };
}

// The running program's version, as the configuration names it.
export async function getVersion(): Promise<string> {
  return (await getAppInfo()).version;
}
