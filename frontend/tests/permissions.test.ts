import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { permissionFlags, renderPermissions } from '../src/steps/permissions';
import { closeWebcamStream } from '../src/webcam/camera';
import { installFakeHost, type FakeHost } from './fake-host';

const $ = (id: string) => document.getElementById(id);
const button = (id: string) => $(id) as HTMLButtonElement;
const app = () => $('app')!;
const statusOf = (id: string) => $(id)!;
const helpShown = () => $('perm-help')!.style.display !== 'none';
const helpText = () => $('perm-help')!.textContent;

let host: FakeHost;
let onNext: ReturnType<typeof vi.fn>;
let onBack: ReturnType<typeof vi.fn>;
let getUserMedia: ReturnType<typeof vi.fn>;
let cameraState: string | undefined;

function fakeStream() {
  const track = { stop: vi.fn() };
  return { id: `stream-${Math.random()}`, getTracks: () => [track], track } as unknown as MediaStream;
}

function namedError(name: string) {
  return new DOMException('camera says no', name);
}

function setMediaDevices(value: unknown) {
  Object.defineProperty(navigator, 'mediaDevices', { value, configurable: true });
}

/** Renders the card as the shell does and lets the handler timer and the refresh run. */
async function renderStep() {
  app().innerHTML = renderPermissions(onNext, onBack);
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  host = installFakeHost();
  host.respond('check_screen_recording_permission', 'granted');
  host.respond('check_accessibility_permission', 'granted');
  host.respond('request_screen_recording_permission', 'granted');
  host.respond('request_accessibility_permission', 'granted');
  host.respond('open_privacy_settings', null);
  onNext = vi.fn();
  onBack = vi.fn();
  getUserMedia = vi.fn(async () => fakeStream());
  setMediaDevices({ getUserMedia });
  cameraState = 'prompt';
  Object.defineProperty(navigator, 'permissions', {
    value: { query: vi.fn(async () => ({ state: cameraState })) },
    configurable: true,
  });
});

afterEach(() => {
  closeWebcamStream();
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
  delete (navigator as { mediaDevices?: unknown }).mediaDevices;
  delete (navigator as { permissions?: unknown }).permissions;
});

