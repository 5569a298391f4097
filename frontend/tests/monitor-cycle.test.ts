import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startMonitor, stopMonitor, withTimeout } from '../src/monitor/cycle';
import { monitor, type MonitorCallbacks } from '../src/monitor/state';
import { installFakeHost, type FakeHost } from './fake-host';
import { answerCleanMachine, CLEAN_MACHINE, CYCLE_COMMANDS, fakeStream, logged } from './monitor-fixtures';

const camera = vi.hoisted(() => ({ stream: null as MediaStream | null }));
vi.mock('../src/webcam/camera', () => ({ getWebcamStream: () => camera.stream }));

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

let host: FakeHost;
let store: { count: () => number };
let callbacks: MonitorCallbacks & {
  onViolation: ReturnType<typeof vi.fn>;
  onStrikeout: ReturnType<typeof vi.fn>;
  onDiagnostic: ReturnType<typeof vi.fn>;
};
let warn: ReturnType<typeof vi.spyOn>;
let log: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  host = installFakeHost();
  store = answerCleanMachine(host);
  camera.stream = fakeStream('live').stream;
  callbacks = { onViolation: vi.fn(), onStrikeout: vi.fn(), onDiagnostic: vi.fn() };
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  stopMonitor();
  monitor.usbCheckInFlight = null;
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

const count = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).length;
const cyclesStarted = () => count('list_running_apps');
const recorded = () => host.calls.filter((c) => c.cmd === 'record_violation').map((c) => c.args?.kind);

describe('pace', () => {
  it('runs the first cycle 3 s after the start and each later one 10 s after the previous one ended', async () => {
    startMonitor(callbacks);
    expect(logged(log)).toContain('[monitor] started, first check in 3000 ms');
    await vi.advanceTimersByTimeAsync(2_999);
    expect(cyclesStarted()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(cyclesStarted()).toBe(1);
    expect(count('notify_check_completed')).toBe(1);
    expect(logged(log)).toContain('[monitor] next check in 10 s');

    await vi.advanceTimersByTimeAsync(9_999);
    expect(cyclesStarted()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cyclesStarted()).toBe(2);
    expect(monitor.checksRun).toBe(2);
    expect(monitor.lastCheckAt).toBe(T0 + 13_000);
  });

  it('sends the native calls of a cycle in table order before any answer, and empties the store at start', async () => {
    const fresh = installFakeHost();
    fresh.respond('clear_violations', null);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    const sent = fresh.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:'));
    expect(sent).toEqual(['clear_violations', ...CYCLE_COMMANDS]);
    fresh.uninstall();
  });
});

describe('findings', () => {
  it('are submitted in table order however the answers arrive', async () => {
    const fresh = installFakeHost();
    let n = 0;
    fresh.respond('record_violation', () => ++n);
    fresh.respond('clear_violations', null);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);

    // Answer every check, last one first.
    const answers: Record<string, unknown> = {
      ...CLEAN_MACHINE,
      check_remote_tools: ['TeamViewer.exe'],
      check_external_displays: 1,
      check_is_vm: true,
    };
    for (const call of [...fresh.pending()].reverse()) {
      call.resolve(answers[call.cmd]);
      await vi.advanceTimersByTimeAsync(0);
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(fresh.calls.filter((c) => c.cmd === 'record_violation').map((c) => c.args?.kind)).toEqual([
      'remote_tool_detected',
      'external_display',
      'vm_detected',
    ]);
    expect(callbacks.onViolation).toHaveBeenCalledTimes(3);
    fresh.uninstall();
  });

  it('stop at the strikeout: later findings are neither recorded nor passed on, and no cycle follows', async () => {
    store = answerCleanMachine(host, { recorded: 3 });
    host.respond('check_remote_tools', ['A']);
    host.respond('check_external_displays', 1);
    host.respond('check_is_vm', true);
    host.respond('check_integrity', false);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);

    expect(recorded()).toEqual(['remote_tool_detected', 'external_display']);
    expect(callbacks.onViolation).toHaveBeenCalledTimes(2);
    expect(callbacks.onStrikeout).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(cyclesStarted()).toBe(1);
  });

  it('of a persisting condition count once per cycle, so it alone ends the exam at the fifth cycle', async () => {
    host.respond('check_external_displays', 1);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000 + 4 * 10_000);
    expect(store.count()).toBe(5);
    expect(callbacks.onStrikeout).toHaveBeenCalledTimes(1);
    expect(callbacks.onStrikeout.mock.calls[0][0]).toHaveLength(5);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(cyclesStarted()).toBe(5);
  });
});

