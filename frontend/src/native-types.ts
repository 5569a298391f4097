// Records that native commands answer and events carry, as the page reads them.

/** One entry of the application-check lists. */
export interface AppEntry {
  name: string;
  display_name: string;
  pid: number;
  /** false: the candidate must close it. */
  is_allowed: boolean;
}

/** Payload of "overlay-update", sent through `updateOverlay`. */
export interface OverlayUpdate {
  strikes: number;
  maxStrikes: number;
  lastViolation: string | null;
  checksRun: number | null;
  lastCheckAt: number | null;
  closeAppNotice: string | null;
}

/** Payload of "device-change". */
export interface DeviceChange {
  kind: 'usb_arrival' | 'usb_removal' | 'hid_arrival' | 'hid_removal' | 'display_change';
  name: string | null;
}
