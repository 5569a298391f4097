import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startMonitor, stopMonitor } from '../src/monitor/cycle';
import { getMonitorStats, getStrikes, reportViolation, submitViolation } from '../src/monitor/recorder';
import { monitor, type MonitorCallbacks } from '../src/monitor/state';
import { installFakeHost, type FakeHost } from './fake-host';
import { logged, violation } from './monitor-fixtures';

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

let host: FakeHost;
let callbacks: MonitorCallbacks & { onViolation: ReturnType<typeof vi.fn>; onStrikeout: ReturnType<typeof vi.fn> };
let log: ReturnType<typeof vi.spyOn>;
let count: number;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  host = installFakeHost();
  host.respond('clear_violations', null);
  count = 0;
  host.respond('record_violation', () => ++count);
  callbacks = { onViolation: vi.fn(), onStrikeout: vi.fn() };
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  startMonitor(callbacks);
});

afterEach(() => {
  stopMonitor();
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

const recordedKinds = () => host.calls.filter((c) => c.cmd === 'record_violation').map((c) => c.args?.kind);

describe('cooldown per type', () => {
  it('never holds back the first violation of a type, and sends it to the store whole', async () => {
    expect(await submitViolation(violation('external_display', T0), callbacks)).toBe('recorded');
    expect(host.calls.find((c) => c.cmd === 'record_violation')?.args).toEqual({
      kind: 'external_display',
      message: 'external_display message',
      detail: 'external_display detail',
    });
    expect(getStrikes()).toBe(1);
    expect(callbacks.onViolation).toHaveBeenCalledWith(violation('external_display', T0));
  });

  it('sends a missing detail as null', async () => {
    await submitViolation({ type: 'x', message: 'm', timestamp: T0 }, callbacks);
    expect(host.calls.find((c) => c.cmd === 'record_violation')?.args?.detail).toBeNull();
  });

  it.each([
    [7_999, 'suppressed', "[monitor] suppressed duplicate 'vm_detected' strike (8s since last, cooldown 8s)"],
    [8_000, 'recorded', undefined],
    [-2_500, 'suppressed', "[monitor] suppressed duplicate 'vm_detected' strike (-2s since last, cooldown 8s)"],
  ])('a second one %i ms after the first (by timestamp) is %s', async (gap, outcome, message) => {
    await submitViolation(violation('vm_detected', T0), callbacks);
    expect(await submitViolation(violation('vm_detected', T0 + gap), callbacks)).toBe(outcome);
    expect(recordedKinds()).toHaveLength(outcome === 'recorded' ? 2 : 1);
    if (message) expect(logged(log)).toContain(message);
  });

  it('rounds the logged gap to whole seconds, halves upwards', async () => {
    await submitViolation(violation('a', T0), callbacks);
    await submitViolation(violation('a', T0 + 2_500), callbacks);
    expect(logged(log)).toContain("[monitor] suppressed duplicate 'a' strike (3s since last, cooldown 8s)");
  });

  it('keeps types apart', async () => {
    await submitViolation(violation('a', T0), callbacks);
    expect(await submitViolation(violation('b', T0 + 1), callbacks)).toBe('recorded');
  });

  it('holds back a second one while the first is still in flight', async () => {
    // A host without standing answers: both records stay pending until answered below.
    const fresh = installFakeHost();
    const first = submitViolation(violation('a', T0), callbacks);
    const second = submitViolation(violation('a', T0 + 1_000), callbacks);
    expect(await second).toBe('suppressed');
    fresh.pendingOne('record_violation').resolve(1);
    expect(await first).toBe('recorded');
    fresh.uninstall();
  });
});

describe('a failed record', () => {
  it('is suppressed, records nothing locally, calls nothing, and keeps the stamp', async () => {
    host.failWith('record_violation', 'poisoned lock: another task failed inside');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});

    expect(await submitViolation(violation('a', T0), callbacks)).toBe('suppressed');
    expect(logged(error)).toEqual(['[monitor] record_violation failed: poisoned lock: another task failed inside']);
    expect(getStrikes()).toBe(0);
    expect(monitor.violations).toEqual([]);
    expect(callbacks.onViolation).not.toHaveBeenCalled();

    host.respond('record_violation', 1);
    expect(await submitViolation(violation('a', T0 + 5_000), callbacks)).toBe('suppressed');
    expect(recordedKinds()).toHaveLength(1);
  });
});

