// The page's start-up work is through once no back-end command has been in flight for a
// while: the benches measure a page at rest, not its library load and start-up scan.
export function trackCommands(context) {
  let inFlight = 0;
  let last = Date.now();
  const command = (r) => r.url().includes('/invoke/');
  const done = (r) => {
    if (!command(r)) return;
    inFlight--;
    last = Date.now();
  };
  context.on('request', (r) => {
    if (!command(r)) return;
    inFlight++;
    last = Date.now();
  });
  context.on('requestfinished', done);
  context.on('requestfailed', done);
  // Resolves with the milliseconds waited once `quietMs` passed without a command; throws
  // after `maxMs`.
  return async function settled(quietMs = 2000, maxMs = 180000) {
    const start = Date.now();
    while (inFlight > 0 || Date.now() - last < quietMs) {
      if (Date.now() - start > maxMs) throw new Error(`the page was still sending commands after ${maxMs} ms`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return Date.now() - start;
  };
}
