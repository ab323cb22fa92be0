// Sends some of the page's bridge requests from a thread of their own: in Chromium a fetch
// costs the calling thread about a millisecond of script, and a few commands go out many
// times a second. The page gets each answer's status and text.
// It also reads the page's event stream: Chromium's own stream reader takes the page's thread
// about a second for an event of twenty megabytes (a large library's list), this one a copy.
import { ANSWER_FORM } from './recordRows';
import { SseParser } from './sseParser';

export interface BridgeAsk {
  id: number;
  path: string;
  label: string;
  body: string;
}

// Opens the event stream at `events`, reopened as a browser's reader would.
export interface StreamAsk {
  events: string;
}

export type BridgeAnswer = { id: number; status: number; text: string } | { id: number; failed: string };

// An event of the stream (its type and data), or its failure. A stream the host refused is not
// opened again, as a browser's reader does not retry it either.
export type StreamNews = { streamEvent: string; data: string } | { streamError: true };

const scope = self as unknown as {
  onmessage: ((m: MessageEvent<BridgeAsk | StreamAsk>) => void) | null;
  postMessage(answer: BridgeAnswer | StreamNews): void;
};

const RECONNECT_MS = 3000;

async function readEvents(path: string): Promise<void> {
  for (;;) {
    try {
      const res = await fetch(path, { credentials: 'same-origin', cache: 'no-store', headers: { Accept: 'text/event-stream' } });
      if (!res.ok || !res.body) {
        scope.postMessage({ streamError: true });
        return;
      }
      const parser = new SseParser((type, data) => scope.postMessage({ streamEvent: type, data }));
      const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        parser.push(value);
      }
    } catch {
      // A dropped connection is opened again below.
    }
    scope.postMessage({ streamError: true });
    await new Promise((r) => setTimeout(r, RECONNECT_MS));
  }
}

scope.onmessage = async ({ data }) => {
  if ('events' in data) {
    void readEvents(data.events);
    return;
  }
  try {
    const res = await fetch(data.path, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-Tavro-Window': data.label, ...ANSWER_FORM },
      body: data.body,
    });
    scope.postMessage({ id: data.id, status: res.status, text: res.ok ? await res.text() : '' });
  } catch (e) {
    scope.postMessage({ id: data.id, failed: e instanceof Error ? e.message : String(e) });
  }
};