describe('failed checks', () => {
  it('time out after 30 s; the cycle goes on with the others and the next starts 10 s later', async () => {
    const fresh = installFakeHost();
    for (const [cmd, value] of Object.entries(CLEAN_MACHINE)) {
      if (cmd !== 'check_blocked_services') fresh.respond(cmd, value);
    }
    fresh.respond('check_external_displays', 2);
    let n = 0;
    fresh.respond('record_violation', () => ++n);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000 + 29_999);
    expect(fresh.calls.filter((c) => c.cmd === 'notify_check_completed')).toHaveLength(0);

    await vi.advanceTimersByTimeAsync(1);
    expect(logged(warn)).toContain("[monitor] check 'blocked_service' failed: check timed out");
    expect(callbacks.onDiagnostic).toHaveBeenCalledWith('Check unavailable: blocked_service (check timed out)');
    expect(fresh.calls.filter((c) => c.cmd === 'record_violation').map((c) => c.args?.kind)).toEqual([
      'external_display',
    ]);
    expect(fresh.calls.filter((c) => c.cmd === 'notify_check_completed')).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(9_999);
    expect(fresh.calls.filter((c) => c.cmd === 'list_running_apps')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fresh.calls.filter((c) => c.cmd === 'list_running_apps')).toHaveLength(2);
    fresh.uninstall();
  });

  it('give a diagnostic with the native error text', async () => {
    host.failWith('check_virtual_camera', 'powershell exited with 1');
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(callbacks.onDiagnostic.mock.calls).toEqual([['Check unavailable: virtual_camera (powershell exited with 1)']]);
    expect(logged(warn)).toContain('[monitor] 1 check(s) failed this cycle (1 consecutive failing cycle(s))');
  });

  it('escalate from the second failing cycle in a row; a clean cycle starts the count again', async () => {
    host.respond('check_tooling_intact', false);
    host.respond('check_external_displays', 1);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(callbacks.onDiagnostic).toHaveBeenCalledWith(
      'Check unavailable: tooling_intact (proctoring tooling unavailable (PowerShell probe failed))',
    );
    expect(recorded()).toEqual(['external_display']);

    await vi.advanceTimersByTimeAsync(10_000);
    expect(recorded()).toEqual(['external_display', 'external_display', 'security_check_failed']);
    const escalation = callbacks.onViolation.mock.calls[2][0];
    expect(escalation).toEqual({
      type: 'security_check_failed',
      message: 'Monitoring checks unavailable',
      detail: 'One or more proctoring checks have failed repeatedly — the exam environment cannot be verified',
      timestamp: T0 + 13_000,
    });

    host.respond('check_tooling_intact', true);
    host.respond('check_external_displays', 0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(monitor.failingCycles).toBe(0);

    host.respond('check_tooling_intact', false);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(monitor.failingCycles).toBe(1);
    expect(recorded()).toEqual(['external_display', 'external_display', 'security_check_failed']);
  });

  it('do not include an enforcement command failing: that is a warning alone', async () => {
    host.respond('check_tooling_intact', false);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(monitor.failingCycles).toBe(1);

    host.respond('check_tooling_intact', true);
    host.failWith('enforce_bluetooth_off', 'radio busy');
    host.failWith('enforce_hypervisor_off', 'no module');
    host.failWith('enforce_clipboard_history_off', 'registry locked');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(monitor.failingCycles).toBe(0);
    expect(callbacks.onDiagnostic).toHaveBeenCalledTimes(1);
    expect(logged(warn)).toContain('[monitor] bluetooth enforcement failed: radio busy');
  });

  it('still leave a heartbeat warning only when the heartbeat fails', async () => {
    host.failWith('notify_check_completed', 'poisoned lock: another task failed inside');
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(logged(warn)).toContain('[monitor] notifyCheckCompleted failed: poisoned lock: another task failed inside');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(cyclesStarted()).toBe(2);
  });
});

