import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from '../src/bridge';
import { installFakeHost, type FakeHost } from './fake-host';

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
});
afterEach(() => host.uninstall());

type Wrapper = (...args: never[]) => Promise<unknown>;
const wrapper = (name: string) => (bridge as unknown as Record<string, Wrapper>)[name];

// Every wrapper that takes no arguments, with the native command it calls.
const NO_ARGUMENT_WRAPPERS: Array<[string, string]> = [
  ['listRunningApps', 'list_running_apps'],
  ['checkBackgroundApps', 'check_background_apps'],
  ['checkBlockedServices', 'check_blocked_services'],
  ['checkExternalDisplays', 'check_external_displays'],
  ['disableNotifications', 'disable_notifications'],
  ['restoreNotifications', 'restore_notifications'],
  ['disableClipboardHistory', 'disable_clipboard_history'],
  ['restoreClipboardHistory', 'restore_clipboard_history'],
  ['clearClipboardHistory', 'clear_clipboard_history'],
  ['enforceClipboardHistoryOff', 'enforce_clipboard_history_off'],
  ['blockWinv', 'block_winv'],
  ['unblockWinv', 'unblock_winv'],
  ['disableBluetooth', 'disable_bluetooth'],
  ['enforceBluetoothOff', 'enforce_bluetooth_off'],
  ['restoreBluetooth', 'restore_bluetooth'],
  ['checkHypervisorVms', 'check_hypervisor_vms'],
  ['disableHypervisor', 'disable_hypervisor'],
  ['enforceHypervisorOff', 'enforce_hypervisor_off'],
  ['restoreHypervisor', 'restore_hypervisor'],
  ['forceFocus', 'force_focus'],
  ['enterKioskMode', 'enter_kiosk_mode'],
  ['exitKioskMode', 'exit_kiosk_mode'],
  ['checkScreenRecordingPermission', 'check_screen_recording_permission'],
  ['requestScreenRecordingPermission', 'request_screen_recording_permission'],
  ['checkAccessibilityPermission', 'check_accessibility_permission'],
  ['requestAccessibilityPermission', 'request_accessibility_permission'],
  ['checkIsFrontmost', 'check_is_frontmost'],
  ['checkIsVm', 'check_is_vm'],
  ['checkScreenReaders', 'check_screen_readers'],
  ['checkRemoteSessions', 'check_remote_sessions'],
  ['checkRemoteTools', 'check_remote_tools'],
  ['checkToolingIntact', 'check_tooling_intact'],
  ['checkVirtualCamera', 'check_virtual_camera'],
  ['checkUnauthorizedUsb', 'check_unauthorized_usb'],
  ['blockUnauthorizedUsb', 'block_unauthorized_usb'],
  ['checkIntegrity', 'check_integrity'],
  ['destroyExamWebview', 'destroy_exam_webview'],
  ['destroyExamOverlay', 'destroy_exam_overlay'],
  ['clearViolations', 'clear_violations'],
  ['notifyCheckCompleted', 'notify_check_completed'],
  ['isMonitorAlive', 'is_monitor_alive'],
];

// Wrappers with arguments: the call and what reaches the host.
const ARGUMENT_WRAPPERS: Array<[string, unknown[], string, object]> = [
  ['openPrivacySettings', ['camera'], 'open_privacy_settings', { pane: 'camera' }],
  [
    'pollDeviceAuth',
    ['https://api.example/activate/ABC234', 'https://api.example/trust'],
    'poll_device_auth',
    { url: 'https://api.example/activate/ABC234', trustConfigUrl: 'https://api.example/trust' },
  ],
  ['createExamWebview', ['https://exam.example'], 'create_exam_webview', { examUrl: 'https://exam.example' }],
  ['createExamOverlay', [5], 'create_exam_overlay', { maxStrikes: 5 }],
  ['saveWebcamSnapshot', ['/9j/AAAA'], 'save_webcam_snapshot', { dataBase64: '/9j/AAAA' }],
];

