// The monitor: its state and recorder, the check cycle and the checks.
export {
  DEVICE_CHANGE_DEBOUNCE_MS,
  nextCheckDelay,
  onDeviceChange,
  runChecks,
  scheduleNextCycle,
  startMonitor,
  stopMonitor,
  withTimeout,
} from './cycle';
export { getMonitorStats, getStrikes, reportViolation, STRIKE_COOLDOWN_MS, submitViolation } from './recorder';
export { checkUsb, checkUsbShared, MONITOR_CHECKS, nameList } from './checks';
export type { MonitorCallbacks, MonitorState, RecordOutcome, Violation } from './state';
