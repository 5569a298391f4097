import QRCode from 'qrcode';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVATION_URL_PREFIX, DEVICE_CODE_ALPHABET, TRUST_CONFIG_URL } from '../src/config/constants';
import { formatCountdown, generateDeviceCode, renderSignIn } from '../src/steps/signin';
import { renderWelcome } from '../src/steps/welcome';
import { installFakeHost, type FakeHost } from './fake-host';

vi.mock('qrcode', () => ({ default: { toDataURL: vi.fn() } }));

// QR images are answered by the test, so that drawing can be held back.
const qrRequests: { code: string; resolve: (url: string) => void; reject: (e: unknown) => void }[] = [];
const toDataURL = vi.mocked(QRCode.toDataURL as (text: string, options: object) => Promise<string>);

const $ = (id: string) => document.getElementById(id)!;
const codeText = () => $('device-code').textContent;
const timerText = () => $('timer-text').textContent;
const fill = () => $('timer-fill');

let host: FakeHost;
let onNext: ReturnType<typeof vi.fn>;

function polls() {
  return host.calls.filter((c) => c.cmd === 'poll_device_auth');
}

/** Renders the card the way the shell does and lets its start timer run. */
async function renderAndStart({ drawQr = true } = {}) {
  document.getElementById('app')!.innerHTML = renderSignIn(onNext);
  await vi.advanceTimersByTimeAsync(0);
  if (drawQr) await drawPendingQr();
}

async function drawPendingQr() {
  while (qrRequests.length) {
    const request = qrRequests.shift()!;
    request.resolve(`data:image/png;base64,${request.code}`);
  }
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  host = installFakeHost();
  onNext = vi.fn();
  qrRequests.length = 0;
  toDataURL.mockReset();
  toDataURL.mockImplementation(
    (code: string) => new Promise<string>((resolve, reject) => qrRequests.push({ code, resolve, reject })),
  );
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

describe('formatCountdown', () => {
  it.each([
    [60, '1:00'],
    [59, '0:59'],
    [5, '0:05'],
    [0, '0:00'],
    [125, '2:05'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatCountdown(seconds)).toBe(text);
  });
});

describe('generateDeviceCode', () => {
  it('maps each random byte to the alphabet modulo 32', () => {
    vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView>(array: T) => {
      (array as unknown as Uint8Array).set([0, 31, 32, 255, 8, 40]);
      return array;
    });
    expect(generateDeviceCode()).toBe('A9A9JJ');
  });

  it('gives six symbols of the alphabet', () => {
    for (let i = 0; i < 20; i++) {
      const code = generateDeviceCode();
      expect(code).toHaveLength(6);
      for (const symbol of code) expect(DEVICE_CODE_ALPHABET).toContain(symbol);
    }
  });
});

