import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showStep } from '../src/shell';
import { registerStep } from '../src/steps';
import { renderNotifications } from '../src/steps/notifications';
import { renderReady } from '../src/steps/ready';
import { installFakeHost, type FakeHost } from './fake-host';

const $ = (id: string) => document.getElementById(id);
const button = (id: string) => $(id) as HTMLButtonElement;
const app = () => $('app')!;
const status = () => $('dnd-status')!;
const confirmRowShown = () => $('dnd-confirm-row')!.style.display !== 'none';

let host: FakeHost;
let onNext: ReturnType<typeof vi.fn>;
let onBack: ReturnType<typeof vi.fn>;

async function renderStep(isWindows: boolean) {
  app().innerHTML = renderNotifications(onNext, onBack, isWindows);
  await vi.advanceTimersByTimeAsync(0);
}

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd);

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  host = installFakeHost();
  onNext = vi.fn();
  onBack = vi.fn();
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.resetModules();
  host.uninstall();
});

describe('platform form', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', true, 'Silence Notifications'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 QtWebEngine/6.4.2', false, 'Enable Do Not Disturb'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', false, 'Enable Do Not Disturb'],
    ['mozilla/5.0 (windows nt 10.0)', false, 'Enable Do Not Disturb'],
  ])('is chosen from the user agent when the page loads: %s', async (agent, windows, title) => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: agent });
    vi.resetModules();
    const module = await import('../src/steps/notifications');
    expect(module.IS_WINDOWS).toBe(windows);
    app().innerHTML = module.renderNotifications(onNext, onBack);
    expect(app().querySelector('.card-title')!.textContent).toBe(title);
    expect(app().querySelector('.step-label')!.textContent).toBe('Step 4 of 4');
  });
});

