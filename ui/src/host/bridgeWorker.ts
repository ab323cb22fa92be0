// Sends some of the page's bridge requests from a thread of their own: in Chromium a fetch
// costs the calling thread about a millisecond of script, and a few commands go out many
// times a second. The page gets each answer's status and text.
export interface BridgeAsk {
  id: number;
  path: string;
  label: string;
  body: string;
}

export type BridgeAnswer = { id: number; status: number; text: string } | { id: number; failed: string };

const scope = self as unknown as {
  onmessage: ((m: MessageEvent<BridgeAsk>) => void) | null;
  postMessage(answer: BridgeAnswer): void;
};

scope.onmessage = async ({ data }) => {
  try {
    const res = await fetch(data.path, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-Tavro-Window': data.label },
      body: data.body,
    });
    scope.postMessage({ id: data.id, status: res.status, text: res.ok ? await res.text() : '' });
  } catch (e) {
    scope.postMessage({ id: data.id, failed: e instanceof Error ? e.message : String(e) });
  }
};
