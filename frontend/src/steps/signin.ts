// Step "signin": a device code on screen (as text and as a QR code), a poll
// of the native side every second, a new code every minute or when the
// platform says the code has expired, and on approval the way on to
// "welcome".
import QRCode from 'qrcode';
import { pollDeviceAuth } from '../bridge';
import {
  ACTIVATION_URL_PREFIX,
  AUTH_POLL_INTERVAL_MS,
  DEVICE_CODE_ALPHABET,
  DEVICE_CODE_LENGTH,
  DEVICE_CODE_TTL_S,
  PLATFORM_HOST_LABEL,
  QR_DARK,
  QR_LIGHT,
  QR_MARGIN,
  QR_WIDTH,
  TRUST_CONFIG_URL,
} from '../config/constants';
import { errorText } from '../error-text';
import { escapeHtml } from '../escape';
import type { StepCallback } from '../steps';

const COPIED_LABEL_MS = 1_500;

/** The native side's whole answer for a device code the platform has let lapse. */
const EXPIRED = 'expired';

export function generateDeviceCode(): string {
  const bytes = new Uint8Array(DEVICE_CODE_LENGTH);
  crypto.getRandomValues(bytes);
  // 256 is a multiple of the alphabet's 32 symbols, so every symbol is equally likely.
  return Array.from(bytes, (b) => DEVICE_CODE_ALPHABET[b % DEVICE_CODE_ALPHABET.length]).join('');
}

/** 60 -> "1:00", 59 -> "0:59", 5 -> "0:05". */
export function formatCountdown(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}

/** The QR image of a code: a PNG data URL. */
export function qrImageFor(code: string): Promise<string> {
  return QRCode.toDataURL(code, {
    width: QR_WIDTH,
    margin: QR_MARGIN,
    color: { dark: QR_DARK, light: QR_LIGHT },
  });
}

function cardMarkup(): string {
  return (
    '<div class="card text-center">' +
    '<div class="welcome-icon">🔐</div>' +
    '<h1 class="welcome-title">Sign In</h1>' +
    `<p class="welcome-subtitle">Enter this code on <strong>${escapeHtml(PLATFORM_HOST_LABEL)}</strong> to link this device,` +
    '<br>or scan the QR code with your phone.</p>' +
    '<div style="margin:1.5rem 0">' +
    '<img id="device-qr" alt="QR Code" style="width:200px;height:200px;border-radius:8px">' +
    '</div>' +
    '<div style="margin:1rem 0">' +
    '<span id="device-code" style="font-family:monospace;font-size:2.5rem;font-weight:700;letter-spacing:0.3em;user-select:all"></span>' +
    '</div>' +
    '<div class="timer-bar-container">' +
    '<div class="timer-bar-track"><div id="timer-fill" class="timer-fill" style="width:100%"></div></div>' +
    `<span id="timer-text" class="timer-text">${formatCountdown(DEVICE_CODE_TTL_S)}</span>` +
    '</div>' +
    '<div class="card-actions center">' +
    '<button id="btn-copy-code" class="btn btn-primary btn-lg btn-block">Copy Code</button>' +
    '</div>' +
    '<p style="margin-top:1rem;font-size:0.85rem;color:var(--foreground-muted, #888)">Waiting for approval...</p>' +
    '</div>'
  );
}

export function renderSignIn(onNext: StepCallback): string {
  const state = {
    deviceCode: generateDeviceCode(),
    secondsLeft: DEVICE_CODE_TTL_S,
    pollTimer: undefined as ReturnType<typeof setInterval> | undefined,
    countdownTimer: undefined as ReturnType<typeof setInterval> | undefined,
    // Once approved, every later answer is ignored: a poll still under way
    // must not show "welcome" again or restart the timers behind later steps.
    done: false,
  };
  // The code whose QR image was asked for last; an older image that arrives
  // late must not replace it.
  let latestDrawn = '';

  const element = (id: string) => document.getElementById(id);

  async function showCode(code: string): Promise<void> {
    latestDrawn = code;
    const text = element('device-code');
    if (text) text.textContent = code;
    try {
      const image = await qrImageFor(code);
      const qr = element('device-qr') as HTMLImageElement | null;
      if (qr && latestDrawn === code) qr.src = image;
    } catch {
      // The image keeps what it showed before.
    }
  }

  function renderTimer(): void {
    const share = (state.secondsLeft / DEVICE_CODE_TTL_S) * 100;
    const text = element('timer-text');
    if (text) text.textContent = formatCountdown(state.secondsLeft);
    const fill = element('timer-fill');
    if (fill) {
      fill.style.width = `${share}%`;
      fill.className = share > 40 ? 'timer-fill' : share > 15 ? 'timer-fill timer-warn' : 'timer-fill timer-danger';
    }
  }

  function stopTimers(): void {
    if (state.pollTimer !== undefined) clearInterval(state.pollTimer);
    if (state.countdownTimer !== undefined) clearInterval(state.countdownTimer);
    state.pollTimer = undefined;
    state.countdownTimer = undefined;
  }

  function startCountdown(): void {
    if (state.countdownTimer !== undefined) clearInterval(state.countdownTimer);
    state.secondsLeft = DEVICE_CODE_TTL_S;
    renderTimer();
    state.countdownTimer = setInterval(() => {
      state.secondsLeft -= 1;
      renderTimer();
      if (state.secondsLeft <= 0) void regenerateCode();
    }, 1_000);
  }

  function startPolling(code: string): void {
    if (state.pollTimer !== undefined) clearInterval(state.pollTimer);
    // Each tick starts a poll without waiting for the earlier ones.
    state.pollTimer = setInterval(() => void pollOnce(code), AUTH_POLL_INTERVAL_MS);
  }

  async function pollOnce(code: string): Promise<void> {
    let approved: unknown;
    try {
      approved = await pollDeviceAuth(ACTIVATION_URL_PREFIX + code, TRUST_CONFIG_URL);
    } catch (error) {
      if (state.done) return;
      // Only the platform's own answer renews the code: other failures may
      // merely mention the word (an expired server certificate) and would
      // otherwise replace the code on every poll.
      if (errorText(error) === EXPIRED) void regenerateCode();
      return;
    }
    if (state.done || !approved) return;
    state.done = true;
    stopTimers();
    onNext();
  }

  async function regenerateCode(): Promise<void> {
    if (state.done) return;
    stopTimers();
    state.deviceCode = generateDeviceCode();
    await showCode(state.deviceCode);
    if (state.done) return;
    startCountdown();
    startPolling(state.deviceCode);
  }

  async function start(): Promise<void> {
    await showCode(state.deviceCode);
    if (state.done) return;
    startCountdown();
    startPolling(state.deviceCode);
    element('btn-copy-code')?.addEventListener('click', copyCode);
  }

  async function copyCode(): Promise<void> {
    const text = element('device-code');
    if (!text) return;
    try {
      await navigator.clipboard.writeText(text.textContent ?? '');
    } catch {
      return;
    }
    const button = element('btn-copy-code');
    if (!button) return;
    button.textContent = 'Copied!';
    setTimeout(() => {
      button.textContent = 'Copy Code';
    }, COPIED_LABEL_MS);
  }

  setTimeout(() => void start(), 0);
  return cardMarkup();
}
