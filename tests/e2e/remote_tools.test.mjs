// A remote-control tool started on the simulated machine while the client
// runs is named by check_remote_tools; the client reads the machine afresh.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ROOT, launchClient } from './harness.mjs';

// Writes the whole machine in one rename, as the sim's own writers do.
function changeMachine(path, change) {
  const machine = JSON.parse(readFileSync(path, 'utf8'));
  change(machine);
  writeFileSync(`${path}.e2e`, JSON.stringify(machine, null, 2));
  renameSync(`${path}.e2e`, path);
}

describe('remote-control tools on the simulated machine', () => {
  let client;
  let folder;
  let machinePath;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orlix-sim-e2e-'));
    machinePath = join(folder, 'machine.json');
    copyFileSync(join(ROOT, 'resources', 'sim', 'default-machine.json'), machinePath);
    client = await launchClient({ env: { ORLIX_SIM_MACHINE: machinePath } });
  });
  after(async () => {
    await client?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('reports none on the clean machine, then the tool once it runs', async () => {
    assert.deepEqual(await client.main.invoke('check_remote_tools'), { ok: true, value: [] });

    changeMachine(machinePath, (machine) => {
      machine.processes.push(
        { pid: 7312, name: 'TeamViewer.exe', path: 'C:\\Program Files\\TeamViewer\\TeamViewer.exe' },
        { pid: 7313, name: 'TeamViewer.exe', path: 'C:\\Program Files\\TeamViewer\\TeamViewer.exe' },
        { pid: 7420, name: 'AnyDesk.exe', path: 'C:\\Users\\candidate\\Downloads\\AnyDesk.exe' },
      );
    });
    assert.deepEqual(await client.main.invoke('check_remote_tools'), {
      ok: true,
      value: ['AnyDesk.exe', 'TeamViewer.exe'],
    });
  });

  it('answers the other probes of the clean machine', async () => {
    assert.deepEqual(await client.main.invoke('check_remote_sessions'), { ok: true, value: 0 });
    assert.deepEqual(await client.main.invoke('check_screen_readers'), { ok: true, value: [] });
    assert.deepEqual(await client.main.invoke('check_tooling_intact'), { ok: true, value: true });
  });

  it('finds the tooling broken when PowerShell is gone', async () => {
    changeMachine(machinePath, (machine) => {
      machine.faults = { powershell: 'missing' };
    });
    assert.deepEqual(await client.main.invoke('check_tooling_intact'), { ok: true, value: false });
  });
});
