// Global shortcuts: the page registers, the user presses, the registering window hears it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './lib/harness.mjs';

test('a pressed shortcut reaches the window that registered it, as the page wrote it', async () => {
  const app = await startApp();
  try {
    const main = await app.events('main');
    const mini = await app.events('mini-player');
    // The back end holds none of its own.
    assert.deepEqual(await app.host('shortcut-grabs'), []);
    assert.equal(await app.host('shortcut-press', { shortcut: 'MediaPlayPause' }), false);

    await app.host('shortcut-register', { shortcuts: ['CommandOrControl+Shift+P', 'Alt+Left'] });
    assert.deepEqual(await app.host('shortcut-grabs'), ['Alt+Left', 'Control+Shift+P']);
    assert.equal(await app.host('shortcut-is-registered', { shortcut: 'Shift+Ctrl+P' }), true);
    assert.equal(await app.host('shortcut-is-registered', { shortcut: 'Alt+Right' }), false);

    assert.equal(await app.host('shortcut-press', { shortcut: 'Ctrl+Shift+P' }), true);
    const pressed = await main.next((e) => e.event === 'global-shortcut' && e.payload.state === 'Released');
    assert.deepEqual(main.named('global-shortcut').map((e) => e.payload), [
      { shortcut: 'CommandOrControl+Shift+P', state: 'Pressed' },
      { shortcut: 'CommandOrControl+Shift+P', state: 'Released' },
    ]);
    assert.ok(pressed);
    // An unregistered key combination is not delivered.
    assert.equal(await app.host('shortcut-press', { shortcut: 'Alt+Right' }), false);
    await app.host('event-emit', { event: 'marker', payload: null, target: 'mini-player' });
    await mini.next('marker');
    assert.deepEqual(mini.named('global-shortcut'), []);

    // Registering again, or a list with a malformed one, changes nothing.
    await assert.rejects(app.host('shortcut-register', { shortcuts: ['Ctrl+Q', 'Alt+Left'] }),
      { message: 'shortcut-register: "shortcut `Alt+Left` is already registered"' });
    await assert.rejects(app.host('shortcut-register', { shortcuts: ['Ctrl+Q', 'Ctrl+Nope'] }),
      { message: 'shortcut-register: "invalid shortcut `Ctrl+Nope`"' });
    await assert.rejects(app.host('shortcut-register', { shortcuts: 'Ctrl+Q' }),
      { message: 'shortcut-register: "shortcuts must be a list of strings"' });
    await assert.rejects(app.host('shortcut-register', { shortcuts: ['Ctrl+Q'] }, { window: 'other' }),
      { message: 'shortcut-register: "window label `other` is not part of the configuration"' });
    assert.equal(await app.host('shortcut-is-registered', { shortcut: 'Ctrl+Q' }), false);

    await app.host('shortcut-unregister', { shortcuts: ['Alt+Left'] });
    assert.equal(await app.host('shortcut-press', { shortcut: 'Alt+Left' }), false);
    assert.deepEqual(await app.host('shortcut-grabs'), ['Control+Shift+P']);

    // Another window's registration is delivered there.
    await app.host('shortcut-register', { shortcuts: ['F7'] }, { window: 'mini-player' });
    assert.equal(await app.host('shortcut-press', { shortcut: 'F7' }), true);
    assert.deepEqual((await mini.next('global-shortcut')).payload, { shortcut: 'F7', state: 'Pressed' });

    await app.host('shortcut-unregister-all');
    assert.deepEqual(await app.host('shortcut-grabs'), []);
    assert.equal(await app.host('shortcut-press', { shortcut: 'Ctrl+Shift+P' }), false);
  } finally {
    await app.stop();
  }
});

test('a key combination another program holds is refused with a text the page reads as a conflict', async () => {
  const app = await startApp();
  try {
    await app.host('shortcut-take', { shortcut: 'Control+Alt+P' });
    await assert.rejects(app.host('shortcut-register', { shortcuts: ['Ctrl+Alt+Left', 'CommandOrControl+Alt+P'] }),
      { message: 'shortcut-register: "shortcut `CommandOrControl+Alt+P` is already held by another program"' });
    assert.deepEqual(await app.host('shortcut-grabs'), []);
    await app.host('shortcut-register', { shortcuts: ['Ctrl+Alt+Left'] });
    assert.deepEqual(await app.host('shortcut-grabs'), ['Control+Alt+Left']);
  } finally {
    await app.stop();
  }
});
