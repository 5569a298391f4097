// How the client ends: a start-up that fails goes through the one fatal path,
// and closing the main window ends the process promptly even while a tool
// hangs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { BINARY, launchClient, waitFor } from './harness.mjs';
import { closeWindow, windowsOf } from './x11.mjs';

function processRuns(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

describe('start-up failure', () => {
  it('of the framework ends with status 101 and its text, not with an abort', async () => {
    const home = mkdtempSync(join(tmpdir(), 'orlix-nodisplay-'));
    after(() => rmSync(home, { recursive: true, force: true }));
    let free = 200;
    while (existsSync(`/tmp/.X11-unix/X${free}`)) free++;
    const child = spawn(BINARY, [], {
      env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home, DISPLAY: `:${free}`, QT_QPA_PLATFORM: 'xcb',
        QTWEBENGINE_DISABLE_SANDBOX: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const { code, signal } = await new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
    assert.deepEqual({ code, signal }, { code: 101, signal: null }, stderr);
    assert.match(stderr, /^failed to run the Qt application: This application failed to start because no Qt platform plugin could be initialized/m);
  });
});

describe('closing the main window', () => {
  let client;
  after(async () => {
    await client?.stop();
  });

  it('ends the process at once while a tool hangs, and ends the tool', async () => {
    client = await launchClient();
    // The machine probe's first script never ends; its deadline is 25 s.
    client.changeMachine((machine) => (machine.faults = { powershell: { mode: 'hang', match: 'Win32_ComputerSystem' } }));
    await client.main.cdp.Runtime.evaluate({ expression: `window.__ORLIX_IPC__.invoke('check_is_vm'); 0` });
    const callLog = `${client.machinePath}.calls.jsonl`;
    const hung = await waitFor(
      () =>
        existsSync(callLog) &&
        readFileSync(callLog, 'utf8')
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line))
          .find((call) => call.tool === 'powershell' && call.args.some((arg) => arg.includes('Win32_ComputerSystem'))),
      { what: 'the hung probe' },
    );
    assert.ok(processRuns(hung.pid), 'the probe hangs');

    const [window] = await waitFor(() => windowsOf(client.display, client.child.pid, 'Orlix Halvane').length &&
      windowsOf(client.display, client.child.pid, 'Orlix Halvane'), { what: 'the main window' });
    await closeWindow(client.display, window);

    // Well before the probe's deadline.
    const exit = await Promise.race([client.exited, new Promise((done) => setTimeout(() => done('still running'), 10000))]);
    assert.deepEqual(exit, { code: 0, signal: null }, client.stderr);
    assert.equal(processRuns(hung.pid), false, 'the hung probe was ended');
  });
});
