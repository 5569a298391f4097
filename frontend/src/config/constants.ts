// Every tunable value and platform address that the front end's modules share.

/** The page the exam web view opens: the platform's web origin. */
export const EXAM_URL = __ORLIX_WEB_ORIGIN__;
export const API_BASE = `${__ORLIX_API_ORIGIN__}/member/api`;
/** The device code is appended to this. */
export const ACTIVATION_URL_PREFIX = `${API_BASE}/members/app/activate/`;
export const TRUST_CONFIG_URL = `${API_BASE}/admin/trust-config`;
/** Shown on the sign-in card: where the candidate enters the code. */
export const PLATFORM_HOST_LABEL = new URL(EXAM_URL).host;

export const DEVICE_CODE_LENGTH = 6;
/** Letters without I and O, digits 2 to 9: nothing that reads like another symbol. */
export const DEVICE_CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const DEVICE_CODE_TTL_S = 60;
export const AUTH_POLL_INTERVAL_MS = 1_000;

export const MAX_STRIKES = 5;
export const FAILING_CYCLES_LIMIT = 2;
// Equal bounds: the pause between check cycles is always 10 s.
export const CHECK_INTERVAL_MIN_MS = 10_000;
export const CHECK_INTERVAL_MAX_MS = 10_000;
export const FIRST_CHECK_DELAY_MS = 3_000;
export const CHECK_TIMEOUT_MS = 30_000;
export const FOCUS_POLL_MS = 500;
export const BLUR_DEBOUNCE_MS = 1_500;

export const SNAPSHOT_INTERVAL_MS = 30_000;
export const SNAPSHOT_JPEG_QUALITY = 0.7;
export const WEBCAM_WIDTH = 640;
export const WEBCAM_HEIGHT = 480;

export const QR_WIDTH = 200;
/** Quiet zone, in modules. */
export const QR_MARGIN = 2;
export const QR_DARK = '#000000';
export const QR_LIGHT = '#ffffff';
