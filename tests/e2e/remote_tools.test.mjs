// A remote-control tool started on the simulated machine while the client
// runs is named by check_remote_tools; the client reads the machine afresh.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

describe('remote-control tools on the simulated machine', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  it('reports none on the clean machine, then the tool once it runs', async () => {
    assert.deepEqual(await client.main.invoke('check_remote_tools'), { ok: true, value: [] });

    client.changeMachine((machine) => {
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
    client.changeMachine((machine) => {
      machine.faults = { powershell: 'missing' };
    });
    assert.deepEqual(await client.main.invoke('check_tooling_intact'), { ok: true, value: false });
  });
});