describe('strikeout', () => {
  it('follows the store count, not the local list', async () => {
    host.respond('record_violation', 5);
    expect(await submitViolation(violation('a', T0), callbacks)).toBe('strikeout');
    expect(monitor.violations).toHaveLength(1);
    expect(callbacks.onStrikeout).toHaveBeenCalledTimes(1);
  });

  it('calls onViolation, then onStrikeout with the monitor list; afterwards reports are dropped', async () => {
    const order: string[] = [];
    callbacks.onViolation.mockImplementation((v) => order.push(`violation ${v.type}`));
    callbacks.onStrikeout.mockImplementation((list) => order.push(`strikeout ${list.length}`));
    for (const [i, type] of ['a', 'b', 'c', 'd'].entries()) {
      expect(await reportViolation(violation(type, T0 + i))).toBe(false);
    }
    expect(await reportViolation(violation('e', T0 + 4))).toBe(true);

    expect(order).toEqual(['violation a', 'violation b', 'violation c', 'violation d', 'violation e', 'strikeout 5']);
    expect(callbacks.onStrikeout.mock.calls[0][0]).toBe(monitor.violations);
    expect(monitor.running).toBe(false);

    expect(await reportViolation(violation('f', T0 + 20_000))).toBe(false);
    expect(recordedKinds()).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('logs a throwing callback and keeps the outcome', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    callbacks.onViolation.mockImplementation(() => {
      throw new Error('draw failed');
    });
    callbacks.onStrikeout.mockImplementation(() => {
      throw new Error('card failed');
    });
    expect(await submitViolation(violation('a', T0), callbacks)).toBe('recorded');
    host.respond('record_violation', 5);
    expect(await submitViolation(violation('b', T0), callbacks)).toBe('strikeout');
    expect(error.mock.calls.map((c) => c[0])).toEqual([
      '[monitor] onViolation callback threw:',
      '[monitor] onViolation callback threw:',
      '[monitor] onStrikeout callback threw:',
    ]);
  });

  it('reports each overlapping submission that the store answers at the limit or above', async () => {
    const fresh = installFakeHost();
    const first = submitViolation(violation('a', T0), callbacks);
    const second = submitViolation(violation('b', T0), callbacks);
    // The native side answers the later call first.
    const [a, b] = fresh.pending('record_violation');
    b.resolve(5);
    a.resolve(6);
    expect(await Promise.all([first, second])).toEqual(['strikeout', 'strikeout']);
    expect(callbacks.onStrikeout).toHaveBeenCalledTimes(2);
    fresh.uninstall();
  });
});

describe('reportViolation', () => {
  it('drops a violation while no run is active, without a record', async () => {
    stopMonitor();
    expect(await reportViolation(violation('window_blur', T0))).toBe(false);
    expect(recordedKinds()).toEqual([]);
  });
});

describe('after a run', () => {
  it('keeps the last values until the next start sets them to 0', async () => {
    await submitViolation(violation('a', T0), callbacks);
    monitor.checksRun = 3;
    monitor.lastCheckAt = T0 + 30_000;
    stopMonitor();
    expect(getStrikes()).toBe(1);
    expect(getMonitorStats()).toEqual({ checksRun: 3, lastCheckAt: T0 + 30_000 });

    startMonitor(callbacks);
    expect(getStrikes()).toBe(0);
    expect(getMonitorStats()).toEqual({ checksRun: 0, lastCheckAt: 0 });
    expect(monitor.violations).toEqual([]);
    // The cooldowns start afresh too.
    expect(await submitViolation(violation('a', T0 + 1), callbacks)).toBe('recorded');
  });
});
