import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkAccessibility,
  checkBluetooth,
  checkClipboardHistory,
  checkExternalDisplay,
  checkFrontmost,
  checkHypervisor,
  checkNonEssentialApps,
  checkRemoteSession,
  checkRemoteTool,
  checkScreenReader,
  checkScreenRecording,
  checkServices,
  checkSoftwareCamera,
  checkTamper,
  checkTooling,
  checkUsb,
  checkVirtualMachine,
  checkWebcamLive,
  MONITOR_CHECKS,
  nameList,
} from '../src/monitor/checks';
import type { AppEntry } from '../src/native-types';
import { installFakeHost, type FakeHost } from './fake-host';
import { commandsOf, fakeStream, logged } from './monitor-fixtures';

const camera = vi.hoisted(() => ({ stream: null as MediaStream | null }));
vi.mock('../src/webcam/camera', () => ({ getWebcamStream: () => camera.stream }));

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);
let host: FakeHost;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  host = installFakeHost();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  host.uninstall();
});

const app = (display_name: string, is_allowed = false): AppEntry => ({
  name: `${display_name}.exe`,
  display_name,
  pid: 1,
  is_allowed,
});

it('runs eighteen checks named as the violation types they build', () => {
  expect(MONITOR_CHECKS.map((c) => c.name)).toEqual([
    'non_essential_app',
    'blocked_service',
    'screen_reader_detected',
    'remote_session_detected',
    'remote_tool_detected',
    'external_display',
    'webcam_lost',
    'screen_recording_revoked',
    'accessibility_revoked',
    'app_not_frontmost',
    'vm_detected',
    'tamper_detected',
    'virtual_camera',
    'unauthorized_usb',
    'bluetooth_enabled',
    'hypervisor_vm_detected',
    'clipboard_history_enabled',
    'tooling_intact',
  ]);
});

describe('nameList', () => {
  it.each([
    [['A', 'B', 'C', 'D'], 3, 'A, B, C and 1 more'],
    [['A', 'B', 'C'], 3, 'A, B, C'],
    [['X', 'Y', 'Z'], 2, 'X, Y and 1 more'],
    [['X'], 2, 'X'],
  ])('%j showing %i reads %s', (names, shown, text) => {
    expect(nameList(names, shown)).toBe(text);
  });
});

