import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showStep } from '../src/shell';
import { renderDisplayCheck } from '../src/steps/display-check';
import { installFakeHost, type FakeHost } from './fake-host';

const $ = (id: string) => document.getElementById(id);
const button = (id: string) => $(id) as HTMLButtonElement;
const app = () => $('app')!;
const boxes = () => Array.from($('display-result')!.children, (box) => [box.className, box.textContent]);
const checking = () => $('display-result')!.textContent === 'Checking devices...';
const recheckShown = () => button('btn-recheck-display').style.display !== 'none';

let host: FakeHost;
let onNext: ReturnType<typeof vi.fn>;
let onBack: ReturnType<typeof vi.fn>;

async function renderStep() {
  app().innerHTML = await renderDisplayCheck(onNext, onBack);
  await vi.advanceTimersByTimeAsync(0);
}

function answerPending(displays: number, devices: string[]) {
  host.pendingOne('check_external_displays').resolve(displays);
  host.pendingOne('check_unauthorized_usb').resolve(devices);
}

const NO_DISPLAYS: [string, string] = ['display-ok', '✓No external displays detected.'];
const NO_DEVICES: [string, string] = ['display-ok', '✓No unauthorized USB devices detected.'];
const DISPLAYS_UNCHECKED: [string, string] = ['display-unknown', '?Could not check for external displays. Click "Re-check" to try again.'];
const DEVICES_UNCHECKED: [string, string] = ['display-unknown', '?Could not check for USB devices. Click "Re-check" to try again.'];
const disconnect = 'Please disconnect all USB devices and click "Re-check".';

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
  host.uninstall();
});

describe('result', () => {
  it.each<[string, number, string[], [string, string][], boolean]>([
    ['nothing connected', 0, [], [NO_DISPLAYS, NO_DEVICES], false],
    [
      'one external display',
      1,
      [],
      [['display-warning', '⚠️1 external display detected.Please disconnect all external monitors.'], NO_DEVICES],
      true,
    ],
    [
      'two external displays',
      2,
      [],
      [['display-warning', '⚠️2 external displays detected.Please disconnect all external monitors.'], NO_DEVICES],
      true,
    ],
    [
      'a laptop with an external keyboard',
      0,
      ['External Keyboard: Logitech K120'],
      [NO_DISPLAYS, ['display-warning', `⚠️1 unauthorized USB device detected:External Keyboard: Logitech K120${disconnect}`]],
      true,
    ],
    [
      'two devices and a display',
      1,
      ['SanDisk Cruzer', 'USB Serial Device'],
      [
        ['display-warning', '⚠️1 external display detected.Please disconnect all external monitors.'],
        ['display-warning', `⚠️2 unauthorized USB devices detected:SanDisk CruzerUSB Serial Device${disconnect}`],
      ],
      true,
    ],
  ])('%s', async (_case, displays, devices, expected, blocked) => {
    await renderStep();
    expect(checking()).toBe(true);
    expect(button('btn-display-next').disabled).toBe(true);
    expect(recheckShown()).toBe(false);

    answerPending(displays, devices);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual(expected);
    expect(button('btn-display-next').disabled).toBe(blocked);
    expect(recheckShown()).toBe(blocked);
  });

  it('shows device names with markup characters as text, one per line', async () => {
    await renderStep();
    answerPending(0, ['<img src=x onerror=alert(1)>', 'A & B']);
    await vi.advanceTimersByTimeAsync(0);
    const box = $('display-result')!.querySelector('.display-warning')!;
    expect(box.querySelector('img')).toBeNull();
    expect(box.innerHTML).toContain('&lt;img src=x onerror=alert(1)&gt;<br>A &amp; B<br>');
  });

  it('shows a check that could not run as unchecked, warns, and still lets the candidate on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await renderStep();
    host.pendingOne('check_external_displays').reject('no display config');
    host.pendingOne('check_unauthorized_usb').reject('task failed');
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual([DISPLAYS_UNCHECKED, DEVICES_UNCHECKED]);
    expect(button('btn-display-next').disabled).toBe(false);
    expect(recheckShown()).toBe(true);
    expect(warn.mock.calls).toEqual([
      ['[display-check] display check failed:', 'no display config'],
      ['[display-check] USB check failed:', 'task failed'],
    ]);
  });

  it.each<[string, number | string, string[] | string, [string, string][], boolean]>([
    ['the display check fails, no device', 'no display config', [], [DISPLAYS_UNCHECKED, NO_DEVICES], false],
    [
      'the USB check fails, a display is connected',
      1,
      'usb scan timed out',
      [['display-warning', '⚠️1 external display detected.Please disconnect all external monitors.'], DEVICES_UNCHECKED],
      true,
    ],
  ])('with one check failing (%s), shows the other one as it is', async (_case, displays, devices, expected, blocked) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await renderStep();
    const displayCall = host.pendingOne('check_external_displays');
    const usbCall = host.pendingOne('check_unauthorized_usb');
    if (typeof displays === 'string') displayCall.reject(displays);
    else displayCall.resolve(displays);
    if (typeof devices === 'string') usbCall.reject(devices);
    else usbCall.resolve(devices);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual(expected);
    expect(button('btn-display-next').disabled).toBe(blocked);
    expect(recheckShown()).toBe(true);
  });

  it('logs the devices it found', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    await renderStep();
    answerPending(0, ['SanDisk Cruzer']);
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toHaveBeenCalledWith('[display-check] detected USB devices:', ['SanDisk Cruzer']);
  });

  it('replaces the loading card at once through the shell and shows its own indicator', async () => {
    const shown = showStep('display-check');
    await shown;
    expect(app().querySelector('.loading-card')).toBeNull();
    expect(app().querySelector('.card-title')!.textContent).toBe('External Device Check');
    expect(app().querySelector('.step-label')!.textContent).toBe('Step 3 of 4');
    expect(checking()).toBe(true);
    expect(host.pending()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(host.pending().map((c) => c.cmd)).toEqual(['check_external_displays', 'check_unauthorized_usb']);
  });
});

