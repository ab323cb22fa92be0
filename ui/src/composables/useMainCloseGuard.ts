// The main window's first close waits for the windows that must go before it (the mini
// player, the desktop lyrics). One hold for all of them: each controller adds a step, and
// the close goes through once every step has run, whichever finishes last.
import { getCurrentWindow, type WindowHandle } from '../host';

type Step = () => Promise<void>;

const steps = new Set<Step>();
let detach: (() => void) | null = null;
let attaching: Promise<void> | null = null;
let closing = false;

// Releasing the hold is sent without waiting for it; a close sent before the host has it
// would only be held again.
async function holdReleased(main: WindowHandle): Promise<void> {
  for (let i = 0; i < 40; i++) {
    const s = (await main.state().catch(() => null)) as { holdClose?: unknown } | null;
    if (!s || s.holdClose !== true) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function onCloseRequested(main: WindowHandle): Promise<void> {
  if (closing) return;
  closing = true;
  const results = await Promise.allSettled([...steps].map((step) => step()));
  for (const r of results) if (r.status === 'rejected') console.error('Failed to close window:', r.reason);
  detach?.();
  detach = null;
  await holdReleased(main);
  await main.close().catch((e) => console.error('Failed to close the main window:', e));
}

// Adds a step run before the main window closes; the returned function takes it back.
export async function addMainCloseStep(step: Step): Promise<() => void> {
  steps.add(step);
  if (!detach) {
    const main = getCurrentWindow();
    attaching ??= main
      .onCloseRequested(() => void onCloseRequested(main))
      .then((off) => {
        detach = off;
      })
      .finally(() => {
        attaching = null;
      });
    await attaching;
  }
  return () => {
    steps.delete(step);
    if (steps.size === 0 && !closing) {
      detach?.();
      detach = null;
    }
  };
}
