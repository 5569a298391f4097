// The client on a virtual display: the settings run.sh and this harness share
// add to what the user set, and the pages then hold nothing that moves for
// ever (each such frame costs a share of a core when drawn in software).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { VIRTUAL_DISPLAY_CHROMIUM_FLAGS, virtualDisplayEnvironment } from '../../scripts/virtual-display.mjs';
import { launchClient, ROOT } from './harness.mjs';

const ours = VIRTUAL_DISPLAY_CHROMIUM_FLAGS.join(' ');

describe('the virtual-display settings', () => {
  const cases = [
    { what: 'nothing set', env: {}, flags: ours, backend: 'software' },
    { what: 'a user flag', env: { QTWEBENGINE_CHROMIUM_FLAGS: '--lang=de' }, flags: `--lang=de ${ours}`, backend: 'software' },
    {
      what: 'a user value of one of ours',
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '  --use-fake-device-for-media-stream=fps=30  ' },
      flags: `--use-fake-device-for-media-stream=fps=30 ${ours.replace('--use-fake-device-for-media-stream=fps=5 ', '')}`,
      backend: 'software',
    },
    { what: 'a user Qt Quick back end', env: { QT_QUICK_BACKEND: 'opengl' }, flags: ours, backend: 'opengl' },
  ];
  for (const { what, env, flags, backend } of cases) {
    it(`adds to what the user set: ${what}`, () => {
      assert.deepEqual(virtualDisplayEnvironment(env), { QTWEBENGINE_CHROMIUM_FLAGS: flags, QT_QUICK_BACKEND: backend });
    });
  }

  it('prints them for run.sh as NUL-ended NAME=value pairs', () => {
    const out = execFileSync('node', ['scripts/virtual-display.mjs'], {
      cwd: ROOT,
      env: { PATH: process.env.PATH, QTWEBENGINE_CHROMIUM_FLAGS: '--lang=de' },
      encoding: 'utf8',
    });
    assert.deepEqual(out.split('\0'), [`QTWEBENGINE_CHROMIUM_FLAGS=--lang=de ${ours}`, 'QT_QUICK_BACKEND=software', '']);
  });
});

describe('the sign-in card on a virtual display', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  it('steps its countdown bar instead of gliding it', async () => {
    const transition = await client.main.waitFor(
      `(() => { const fill = document.getElementById('timer-fill'); return fill && getComputedStyle(fill).transitionProperty; })()`,
      { timeout: 20000 },
    );
    assert.doesNotMatch(transition, /width|all/);
    // The card's fade-in ends; nothing else runs.
    const running = 'document.getAnimations().map((a) => a.animationName ?? a.transitionProperty)';
    await client.main.waitFor(`${running}.length === 0`, { timeout: 5000 }).catch(() => {});
    assert.deepEqual(await client.main.evaluate(running), []);
  });
});
