// A whole session on the clean simulated machine, as a candidate goes through
// it: sign in with the device code, the four set-up steps, exam mode with the
// overlay and the exam site holding the token, End Exam, and the machine's
// switches back on.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient, sleep } from './harness.mjs';
import { platformOfBuild, startPlatformForBuild } from './platform.mjs';

const settings = platformOfBuild();
const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';

describe('a whole session on the clean machine', { skip: settings.skip }, () => {
  let platform;
  let client;

  // Presses the enabled button whose label starts with `label`.
  async function press(label) {
    const button = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(${JSON.stringify(label)}))`;
    await client.main.waitFor(`(() => { const b = ${button}; return !!b && !b.disabled; })()`, { timeout: 40000 });
    await client.main.evaluate(`${button}.click()`);
  }
  // Waits for the step's card; fails with the card shown instead.
  async function showsCard(title) {
    const expression = `document.querySelector('#app .card-title')?.textContent`;
    try {
      await client.main.waitFor(`${expression} === ${JSON.stringify(title)}`, { timeout: 20000 });
    } catch {
      assert.equal(await client.main.evaluate(expression), title);
    }
  }

  before(async () => {
    platform = await startPlatformForBuild();
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
    await platform?.close();
  });

  it('signs in with the device code', async () => {
    const code = await client.main.waitFor(
      `(() => { const t = document.getElementById('device-code')?.textContent; return /^[A-Z2-9]{6}$/.test(t) && t; })()`,
    );
    platform.approve(code);
    await client.main.waitFor(`document.body.innerText.includes('Begin Setup')`, { timeout: 20000 });
  });

  it('passes the four set-up steps with nothing to close, remove or grant by hand but the camera', async () => {
    await press('Begin Setup');
    await showsCard('Close Non-Essential Apps');
    await press('Continue');
    await showsCard('Permissions');
    await press('Grant');
    await press('Continue');
    await showsCard('External Device Check');
    await press('Continue');
    await showsCard('Silence Notifications');
    await press('Continue');
    await showsCard('All Checks Passed');
    const toasts = client.readMachine().registry;
    assert.ok(JSON.stringify(toasts).includes('NOC_GLOBAL_SETTING_TOASTS_ENABLED'), 'notifications switched off');
  });

  it('enters exam mode with the overlay and the exam site holding the token', async () => {
    await press('Enter Exam Mode');
    const overlay = await client.page((t) => t.url === OVERLAY_PAGE, { timeout: 20000 });
    await overlay.waitFor(`document.querySelector('.strike-count')?.textContent === 'Strikes: 0 / 5'`);
    // On the virtual display nothing of the overlay moves for ever.
    assert.equal(await overlay.evaluate('document.getAnimations().length'), 0);
    const exam = await client.page((t) => t.url.startsWith(`https://localhost:${settings.webPort}`), { timeout: 20000 });
    const token = await exam.waitFor(`localStorage.getItem('jwt_token')`);
    assert.match(token, /^[\w-]+\.[\w-]+\.[\w-]+$/);
    // The stand-in's certificate, from the test CA, is accepted and said so
    // once for the view, however often the view loads.
    await exam.evaluate('location.reload()').catch(() => {});
    await exam.waitFor(`document.readyState === 'complete' && !!localStorage.getItem('jwt_token')`);
    assert.equal(client.stderr.match(/accepted the certificate of \S+, signed by the test CA/g)?.length, 1);
    assert.equal(client.readMachine().client_window.display_affinity, 0x11);

    await overlay.evaluate(`document.getElementById('btn-end').click()`);
    assert.equal(
      await client.main.waitFor(`document.querySelector('#app .card-title')?.textContent === 'Exam Ended'`, {
        timeout: 20000,
      }),
      true,
    );
  });

  it('gives the machine back at the end', async () => {
    await sleep(500);
    const machine = client.readMachine();
    assert.equal(machine.client_window.display_affinity, 0);
    assert.deepEqual(await client.main.evaluate('[innerWidth, innerHeight]'), [640, 720]);
    // The end steps log to the page console (which Qt echoes as "js: ...") only when they fail.
    assert.doesNotMatch(client.stderr, /^js: Failed to /m);
  });
});
