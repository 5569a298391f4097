// The whitelist commands through the real dispatcher: the running-application
// scan answers from the simulated machine, the integrity check holds, and the
// executable hashes come from the machine's files.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

const EXPLORER = { name: 'explorer.exe', display_name: 'Windows Explorer', pid: 3888, is_allowed: true };

describe('running applications on the simulated machine', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  it('allows the clean machine\'s windowed programs and leaves the client out', async () => {
    const answer = await client.main.invoke('list_running_apps');
    assert.deepEqual(answer, { ok: true, value: [EXPLORER] });
    assert.deepEqual(Object.keys(answer.value[0]), ['name', 'display_name', 'pid', 'is_allowed']);
  });

  it('puts a blocked and an unknown windowed program first, not allowed', async () => {
    client.changeMachine((machine) => {
      machine.processes.push(
        {
          pid: 7312,
          name: 'TeamViewer.exe',
          path: 'C:\\Program Files\\TeamViewer\\TeamViewer.exe',
          main_window_title: 'TeamViewer',
          file_description: 'TeamViewer',
        },
        {
          pid: 7420,
          name: 'QuickAssist.exe',
          path: 'C:\\Windows\\System32\\QuickAssist.exe',
          main_window_title: 'Quick Assist',
          file_description: 'Quick Assist',
        },
      );
    });
    assert.deepEqual(await client.main.invoke('list_running_apps'), {
      ok: true,
      value: [
        { name: 'QuickAssist.exe', display_name: 'Quick Assist', pid: 7420, is_allowed: false },
        { name: 'TeamViewer.exe', display_name: 'TeamViewer', pid: 7312, is_allowed: false },
        EXPLORER,
      ],
    });
  });

  it('lists a copy of an essential program started after the genuine one', async () => {
    client.changeMachine((machine) => {
      machine.processes.push({
        pid: 7530,
        name: 'explorer.exe',
        path: 'C:\\Users\\candidate\\Downloads\\explorer.exe',
        main_window_title: 'Notes',
        file_description: 'Windows Explorer',
      });
    });
    const answer = await client.main.invoke('list_running_apps');
    assert.deepEqual(answer.value?.find((app) => app.name === 'explorer.exe'), {
      name: 'explorer.exe',
      display_name: 'Windows Explorer',
      pid: 7530,
      is_allowed: false,
    });
  });

  it('answers an error, not a list, when a scan\'s script fails', async () => {
    client.changeMachine((machine) => {
      machine.faults = { powershell: { mode: 'fail', match: 'MainWindowHandle' } };
    });
    const apps = await client.main.invoke('list_running_apps');
    assert.equal(apps.ok, false, JSON.stringify(apps));
    assert.equal(apps.error, 'running applications could not be listed: powershell exited with status 1');

    client.changeMachine((machine) => {
      machine.faults = { powershell: { mode: 'fail', match: '$org = ' } };
    });
    const services = await client.main.invoke('check_blocked_services');
    assert.equal(services.ok, false, JSON.stringify(services));
    assert.equal(services.error, 'service signatures could not be checked: powershell exited with status 1');

    client.changeMachine((machine) => {
      machine.faults = {};
    });
    assert.deepEqual(await client.main.invoke('check_blocked_services'), { ok: true, value: [] });
  });

  it('finds the embedded whitelist intact', async () => {
    assert.deepEqual(await client.main.invoke('check_integrity'), { ok: true, value: true });
  });

  it('hashes the executables behind the essential names', async () => {
    const { ok, value } = await client.main.invoke('compute_whitelist_hashes');
    assert.equal(ok, true);
    // SHA-256 of the machine's file content "MZ dwm".
    assert.equal(value['dwm.exe'], 'b7ad2993fe11993ab4a29a71d2955a4827190d3bc6be057bd4978042c3568440');
    for (const name of ['app-orlix-halvane.exe', 'explorer.exe', 'svchost.exe']) {
      assert.match(value[name] ?? '', /^[0-9a-f]{64}$/, name);
    }
    assert.equal(value['teamviewer.exe'], undefined);
  });
});
