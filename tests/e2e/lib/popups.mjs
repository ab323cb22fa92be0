// Pages of the windows a page creates: the headless host opens each as a popup at
// "/?label=<label>"; it is found among the context's pages.
const labelOf = (page) => {
  try {
    return new URL(page.url()).searchParams.get('label');
  } catch {
    return null;
  }
};

// Resolves with the open page of the window `label`; throws after `ms`. The context's pages
// are polled: a popup may first show up as about:blank and only then reach its address, so
// the "page" event alone can miss it.
export async function windowPage(context, label, ms = 30000, skip = []) {
  const deadline = Date.now() + ms;
  for (;;) {
    const open = context.pages().find((p) => !p.isClosed() && !skip.includes(p) && labelOf(p) === label);
    if (open) return open;
    if (Date.now() > deadline) throw new Error(`no page of the window "${label}" within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
