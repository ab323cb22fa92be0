// The page's half of the host: commands, events, window, dialog, shortcut and opener
// operations. Calls are requests of the page's own origin in both hosts (the desktop host
// answers them from its scheme handler); events come over the bridge's event stream, or
// from the desktop host calling `__tavroHost.take`. One build runs in both.

import type { BridgeAnswer, BridgeAsk, StreamAsk, StreamNews } from './bridgeWorker';
import { ANSWER_FORM, recordsOfRows, type RecordRows } from './recordRows';

type Json = unknown;
type Handler = (payload: Json) => void;

declare global {
  interface Window {
    __TAVRO_LABEL__?: string;
    __tavroHost?: { dispatch(event: string, payload: Json): void; take(message: [string, Json]): void };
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

// The desktop host serves the page from its own scheme.
function inDesktopHost(): boolean {
  return location.protocol === 'tavro:';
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

// Answers of the host: {ok}, {rows} (a list of records in the compact form) or {error}; an
// error rejects with its value.
function unwrap(answer: Json): Json {
  const a = answer as { ok?: Json; rows?: RecordRows; error?: Json };
  if (a && typeof a === 'object' && 'error' in a) throw a.error;
  if (a && typeof a === 'object' && 'rows' in a && a.rows) return recordsOfRows(a.rows);
  return a?.ok ?? null;
}

// Calls of the library's start with answers of many megabytes. Chromium takes a fetched body
// in on the page's thread, in one task of a second or more for such a body, unless it is kept
// as a blob first: then the page's thread stays free for the views meanwhile. (In the desktop
// host a blob would cross between WebKit's processes twice more.)
const LARGE_ANSWER_PATHS = new Set(['/invoke/get_library_songs_cached', '/invoke/get_library_song_paths_for_all_view']);

async function pagePost(path: string, label: string, body: string): Promise<Json> {
  const res = await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-Tavro-Window': label, ...ANSWER_FORM },
    body,
  });
  if (!res.ok) throw `the host answered ${res.status}`;
  if (LARGE_ANSWER_PATHS.has(path) && !inDesktopHost()) return unwrap(JSON.parse(await (await res.blob()).text()));
  return unwrap(await res.json());
}

// Calls that the page makes many times a second, or once for each row or card that comes into
// view, with small answers: their requests go through a worker, so that they cost the page's
// own thread next to nothing. Every other call is a fetch of the page.
const WORKER_PATHS = new Set(
  [
    '/invoke/get_audio_visualizer_samples',
    '/invoke/get_playback_progress',
    '/invoke/get_song_cover_thumbnail',
    '/invoke/get_foreground_fullscreen_state',
    '/host/event-emit',
  ],
);

interface WorkerCall {
  ask: BridgeAsk;
  resolve: (v: Json) => void;
  reject: (e: unknown) => void;
}
let worker: Worker | null | undefined; // null: none could be started
let nextAsk = 0;
const workerCalls = new Map<number, WorkerCall>();

function bridgeWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    const w = new Worker(new URL('./bridgeWorker.ts', import.meta.url));
    w.onmessage = ({ data }: MessageEvent<BridgeAnswer | StreamNews>) => {
      if ('streamEvent' in data) return onStreamEvent(data.streamEvent, data.data);
      if ('streamError' in data) return onStreamError();
      const call = workerCalls.get(data.id);
      if (!call) return;
      workerCalls.delete(data.id);
      if ('failed' in data) call.reject(new TypeError(data.failed));
      else if (data.status < 200 || data.status > 299) call.reject(`the host answered ${data.status}`);
      else {
        try {
          call.resolve(unwrap(JSON.parse(data.text)));
        } catch (e) {
          call.reject(e);
        }
      }
    };
    // A worker that cannot run hands its calls back to the page, which sends them itself.
    w.onerror = (e) => {
      e.preventDefault();
      worker = null;
      w.terminate();
      const calls = [...workerCalls.values()];
      workerCalls.clear();
      for (const c of calls) pagePost(c.ask.path, c.ask.label, c.ask.body).then(c.resolve, c.reject);
      if (streamInWorker) openPageStream();
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

// In the desktop host the frequent small calls take the view's message channel: one message
// each way, where a request of the page's scheme costs a whole load in both processes. Both
// go as JSON text, which crosses between the processes as it stands: an object would be built
// as a value of the host's script engine and taken apart again, each way, for every call.
const CHANNEL_COMMANDS = new Set(
  ['get_audio_visualizer_samples', 'get_playback_progress', 'get_song_cover_thumbnail', 'get_foreground_fullscreen_state'],
);

// So do the library's large lists, in the compact form: one message of many megabytes crosses
// at once, where a scheme load hands its body over in pieces of 8 KiB, each a turn of the
// window process's main loop and a message of its own.
const CHANNEL_LARGE_COMMANDS = new Set(['get_library_songs_cached', 'get_library_song_paths_for_all_view', 'scan_library']);
const RECORD_ROWS_ASK = { answer: 'rows' } as const;

interface MessageChannel {
  postMessage(message: Json): Promise<Json>;
}

function desktopChannel(): MessageChannel | null {
  if (!inDesktopHost()) return null;
  const w = window as unknown as { webkit?: { messageHandlers?: { tavro?: MessageChannel } } };
  return w.webkit?.messageHandlers?.tavro ?? null;
}

function bridgePost(path: string, body: Json): Promise<Json> {
  const ask = { id: ++nextAsk, path, label: currentLabel(), body: JSON.stringify(body ?? {}) };
  const w = WORKER_PATHS.has(path) ? bridgeWorker() : null;
  if (!w) return pagePost(ask.path, ask.label, ask.body);
  return new Promise((resolve, reject) => {
    workerCalls.set(ask.id, { ask, resolve, reject });
    w.postMessage(ask);
  });
}

let streamOpened: Promise<void> | undefined;
let streamOpenedResolve: (() => void) | undefined;
// The bridge's number of this page's event stream; the close holds name it and end with it.
let streamNumber: number | undefined;
let streamInWorker = false;
const streamPath = () => `/events?window=${encodeURIComponent(currentLabel())}`;

function onStreamEvent(type: string, data: string): void {
  if (type === 'message') {
    const { event, payload } = JSON.parse(data) as { event: string; payload: Json };
    deliver(event, payload);
  } else if (type === 'stream') {
    const reconnected = streamNumber !== undefined;
    streamNumber = Number(data);
    // The holds of the stream before ended with it.
    if (reconnected) {
      for (const [label, count] of closeHandlers) {
        if (count > 0) void holdClose(label, true).catch(() => undefined);
      }
    }
    streamOpenedResolve?.();
  }
}

function onStreamError(): void {
  streamOpenedResolve?.();
}

// Without a worker the page reads the stream itself.
function openPageStream(): void {
  streamInWorker = false;
  const events = new EventSource(streamPath());
  events.onmessage = (m) => onStreamEvent('message', m.data as string);
  events.addEventListener('stream', (m) => onStreamEvent('stream', (m as MessageEvent<string>).data));
  events.onerror = onStreamError;
}

// Resolves once the bridge's event stream is open and has told its number (or has failed to
// open), so that events sent after a listen has resolved reach the page.
function ensureEventStream(): Promise<void> {
  if (inDesktopHost()) return Promise.resolve();
  if (!streamOpened) {
    streamOpened = new Promise((resolve) => (streamOpenedResolve = resolve));
    const w = bridgeWorker();
    if (w) {
      streamInWorker = true;
      const ask: StreamAsk = { events: streamPath() };
      w.postMessage(ask);
    } else {
      openPageStream();
    }
  }
  return streamOpened;
}

// The desktop host delivers events through take: its script is one call with one JSON
// argument, which the engine reads as JSON instead of compiling it as code (a scan's batches are
// large). It goes through dispatch, which tests may watch.
window.__tavroHost = {
  dispatch: deliver,
  take: ([event, payload]) => window.__tavroHost!.dispatch(event, payload),
};

export async function invoke<T = Json>(command: string, args: Record<string, Json> = {}): Promise<T> {
  const large = CHANNEL_LARGE_COMMANDS.has(command);
  const channel = CHANNEL_COMMANDS.has(command) || large ? desktopChannel() : null;
  if (channel) {
    const message = large ? { kind: 'invoke', command, args, ...RECORD_ROWS_ASK } : { kind: 'invoke', command, args };
    const answer = await channel.postMessage(JSON.stringify(message));
    return unwrap(typeof answer === 'string' ? JSON.parse(answer) : answer) as T;
  }
  return (await bridgePost(`/invoke/${encodeURIComponent(command)}`, args)) as T;
}

// A large list and the version of the library it was read at (null when the host tells none).
export interface ListAnswer<T> {
  value: T;
  version: string | null;
}

// A call of a large list that names the version of the list the page holds: the desktop host
// then answers null, and sends no list, when the list is still the one of that version.
export async function invokeList<T = Json>(
  command: string,
  args: Record<string, Json>,
  held: string | null,
): Promise<ListAnswer<T> | null> {
  const channel = desktopChannel();
  if (!channel) return { value: await invoke<T>(command, args), version: null };
  const message = { kind: 'invoke', command, args, ...RECORD_ROWS_ASK, ...(held ? { held } : {}) };
  const answer = await channel.postMessage(JSON.stringify(message));
  const parsed = (typeof answer === 'string' ? JSON.parse(answer) : answer) as { same?: unknown; version?: unknown };
  if (held && parsed && typeof parsed === 'object' && parsed.same === true) return null;
  const out = unwrap(parsed) as T;
  return { value: out, version: typeof parsed?.version === 'string' ? parsed.version : null };
}

// Window, tray, dialog, shortcut, event and opener operations of the host.
export async function hostOp<T = Json>(operation: string, body: Record<string, Json> = {}): Promise<T> {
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
  destroy(): Promise<void>;
  setPosition(p: Position, unit: PixelUnit): Promise<void>;
  setSize(s: Dimensions, unit: PixelUnit): Promise<void>;
  // Logical pixels; null removes the limit.
  setMinSize(s: Dimensions | null): Promise<void>;
  setMaxSize(s: Dimensions | null): Promise<void>;
  setIgnoreCursorEvents(ignore: boolean): Promise<void>;
  setFocusable(focusable: boolean): Promise<void>;
  // Physical pixels.
  outerPosition(): Promise<Position>;
  outerSize(): Promise<Dimensions>;
  scaleFactor(): Promise<number>;
  currentMonitor(): Promise<Monitor | null>;
  // Physical pixels.
  onMoved(handler: (p: Position) => void): Promise<() => void>;
  onResized(handler: (s: Dimensions) => void): Promise<() => void>;
  // While a handler is attached, a close request of the user only delivers this event; the
  // page then hides or destroys the window itself.
  onCloseRequested(handler: () => void): Promise<() => void>;
}

export interface Position {
  x: number;
  y: number;
}

export interface Dimensions {
  width: number;
  height: number;
}

export type PixelUnit = 'logical' | 'physical';

// Positions and sizes in physical pixels.
export interface Monitor {
  name: string;
  position: Position;
  size: Dimensions;
  workArea: { position: Position; size: Dimensions };
  scaleFactor: number;
}

// Sizes and positions in logical pixels; x and y are ignored when center is true.
export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  maxWidth?: number;
  maxHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  visible?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  shadow?: boolean;
  resizable?: boolean;
  skipTaskbar?: boolean;
  alwaysOnTop?: boolean;
  focusable?: boolean;
}

// Close handlers attached in this page, by window label.
const closeHandlers = new Map<string, number>();

function holdClose(label: string, hold: boolean): Promise<Json> {
  return hostOp('window-hold-close', streamNumber === undefined ? { label, hold } : { label, hold, stream: streamNumber });
}

async function onCloseRequestedOf(label: string, handler: () => void): Promise<() => void> {
  const off = await listen('window:close-requested', () => {
    if (currentLabel() === label) handler();
  });
  const count = closeHandlers.get(label) ?? 0;
  closeHandlers.set(label, count + 1);
  if (count === 0) await holdClose(label, true);
  let attached = true;
  return () => {
    if (!attached) return;
    attached = false;
    off();
    const left = (closeHandlers.get(label) ?? 1) - 1;
    closeHandlers.set(label, left);
    if (left === 0) void holdClose(label, false).catch(() => undefined);
  };
}

// Pages this page opened for the windows it created (browser only).
const openedPages = new Map<string, Window>();

function pageAddress(url: string, label: string): string {
  const address = new URL(url, location.origin);
  address.searchParams.set('label', label);
  return address.pathname + address.search + address.hash;
}

// Creates a window of the configuration's labels; rejects with the host's error text. In a
// browser the window's page is a page opened by name, which closes when the window goes.
export async function createWindow(label: string, options: WindowOptions): Promise<WindowHandle> {
  await hostOp('window-create', { ...options, label } as Record<string, Json>);
  if (!inDesktopHost()) {
    const opened = window.open(pageAddress(options.url ?? '/', label), label);
    if (opened) openedPages.set(label, opened);
  }
  return getWindow(label);
}

// The window of that label, or null when there is none.
export async function findWindow(label: string): Promise<WindowHandle | null> {
  return (await hostOp('window-state', { label })) ? getWindow(label) : null;
}

export function availableMonitors(): Promise<Monitor[]> {
  return hostOp<Monitor[]>('monitors');
}

export async function primaryMonitor(): Promise<Monitor | null> {
  return (await availableMonitors())[0] ?? null;
}

function closeOpenedPage(label: string): void {
  openedPages.get(label)?.close();
  openedPages.delete(label);
}

// A browser page opened for a window closes once the host destroyed that window.
if (!inDesktopHost() && currentLabel() !== 'main') {
  void listen('window:destroyed', () => window.close());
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
    destroy: async () => {
      await hostOp('window-destroy', { label });
      if (!inDesktopHost()) closeOpenedPage(label);
    },
    setPosition: async ({ x, y }, unit) => {
      await hostOp('window-set-position', { label, x, y, physical: unit === 'physical' });
    },
    setSize: async ({ width, height }, unit) => {
      await hostOp('window-set-size', { label, width, height, physical: unit === 'physical' });
    },
    setMinSize: async (s) => {
      await hostOp('window-set-min-size', { label, width: s?.width ?? null, height: s?.height ?? null });
    },
    setMaxSize: async (s) => {
      await hostOp('window-set-max-size', { label, width: s?.width ?? null, height: s?.height ?? null });
    },
    setIgnoreCursorEvents: async (ignore) => {
      await hostOp('window-set-ignore-cursor-events', { label, ignore });
    },
    setFocusable: async (focusable) => {
      await hostOp('window-set-focusable', { label, focusable });
    },
    outerPosition: () => hostOp<Position>('window-outer-position', { label }),
    outerSize: () => hostOp<Dimensions>('window-outer-size', { label }),
    scaleFactor: () => hostOp<number>('window-scale-factor', { label }),
    currentMonitor: () => hostOp<Monitor | null>('window-current-monitor', { label }),
    onMoved: (handler) =>
      listen('window:moved', (p) => {
        if (currentLabel() === label) handler(p as Position);
      }),
    onResized: (handler) =>
      listen('window:resized', (p) => {
        if (currentLabel() === label) handler(p as Dimensions);
      }),
    onCloseRequested: (handler) => onCloseRequestedOf(label, handler),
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
  return inDesktopHost() ? `asset://localhost/${encodeURIComponent(path)}` : `/asset?path=${encodeURIComponent(path)}`;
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

// Tests reach the window functions through this, when their start-up script asks.
declare global {
  interface Window {
    __tavroTestHooks?: boolean;
    __tavroHostModule?: Record<string, unknown>;
  }
}
if (window.__tavroTestHooks) {
  window.__tavroHostModule = { createWindow, findWindow, getWindow, getCurrentWindow, availableMonitors, primaryMonitor };
}