describe('withTimeout', () => {
  it('settles as the check does when it is in time', async () => {
    await expect(withTimeout(Promise.resolve(7), 30_000)).resolves.toBe(7);
    await expect(withTimeout(Promise.reject('no'), 30_000)).rejects.toBe('no');
  });
});

describe('stopping', () => {
  it('during a cycle lets it submit its findings and schedules nothing', async () => {
    const fresh = installFakeHost();
    for (const [cmd, value] of Object.entries(CLEAN_MACHINE)) {
      if (cmd !== 'check_external_displays') fresh.respond(cmd, value);
    }
    fresh.respond('record_violation', 1);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    stopMonitor();
    fresh.pendingOne('check_external_displays').resolve(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(fresh.calls.filter((c) => c.cmd === 'record_violation')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fresh.calls.filter((c) => c.cmd === 'list_running_apps')).toHaveLength(1);
    fresh.uninstall();
  });

  it('and starting again during a cycle: that cycle submits its findings, and only the new run goes on', async () => {
    let answerDisplays!: (count: number) => void;
    host.respond('check_external_displays', () => new Promise((resolve) => (answerDisplays = resolve)));
    const earlier = { onViolation: vi.fn(), onStrikeout: vi.fn() };
    startMonitor(earlier);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(cyclesStarted()).toBe(1);

    host.respond('check_external_displays', 0);
    startMonitor(callbacks);
    answerDisplays(1);
    await vi.advanceTimersByTimeAsync(0);
    // The earlier cycle still submits what it found, with its own callbacks...
    expect(earlier.onViolation).toHaveBeenCalledTimes(1);

    // ...but schedules nothing: only the new run's cycles follow, 3 s and then 10 s apart.
    await vi.advanceTimersByTimeAsync(3_000);
    expect(cyclesStarted()).toBe(2);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(cyclesStarted()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(cyclesStarted()).toBe(3);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(cyclesStarted()).toBe(6);
    expect(earlier.onViolation).toHaveBeenCalledTimes(1);
  });

  it('removes the device-change listener and the pending cycle', async () => {
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.listeners('device-change')).toHaveLength(1);
    stopMonitor();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.listeners('device-change')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(cyclesStarted()).toBe(0);
  });

  it('before the listen is confirmed removes the listener once it is', async () => {
    let confirm!: (id: number) => void;
    host.respond('plugin:event|listen', () => new Promise((resolve) => (confirm = resolve)));
    startMonitor(callbacks);
    stopMonitor();
    await vi.advanceTimersByTimeAsync(0);
    confirm(77);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.filter((c) => c.cmd === 'plugin:event|unlisten').map((c) => c.args)).toEqual([
      { event: 'device-change', eventId: 77 },
    ]);
  });

  it('goes on without device checks when the listen fails', async () => {
    host.failWith('plugin:event|listen', 'event plugin unavailable');
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(logged(warn)).toContain('[monitor] device-change listen failed: event plugin unavailable');
    expect(cyclesStarted()).toBe(1);
  });

  it('logs a failed clear of the store and runs all the same', async () => {
    host.failWith('clear_violations', 'poisoned lock: another task failed inside');
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(logged(warn)).toContain('[monitor] clearViolations failed: poisoned lock: another task failed inside');
    expect(cyclesStarted()).toBe(1);
  });
});