describe('findings', () => {
  it.each([
    {
      check: checkNonEssentialApps,
      cmd: 'list_running_apps',
      answer: [app('A'), app('Explorer', true), app('B'), app('C'), app('D')],
      type: 'non_essential_app',
      message: 'Unauthorized app detected',
      detail: 'A, B, C and 1 more — please close manually',
    },
    {
      check: checkNonEssentialApps,
      cmd: 'list_running_apps',
      answer: [app('A'), app('B'), app('C')],
      type: 'non_essential_app',
      message: 'Unauthorized app detected',
      detail: 'A, B, C — please close manually',
    },
    {
      check: checkServices,
      cmd: 'check_blocked_services',
      answer: [app('Remote Registry')],
      type: 'blocked_service',
      message: 'Unauthorized service running',
      detail: 'Remote Registry — stop via services.msc before continuing',
    },
    {
      check: checkScreenReader,
      cmd: 'check_screen_readers',
      answer: ['X', 'Y', 'Z'],
      type: 'screen_reader_detected',
      message: 'Screen reader detected',
      detail: 'Screen reader running: X, Y and 1 more — screen readers can relay exam content',
    },
    {
      check: checkRemoteSession,
      cmd: 'check_remote_sessions',
      answer: 2,
      type: 'remote_session_detected',
      message: 'Remote session detected',
      detail: 'Another active Windows session detected — remote desktop or fast user switching is not permitted',
    },
    {
      check: checkRemoteTool,
      cmd: 'check_remote_tools',
      answer: ['AnyDesk.exe'],
      type: 'remote_tool_detected',
      message: 'Remote-control software detected',
      detail:
        'Remote-access tool running: AnyDesk.exe — close it before continuing; a helper could view or control your screen',
    },
    {
      check: checkExternalDisplay,
      cmd: 'check_external_displays',
      answer: 1,
      type: 'external_display',
      message: 'External display connected',
      detail: '1 external monitor detected',
    },
    {
      check: checkExternalDisplay,
      cmd: 'check_external_displays',
      answer: 2,
      type: 'external_display',
      message: 'External display connected',
      detail: '2 external monitors detected',
    },
    {
      check: checkScreenRecording,
      cmd: 'check_screen_recording_permission',
      answer: 'denied',
      type: 'screen_recording_revoked',
      message: 'Screen recording revoked',
      detail: 'Screen recording permission has been disabled',
    },
    {
      check: checkAccessibility,
      cmd: 'check_accessibility_permission',
      answer: 'not_determined',
      type: 'accessibility_revoked',
      message: 'Accessibility revoked',
      detail: 'Accessibility permission has been disabled',
    },
    {
      check: checkFrontmost,
      cmd: 'check_is_frontmost',
      answer: false,
      type: 'app_not_frontmost',
      message: 'Another app was on top',
      detail: 'The exam window must remain the frontmost application',
    },
    {
      check: checkVirtualMachine,
      cmd: 'check_is_vm',
      answer: true,
      type: 'vm_detected',
      message: 'Virtual machine detected',
      detail: 'Running exams inside a virtual machine is not permitted',
    },
    {
      check: checkTamper,
      cmd: 'check_integrity',
      answer: false,
      type: 'tamper_detected',
      message: 'Integrity check failed',
      detail: 'The application binary or configuration has been tampered with',
    },
    {
      check: checkSoftwareCamera,
      cmd: 'check_virtual_camera',
      answer: ['OBS Virtual Camera'],
      type: 'virtual_camera',
      message: 'Virtual camera detected',
      detail: 'Software camera in use: OBS Virtual Camera',
    },
    {
      check: checkBluetooth,
      cmd: 'enforce_bluetooth_off',
      answer: true,
      type: 'bluetooth_enabled',
      message: 'Bluetooth re-enabled',
      detail: 'Bluetooth was turned back on during the exam and has been disabled',
    },
    {
      check: checkHypervisor,
      cmd: 'enforce_hypervisor_off',
      answer: true,
      type: 'hypervisor_vm_detected',
      message: 'Virtual machine running on host',
      detail: 'Running a virtual machine (Hyper-V, VirtualBox or VMware) alongside the exam is not permitted',
    },
    {
      check: checkClipboardHistory,
      cmd: 'enforce_clipboard_history_off',
      answer: true,
      type: 'clipboard_history_enabled',
      message: 'Clipboard history re-enabled',
      detail: 'Clipboard history was turned back on during the exam and has been cleared and disabled',
    },
  ])('$type from $answer', async ({ check, cmd, answer, type, message, detail }) => {
    host.respond(cmd, answer);
    const pending = check();
    // Built when the answer has come, not when the check started.
    vi.setSystemTime(T0 + 42);
    expect(await pending).toEqual({ type, message, detail, timestamp: T0 + 42 });
  });

  it.each([
    [checkNonEssentialApps, 'list_running_apps', [app('Explorer', true)]],
    [checkServices, 'check_blocked_services', []],
    [checkRemoteSession, 'check_remote_sessions', 0],
    [checkExternalDisplay, 'check_external_displays', 0],
    [checkSoftwareCamera, 'check_virtual_camera', []],
    [checkScreenRecording, 'check_screen_recording_permission', 'granted'],
    [checkAccessibility, 'check_accessibility_permission', 'granted'],
    [checkVirtualMachine, 'check_is_vm', false],
    [checkTamper, 'check_integrity', true],
  ])('%o finds nothing when %s answers %j', async (check, cmd, answer) => {
    host.respond(cmd, answer);
    expect(await check()).toBeNull();
  });

  it('passes a command error on as the check failing', async () => {
    host.failWith('check_remote_tools', 'powershell exited with 1');
    await expect(checkRemoteTool()).rejects.toBe('powershell exited with 1');
  });
});

