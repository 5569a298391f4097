// The close-applications step's native side on the simulated machine: a
// blocked background program and an unsigned unknown service are listed,
// closed and stopped, and the machine no longer runs them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

const ANYDESK = { pid: 7610, name: 'AnyDesk.exe', path: 'C:\\Users\\candidate\\Downloads\\AnyDesk.exe' };
const HELPER = {
  name: 'RemoteHelper',
  display_name: 'Remote Helper',
  path_name: '"C:\\Users\\candidate\\AppData\\Local\\Helper\\helper.exe" --service',
  state: 'Running',
};

describe('closing background programs and services on the simulated machine', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  it('finds nothing to close on the clean machine', async () => {
    assert.deepEqual(await client.main.invoke('check_background_apps'), { ok: true, value: [] });
    assert.deepEqual(await client.main.invoke('check_blocked_services'), { ok: true, value: [] });
  });

  it('lists the blocked program and the unknown service, closes them, and the machine runs neither', async () => {
    client.changeMachine((machine) => {
      machine.processes.push(ANYDESK);
      machine.services.push(HELPER);
    });
    const background = await client.main.invoke('check_background_apps');
    assert.deepEqual(background, {
      ok: true,
      value: [{ name: 'AnyDesk.exe', display_name: 'AnyDesk', pid: 7610, is_allowed: false }],
    });
    assert.deepEqual(Object.keys(background.value[0]), ['name', 'display_name', 'pid', 'is_allowed']);
    assert.deepEqual(await client.main.invoke('check_blocked_services'), {
      ok: true,
      value: [{ name: 'remotehelper', display_name: 'Remote Helper', pid: 0, is_allowed: false }],
    });
    assert.match(client.stderr, /\[Orlix\] flagged service 'remotehelper' exe='helper\.exe' signed=false publisher=''\n/);

    assert.deepEqual(await client.main.invoke('close_app', { name: 'AnyDesk.exe', pid: 7610 }), {
      ok: true,
      value: 'Closed AnyDesk.exe',
    });
    assert.deepEqual(await client.main.invoke('close_service', { name: 'RemoteHelper' }), {
      ok: true,
      value: 'Stopped service RemoteHelper',
    });

    const machine = client.readMachine();
    assert.equal(machine.processes.find((process) => process.pid === 7610), undefined);
    assert.equal(machine.services.find((service) => service.name === 'RemoteHelper').state, 'Stopped');
    assert.deepEqual(await client.main.invoke('check_background_apps'), { ok: true, value: [] });
    assert.deepEqual(await client.main.invoke('check_blocked_services'), { ok: true, value: [] });
  });

  it('refuses to close the client itself and a service name with a path in it', async () => {
    assert.deepEqual(await client.main.invoke('close_app', { name: 'explorer.exe', pid: client.child.pid }), {
      ok: false,
      error: 'Refusing to close self',
    });
    assert.deepEqual(await client.main.invoke('close_service', { name: '..\\RemoteHelper' }), {
      ok: false,
      error: 'Invalid service name',
    });
    const machine = client.readMachine();
    assert.ok(machine.processes.some((process) => process.pid === 'self'));
    assert.ok(machine.processes.some((process) => process.name === 'explorer.exe'));
  });
});
