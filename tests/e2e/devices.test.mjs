// Devices plugged into the simulated machine while the client runs: the
// device watcher tells the page at once, the USB check names the drive, the
// block ejects its volume, and a second display path counts as an external
// display.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

const STICK_ID = 'USB\\VID_0781&PID_5581\\4C530001';
const STICK_PATH = '\\\\?\\USB#VID_0781&PID_5581#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}';

describe('devices on the simulated machine', () => {
  let client;
  before(async () => {
    client = await launchClient();
    await client.main.evaluate(`window.__ORLIX__.event.listen('device-change', (event) => {
      (window.__deviceChanges ??= []).push(event.payload);
    })`);
  });
  after(async () => {
    await client?.stop();
  });

  const changes = () => client.main.evaluate('window.__deviceChanges ?? []');
  const changeOf = (kind) =>
    client.main.waitFor(`(window.__deviceChanges ?? []).find((c) => c.kind === ${JSON.stringify(kind)})`);

  it('finds nothing on the compliant laptop', async () => {
    assert.deepEqual(await client.main.invoke('check_unauthorized_usb'), { ok: true, value: [] });
    assert.deepEqual(await client.main.invoke('check_virtual_camera'), { ok: true, value: [] });
    assert.deepEqual(await client.main.invoke('check_external_displays'), { ok: true, value: 0 });
    assert.deepEqual(await changes(), []);
  });

  it('announces a USB drive as it is plugged in, names it and ejects its volume', async () => {
    client.changeMachine((machine) => {
      machine.pnp_devices.push({
        instance_id: STICK_ID,
        class: 'USB',
        friendly_name: 'USB Mass Storage Device',
        status: 'OK',
        present: true,
        parent: 'USB\\ROOT_HUB30\\4&2F1E9B1&0&0',
      });
      machine.disks.push({ model: 'SanDisk Ultra USB Device', interface_type: 'USB', volumes: ['E:'] });
    });
    assert.deepEqual(await changeOf('usb_arrival'), { kind: 'usb_arrival', name: STICK_PATH });

    assert.deepEqual(await client.main.invoke('check_unauthorized_usb'), {
      ok: true,
      value: ['USB Mass Storage Device'],
    });
    assert.deepEqual(await client.main.invoke('block_unauthorized_usb'), {
      ok: true,
      value: ['Ejected E: (SanDisk Ultra USB Device)'],
    });
    const disks = client.readMachine().disks;
    assert.deepEqual(disks.find((d) => d.interface_type === 'USB').volumes, []);
    assert.deepEqual(disks.find((d) => d.interface_type === 'SCSI').volumes, ['C:']);
  });

  it('counts a second display path as one external display', async () => {
    client.changeMachine((machine) => {
      machine.display.paths.push({ flags: 1, output_technology: 'hdmi' });
    });
    assert.deepEqual(await changeOf('display_change'), { kind: 'display_change', name: null });
    assert.deepEqual(await client.main.invoke('check_external_displays'), { ok: true, value: 1 });
  });
});
