// The open and save dialogs as the page calls them, answered by the headless host's script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp } from './lib/harness.mjs';

test('dialogs answer with the scripted choice, in order, and null once the script is used up', async () => {
  const app = await startApp();
  try {
    await app.host('dialog-script', { answer: '/music/a.flac' });
    await app.host('dialog-script', { answer: ['/music/x.mp3', '/music/y.mp3'] });
    await app.host('dialog-script', { answer: '/tmp/stats.csv' });
    await app.host('dialog-script', { answer: ['/only/first', '/ignored'] });

    const filters = [{ name: 'Audio', extensions: ['flac', 'mp3'] }];
    assert.equal(await app.host('dialog-open', { title: '选择文件', filters }), '/music/a.flac');
    assert.deepEqual(await app.host('dialog-open', { multiple: true }), ['/music/x.mp3', '/music/y.mp3']);
    assert.equal(await app.host('dialog-save', { defaultPath: 'stats.csv' }, { window: 'mini-player' }),
      '/tmp/stats.csv');
    // A single-choice dialog gives one path even when more were scripted.
    assert.equal(await app.host('dialog-open', { directory: true }), '/only/first');
    // Nothing scripted: the user cancelled.
    assert.equal(await app.host('dialog-open', {}), null);
    assert.equal(await app.host('dialog-save', {}), null);

    const calls = await app.host('dialog-calls');
    assert.equal(calls.length, 6);
    assert.deepEqual(calls[0], { kind: 'open', title: '选择文件', defaultPath: '', filters,
      multiple: false, directory: false, window: 'main' });
    assert.equal(calls[2].kind, 'save');
    assert.equal(calls[2].defaultPath, 'stats.csv');
    assert.equal(calls[2].window, 'mini-player');
    assert.equal('multiple' in calls[2], false);
    assert.equal(calls[3].directory, true);
  } finally {
    await app.stop();
  }
});

test('dialogs refuse mistyped options and windows outside the configuration', async () => {
  const app = await startApp();
  try {
    await app.host('dialog-script', { answer: '/kept/for/later' });
    const cases = [
      [{ title: 5 }, 'title must be a string'],
      [{ multiple: 'yes' }, 'multiple must be a boolean'],
      [{ filters: 'audio' }, 'filters must be a list of {name, extensions}'],
      [{ filters: [{ name: 'Audio', extensions: [''] }] }, 'filters must be a list of {name, extensions}'],
      [{ filters: [{ extensions: ['mp3'] }] }, 'filters must be a list of {name, extensions}'],
    ];
    for (const [body, text] of cases) {
      await assert.rejects(app.host('dialog-open', body), { message: `dialog-open: ${JSON.stringify(text)}` });
    }
    await assert.rejects(app.host('dialog-save', {}, { window: 'settings' }),
      { message: 'dialog-save: "window label `settings` is not part of the configuration"' });
    await assert.rejects(app.host('dialog-script', { answer: 3 }), /answer must be null, a path or paths/);
    // A refused call used no scripted answer.
    assert.equal(await app.host('dialog-open', {}), '/kept/for/later');
    assert.equal((await app.host('dialog-calls')).length, 1);
  } finally {
    await app.stop();
  }
});