describe('webcam check', () => {
  it.each([
    ['no stream', null, true],
    ['an ended track', fakeStream('ended').stream, true],
    ['a live track', fakeStream('live').stream, false],
  ])('with %s', async (_, stream, lost) => {
    camera.stream = stream;
    const found = await checkWebcamLive();
    expect(found?.type ?? null).toBe(lost ? 'webcam_lost' : null);
    if (lost) expect(found).toMatchObject({ message: 'Webcam disconnected', detail: 'Camera feed is no longer active' });
    expect(host.calls).toEqual([]);
  });
});

describe('frontmost check', () => {
  it('takes the foreground back at once, without waiting or minding a failure', async () => {
    host.respond('check_is_frontmost', false);
    host.failWith('force_focus', 'no window');
    const found = await checkFrontmost();
    expect(found).toMatchObject({ type: 'app_not_frontmost', message: 'Another app was on top' });
    expect(commandsOf(host)).toEqual(['check_is_frontmost', 'force_focus']);
  });

  it('finds nothing while the client is in front', async () => {
    host.respond('check_is_frontmost', true);
    expect(await checkFrontmost()).toBeNull();
    expect(commandsOf(host)).toEqual(['check_is_frontmost']);
  });
});

describe('enforcement checks', () => {
  it.each([
    [checkBluetooth, 'enforce_bluetooth_off', 'bluetooth_enabled', '[monitor] bluetooth enforcement failed:'],
    [checkHypervisor, 'enforce_hypervisor_off', 'hypervisor_vm_detected', '[monitor] hypervisor enforcement failed:'],
    [
      checkClipboardHistory,
      'enforce_clipboard_history_off',
      'clipboard_history_enabled',
      '[monitor] clipboard history enforcement failed:',
    ],
  ])('%o: true is a finding, an error only a warning', async (check, cmd, type, warning) => {
    host.respond(cmd, true);
    expect((await check())?.type).toBe(type);
    host.respond(cmd, false);
    expect(await check()).toBeNull();

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.failWith(cmd, 'access denied');
    expect(await check()).toBeNull();
    expect(logged(warn)).toEqual([`${warning} access denied`]);
  });
});

describe('tooling check', () => {
  it('fails on false and never finds anything', async () => {
    host.respond('check_tooling_intact', false);
    await expect(checkTooling()).rejects.toThrow('proctoring tooling unavailable (PowerShell probe failed)');
    host.respond('check_tooling_intact', true);
    expect(await checkTooling()).toBeNull();
  });
});

describe('USB check', () => {
  it('names keyboards and other devices alike, and still ejects', async () => {
    host.respond('check_unauthorized_usb', ['External Keyboard: Logitech K120', 'SanDisk Ultra']);
    host.respond('block_unauthorized_usb', ['E:']);
    expect(await checkUsb()).toMatchObject({
      type: 'unauthorized_usb',
      message: 'External keyboard detected',
      detail: 'Disconnect external keyboards: External Keyboard: Logitech K120, SanDisk Ultra',
    });
    expect(commandsOf(host)).toEqual(['check_unauthorized_usb', 'block_unauthorized_usb']);
  });

  it('reports the ejection wording even when the eject fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.respond('check_unauthorized_usb', ['A', 'B', 'C']);
    host.failWith('block_unauthorized_usb', 'eject refused');
    expect(await checkUsb()).toMatchObject({
      message: 'Unauthorized USB device blocked',
      detail: 'Unauthorized peripheral ejected: A, B and 1 more',
    });
    expect(logged(warn)).toEqual(['[monitor] USB eject failed: eject refused']);
  });

  it('ejects nothing when nothing is found', async () => {
    host.respond('check_unauthorized_usb', []);
    expect(await checkUsb()).toBeNull();
    expect(commandsOf(host)).toEqual(['check_unauthorized_usb']);
  });
});
