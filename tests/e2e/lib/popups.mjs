// Pages of the windows a page creates: the headless host opens each as a popup at
// "/?label=<label>"; it is found among the context's pages.
const labelOf = (page) => {
  try {
    return new URL(page.url()).searchParams.get('label');
  } catch {
    return null;
  }
};

// Resolves with the open page of the window `label`, brought to the front so that it draws at
// full rate; throws after `ms`. The context's pages
// are polled: a popup may first show up as about:blank and only then reach its address, so
// the "page" event alone can miss it.
export async function windowPage(context, label, ms = 30000, skip = []) {
  const deadline = Date.now() + ms;
  for (;;) {
    const open = context.pages().find((p) => !p.isClosed() && !skip.includes(p) && labelOf(p) === label);
    if (open) {
      await open.bringToFront();
      return open;
    }
    if (Date.now() > deadline) throw new Error(`no page of the window "${label}" within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Headless Chromium draws a page that is not in front at about one frame a second once it had
// input, and each window a page creates opens in front: the page under test is brought back
// whenever another page opens. A test that drives a window's page brings that one forward
// (windowPage).
export function keepInFront(page) {
  page.context().on('page', () => {
    if (!page.isClosed()) page.bringToFront().catch(() => undefined);
  });
}
