// The monitor's records and its one state per page, shared by the recorder
// and the check cycle.

/** A finding, built whole by its producer. */
export interface Violation {
  /** The check name, "security_check_failed" or "window_blur"; the native store's `kind`. */
  type: string;
  /** Short title for the overlay and the termination card. */
  message: string;
  /** One sentence of explanation; sent as null when absent. */
  detail?: string | null;
  /** Page clock (ms since the epoch) when the producer built it; the cooldown compares these. */
  timestamp: number;
}

export type RecordOutcome = 'recorded' | 'suppressed' | 'strikeout';

export interface MonitorCallbacks {
  /** Once per recorded violation, after the store has counted it. */
  onViolation(violation: Violation): void;
  /** When the store's count reaches the strike limit; gets the monitor's own list. */
  onStrikeout(violations: Violation[]): void;
  /** Once per failed check of a cycle: "Check unavailable: <name> (<reason>)". */
  onDiagnostic?(text: string): void;
}

export type Timer = ReturnType<typeof setTimeout>;

export interface MonitorState {
  running: boolean;
  callbacks: MonitorCallbacks | null;
  violations: Violation[];
  strikes: number;
  checksRun: number;
  lastCheckAt: number;
  failingCycles: number;
  /** Cooldown stamps: the timestamp of the last submission that got past the cooldown, per type. */
  lastRecordedAt: Map<string, number>;
  cycleTimer: Timer | null;
  debounceTimer: Timer | null;
  unlistenDeviceChange: (() => Promise<void>) | null;
  /** The USB probe under way, shared by every caller until it settles. */
  usbCheckInFlight: Promise<Violation | null> | null;
  /** Counts the runs, so that the leftovers of an earlier run can tell they are stale. */
  run: number;
}

export const monitor: MonitorState = {
  running: false,
  callbacks: null,
  violations: [],
  strikes: 0,
  checksRun: 0,
  lastCheckAt: 0,
  failingCycles: 0,
  lastRecordedAt: new Map(),
  cycleTimer: null,
  debounceTimer: null,
  unlistenDeviceChange: null,
  usbCheckInFlight: null,
  run: 0,
};
