// Libraries seeded with the sqlite3 shell before the player starts on them.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startApp, tempDir, removeDir } from './harness.mjs';

export function sqlite(db, sql) {
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
}

// A SQL text literal.
export const q = (s) => `'${s.replaceAll("'", "''")}'`;

// Starts once to create library.db, stops, runs the seed SQL, starts again. `env` reaches both
// starts (TZ, for one).
export async function startSeeded(seedSql, { home = tempDir(), env = {} } = {}) {
  const first = await startApp({ home, env });
  const db = join(first.dataDir, 'library.db');
  await first.stop();
  if (seedSql) sqlite(db, seedSql);
  const app = await startApp({ home, env });
  app.db = db;
  return app;
}

// Runs fn with a seeded player, then stops it and removes its home.
export async function withSeeded(seedSql, fn, opts) {
  const app = await startSeeded(seedSql, opts);
  try {
    await fn(app);
  } finally {
    await app.stop();
    removeDir(app.home);
  }
}