describe('device changes', () => {
  async function started() {
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(0);
    // Out of the way of the first cycle.
    host.calls.length = 0;
  }

  it('turn a burst into one check for the last kind, 400 ms after the last event', async () => {
    await started();
    host.emit('device-change', { kind: 'usb_arrival', name: 'E:' });
    await vi.advanceTimersByTimeAsync(300);
    host.emit('device-change', { kind: 'hid_arrival', name: null });
    await vi.advanceTimersByTimeAsync(399);
    expect(count('check_unauthorized_usb')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(count('check_unauthorized_usb')).toBe(1);
    expect(log).toHaveBeenCalledWith('[monitor] device-change event:', { kind: 'hid_arrival', name: null });
  });

  it('act on the last kind of a burst only', async () => {
    await started();
    host.emit('device-change', { kind: 'usb_arrival', name: 'E:' });
    host.emit('device-change', { kind: 'display_change', name: null });
    await vi.advanceTimersByTimeAsync(400);
    expect(count('check_unauthorized_usb')).toBe(0);
    expect(count('check_external_displays')).toBe(1);
  });

  it('submit what the display check finds', async () => {
    await started();
    host.respond('check_external_displays', 1);
    host.emit('device-change', { kind: 'display_change', name: null });
    await vi.advanceTimersByTimeAsync(400);
    expect(recorded()).toEqual(['external_display']);
  });

  it('run nothing for an unknown kind or a payload without one', async () => {
    await started();
    host.emit('device-change', { name: 'x' });
    await vi.advanceTimersByTimeAsync(400);
    host.emit('device-change', null);
    await vi.advanceTimersByTimeAsync(400);
    expect(host.calls).toEqual([]);
  });

  it('are ignored once the monitor has stopped', async () => {
    await started();
    host.emit('device-change', { kind: 'usb_arrival', name: 'E:' });
    stopMonitor();
    await vi.advanceTimersByTimeAsync(400);
    expect(count('check_unauthorized_usb')).toBe(0);
  });

  it('ignore a failed check silently', async () => {
    await started();
    host.failWith('check_unauthorized_usb', 'pnp query failed');
    host.emit('device-change', { kind: 'usb_removal', name: 'E:' });
    await vi.advanceTimersByTimeAsync(400);
    expect(callbacks.onDiagnostic).not.toHaveBeenCalled();
    expect(monitor.failingCycles).toBe(0);
  });

  it('share the USB check under way with the cycle: one probe, one eject, the second submission suppressed', async () => {
    const fresh = installFakeHost();
    for (const [cmd, value] of Object.entries(CLEAN_MACHINE)) {
      if (cmd !== 'check_unauthorized_usb') fresh.respond(cmd, value);
    }
    fresh.respond('block_unauthorized_usb', ['E:']);
    fresh.respond('record_violation', 1);
    startMonitor(callbacks);
    await vi.advanceTimersByTimeAsync(3_000);

    fresh.emit('device-change', { kind: 'usb_arrival', name: 'E:' });
    await vi.advanceTimersByTimeAsync(400);
    expect(logged(log)).toContain('[monitor] USB check already in flight — piggybacking');

    fresh.pendingOne('check_unauthorized_usb').resolve(['SanDisk Ultra']);
    await vi.advanceTimersByTimeAsync(0);
    expect(fresh.calls.filter((c) => c.cmd === 'check_unauthorized_usb')).toHaveLength(1);
    expect(fresh.calls.filter((c) => c.cmd === 'block_unauthorized_usb')).toHaveLength(1);
    expect(fresh.calls.filter((c) => c.cmd === 'record_violation')).toHaveLength(1);
    expect(logged(log).some((line) => line.startsWith("[monitor] suppressed duplicate 'unauthorized_usb' strike"))).toBe(
      true,
    );
    expect(monitor.usbCheckInFlight).toBeNull();
    fresh.uninstall();
  });
});
