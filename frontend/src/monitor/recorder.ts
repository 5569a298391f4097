// Turns violations into strikes in the native store, one per type per
// cooldown, and reports the strikeout when the store's count reaches the limit.
import { recordViolation } from '../bridge';
import { MAX_STRIKES } from '../config/constants';
import { monitor, type MonitorCallbacks, type RecordOutcome, type Violation } from './state';

export const STRIKE_COOLDOWN_MS = 8_000;

/** Never rejects: a failed record counts as suppressed. */
export async function submitViolation(violation: Violation, callbacks: MonitorCallbacks): Promise<RecordOutcome> {
  const last = monitor.lastRecordedAt.get(violation.type) ?? 0;
  const sinceLast = violation.timestamp - last;
  if (last !== 0 && sinceLast < STRIKE_COOLDOWN_MS) {
    console.log(
      `[monitor] suppressed duplicate '${violation.type}' strike ` +
        `(${Math.round(sinceLast / 1000)}s since last, cooldown ${STRIKE_COOLDOWN_MS / 1000}s)`,
    );
    return 'suppressed';
  }
  // Stamped before the wait, so a second one of the type is held back even
  // while this one is still in flight, and also when this record fails.
  monitor.lastRecordedAt.set(violation.type, violation.timestamp);

  let count: number;
  try {
    count = await recordViolation(violation.type, violation.message, violation.detail);
  } catch (error) {
    console.error('[monitor] record_violation failed:', error);
    return 'suppressed';
  }

  monitor.strikes = count;
  monitor.violations.push(violation);
  try {
    callbacks.onViolation(violation);
  } catch (error) {
    console.error('[monitor] onViolation callback threw:', error);
  }

  // The store's count decides, not the local list: it also holds what others recorded.
  if (count >= MAX_STRIKES) {
    monitor.running = false;
    try {
      callbacks.onStrikeout(monitor.violations);
    } catch (error) {
      console.error('[monitor] onStrikeout callback threw:', error);
    }
    return 'strikeout';
  }
  return 'recorded';
}

/** For violations found outside the monitor; dropped unless a run is active. True on strikeout. */
export async function reportViolation(violation: Violation): Promise<boolean> {
  const callbacks = monitor.callbacks;
  if (!monitor.running || !callbacks) return false;
  return (await submitViolation(violation, callbacks)) === 'strikeout';
}

export function getStrikes(): number {
  return monitor.strikes;
}

export function getMonitorStats(): { checksRun: number; lastCheckAt: number } {
  return { checksRun: monitor.checksRun, lastCheckAt: monitor.lastCheckAt };
}
