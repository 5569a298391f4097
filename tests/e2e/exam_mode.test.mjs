// Exam mode on the real client: the main page's "exam" step puts the overlay
// bar and the exam site up, a check that cannot tell reaches the overlay as
// unavailable, a finding of the monitor reaches it as a strike, and End Exam
// in the overlay ends the session and leaves kiosk mode.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { showStep } from './exam_step.mjs';
import { ROOT, launchClient, waitFor } from './harness.mjs';
import { CLIPBOARD, dword, POLICY, runHyperVGuest, TOASTS, vmms } from './machines.mjs';
import { platformOfBuild, startPlatformForBuild } from './platform.mjs';

const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';
const OVERLAY = (t) => t.url === OVERLAY_PAGE;
const CAPTURE_EXCLUDED = 0x11;

// Clicks the middle of the element with `id` as a mouse would.
async function click(page, id) {
  const box = await page.evaluate(`(() => {
    const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.cdp.Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

// Clicks End Exam in the overlay. It closes the overlay, whose session may go
// before the click's answer comes: the end page says whether it was taken.
async function clickEndExam(overlay) {
  await click(overlay, 'btn-end').catch((error) => {
    if (!/WebSocket connection closed/.test(error.message)) throw error;
  });
}

// Waits for a check cycle that started after now to finish, so that the
// monitor's count of failing cycles in a row starts again from a machine
// without the last test's fault.
async function cycleAfterNow(client) {
  const from = client.stderr.length;
  return waitFor(
    () => {
      const log = client.stderr.slice(from);
      const started = /running checks… \(cycle #(\d+)\)/.exec(log);
      return started && log.includes(`cycle #${started[1]} found`);
    },
    { timeout: 45000, what: 'a check cycle that started after the fault was lifted' },
  );
}