describe('Windows form', () => {
  it('silences on entry and opens Continue without a click', async () => {
    app().innerHTML = renderNotifications(onNext, onBack, true);
    expect(status().textContent).toBe('Enabling Do Not Disturb...');
    expect(status().querySelector('.spinner')).not.toBeNull();
    expect(button('btn-notif-next').disabled).toBe(true);
    await vi.advanceTimersByTimeAsync(0);

    host.pendingOne('disable_notifications').resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(status().querySelector('.display-ok')!.textContent).toBe(
      '✓Notifications silencedWindows notifications have been disabled for the duration of the exam. They will be restored when the exam ends.',
    );
    expect(button('btn-notif-next').disabled).toBe(false);

    button('btn-notif-next').click();
    button('btn-notif-back').click();
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('on failure shows the manual way with its button, logs, and still opens Continue', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.failWith('disable_notifications', 'reg.exe could not be started');
    await renderStep(true);
    await vi.advanceTimersByTimeAsync(0);

    const box = status().querySelector('.display-warning')!;
    expect(box.textContent).toBe(
      '⚠️Could not silence notifications automaticallyPlease open Windows notification settings and turn on Do Not Disturb manually.Open Notification Settings',
    );
    expect(error).toHaveBeenCalledWith('Failed to enable DND on Windows:', 'reg.exe could not be started');
    expect(button('btn-notif-next').disabled).toBe(false);

    host.failWith('open_privacy_settings', 'cmd.exe could not be started');
    const before = app().innerHTML;
    button('btn-open-win-notif').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls('open_privacy_settings').map((c) => c.args)).toEqual([{ pane: 'notifications' }]);
    expect(app().innerHTML).toBe(before);
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('calls "disable_notifications" again on every entry, and an old answer leaves the new card alone but is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderStep(true);
    const first = host.pendingOne('disable_notifications');
    await renderStep(true);
    expect(calls('disable_notifications')).toHaveLength(2);

    first.reject('late failure');
    await vi.advanceTimersByTimeAsync(0);
    expect(status().textContent).toBe('Enabling Do Not Disturb...');
    expect(error.mock.calls).toEqual([['Failed to enable DND on Windows:', 'late failure']]);

    host.pendingOne('disable_notifications').resolve(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(status().querySelector('.display-ok')).not.toBeNull();
  });
});

describe('other platforms', () => {
  it('keeps Continue closed until the candidate confirms, which needs Open Focus Settings first', async () => {
    host.respond('disable_notifications', null);
    host.respond('open_privacy_settings', null);
    await renderStep(false);
    expect(status().innerHTML).toBe('');
    expect(confirmRowShown()).toBe(false);
    expect(button('btn-notif-next').disabled).toBe(true);
    expect($('dnd-steps')!.textContent).toBe(
      'Step 1: Click the button below to open Focus settings.' +
        'Step 2: Turn on Do Not Disturb.' +
        'Step 3: Ensure Share Across Devices is enabled (this silences iPhone/iPad notifications too).' +
        'Open Focus Settings',
    );

    button('btn-enable-dnd').click();
    expect(status().textContent).toBe('Attempting to enable Do Not Disturb...');
    await vi.advanceTimersByTimeAsync(0);
    expect(calls('open_privacy_settings').map((c) => c.args)).toEqual([{ pane: 'focus' }]);
    expect(status().querySelector('.status-badge.success')!.textContent).toBe('✓ Do Not Disturb enabled on this Mac');
    expect(status().textContent).toContain('Please also verify Share Across Devices is on in the settings window, then confirm below.');
    expect(confirmRowShown()).toBe(true);
    expect(button('btn-notif-next').disabled).toBe(true);

    button('btn-confirm-dnd').click();
    expect(status().textContent).toBe('✓ Notifications disabled');
    expect(confirmRowShown()).toBe(false);
    expect(button('btn-notif-next').disabled).toBe(false);
  });

  it.each<[string, boolean, boolean, string, string[]]>([
    ['both fail', false, false, 'Please enable Do Not Disturb and Share Across Devices in the settings window that opened, then confirm below.', ['Failed to open Focus settings:']],
    ['only switching off fails', false, true, 'Please enable Do Not Disturb and Share Across Devices in the settings window that opened, then confirm below.', []],
    ['only the settings fail', true, false, '✓ Do Not Disturb enabled on this Mac', ['Failed to open Focus settings:']],
  ])('when %s', async (_case, disableWorks, openWorks, shown, logged) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    if (disableWorks) host.respond('disable_notifications', null);
    else host.failWith('disable_notifications', 'not here');
    if (openWorks) host.respond('open_privacy_settings', null);
    else host.failWith('open_privacy_settings', 'no launcher');
    await renderStep(false);
    button('btn-enable-dnd').click();
    await vi.advanceTimersByTimeAsync(0);

    expect(status().textContent).toContain(shown);
    expect(error.mock.calls.map((c) => c[0])).toEqual(logged);
    expect(confirmRowShown()).toBe(true);
    expect(button('btn-notif-next').disabled).toBe(true);
  });
});

describe('ready card', () => {
  it('ticks all four lines, has no Back, and hands over on Enter Exam Mode', async () => {
    app().innerHTML = renderReady(onNext);
    await vi.advanceTimersByTimeAsync(0);
    const card = app().querySelector('.card.text-center')!;
    expect(card.querySelector('.welcome-icon')!.textContent).toBe('✓');
    expect(card.querySelector('.card-title')!.textContent).toBe('All Checks Passed');
    expect(Array.from(card.querySelectorAll('.check-item'), (item) => [item.className, item.textContent])).toEqual([
      ['check-item passed', '✓Non-essential apps closed'],
      ['check-item passed', '✓Webcam & screen share enabled'],
      ['check-item passed', '✓No external displays or USB devices'],
      ['check-item passed', '✓Notifications disabled'],
    ]);
    expect(Array.from(card.querySelectorAll('button'), (b) => b.textContent)).toEqual(['Enter Exam Mode']);
    button('btn-enter-exam').click();
    expect(onNext).toHaveBeenCalledTimes(1);
  });

  it('is replaced by the exam background in the same turn as the press', async () => {
    let started = 0;
    registerStep('exam', async () => {
      started++;
      return '<div class="exam-mode" id="exam-bg"></div>';
    });
    await showStep('ready');
    await vi.advanceTimersByTimeAsync(0);
    button('btn-enter-exam').click();
    await Promise.resolve();
    await Promise.resolve();
    expect($('btn-enter-exam')).toBeNull();
    expect(app().firstElementChild!.id).toBe('exam-bg');
    expect(started).toBe(1);
    registerStep('exam', undefined);
  });
});