describe('sign-in card', () => {
  it('shows 1:00 and a full bar before its timers start, and the code once drawn', async () => {
    await renderAndStart({ drawQr: false });
    expect(timerText()).toBe('1:00');
    expect(fill().style.width).toBe('100%');
    expect(fill().className).toBe('timer-fill');
    expect(codeText()).toMatch(/^[A-Z2-9]{6}$/);
    expect(toDataURL).toHaveBeenCalledWith(codeText(), {
      width: 200,
      margin: 2,
      color: { dark: '#000000', light: '#ffffff' },
    });

    // Nothing counts down or polls until the first image is drawn.
    await vi.advanceTimersByTimeAsync(5_000);
    expect(timerText()).toBe('1:00');
    expect(polls()).toHaveLength(0);

    await drawPendingQr();
    expect(($('device-qr') as HTMLImageElement).src).toBe(`data:image/png;base64,${codeText()}`);
  });

  it('warns from 24 seconds left and turns to danger from 9', async () => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(35_000);
    expect(timerText()).toBe('0:25');
    expect(fill().className).toBe('timer-fill');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(timerText()).toBe('0:24');
    expect(fill().className).toBe('timer-fill timer-warn');
    expect(fill().style.width).toBe('40%');
    await vi.advanceTimersByTimeAsync(14_000);
    expect(fill().className).toBe('timer-fill timer-warn');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(timerText()).toBe('0:09');
    expect(fill().className).toBe('timer-fill timer-danger');
  });

  it('replaces the code at 0 seconds and starts again at 1:00 once the new image is drawn', async () => {
    await renderAndStart();
    const first = codeText();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(timerText()).toBe('0:00');
    expect(fill().style.width).toBe('0%');
    expect(fill().className).toBe('timer-fill timer-danger');
    expect(qrRequests).toHaveLength(1);
    const second = qrRequests[0].code;
    expect(codeText()).toBe(second);

    // The old code is no longer polled while the new image is drawn.
    const before = polls().length;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(polls()).toHaveLength(before);
    expect(timerText()).toBe('0:00');

    await drawPendingQr();
    expect(timerText()).toBe('1:00');
    expect(fill().style.width).toBe('100%');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(polls().at(-1)!.args).toEqual({ url: ACTIVATION_URL_PREFIX + second, trustConfigUrl: TRUST_CONFIG_URL });
    expect(first).toMatch(/^[A-Z2-9]{6}$/);
  });

  it('starts a poll every second without waiting for the earlier ones', async () => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(3_000);
    const outstanding = host.pending('poll_device_auth');
    expect(outstanding).toHaveLength(3);
    for (const call of outstanding) {
      expect(call.args).toEqual({ url: ACTIVATION_URL_PREFIX + codeText(), trustConfigUrl: TRUST_CONFIG_URL });
    }

    // Answers in any order: false changes nothing, other failures are ignored.
    outstanding[2].resolve(false);
    outstanding[0].reject('unexpected status: 500');
    await vi.advanceTimersByTimeAsync(0);
    expect(onNext).not.toHaveBeenCalled();
    expect(timerText()).toBe('0:57');
    expect(qrRequests).toHaveLength(0);

    outstanding[1].resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(onNext).toHaveBeenCalledTimes(1);

    // Both timers stopped.
    const count = polls().length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(polls()).toHaveLength(count);
    expect(timerText()).toBe('0:57');
  });

  it('replaces the code at once when a poll answers "expired"', async () => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(20_000);
    const old = codeText();
    host.pending('poll_device_auth')[0].reject('expired');
    await vi.advanceTimersByTimeAsync(0);
    expect(qrRequests).toHaveLength(1);
    await drawPendingQr();
    expect(codeText()).not.toBe(old);
    expect(timerText()).toBe('1:00');
    await vi.advanceTimersByTimeAsync(1_000);
    expect((polls().at(-1)!.args as { url: string }).url).toBe(ACTIVATION_URL_PREFIX + codeText());
  });

  it.each([
    ['a server certificate that has expired', 'invalid peer certificate: certificate has expired'],
    ['an upper-case answer', 'Expired'],
    ['a longer word', 'expired code'],
  ])('keeps the code on a failure that is not exactly "expired": %s', async (_case, error) => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(20_000);
    const old = codeText();
    host.failWith('poll_device_auth', error);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(qrRequests).toHaveLength(0);
    expect(codeText()).toBe(old);
    expect(timerText()).toBe('0:37');
  });

  it('ignores every answer that arrives after the device was approved', async () => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(3_000);
    const [first, second, third] = host.pending('poll_device_auth');
    first.resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(onNext).toHaveBeenCalledTimes(1);

    second.resolve(true);
    third.reject('expired');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(qrRequests).toHaveLength(0);
    expect(host.pending('poll_device_auth')).toHaveLength(0);
  });

  it('keeps the image and the polls on the latest code when replacements overlap', async () => {
    await renderAndStart();
    await vi.advanceTimersByTimeAsync(2_000);
    const [first, second] = host.pending('poll_device_auth');
    first.reject('expired');
    await vi.advanceTimersByTimeAsync(0);
    second.reject('expired');
    await vi.advanceTimersByTimeAsync(0);
    const [older, latest] = qrRequests.splice(0, 2);
    expect(codeText()).toBe(latest.code);

    latest.resolve('data:image/png;base64,LATEST');
    await vi.advanceTimersByTimeAsync(0);
    older.resolve('data:image/png;base64,OLDER');
    await vi.advanceTimersByTimeAsync(0);
    expect(($('device-qr') as HTMLImageElement).src).toBe('data:image/png;base64,LATEST');

    await vi.advanceTimersByTimeAsync(1_000);
    const fresh = host.pending('poll_device_auth');
    expect(fresh).toHaveLength(1);
    expect((fresh[0].args as { url: string }).url).toBe(ACTIVATION_URL_PREFIX + latest.code);
  });

  it('copies the code and shows "Copied!" for 1.5 s after the first click', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await renderAndStart();
    const button = $('btn-copy-code');

    button.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(writeText).toHaveBeenCalledWith(codeText());
    expect(button.textContent).toBe('Copied!');

    await vi.advanceTimersByTimeAsync(1_000);
    button.click();
    await vi.advanceTimersByTimeAsync(499);
    expect(button.textContent).toBe('Copied!');
    await vi.advanceTimersByTimeAsync(1);
    expect(button.textContent).toBe('Copy Code');
  });

  it('leaves the label alone when the clipboard refuses', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      value: { writeText: vi.fn().mockRejectedValue(new Error('denied')) },
      configurable: true,
    });
    await renderAndStart();
    $('btn-copy-code').click();
    await vi.advanceTimersByTimeAsync(0);
    expect($('btn-copy-code').textContent).toBe('Copy Code');
  });

  it('keeps the previous image when the generator fails', async () => {
    await renderAndStart();
    const image = ($('device-qr') as HTMLImageElement).src;
    host.failWith('poll_device_auth', 'expired');
    await vi.advanceTimersByTimeAsync(1_000);
    host.failWith('poll_device_auth', 'nothing yet');
    qrRequests.shift()!.reject(new Error('no canvas'));
    await vi.advanceTimersByTimeAsync(0);
    expect(($('device-qr') as HTMLImageElement).src).toBe(image);
    expect(timerText()).toBe('1:00');
  });
});

describe('welcome card', () => {
  it('lists the four set-up steps and begins on each click', async () => {
    vi.useRealTimers();
    const next = vi.fn();
    document.getElementById('app')!.innerHTML = renderWelcome(next);
    await new Promise((settle) => setTimeout(settle, 0));
    const labels = Array.from(document.querySelectorAll('.check-item.pending .check-label'), (l) => l.textContent);
    expect(labels).toEqual([
      'Close non-essential apps',
      'Enable webcam & screen share',
      'Check external displays & USB devices',
      'Disable notifications',
    ]);
    expect(Array.from(document.querySelectorAll('.check-icon.wait'), (i) => i.textContent)).toEqual(['1', '2', '3', '4']);
    $('btn-begin').click();
    $('btn-begin').click();
    expect(next).toHaveBeenCalledTimes(2);
  });
});