describe('exam mode', () => {
  const settings = platformOfBuild();
  let platform;
  let client;
  let overlay;
  let examTargetId;
  let folder;
  let snapshots;

  before(async () => {
    // The exam view opens the platform's web origin; the stand-in serves it when the build points there.
    if (!settings.skip) platform = await startPlatformForBuild();
    // A machine whose roaming folder is a real one, so that snapshots land where the test can read them.
    folder = mkdtempSync(join(tmpdir(), 'orlix-exam-mode-'));
    const machinePath = join(folder, 'machine.json');
    copyFileSync(join(ROOT, 'resources', 'sim', 'default-machine.json'), machinePath);
    const machine = JSON.parse(readFileSync(machinePath, 'utf8'));
    machine.folders.roaming_app_data = join(folder, 'Roaming');
    writeFileSync(machinePath, JSON.stringify(machine, null, 2));
    snapshots = join(machine.folders.roaming_app_data, 'com.orlix.halvane', 'snapshots');
    // The page's info lines too ("[monitor] running checks…"): the tests wait for whole cycles.
    client = await launchClient({ env: { ORLIX_SIM_MACHINE: machinePath, QT_LOGGING_RULES: 'js.info=true' } });
  });
  after(async () => {
    await client?.stop();
    await platform?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('puts the overlay bar and the exam site over the main page and enters kiosk mode', async () => {
    const before = new Set((await client.targets()).map((t) => t.id));
    await showStep(client.main, 'exam');

    await client.main.waitFor(`!!document.querySelector('#app > #exam-bg.exam-mode')`);
    overlay = await client.page((t) => t.url === OVERLAY_PAGE);
    await overlay.waitFor(`document.readyState === 'complete' && !!window.__ORLIX__`);
    const exam = await waitFor(
      async () => (await client.targets()).find((t) => t.type === 'page' && !before.has(t.id) && t.url !== OVERLAY_PAGE),
      { what: 'the exam view' },
    );
    examTargetId = exam.id;

    assert.equal(await overlay.evaluate(`document.querySelector('.strike-count').textContent`), 'Strikes: 0 / 5');
    assert.equal(await overlay.evaluate(`window.__MAX_STRIKES__`), 5);
    // The snapshot loop takes its first picture at once.
    const [first] = await waitFor(() => existsSync(snapshots) && readdirSync(snapshots).filter((f) => f.endsWith('.jpg')), {
      what: 'the first snapshot',
    }).then((files) => files.map((f) => readFileSync(join(snapshots, f))));
    assert.deepEqual([...first.subarray(0, 2)], [0xff, 0xd8], 'a JPEG');
    await waitFor(() => client.readMachine().client_window.display_affinity === CAPTURE_EXCLUDED, {
      what: 'kiosk mode',
    });
    // Nothing of the host reaches the exam site.
    if (exam.url.startsWith('https://')) {
      const examPage = await client.page((t) => t.id === exam.id);
      await examPage.waitFor(`document.readyState === 'complete'`);
      // The stand-in's certificate comes from the test CA, which a test build trusts in its web views too.
      assert.match(await examPage.evaluate('document.body.innerText'), /jwt_token/);
      assert.deepEqual(await examPage.evaluate(`[typeof window.__ORLIX__, typeof window.__ORLIX_IPC__]`), [
        'undefined',
        'undefined',
      ]);
    }
  });

  it('counts a service scan whose signer batch failed as a failing check, not as a strike', async () => {
    client.changeMachine((machine) => {
      machine.faults = { powershell: { mode: 'fail', match: '$org = ' } };
    });
    // Read as an answer, the failed batch would flag every service of the clean machine.
    const seen = await overlay.waitFor(
      `(() => {
        const flash = document.getElementById('flash').textContent;
        return /blocked_service|Unauthorized service/.test(flash) && {
          flash,
          strikes: Number(document.getElementById('strike-num').textContent),
        };
      })()`,
      { timeout: 30000 },
    );
    client.changeMachine((machine) => {
      machine.faults = {};
    });
    await cycleAfterNow(client);
    assert.deepEqual(seen, {
      flash: '⚠️ Check unavailable: blocked_service (service signatures could not be checked: powershell exited with status 1)',
      strikes: 0,
    });
  });

  it('counts a USB check whose device list failed as a failing check, not as a clean machine', async () => {
    const stick = {
      instance_id: 'USB\\VID_0781&PID_5581\\4C530001',
      class: 'USB',
      friendly_name: 'USB Mass Storage Device',
      service: 'USBSTOR',
    };
    client.changeMachine((machine) => {
      machine.pnp_devices.push(stick);
      // As with the WMI service stopped by the candidate.
      machine.failing_cmdlets = { 'Get-PnpDevice': 'Generic failure' };
    });
    // Read as an answer, the failed list would be a machine without the stick.
    const seen = await overlay.waitFor(
      `(() => {
        const flash = document.getElementById('flash').textContent;
        return /unauthorized_usb|Unauthorized USB/.test(flash) && {
          flash,
          strikes: Number(document.getElementById('strike-num').textContent),
        };
      })()`,
      { timeout: 30000 },
    );
    client.changeMachine((machine) => {
      machine.pnp_devices = machine.pnp_devices.filter((device) => device.instance_id !== stick.instance_id);
      delete machine.failing_cmdlets;
    });
    await cycleAfterNow(client);
    assert.deepEqual(seen, {
      flash: '⚠️ Check unavailable: unauthorized_usb (USB devices could not be listed: powershell exited with status 1)',
      strikes: 0,
    });
  });

  it('shows a finding of the monitor as a strike in the overlay', async () => {
    client.changeMachine((machine) => {
      machine.processes.push({ pid: 7420, name: 'AnyDesk.exe', path: 'C:\\Users\\candidate\\Downloads\\AnyDesk.exe' });
    });
    // The first cycle runs 3 s after the monitor starts.
    const shown = await overlay.waitFor(
      `(() => {
        const flash = document.getElementById('flash').textContent;
        return flash.includes('Remote-control software detected') && {
          strikes: Number(document.getElementById('strike-num').textContent),
          firstDot: document.getElementById('dot-0').classList.contains('active'),
          flash,
        };
      })()`,
      { timeout: 20000 },
    );
    assert.ok(shown.strikes >= 1, JSON.stringify(shown));
    assert.equal(shown.firstDot, true);
    assert.equal(shown.flash, '⚠️ Remote-control software detected');
  });

  it('ends the session on End Exam in the overlay and leaves kiosk mode', async () => {
    await clickEndExam(overlay);

    const title = await client.main.waitFor(`document.querySelector('#app .card-title')?.textContent`, { timeout: 20000 });
    assert.equal(title, 'Exam Ended');
    assert.equal(
      await client.main.evaluate(`document.querySelector('#app .card-description').textContent`),
      'Your session has been completed. You may now close this window.',
    );
    await waitFor(
      async () => (await client.targets()).every((t) => t.url !== OVERLAY_PAGE && t.id !== examTargetId),
      { what: 'both exam views closed' },
    );
    await waitFor(() => client.readMachine().client_window.display_affinity === 0, { what: 'kiosk mode left' });
    assert.deepEqual(await client.main.evaluate('[innerWidth, innerHeight]'), [640, 720], 'the window is back to its size');
  });
});

// What the exam switches: -1 stands for a registry value that is not there.
const switches = (machine) => ({
  toasts: machine.registry[TOASTS]?.NOC_GLOBAL_SETTING_TOASTS_ENABLED?.data ?? -1,
  history: machine.registry[CLIPBOARD]?.EnableClipboardHistory?.data ?? -1,
  policy: machine.registry[POLICY]?.AllowClipboardHistory?.data ?? -1,
  radio: machine.bluetooth.radio,
  vmms: vmms(machine).state,
});
const ON = { toasts: 1, history: 1, policy: -1, radio: 'On', vmms: 'Running' };
const OFF = { toasts: 0, history: 0, policy: 0, radio: 'Off', vmms: 'Stopped' };

// A machine of its own on which everything the exam switches is on (a
// Hyper-V guest runs, clipboard history is in use), with a real local
// application data folder for the restore record.
function examMachine(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  const machinePath = join(folder, 'machine.json');
  const machine = JSON.parse(readFileSync(join(ROOT, 'resources', 'sim', 'default-machine.json'), 'utf8'));
  machine.folders.local_app_data = join(folder, 'Local');
  machine.bluetooth = { radio: 'On' };
  runHyperVGuest(machine);
  machine.registry[CLIPBOARD] = { EnableClipboardHistory: dword(1) };
  writeFileSync(machinePath, JSON.stringify(machine, null, 2));
  return {
    folder,
    machinePath,
    record: join(machine.folders.local_app_data, 'com.orlix.halvane', 'switched-off.json'),
    readSwitches: () => switches(JSON.parse(readFileSync(machinePath, 'utf8'))),
  };
}

// A machine of its own for the tests of one suite, made before them, and the
// clients they start on it: stopped, and the machine removed, after them.
function onExamMachine(prefix) {
  let made;
  const clients = [];
  before(() => {
    made = examMachine(prefix);
  });
  after(async () => {
    for (const client of clients) await client.stop();
    if (made) rmSync(made.folder, { recursive: true, force: true });
  });
  return { clients, machine: () => made };
}

const launchOn = (machine, env = {}) => launchClient({ env: { ORLIX_SIM_MACHINE: machine.machinePath, ...env } });

// The wizard's notifications step.
async function passNotificationsStep(client) {
  assert.deepEqual(await client.main.invoke('disable_notifications'), { ok: true, value: null });
}

// Takes a client that has passed the wizard into the exam: its overlay comes
// up once the exam start has switched everything off.
async function enterExam(client, machine) {
  await showStep(client.main, 'exam');
  await client.page(OVERLAY, { timeout: 30000 });
  assert.deepEqual(machine.readSwitches(), OFF);
}

describe('a client killed in exam mode', () => {
  const { clients, machine } = onExamMachine('orlix-killed-');

  it('leaves the machine switched off, and the next start switches it back on', async () => {
    const { record, readSwitches } = machine();
    assert.deepEqual(readSwitches(), ON);
    const client = await launchOn(machine());
    clients.push(client);
    await passNotificationsStep(client);
    await enterExam(client, machine());

    await killed(client);
    assert.deepEqual(readSwitches(), OFF);
    assert.deepEqual(JSON.parse(readFileSync(record, 'utf8')).switched_off, [
      'notifications',
      'clipboard_history',
      'bluetooth',
      'hypervisor',
    ]);

    clients.push(await launchOn(machine()));
    await waitFor(() => JSON.stringify(readSwitches()) === JSON.stringify(ON) && !existsSync(record), {
      what: 'the next start to switch everything back on',
    });
    // The monitor is not running: nothing switches them off again.
    assert.deepEqual(readSwitches(), ON);
  });
});

// Two clients on one machine: a second double-click, or a link the system
// opens in a new process. However the first one ends, no setting comes back
// on while the second holds it off, and the last client's end, or the next
// start, switches everything back on.

// Ends a client's exam with End Exam in its overlay.
async function endExam(client) {
  await clickEndExam(await client.page(OVERLAY));
  await client.main.waitFor(`document.querySelector('#app .card-title')?.textContent === 'Exam Ended'`, {
    timeout: 30000,
  });
}

// Reads the switches throughout one whole check cycle of the client in the
// exam: every reading is everything off, and its monitor gave no strike.
async function staysOffThroughACheckCycle(client, machine) {
  const seen = new Set();
  const read = () => {
    try {
      seen.add(JSON.stringify(machine.readSwitches()));
    } catch {
      // A reading halfway through a rename of the machine file.
    }
  };
  const sampling = setInterval(read, 50);
  try {
    await cycleAfterNow(client);
  } finally {
    clearInterval(sampling);
  }
  read();
  assert.deepEqual([...seen].map((s) => JSON.parse(s)), [OFF], 'a setting came on during the exam');
  const overlay = await client.page(OVERLAY);
  assert.equal(await overlay.evaluate(`document.getElementById('strike-num').textContent`), '0');
}

// The page's info lines ("[monitor] running checks…"): the tests wait for whole cycles.
const WITH_MONITOR_LINES = { QT_LOGGING_RULES: 'js.info=true' };

async function killed(client) {
  client.child.kill('SIGKILL');
  assert.deepEqual(await client.exited, { code: null, signal: 'SIGKILL' });
}

// The first client in the exam, and the second past the wizard's
// notifications step, the page's monitor lines in its log.
async function firstInExamSecondInWizard({ machine, launch }) {
  const first = await launch();
  await passNotificationsStep(first);
  await enterExam(first, machine);
  const second = await launch(WITH_MONITOR_LINES);
  await passNotificationsStep(second);
  return { first, second };
}

describe('how the other client ends', () => {
  const rows = [
    {
      name: 'killed during the second client\'s exam',
      async play(on) {
        const { first, second } = await firstInExamSecondInWizard(on);
        await enterExam(second, on.machine);
        await killed(first);
        return second;
      },
    },
    {
      // The second one's exam finds Bluetooth and Hyper-V off, and must
      // still give them back.
      name: 'killed between the second client\'s wizard and its exam',
      async play(on) {
        const { first, second } = await firstInExamSecondInWizard(on);
        await killed(first);
        await enterExam(second, on.machine);
        return second;
      },
    },
    {
      name: 'ends normally during the second client\'s exam',
      async play(on) {
        const { first, second } = await firstInExamSecondInWizard(on);
        await enterExam(second, on.machine);
        // Its end has run every restore when it shows the end page.
        await endExam(first);
        return second;
      },
    },
    {
      // The second one is the last to hold anything: the next start restores.
      name: 'idle throughout, while the second client is killed',
      async play({ machine, launch }) {
        const idle = await launch();
        const second = await launch();
        await passNotificationsStep(second);
        await enterExam(second, machine);
        await killed(second);
        // The idle client changes nothing, nor does its end.
        assert.deepEqual(machine.readSwitches(), OFF);
        await idle.stop();
        assert.deepEqual(machine.readSwitches(), OFF);
        return null;
      },
    },
  ];

  for (const row of rows) {
    describe(row.name, () => {
      const { clients, machine } = onExamMachine('orlix-two-clients-');
      const launch = async (env) => {
        const client = await launchOn(machine(), env);
        clients.push(client);
        return client;
      };

      it('leaves off what a living client holds off, and the last end or the next start switches it back on', async () => {
        const second = await row.play({ machine: machine(), launch });
        if (second) {
          await staysOffThroughACheckCycle(second, machine());
          await endExam(second);
        } else {
          await launch();
        }
        await waitFor(
          () => JSON.stringify(machine().readSwitches()) === JSON.stringify(ON) && !existsSync(machine().record),
          { timeout: 30000, what: 'everything to be switched back on' },
        );
      });
    });
  }
});
