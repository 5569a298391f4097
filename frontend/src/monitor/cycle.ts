// The monitor's run: a cycle of all checks at once, a fixed pause after each
// cycle, and out-of-turn checks on device changes.
import { clearViolations, listen, notifyCheckCompleted } from '../bridge';
import {
  CHECK_INTERVAL_MAX_MS,
  CHECK_INTERVAL_MIN_MS,
  CHECK_TIMEOUT_MS,
  FAILING_CYCLES_LIMIT,
  FIRST_CHECK_DELAY_MS,
} from '../config/constants';
import type { DeviceChange } from '../native-types';
import { checkExternalDisplay, checkUsbShared, MONITOR_CHECKS } from './checks';
import { submitViolation } from './recorder';
import { monitor, type MonitorCallbacks, type Violation } from './state';

/** A burst of device events becomes one check, for the last event's kind. */
export const DEVICE_CHANGE_DEBOUNCE_MS = 400;

const USB_KINDS = new Set(['usb_arrival', 'usb_removal', 'hid_arrival', 'hid_removal']);

export function startMonitor(callbacks: MonitorCallbacks): void {
  stopMonitor();
  const run = ++monitor.run;
  monitor.running = true;
  monitor.violations = [];
  monitor.strikes = 0;
  monitor.checksRun = 0;
  monitor.lastCheckAt = 0;
  monitor.failingCycles = 0;
  monitor.lastRecordedAt.clear();
  monitor.callbacks = callbacks;

  // Not awaited: strikeout is judged on the store's count, which then may
  // still hold an earlier run's records.
  clearViolations().catch((error: unknown) => console.warn('[monitor] clearViolations failed:', error));
  console.log('[monitor] started, first check in', FIRST_CHECK_DELAY_MS, 'ms');
  monitor.cycleTimer = setTimeout(() => void runChecks(callbacks), FIRST_CHECK_DELAY_MS);

  listen<Partial<DeviceChange> | null>('device-change', (event) => {
    if (!monitor.running || monitor.run !== run) return;
    console.log('[monitor] device-change event:', event.payload);
    onDeviceChange(event.payload?.kind ?? 'unknown');
  }).then(
    (unlisten) => {
      if (monitor.run === run && monitor.running) {
        monitor.unlistenDeviceChange = unlisten;
      } else {
        // The run ended before the listen was confirmed: nobody else would remove it.
        unlisten().catch(() => {});
      }
    },
    (error: unknown) => console.warn('[monitor] device-change listen failed:', error),
  );
}

/** Ends the run's timers and listener; a cycle or device check under way still completes. */
export function stopMonitor(): void {
  monitor.running = false;
  monitor.callbacks = null;
  if (monitor.cycleTimer !== null) clearTimeout(monitor.cycleTimer);
  monitor.cycleTimer = null;
  if (monitor.debounceTimer !== null) clearTimeout(monitor.debounceTimer);
  monitor.debounceTimer = null;
  const unlisten = monitor.unlistenDeviceChange;
  monitor.unlistenDeviceChange = null;
  if (unlisten) {
    try {
      unlisten().catch(() => {});
    } catch {
      // Removing the listener is best effort; it ignores events once stopped.
    }
  }
}

/** Settles as `pending` does, or rejects with "check timed out" after `limitMs`. */
export function withTimeout<T>(pending: Promise<T>, limitMs: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('check timed out')), limitMs);
  });
  // The check itself runs on; only its answer is no longer waited for.
  return Promise.race([pending, timeout]).finally(() => clearTimeout(timer));
}

function reasonText(reason: unknown): string {
  if (reason !== null && typeof reason === 'object' && 'message' in reason) return String(reason.message);
  return String(reason);
}

/** One cycle; never rejects. */
export async function runChecks(callbacks: MonitorCallbacks): Promise<void> {
  if (!monitor.running) return;
  const run = monitor.run;
  monitor.checksRun += 1;
  monitor.lastCheckAt = Date.now();
  const cycle = monitor.checksRun;
  console.log(`[monitor] running checks… (cycle #${cycle})`);

  try {
    // All start before any is awaited, so the native calls go out in table order.
    const outcomes = await Promise.allSettled(
      MONITOR_CHECKS.map((check) => withTimeout(check.run(), CHECK_TIMEOUT_MS)),
    );
    notifyCheckCompleted().catch((error: unknown) => console.warn('[monitor] notifyCheckCompleted failed:', error));

    const findings: Violation[] = [];
    let failures = 0;
    outcomes.forEach((outcome, i) => {
      if (outcome.status === 'fulfilled') {
        if (outcome.value) findings.push(outcome.value);
        return;
      }
      failures += 1;
      const name = MONITOR_CHECKS[i].name;
      const reason = reasonText(outcome.reason);
      console.warn(`[monitor] check '${name}' failed:`, reason);
      try {
        callbacks.onDiagnostic?.(`Check unavailable: ${name} (${reason})`);
      } catch {
        // A diagnostic is informational; its display failing changes nothing.
      }
    });

    if (failures > 0) {
      monitor.failingCycles += 1;
      console.warn(
        `[monitor] ${failures} check(s) failed this cycle (${monitor.failingCycles} consecutive failing cycle(s))`,
      );
      // One failing cycle may be a hiccup; failing again means the machine cannot be verified.
      if (monitor.failingCycles >= FAILING_CYCLES_LIMIT) {
        findings.push({
          type: 'security_check_failed',
          message: 'Monitoring checks unavailable',
          detail: 'One or more proctoring checks have failed repeatedly — the exam environment cannot be verified',
          timestamp: Date.now(),
        });
      }
    } else {
      monitor.failingCycles = 0;
    }

    console.log(`[monitor] cycle #${cycle} found ${findings.length} violation(s)`);
    for (const finding of findings) {
      if ((await submitViolation(finding, callbacks)) === 'strikeout') break;
    }
  } catch (error) {
    console.error('[monitor] runChecks unexpected error:', error);
  }

  // A cycle of a run that was stopped and started again meanwhile leaves the
  // new run's chain alone.
  if (run === monitor.run) scheduleNextCycle(callbacks);
}

/** The pause runs from the end of one cycle to the start of the next: cycles never overlap. */
export function scheduleNextCycle(callbacks: MonitorCallbacks): void {
  if (!monitor.running) return;
  const delay = nextCheckDelay();
  console.log('[monitor] next check in', Math.round(delay / 1000), 's');
  monitor.cycleTimer = setTimeout(() => void runChecks(callbacks), delay);
}

export function nextCheckDelay(): number {
  return CHECK_INTERVAL_MIN_MS + Math.random() * (CHECK_INTERVAL_MAX_MS - CHECK_INTERVAL_MIN_MS);
}

/** Runs the USB or display check out of turn, once a burst of events has settled. */
export function onDeviceChange(kind: string): void {
  if (monitor.debounceTimer !== null) clearTimeout(monitor.debounceTimer);
  monitor.debounceTimer = setTimeout(() => {
    monitor.debounceTimer = null;
    const callbacks = monitor.callbacks;
    if (!monitor.running || !callbacks) return;

    let check: Promise<Violation | null>;
    if (USB_KINDS.has(kind)) check = checkUsbShared();
    else if (kind === 'display_change') check = checkExternalDisplay();
    else return;

    // No time limit and no diagnostic here: the next cycle checks the same again.
    check.then(
      (found) => {
        if (found) void submitViolation(found, callbacks);
      },
      () => {},
    );
  }, DEVICE_CHANGE_DEBOUNCE_MS);
}
