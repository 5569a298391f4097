// Kiosk mode on the real window: frameless, on top, covering the screen and
// excluded from capture; system key combinations sent through the X server
// are swallowed before the page sees them; leaving gives the window back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { launchClient, sleep, waitFor } from './harness.mjs';

describe('kiosk mode', () => {
  let client;
  const x = (...args) => execFileSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: client.display } })
    .toString();
  // The client's visible top-level windows with their X properties.
  const windows = () =>
    x('xdotool', 'search', '--all', '--onlyvisible', '--pid', String(client.child.pid), '')
      .trim()
      .split('\n')
      .map((id) => ({ id, properties: x('xprop', '-id', id, '_NET_WM_STATE', '_MOTIF_WM_HINTS') }));
  // Keys typed on the X display, and what the page saw of them. A click in
  // the middle of the screen, inside the window in either shape, gives the
  // page the keyboard (window flags recreate the native window).
  async function typed(keys) {
    x('xdotool', 'mousemove', '640', '400', 'click', '1');
    await sleep(100);
    await client.main.evaluate('window.__keys = []');
    for (const key of keys) x('xdotool', 'key', '--delay', '30', key);
    await sleep(300);
    return client.main.evaluate('window.__keys');
  }

  before(async () => {
    client = await launchClient();
    await client.main.evaluate(
      `window.__keys = []; document.addEventListener('keydown', (e) => window.__keys.push(e.key), true)`,
    );
  });
  after(async () => {
    await client?.stop();
  });

  it('enters: covers the screen, frameless, on top, excluded from capture', async () => {
    assert.deepEqual(await client.main.invoke('enter_kiosk_mode'), { ok: true, value: null });
    const [width, height] = await client.main.evaluate('[innerWidth, innerHeight]');
    assert.deepEqual([width, height], await client.main.evaluate('[screen.width, screen.height]'));
    const [main] = windows();
    assert.match(main.properties, /_NET_WM_STATE_ABOVE/);
    assert.match(main.properties, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x1, 0x0/, 'no decorations');
    assert.equal(client.readMachine().client_window.display_affinity, 0x11);
    await waitFor(() => client.stderr.includes('[kbd-hook] hook installed on thread'), { what: 'the hook' });
  });

  it('swallows system combinations and lets plain keys through', async () => {
    assert.deepEqual(await typed(['a']), ['a'], 'the page has the keyboard');
    const keys = await typed(['alt+Tab', 'ctrl+Escape', 'super+e', 'Tab', 'Escape']);
    assert.ok(!keys.includes('e'), `Win+E reached the page: ${keys}`);
    assert.deepEqual(keys.filter((k) => k === 'Tab' || k === 'Escape'), ['Tab', 'Escape']);
  });

  it('blocks Win+V while the block is on, also after kiosk mode ends', async () => {
    assert.deepEqual(await client.main.invoke('block_winv'), { ok: true, value: null });
    assert.deepEqual(await client.main.invoke('exit_kiosk_mode'), { ok: true, value: null });
    const keys = await typed(['super+v', 'v', 'alt+Tab']);
    assert.deepEqual(keys.filter((k) => k === 'v' || k === 'Tab'), ['v', 'Tab']);
    assert.deepEqual(await client.main.invoke('unblock_winv'), { ok: true, value: null });
    await waitFor(() => client.stderr.includes('[kbd-hook] hook removed'), { what: 'the hook removal' });
  });

  it('exits: 640 x 720, decorated, not on top, capturable again', async () => {
    assert.deepEqual(await client.main.evaluate('[innerWidth, innerHeight]'), [640, 720]);
    const [main] = windows();
    assert.doesNotMatch(main.properties, /_NET_WM_STATE_ABOVE/);
    assert.match(main.properties, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x3, 0x3e, 0x7e/, 'decorations back');
    assert.equal(client.readMachine().client_window.display_affinity, 0);
  });

  it('force_focus makes the client the foreground window of the machine', async () => {
    client.changeMachine((machine) => {
      machine.foreground_window = { owner_pid: 4242 };
    });
    assert.deepEqual(await client.main.invoke('check_is_frontmost'), { ok: true, value: false });
    assert.deepEqual(await client.main.invoke('force_focus'), { ok: true, value: null });
    assert.deepEqual(await client.main.invoke('check_is_frontmost'), { ok: true, value: true });
  });

  it('set_content_protection needs its argument', async () => {
    const missing = await client.main.invoke('set_content_protection');
    assert.equal(missing.ok, false);
    assert.match(missing.error, /^invalid args `enabled` for command `set_content_protection`/);
  });
});
