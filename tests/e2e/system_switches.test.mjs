// Bluetooth, Hyper-V and clipboard history are switched off at the exam
// start, kept off by the monitor and given back at the end, in the order the
// exam page calls the commands; the simulated machine shows every change.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';
import { CLIPBOARD, dword, POLICY, runHyperVGuest, TOASTS, vmms } from './machines.mjs';

const HISTORY_FOLDER = 'C:\\Users\\candidate\\AppData\\Local\\Microsoft\\Windows\\Clipboard';
const NULL_ANSWER = { ok: true, value: null };

const runs = (machine, name) => machine.processes.some((process) => process.name === name);

describe('system switches on the simulated machine', () => {
  let client;
  const invoke = (command, args) => client.main.invoke(command, args);

  before(async () => {
    client = await launchClient();
    // A Hyper-V host running a guest beside a VirtualBox guest, with
    // clipboard history switched on and in use.
    client.changeMachine((machine) => {
      runHyperVGuest(machine);
      machine.processes.push({ pid: 7201, name: 'VirtualBoxVM.exe', path: 'C:\\Program Files\\Oracle\\VirtualBox\\VirtualBoxVM.exe' });
      machine.registry[CLIPBOARD] = { EnableClipboardHistory: dword(1) };
      machine.clipboard_history.items = [{ text: 'formula sheet', pinned: true }, { text: 'answer 3b' }];
      machine.files.push({ path: `${HISTORY_FOLDER}\\Pinned\\8f2a.dat` }, { path: `${HISTORY_FOLDER}\\HistoryData` });
    });
  });

  after(async () => {
    await client?.stop();
  });

  it('switches Bluetooth off, keeps it off and switches it on once at the end', async () => {
    assert.deepEqual(await invoke('disable_bluetooth'), NULL_ANSWER);
    assert.equal(client.readMachine().bluetooth.radio, 'Off');

    client.changeMachine((machine) => (machine.bluetooth.radio = 'On'));
    assert.deepEqual(await invoke('enforce_bluetooth_off'), { ok: true, value: true });
    assert.equal(client.readMachine().bluetooth.radio, 'Off');
    assert.deepEqual(await invoke('enforce_bluetooth_off'), { ok: true, value: false });

    assert.deepEqual(await invoke('restore_bluetooth'), NULL_ANSWER);
    assert.equal(client.readMachine().bluetooth.radio, 'On');

    client.changeMachine((machine) => (machine.bluetooth.radio = 'Off'));
    assert.deepEqual(await invoke('restore_bluetooth'), NULL_ANSWER);
    assert.equal(client.readMachine().bluetooth.radio, 'Off');
  });

  it('stops Hyper-V and ends guest processes, then starts the service again', async () => {
    assert.deepEqual(await invoke('check_hypervisor_vms'), { ok: true, value: true });
    assert.deepEqual(await invoke('check_is_vm'), { ok: true, value: false });

    assert.deepEqual(await invoke('disable_hypervisor'), NULL_ANSWER);
    let machine = client.readMachine();
    assert.equal(vmms(machine).state, 'Stopped');
    assert.equal(runs(machine, 'VirtualBoxVM.exe'), false);

    client.changeMachine((changed) => {
      vmms(changed).state = 'Running';
      changed.processes.push({ pid: 7202, name: 'vmware-vmx.exe' });
    });
    assert.deepEqual(await invoke('enforce_hypervisor_off'), { ok: true, value: true });
    machine = client.readMachine();
    assert.equal(vmms(machine).state, 'Stopped');
    assert.equal(runs(machine, 'vmware-vmx.exe'), false);
    assert.deepEqual(await invoke('enforce_hypervisor_off'), { ok: true, value: false });

    assert.deepEqual(await invoke('restore_hypervisor'), NULL_ANSWER);
    assert.equal(vmms(client.readMachine()).state, 'Running');
  });

  it('switches clipboard history off and empties it, keeps it off, then switches it on', async () => {
    assert.deepEqual(await invoke('disable_clipboard_history'), NULL_ANSWER);
    assert.deepEqual(await invoke('clear_clipboard_history'), NULL_ANSWER);
    let machine = client.readMachine();
    assert.deepEqual(machine.registry[CLIPBOARD].EnableClipboardHistory, dword(0));
    assert.deepEqual(machine.registry[POLICY].AllowClipboardHistory, dword(0));
    assert.deepEqual(machine.clipboard_history.items, []);
    assert.equal(machine.files.some((file) => file.path.startsWith(HISTORY_FOLDER)), false);
    assert.deepEqual(await invoke('enforce_clipboard_history_off'), { ok: true, value: false });

    // The candidate lifts the policy and switches history on again.
    client.changeMachine((changed) => {
      delete changed.registry[POLICY].AllowClipboardHistory;
      changed.registry[CLIPBOARD].EnableClipboardHistory = dword(1);
      changed.clipboard_history.items = [{ text: 'copied question' }];
    });
    assert.deepEqual(await invoke('enforce_clipboard_history_off'), { ok: true, value: true });
    machine = client.readMachine();
    assert.deepEqual(machine.registry[CLIPBOARD].EnableClipboardHistory, dword(0));
    assert.deepEqual(machine.registry[POLICY].AllowClipboardHistory, dword(0));
    assert.deepEqual(machine.clipboard_history.items, []);

    assert.deepEqual(await invoke('restore_clipboard_history'), NULL_ANSWER);
    machine = client.readMachine();
    assert.deepEqual(machine.registry[CLIPBOARD].EnableClipboardHistory, dword(1));
    assert.equal('AllowClipboardHistory' in machine.registry[POLICY], false);
  });

  it('switches toasts and opens only the known settings pages', async () => {
    assert.deepEqual(await invoke('disable_notifications'), NULL_ANSWER);
    assert.deepEqual(client.readMachine().registry[TOASTS].NOC_GLOBAL_SETTING_TOASTS_ENABLED, dword(0));

    assert.deepEqual(await invoke('open_privacy_settings', { pane: 'focus' }), NULL_ANSWER);
    assert.deepEqual(await invoke('open_privacy_settings', { pane: 'screen' }), NULL_ANSWER);
    assert.deepEqual(await invoke('open_privacy_settings', { pane: 'camera" & calc & "' }), NULL_ANSWER);
    assert.deepEqual(client.readMachine().opened_uris, ['ms-settings:notifications']);
    assert.deepEqual(await invoke('open_privacy_settings', {}), {
      ok: false,
      error: 'invalid args `pane` for command `open_privacy_settings`: command open_privacy_settings missing required key pane',
    });

    assert.deepEqual(await invoke('restore_notifications'), NULL_ANSWER);
    assert.deepEqual(client.readMachine().registry[TOASTS].NOC_GLOBAL_SETTING_TOASTS_ENABLED, dword(1));
  });

  it('answers reg.exe\'s failure when it makes no switch', async () => {
    client.changeMachine((machine) => (machine.faults = { reg: { mode: 'fail', stderr: 'ERROR: Access is denied.' } }));
    const refused = { ok: false, error: 'ERROR: Access is denied.' };
    assert.deepEqual(await invoke('disable_notifications'), refused);
    assert.deepEqual(await invoke('disable_clipboard_history'), refused);
    assert.deepEqual(client.readMachine().registry[TOASTS].NOC_GLOBAL_SETTING_TOASTS_ENABLED, dword(1));

    client.changeMachine((machine) => (machine.faults = { reg: { mode: 'fail', stderr: '' } }));
    assert.deepEqual(await invoke('restore_notifications'), { ok: false, error: 'reg exited with status 1' });
    client.changeMachine((machine) => delete machine.faults.reg);
  });
});
