// Shared by the monitor and exam-mode tests: what a clean machine answers,
// and small builders for violations and camera streams.
import type { Violation } from '../src/monitor/state';
import type { FakeHost } from './fake-host';

/** The native calls of one check cycle, in table order (the webcam check has none). */
export const CYCLE_COMMANDS = [
  'list_running_apps',
  'check_blocked_services',
  'check_screen_readers',
  'check_remote_sessions',
  'check_remote_tools',
  'check_external_displays',
  'check_screen_recording_permission',
  'check_accessibility_permission',
  'check_is_frontmost',
  'check_is_vm',
  'check_integrity',
  'check_virtual_camera',
  'check_unauthorized_usb',
  'enforce_bluetooth_off',
  'enforce_hypervisor_off',
  'enforce_clipboard_history_off',
  'check_tooling_intact',
];

export const CLEAN_MACHINE: Record<string, unknown> = {
  list_running_apps: [],
  check_blocked_services: [],
  check_screen_readers: [],
  check_remote_sessions: 0,
  check_remote_tools: [],
  check_external_displays: 0,
  check_screen_recording_permission: 'granted',
  check_accessibility_permission: 'granted',
  check_is_frontmost: true,
  check_is_vm: false,
  check_integrity: true,
  check_virtual_camera: [],
  check_unauthorized_usb: [],
  block_unauthorized_usb: [],
  enforce_bluetooth_off: false,
  enforce_hypervisor_off: false,
  enforce_clipboard_history_off: false,
  check_tooling_intact: true,
  force_focus: null,
  notify_check_completed: null,
  clear_violations: null,
};

/** Answers every check of a clean machine at once; the store counts from `recorded`. */
export function answerCleanMachine(host: FakeHost, { recorded = 0 } = {}): { count: () => number } {
  for (const [cmd, value] of Object.entries(CLEAN_MACHINE)) host.respond(cmd, value);
  let count = recorded;
  host.respond('record_violation', () => ++count);
  return { count: () => count };
}

export function violation(type: string, timestamp: number, extra: Partial<Violation> = {}): Violation {
  return { type, message: `${type} message`, detail: `${type} detail`, timestamp, ...extra };
}

/** A camera stream whose one video track is in `readyState`. */
export function fakeStream(readyState: MediaStreamTrackState = 'live') {
  const track = { kind: 'video', readyState, stop: () => {} };
  return {
    track,
    stream: { getVideoTracks: () => [track], getTracks: () => [track] } as unknown as MediaStream,
  };
}

/** Commands sent, in order, leaving out the framework's event commands. */
export function commandsOf(host: FakeHost): string[] {
  return host.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:'));
}

/** The texts logged through `spy`, each call's arguments joined by blanks. */
export function logged(spy: { mock: { calls: unknown[][] } }): string[] {
  return spy.mock.calls.map((args) => args.map(String).join(' '));
}