describe('entry', () => {
  it('turns screen recording and accessibility green by themselves; Continue waits for the camera', async () => {
    await renderStep();
    expect(statusOf('screen-status').textContent).toBe('✓ Granted');
    expect(statusOf('accessibility-status').textContent).toBe('✓ Granted');
    expect(statusOf('webcam-status').querySelector('#btn-grant-webcam')!.textContent).toBe('Grant');
    expect(button('btn-perm-next').disabled).toBe(true);
    expect(getUserMedia).not.toHaveBeenCalled();

    button('btn-grant-webcam').click();
    expect(statusOf('webcam-status').querySelector('.spinner.sm')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('webcam-status').textContent).toBe('✓ Granted');
    expect(button('btn-perm-next').disabled).toBe(false);

    const video = $('webcam-preview')!.querySelector('video')!;
    expect($('webcam-preview')!.children).toHaveLength(1);
    expect(video.style.transform).toBe('scaleX(-1)');
    expect(video.muted).toBe(true);
    expect(video.autoplay).toBe(true);
    expect(video.hasAttribute('playsinline')).toBe(true);
    expect(video.srcObject).toBe(await getUserMedia.mock.results[0].value);

    button('btn-perm-next').click();
    button('btn-perm-back').click();
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('opens the camera on entry when the web view already reports it granted', async () => {
    cameraState = 'granted';
    await renderStep();
    expect(getUserMedia).toHaveBeenCalledWith({
      video: { width: { ideal: 640 }, height: { ideal: 480 }, facingMode: 'user' },
      audio: false,
    });
    expect(statusOf('webcam-status').textContent).toBe('✓ Granted');
    expect(button('btn-perm-next').disabled).toBe(false);
  });

  it('after Back and forward again, disables Continue until the refresh has run and shows the same stream', async () => {
    cameraState = 'granted';
    await renderStep();
    const firstStream = $('webcam-preview')!.querySelector('video')!.srcObject;

    app().innerHTML = renderPermissions(onNext, onBack);
    expect(button('btn-perm-next').disabled).toBe(true);
    expect(permissionFlags).toEqual({ webcamGranted: false, screenRecordingGranted: false, accessibilityGranted: false });
    await vi.advanceTimersByTimeAsync(0);

    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect($('webcam-preview')!.querySelector('video')!.srcObject).toBe(firstStream);
    expect(button('btn-perm-next').disabled).toBe(false);
  });

  it.each([
    ['the camera permission query', 'btn-grant-webcam', () => Object.defineProperty(navigator, 'permissions', { value: undefined, configurable: true })],
    ['check_screen_recording_permission', 'btn-grant-screen', () => host.failWith('check_screen_recording_permission', 'no')],
    ['check_accessibility_permission', 'btn-grant-accessibility', () => host.failWith('check_accessibility_permission', 'no')],
  ])('leaves only its Grant button when %s fails, silently, and goes on with the other parts', async (_part, grantId, fail) => {
    const errors = vi.spyOn(console, 'error');
    cameraState = 'granted';
    fail();
    await renderStep();
    const grants = ['btn-grant-webcam', 'btn-grant-screen', 'btn-grant-accessibility'].filter((id) => $(id) !== null);
    expect(grants).toEqual([grantId]);
    expect(helpShown()).toBe(false);
    expect(errors).not.toHaveBeenCalled();
    expect(button('btn-perm-next').disabled).toBe(true);
  });

  it('lays out the card: preview, three rows, the clipboard notice, hidden help, Back and Continue', async () => {
    await renderStep();
    const card = app().querySelector('.card')!;
    expect(card.querySelector('.step-label')!.textContent).toBe('Step 2 of 4');
    expect(card.querySelector('.card-title')!.textContent).toBe('Permissions');
    expect($('webcam-preview')!.textContent).toBe('🎥Webcam preview will appear here');
    expect(Array.from(card.querySelectorAll('.perm-row'), (row) => row.firstElementChild!.textContent)).toEqual([
      '🎥WebcamIdentity verification',
      '🖥️Screen RecordingCapture entire screen',
      '🔓AccessibilityFull-screen share access',
    ]);
    expect(card.querySelector('.display-warning strong')!.textContent).toBe('Clipboard history will be cleared and disabled');
    expect($('perm-help')!.innerHTML).toBe('');
    expect(button('btn-perm-back').textContent).toBe('Back');
  });
});

describe('webcam', () => {
  it.each<[string, string, string, boolean]>([
    [
      'NotAllowedError',
      'Denied',
      '💡Camera permission was denied. Open System Settings > Privacy & Security > Camera and enable access for Orlix Halvane (or your Terminal/IDE during development). Then click Retry.Open System Settings',
      true,
    ],
    [
      'SecurityError',
      'Denied',
      '💡Camera permission was denied. Open System Settings > Privacy & Security > Camera and enable access for Orlix Halvane (or your Terminal/IDE during development). Then click Retry.Open System Settings',
      true,
    ],
    ['NotFoundError', 'Denied', '💡No camera device was found. Please connect a webcam and click Retry.', false],
    ['NotReadableError', 'Denied', '💡Camera error: NotReadableError. Please check your camera and try again.', false],
  ])('a %s shows "Denied" with Retry and its help', async (name, badge, help, settingsButton) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = namedError(name);
    getUserMedia.mockRejectedValue(error);
    await renderStep();
    button('btn-grant-webcam').click();
    await vi.advanceTimersByTimeAsync(0);

    expect(statusOf('webcam-status').querySelector('.status-badge.error')!.textContent).toBe(badge);
    expect(button('btn-retry-webcam').textContent).toBe('Retry');
    expect(helpShown()).toBe(true);
    expect(helpText()).toBe(help);
    expect($('btn-open-settings') !== null).toBe(settingsButton);
    expect(errors).toHaveBeenCalledWith('Webcam error:', error);
    expect(button('btn-perm-next').disabled).toBe(true);
  });

  it('shows a thrown text as the error name, as text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    getUserMedia.mockRejectedValue('<b>odd</b>');
    await renderStep();
    button('btn-grant-webcam').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(helpText()).toBe('💡Camera error: <b>odd</b>. Please check your camera and try again.');
    expect($('perm-help')!.querySelector('b')).toBeNull();
  });

  it('Retry hides the help, shows the spinner and asks again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    getUserMedia.mockRejectedValueOnce(namedError('NotAllowedError'));
    await renderStep();
    button('btn-grant-webcam').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(helpShown()).toBe(true);

    let answer!: (stream: MediaStream) => void;
    getUserMedia.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    button('btn-retry-webcam').click();
    expect(helpShown()).toBe(false);
    expect(statusOf('webcam-status').querySelector('.spinner.sm')).not.toBeNull();

    answer(fakeStream());
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('webcam-status').textContent).toBe('✓ Granted');
    expect(button('btn-perm-next').disabled).toBe(false);
  });

  it('without a camera interface says "Not available" with no Retry, and Continue never opens', async () => {
    setMediaDevices(undefined);
    await renderStep();
    button('btn-grant-webcam').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('webcam-status').textContent).toBe('Not available');
    expect(statusOf('webcam-status').querySelector('button')).toBeNull();
    expect(helpText()).toBe(
      '💡Camera API is not available in this webview. During development, grant camera access to your Terminal or IDE in System Settings > Privacy & Security > Camera.Open System Settings',
    );
    expect(button('btn-perm-next').disabled).toBe(true);

    button('btn-open-settings').click();
    expect(host.calls.filter((c) => c.cmd === 'open_privacy_settings').map((c) => c.args)).toEqual([{ pane: 'camera' }]);
  });

  it('an answer for an earlier visit leaves the new card alone', async () => {
    let answer!: (stream: MediaStream) => void;
    getUserMedia.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    await renderStep();
    button('btn-grant-webcam').click();

    app().innerHTML = renderPermissions(onNext, onBack);
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('webcam-status').querySelector('#btn-grant-webcam')).not.toBeNull();

    answer(fakeStream());
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('webcam-status').querySelector('#btn-grant-webcam')).not.toBeNull();
    expect(permissionFlags.webcamGranted).toBe(false);
  });
});