describe('command wrappers', () => {
  it('cover the 48 native commands of the main page', () => {
    const names = Object.keys(bridge).filter(
      (name) => !['invoke', 'transformCallback', 'listen', 'unlisten'].includes(name),
    );
    const tabled = [...NO_ARGUMENT_WRAPPERS, ...ARGUMENT_WRAPPERS].map(([name]) => name);
    expect(names.sort()).toEqual([...tabled, 'updateOverlay', 'recordViolation'].sort());
    expect(names).toHaveLength(48);
  });

  it.each(NO_ARGUMENT_WRAPPERS)('%s sends %s with an empty argument object', async (name, cmd) => {
    host.respond(cmd, 'answer');
    await expect(wrapper(name)()).resolves.toBe('answer');
    expect(host.calls).toHaveLength(1);
    expect(host.calls[0].cmd).toBe(cmd);
    expect(host.calls[0].args).toEqual({});
  });

  it.each(ARGUMENT_WRAPPERS)('%s names its arguments', async (name, args, cmd, sent) => {
    host.respond(cmd, null);
    await (wrapper(name) as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(host.calls.map((c) => [c.cmd, c.args])).toEqual([[cmd, sent]]);
  });

  it('updateOverlay sends the last three values as null when they are missing', async () => {
    host.respond('update_overlay', null);
    await bridge.updateOverlay(2, 5, 'Unauthorized app');
    await bridge.updateOverlay(0, 5, null, undefined, null, undefined);
    expect(host.calls.map((c) => c.args)).toEqual([
      { strikes: 2, maxStrikes: 5, lastViolation: 'Unauthorized app', checksRun: null, lastCheckAt: null, closeAppNotice: null },
      { strikes: 0, maxStrikes: 5, lastViolation: null, checksRun: null, lastCheckAt: null, closeAppNotice: null },
    ]);
  });

  it('updateOverlay passes every given value through, zeros and empty texts included', async () => {
    host.respond('update_overlay', null);
    await bridge.updateOverlay(3, 5, '', 0, 1_700_000_000_123, 'Close: Discord');
    expect(host.calls[0].args).toEqual({
      strikes: 3,
      maxStrikes: 5,
      lastViolation: '',
      checksRun: 0,
      lastCheckAt: 1_700_000_000_123,
      closeAppNotice: 'Close: Discord',
    });
  });

  it.each([
    ['without a detail', ['vm', 'Virtual machine detected'], null],
    ['with a null detail', ['vm', 'Virtual machine detected', null], null],
    ['with an empty detail', ['vm', 'Virtual machine detected', ''], ''],
    ['with a detail', ['vm', 'Virtual machine detected', 'VirtualBox'], 'VirtualBox'],
  ])('recordViolation %s', async (_, args, detail) => {
    host.respond('record_violation', 1);
    await expect((bridge.recordViolation as (...a: unknown[]) => Promise<number>)(...args)).resolves.toBe(1);
    expect(host.calls[0].args).toEqual({ kind: 'vm', message: 'Virtual machine detected', detail });
  });
});

describe('invoke', () => {
  it('forwards the options unchanged', async () => {
    const options = { headers: { x: '1' } };
    host.respond('cmd', 7);
    await expect(bridge.invoke('cmd', { a: 1 }, options)).resolves.toBe(7);
    expect(host.calls[0].options).toBe(options);
  });

  it('passes a rejection through as the very same value', async () => {
    host.failWith('check_is_vm', 'poisoned lock: another task failed inside');
    await expect(bridge.checkIsVm()).rejects.toBe('poisoned lock: another task failed inside');
  });

  it('lets answers arrive in completion order, not call order', async () => {
    const first = bridge.checkIsVm();
    const second = bridge.checkRemoteSessions();
    const order: string[] = [];
    void first.then(
      () => order.push('first'),
      () => order.push('first failed'),
    );
    void second.then(() => order.push('second'));

    host.pendingOne('check_remote_sessions').resolve(0);
    await second;
    expect(order).toEqual(['second']);

    host.pendingOne('check_is_vm').reject('vm probe failed');
    await expect(first).rejects.toBe('vm probe failed');
    expect(order).toEqual(['second', 'first failed']);
  });
});

describe('listen and unlisten', () => {
  it('registers a lasting callback for any target and delivers event objects to it', async () => {
    const handler = vi.fn();
    await bridge.listen('device-change', handler);

    const [call] = host.calls;
    expect(call.cmd).toBe('plugin:event|listen');
    expect(call.args).toEqual({ event: 'device-change', target: { kind: 'Any' }, handler: expect.any(Number) });
    expect(host.callbacks.get(call.args!.handler as number)?.once).toBe(false);

    host.emit('device-change', { kind: 'usb_arrival', name: null });
    host.emit('device-change', { kind: 'display_change', name: null });
    expect(handler.mock.calls.map(([e]) => e.payload)).toEqual([
      { kind: 'usb_arrival', name: null },
      { kind: 'display_change', name: null },
    ]);
    expect(handler.mock.calls[0][0].event).toBe('device-change');
  });

  it('stops by removing the page-side registration first, then telling the framework', async () => {
    const handler = vi.fn();
    const stop = await bridge.listen('end-exam-requested', handler);
    const eventId = host.listeners('end-exam-requested')[0].eventId;

    await stop();

    expect(host.log).toEqual([
      'transformCallback',
      'invoke plugin:event|listen',
      `unregisterListener end-exam-requested ${eventId}`,
      'invoke plugin:event|unlisten',
    ]);
    expect(host.calls[1].args).toEqual({ event: 'end-exam-requested', eventId });
    expect(host.emit('end-exam-requested', null)).toBe(0);
    expect(handler).not.toHaveBeenCalled();
  });

  it('rejects unlisten when the framework refuses, after the page side is already gone', async () => {
    host.failWith('plugin:event|unlisten', 'event not found');
    await expect(bridge.unlisten('device-change', 4)).rejects.toBe('event not found');
    expect(host.log).toEqual(['unregisterListener device-change 4', 'invoke plugin:event|unlisten']);
  });

  it('rejects listen with the framework error unchanged', async () => {
    host.failWith('plugin:event|listen', 'event name invalid');
    await expect(bridge.listen('bad name', () => {})).rejects.toBe('event name invalid');
  });
});
