// Pages of the windows a page creates: the headless host opens each as a popup at
// "/?label=<label>"; it is picked up from the context's "page" event, or among the
// context's pages when it opened before the wait began.
const labelOf = (page) => {
  try {
    return new URL(page.url()).searchParams.get('label');
  } catch {
    return null;
  }
};

// Resolves with the open page of the window `label`; throws after `ms`.
export function windowPage(context, label, ms = 30000) {
  return new Promise((resolve, reject) => {
    const done = (page) => {
      clearTimeout(timer);
      context.off('page', onPage);
      resolve(page);
    };
    const onPage = (page) => {
      if (labelOf(page) === label) done(page);
    };
    const timer = setTimeout(() => {
      context.off('page', onPage);
      reject(new Error(`no page of the window "${label}" within ${ms} ms`));
    }, ms);
    context.on('page', onPage);
    const open = context.pages().find((p) => !p.isClosed() && labelOf(p) === label);
    if (open) done(open);
  });
}