describe('screen recording', () => {
  beforeEach(() => host.respond('check_screen_recording_permission', 'denied'));

  it.each<[string, () => void, boolean]>([
    ['answers "denied"', () => host.respond('request_screen_recording_permission', 'denied'), false],
    ['fails', () => host.failWith('request_screen_recording_permission', 'no such command'), true],
  ])('when the request %s, shows "Denied" with Retry and the help for pane "screen"', async (_case, answer, logs) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    answer();
    await renderStep();
    expect($('btn-grant-screen')!.textContent).toBe('Grant');
    button('btn-grant-screen').click();
    await vi.advanceTimersByTimeAsync(0);

    expect(statusOf('screen-status').textContent).toBe('DeniedRetry');
    expect(helpText()).toContain('Screen Recording and enable access for Orlix Halvane');
    if (logs) expect(errors).toHaveBeenCalledWith('Native screen recording request error:', 'no such command');
    else expect(errors).not.toHaveBeenCalled();

    // The settings page for "screen" opens nothing on this platform; nothing changes on screen.
    const before = app().innerHTML;
    button('btn-open-settings').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(host.calls.filter((c) => c.cmd === 'open_privacy_settings').map((c) => c.args)).toEqual([{ pane: 'screen' }]);
    expect(app().innerHTML).toBe(before);

    host.respond('request_screen_recording_permission', 'granted');
    button('btn-retry-screen').click();
    expect(helpShown()).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(statusOf('screen-status').textContent).toBe('✓ Granted');
    expect(permissionFlags.screenRecordingGranted).toBe(true);
  });

  it('a failing settings launcher changes nothing and raises nothing', async () => {
    host.respond('request_screen_recording_permission', 'denied');
    host.failWith('open_privacy_settings', 'cmd.exe not found');
    await renderStep();
    button('btn-grant-screen').click();
    await vi.advanceTimersByTimeAsync(0);
    const before = app().innerHTML;
    button('btn-open-settings').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(app().innerHTML).toBe(before);
  });
});

describe('accessibility', () => {
  beforeEach(() => host.respond('check_accessibility_permission', 'denied'));

  type Answer = string | Error;
  const answerOf = (cmd: string, answer: Answer) =>
    answer instanceof Error ? host.failWith(cmd, answer.message) : host.respond(cmd, answer);

  it.each<[string, Answer, Answer, string]>([
    ['request granted', 'granted', 'denied', '✓ Granted'],
    ['request denied, check granted', 'denied', 'granted', '✓ Granted'],
    ['request denied, check denied', 'denied', 'denied', 'DeniedRetry'],
    ['request fails', new Error('boom'), 'denied', '✓ Granted'],
    ['request denied, check fails', 'denied', new Error('boom'), '✓ Granted'],
  ])('%s: %s', async (_case, request, check, status) => {
    const errors = vi.spyOn(console, 'error');
    await renderStep();
    answerOf('request_accessibility_permission', request);
    answerOf('check_accessibility_permission', check);
    button('btn-grant-accessibility').click();
    await vi.advanceTimersByTimeAsync(0);

    expect(statusOf('accessibility-status').textContent).toBe(status);
    expect(permissionFlags.accessibilityGranted).toBe(status === '✓ Granted');
    expect(helpShown()).toBe(status !== '✓ Granted');
    if (helpShown()) expect(helpText()).toContain('Accessibility and enable access for Orlix Halvane');
    expect(errors).not.toHaveBeenCalled();
  });

  it('a denial does not take back a grant of another row', async () => {
    cameraState = 'granted';
    host.respond('request_accessibility_permission', 'denied');
    await renderStep();
    button('btn-grant-accessibility').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(permissionFlags).toEqual({ webcamGranted: true, screenRecordingGranted: true, accessibilityGranted: false });
    expect(button('btn-perm-next').disabled).toBe(true);

    host.respond('check_accessibility_permission', 'granted');
    button('btn-retry-a11y').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(button('btn-perm-next').disabled).toBe(false);
  });
});