describe('visits and re-checks', () => {
  it('drops the answers of a run from an earlier visit', async () => {
    await renderStep();
    const [oldDisplays, oldUsb] = host.pending();
    button('btn-display-back').click();
    expect(onBack).toHaveBeenCalledTimes(1);

    await renderStep();
    oldDisplays.resolve(3);
    oldUsb.resolve(['Old Stick']);
    await vi.advanceTimersByTimeAsync(0);
    expect(checking()).toBe(true);

    answerPending(0, []);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual([NO_DISPLAYS, NO_DEVICES]);
  });

  it('Re-check shows the indicator, disables Continue, and clears once the devices are gone', async () => {
    await renderStep();
    answerPending(0, ['SanDisk Cruzer']);
    await vi.advanceTimersByTimeAsync(0);
    expect(recheckShown()).toBe(true);

    button('btn-recheck-display').click();
    expect(checking()).toBe(true);
    expect(button('btn-display-next').disabled).toBe(true);
    expect(recheckShown()).toBe(true);

    answerPending(0, []);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual([NO_DISPLAYS, NO_DEVICES]);
    expect(button('btn-display-next').disabled).toBe(false);
    expect(recheckShown()).toBe(false);

    button('btn-display-next').click();
    expect(onNext).toHaveBeenCalledTimes(1);
  });

  it('Re-check after a check that could not run gives the real answer', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await renderStep();
    host.pendingOne('check_external_displays').reject('no display config');
    host.pendingOne('check_unauthorized_usb').resolve([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(recheckShown()).toBe(true);

    button('btn-recheck-display').click();
    answerPending(0, []);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()).toEqual([NO_DISPLAYS, NO_DEVICES]);
    expect(recheckShown()).toBe(false);
  });

  it('with two re-checks under way, the run that ends last decides', async () => {
    await renderStep();
    answerPending(1, []);
    await vi.advanceTimersByTimeAsync(0);

    button('btn-recheck-display').click();
    const [firstDisplays, firstUsb] = host.pending();
    button('btn-recheck-display').click();
    const [secondDisplays, secondUsb] = host.pending().slice(2);

    secondDisplays.resolve(0);
    secondUsb.resolve([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(button('btn-display-next').disabled).toBe(false);

    firstDisplays.resolve(2);
    firstUsb.resolve([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(boxes()[0]).toEqual(['display-warning', '⚠️2 external displays detected.Please disconnect all external monitors.']);
    expect(button('btn-display-next').disabled).toBe(true);
  });
});
