import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppEntry } from '../src/native-types';
import { showStep } from '../src/shell';
import { appCheckState, createRefreshHandler, renderAppCheck } from '../src/steps/app-check';
import { installFakeHost, type FakeHost } from './fake-host';

const $ = (id: string) => document.getElementById(id);
const button = (id: string) => $(id) as HTMLButtonElement;
const app = () => $('app')!;

const BANNER_IDS = [
  'vm-warning',
  'screen-reader-warning',
  'remote-session-warning',
  'remote-tool-warning',
  'hypervisor-warning',
] as const;

const running = (display_name: string, is_allowed = false, name = `${display_name.toLowerCase()}.exe`): AppEntry => ({
  name,
  display_name,
  pid: 4242,
  is_allowed,
});
const background = (display_name: string): AppEntry => ({ name: 'bg.exe', display_name, pid: 77, is_allowed: false });
const service = (display_name: string, name: string): AppEntry => ({ name, display_name, pid: 0, is_allowed: false });

interface Findings {
  running?: AppEntry[];
  background?: AppEntry[];
  services?: AppEntry[];
  vm?: boolean;
  readers?: string[];
  sessions?: number;
  tools?: string[];
  hostVm?: boolean;
}

let host: FakeHost;
let onNext: ReturnType<typeof vi.fn>;
let onBack: ReturnType<typeof vi.fn>;

function answersFor(f: Findings): Record<string, unknown> {
  return {
    list_running_apps: f.running ?? [],
    check_background_apps: f.background ?? [],
    check_blocked_services: f.services ?? [],
    check_is_vm: f.vm ?? false,
    check_screen_readers: f.readers ?? [],
    check_remote_sessions: f.sessions ?? 0,
    check_remote_tools: f.tools ?? [],
    check_hypervisor_vms: f.hostVm ?? false,
  };
}

/** Standing answers for every later call of the eight commands. */
function answerWith(f: Findings = {}) {
  for (const [cmd, value] of Object.entries(answersFor(f))) host.respond(cmd, value);
}

/** Answers the calls under way. */
function answerPending(f: Findings = {}) {
  const answers = answersFor(f);
  for (const call of host.pending()) call.resolve(answers[call.cmd]);
}

/** Later calls of `cmd` wait until the test answers them through the returned list. */
function hold(cmd: string) {
  const held: ((value: unknown) => void)[] = [];
  host.respond(cmd, () => new Promise((resolve) => held.push(resolve)));
  return held;
}

/** Renders the step as the shell does (markup in, then the handler timer). */
async function renderStep() {
  app().innerHTML = await renderAppCheck(onNext, onBack);
  await vi.advanceTimersByTimeAsync(0);
}

const listedNames = () => Array.from(app().querySelectorAll('.app-item-name'), (e) => e.textContent);
const allClear = () => $('app-list-container')!.querySelector('.display-ok');
const uncheckedBoxes = () => Array.from($('app-list-container')!.querySelectorAll('.display-unknown'), (e) => e.textContent);
const shownBanners = () => BANNER_IDS.filter((id) => $(id)!.style.display !== 'none');
const bannerText = (id: string) => $(id)!.lastElementChild!.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  host = installFakeHost();
  onNext = vi.fn();
  onBack = vi.fn();
  Object.assign(appCheckState, {
    appEntries: [],
    vmDetected: false,
    screenReaders: [],
    remoteSessionCount: 0,
    remoteTools: [],
    hostVmRunning: false,
    appsListed: false,
    listError: null,
    uncheckedProbes: [],
  });
});

afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

describe('check run', () => {
  it('sends all eight commands before any answer and draws only when the last has settled', async () => {
    let markup: string | undefined;
    void renderAppCheck(onNext, onBack).then((m) => (markup = m));
    expect(host.pending().map((c) => [c.cmd, c.args])).toEqual([
      ['list_running_apps', {}],
      ['check_background_apps', {}],
      ['check_blocked_services', {}],
      ['check_is_vm', {}],
      ['check_screen_readers', {}],
      ['check_remote_sessions', {}],
      ['check_remote_tools', {}],
      ['check_hypervisor_vms', {}],
    ]);

    // Answers in any order; the slowest decides.
    const answers: Record<string, unknown> = {
      check_hypervisor_vms: false,
      list_running_apps: [running('Discord')],
      check_remote_tools: [],
      check_is_vm: false,
      check_screen_readers: [],
      check_background_apps: [],
      check_remote_sessions: 0,
    };
    for (const [cmd, value] of Object.entries(answers)) host.pendingOne(cmd).resolve(value);
    await vi.advanceTimersByTimeAsync(0);
    expect(markup).toBeUndefined();

    host.pendingOne('check_blocked_services').resolve([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(markup).toContain('Discord');
  });

  it('shows the loading card through the shell until the lists are in', async () => {
    const shown = showStep('app-check');
    expect(app().querySelector('.loading-card .card-title')!.textContent).toBe('Preparing your system');
    expect(app().querySelector('.progress-bar')).not.toBeNull();
    answerPending();
    await shown;
    expect(app().querySelector('.loading-card')).toBeNull();
    expect(app().querySelector('.step-label')!.textContent).toBe('Step 1 of 4');
  });

  it('shows a failed listing of the running apps with Refresh, and keeps Continue closed until a Refresh lists them', async () => {
    answerWith();
    host.failWith('list_running_apps', 'windowed-process scan timed out');
    const shown = showStep('app-check');
    await shown;
    expect(app().querySelector('.loading-card')).toBeNull();
    expect(uncheckedBoxes()).toEqual([
      '?Could not check the running apps.windowed-process scan timed outClick Refresh to try again.',
    ]);
    expect(allClear()).toBeNull();
    expect(button('btn-app-next').disabled).toBe(true);

    await vi.advanceTimersByTimeAsync(0);
    answerWith();
    button('btn-refresh-apps').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(uncheckedBoxes()).toEqual([]);
    expect(allClear()).not.toBeNull();
    expect(button('btn-app-next').disabled).toBe(false);
  });

  it('shows the error of a failed listing as text', async () => {
    answerWith();
    host.failWith('list_running_apps', '<img src=x onerror=alert(1)>');
    await renderStep();
    expect(app().querySelector('img')).toBeNull();
    expect(uncheckedBoxes()[0]).toContain('<img src=x onerror=alert(1)>');
  });

  it('on a new visit whose listing fails, shows nothing of an earlier visit\'s list and keeps Continue closed', async () => {
    answerWith();
    await renderStep();
    expect(button('btn-app-next').disabled).toBe(false);

    host.failWith('list_running_apps', 'windowed-process scan timed out');
    await renderStep();
    expect(listedNames()).toEqual([]);
    expect(allClear()).toBeNull();
    expect(button('btn-app-next').disabled).toBe(true);
  });

  it('still takes the virtual-machine answer that arrives after a failed listing', async () => {
    const rendered = renderAppCheck(onNext, onBack);
    host.pendingOne('list_running_apps').reject('boom');
    await rendered;
    expect(appCheckState.vmDetected).toBe(false);
    host.pendingOne('check_is_vm').resolve(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(appCheckState.vmDetected).toBe(true);
  });

  it.each([
    ['check_background_apps', 'background apps'],
    ['check_blocked_services', 'services'],
    ['check_is_vm', 'a virtual machine'],
    ['check_screen_readers', 'screen readers'],
    ['check_remote_sessions', 'remote sessions'],
    ['check_remote_tools', 'remote-control software'],
    ['check_hypervisor_vms', 'virtual machines running on this computer'],
  ])('counts a failed %s as nothing found, without a log, and names it as not checked', async (cmd, label) => {
    const logged = [vi.spyOn(console, 'error'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'log')];
    answerWith({
      background: [background('Steam')],
      services: [service('Remote Registry', 'remoteregistry')],
      vm: true,
      readers: ['nvda.exe'],
      sessions: 2,
      tools: ['anydesk.exe'],
      hostVm: true,
    });
    host.failWith(cmd, 'task failed');
    await renderStep();

    const expectedBanners: Record<string, string> = {
      check_is_vm: 'vm-warning',
      check_screen_readers: 'screen-reader-warning',
      check_remote_sessions: 'remote-session-warning',
      check_remote_tools: 'remote-tool-warning',
      check_hypervisor_vms: 'hypervisor-warning',
    };
    const missingBanner = expectedBanners[cmd];
    expect(shownBanners()).toEqual(BANNER_IDS.filter((id) => id !== missingBanner));
    const expectedNames = ['Steam', 'Remote Registry'].filter(
      (name) => !(cmd === 'check_background_apps' && name === 'Steam') && !(cmd === 'check_blocked_services' && name === 'Remote Registry'),
    );
    expect(listedNames()).toEqual(expectedNames);
    expect(uncheckedBoxes()).toEqual([`?Could not check for ${label}. Click Refresh to try again.`]);
    for (const spy of logged) expect(spy).not.toHaveBeenCalled();
  });

  it('shows probes that could not run in place of the all-clear box, without closing Continue', async () => {
    answerWith();
    host.failWith('check_blocked_services', 'task 7 panicked');
    host.failWith('check_screen_readers', 'task 8 panicked');
    await renderStep();
    expect(allClear()).toBeNull();
    expect(uncheckedBoxes()).toEqual(['?Could not check for services, screen readers. Click Refresh to try again.']);
    expect(shownBanners()).toEqual([]);
    expect(button('btn-app-next').disabled).toBe(false);
  });
});

describe('list area', () => {
  it.each<[string, Findings, string[]]>([
    ['nothing running', {}, []],
    ['only allowed apps', { running: [running('Notepad', true), running('Calculator', true)] }, []],
    [
      'not-allowed running apps keep their order, allowed ones are not shown',
      { running: [running('Zoom'), running('Discord'), running('Notepad', true)] },
      ['Zoom', 'Discord'],
    ],
    [
      'two running apps with one display name are both listed',
      { running: [running('Chrome', false, 'chrome.exe'), running('Chrome', false, 'chrome_beta.exe')] },
      ['Chrome', 'Chrome'],
    ],
    [
      'an allowed app still suppresses a background program and a service of its name',
      { running: [running('Teams', true)], background: [background('Teams')], services: [service('Teams', 'teamssvc')] },
      [],
    ],
    [
      'a background program wins over a service of the same name',
      { background: [background('TeamViewer')], services: [service('TeamViewer', 'teamviewer'), service('Fax', 'fax')] },
      ['TeamViewer', 'Fax'],
    ],
    [
      'names compare case-sensitively',
      { running: [running('steam')], background: [background('Steam')] },
      ['steam', 'Steam'],
    ],
    [
      'running apps first, then background programs, then services',
      { running: [running('Zoom')], background: [background('Steam')], services: [service('Fax', 'fax')] },
      ['Zoom', 'Steam', 'Fax'],
    ],
  ])('%s', async (_case, findings, names) => {
    answerWith(findings);
    await renderStep();
    expect(listedNames()).toEqual(names);
    const container = $('app-list-container')!;
    if (names.length === 0) {
      expect(container.querySelector('.display-ok')!.textContent).toBe(
        "✓All non-essential apps have been closed. You're good to proceed.",
      );
      expect(container.querySelector('.app-check-hint')).toBeNull();
      expect(button('btn-app-next').disabled).toBe(false);
    } else {
      expect(container.querySelector('.display-ok')).toBeNull();
      expect(container.querySelector('.app-check-hint')!.textContent).toContain('Ctrl + Shift + Esc');
      expect(button('btn-app-next').disabled).toBe(true);
    }
  });

  it('shows a service name on a second line, and never for an app or a background program', async () => {
    answerWith({ running: [running('Zoom')], background: [background('Steam')], services: [service('Print Spooler', 'spooler')] });
    await renderStep();
    const items = Array.from(app().querySelectorAll('.app-item'));
    expect(items.map((item) => item.querySelector('.app-item-svc-name')?.textContent ?? null)).toEqual([null, null, 'spooler']);
    expect(items.every((item) => item.querySelector('button') === null)).toBe(true);
  });

  it('shows markup characters from the native side as text', async () => {
    answerWith({
      running: [running('<img src=x onerror=alert(1)> & Co')],
      services: [service('Svc', '<b>svc</b>')],
      readers: ['<i>reader</i>.exe'],
    });
    await renderStep();
    expect(listedNames()).toEqual(['<img src=x onerror=alert(1)> & Co', 'Svc']);
    expect(app().querySelector('.app-item-svc-name')!.textContent).toBe('<b>svc</b>');
    expect(app().querySelector('img, b, i')).toBeNull();
    expect(bannerText('screen-reader-warning')).toBe('Screen reader detected: <i>reader</i>.exe. Close it before continuing.');
  });
});

describe('banners and Continue', () => {
  it.each<[string, Findings, string]>([
    ['vm-warning', { vm: true }, 'Virtual machine detected. Exams cannot be taken inside a VM.'],
    [
      'screen-reader-warning',
      { readers: ['nvda.exe', 'nvda.exe'] },
      'Screen reader detected: nvda.exe, nvda.exe. Close it before continuing.',
    ],
    [
      'remote-session-warning',
      { sessions: 1 },
      'Remote desktop or another user session is active. Disconnect it before continuing.',
    ],
    [
      'remote-tool-warning',
      { tools: ['AnyDesk.exe', 'TeamViewer.exe'] },
      'Remote-control software detected: AnyDesk.exe, TeamViewer.exe. Close it before continuing.',
    ],
    [
      'hypervisor-warning',
      { hostVm: true },
      'A virtual machine is running. Close all VMs (Hyper-V, VirtualBox or VMware) before continuing.',
    ],
  ])('%s shows beside the all-clear box and blocks Continue', async (id, findings, text) => {
    answerWith(findings);
    await renderStep();
    expect(shownBanners()).toEqual([id]);
    expect(bannerText(id)).toBe(text);
    expect($(id)!.className).toBe('display-ok');
    expect($('app-list-container')!.querySelector('.display-ok')).not.toBeNull();
    expect(button('btn-app-next').disabled).toBe(true);
    expect(button('btn-app-next').textContent).toBe('Continue');
  });

  it('lays the card out in order with the banners under the description', async () => {
    answerWith();
    await renderStep();
    const card = app().querySelector('.card')!;
    expect(Array.from(card.children, (c) => c.id || c.className)).toEqual([
      'step-label',
      'card-icon',
      'card-title',
      'card-description',
      ...BANNER_IDS,
      'app-list-container',
      'card-actions between',
    ]);
    expect(card.querySelector('.card-title')!.textContent).toBe('Close Non-Essential Apps');
    expect(Array.from(card.querySelectorAll('button'), (b) => [b.id, b.textContent])).toEqual([
      ['btn-app-back', 'Back'],
      ['btn-refresh-apps', 'Refresh'],
      ['btn-app-next', 'Continue'],
    ]);
    expect(bannerText('screen-reader-warning')).toBe('');
    expect(bannerText('remote-tool-warning')).toBe('');
  });

  it('hands over on Continue and Back without checking again', async () => {
    answerWith();
    await renderStep();
    const sent = host.calls.length;
    button('btn-app-next').click();
    button('btn-app-back').click();
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(host.calls).toHaveLength(sent);
  });
});

describe('Refresh', () => {
  it('shows its progress, then the new findings, then "✓ Refreshed" for 1,500 ms', async () => {
    const rendered = renderStep();
    answerPending({ running: [running('Zoom')], tools: ['anydesk.exe'] });
    await rendered;
    expect(button('btn-app-next').disabled).toBe(true);

    button('btn-refresh-apps').click();
    const refresh = button('btn-refresh-apps');
    expect(refresh.disabled).toBe(true);
    expect(refresh.querySelector('.spinner.sm')).not.toBeNull();
    expect(refresh.textContent).toBe(' Refreshing…');
    expect(button('btn-app-next').disabled).toBe(true);
    expect(button('btn-app-back').disabled).toBe(false);

    // Meanwhile the candidate closed everything but a screen reader started.
    answerPending({ readers: ['narrator.exe'] });
    await vi.advanceTimersByTimeAsync(0);

    expect(listedNames()).toEqual([]);
    expect(shownBanners()).toEqual(['screen-reader-warning']);
    expect(bannerText('screen-reader-warning')).toBe('Screen reader detected: narrator.exe. Close it before continuing.');
    expect(bannerText('remote-tool-warning')).toBe('');
    expect(button('btn-app-next').disabled).toBe(true);
    expect(refresh.disabled).toBe(false);
    expect(refresh.textContent).toBe('✓ Refreshed');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(refresh.textContent).toBe('✓ Refreshed');
    await vi.advanceTimersByTimeAsync(1);
    expect(refresh.textContent).toBe('Refresh');
  });

  it('enables Continue once everything is closed', async () => {
    answerWith({ running: [running('Zoom')] });
    await renderStep();
    answerWith();
    button('btn-refresh-apps').click();
    await vi.advanceTimersByTimeAsync(0);
    expect($('app-list-container')!.querySelector('.display-ok')).not.toBeNull();
    expect(button('btn-app-next').disabled).toBe(false);
  });

  it('pressed again within 1,500 ms cancels the pending revert and shows a full 1,500 ms after its run', async () => {
    answerWith();
    await renderStep();
    const refresh = button('btn-refresh-apps');
    refresh.click();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refresh.textContent).toBe('✓ Refreshed');

    const held = hold('list_running_apps');
    refresh.click();
    expect(refresh.textContent).toBe(' Refreshing…');
    await vi.advanceTimersByTimeAsync(600);
    expect(refresh.textContent).toBe(' Refreshing…');

    held[0]([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh.textContent).toBe('✓ Refreshed');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(refresh.textContent).toBe('✓ Refreshed');
    await vi.advanceTimersByTimeAsync(1);
    expect(refresh.textContent).toBe('Refresh');
  });

  it('keeps list and banners when listing fails, shows the failure and puts the buttons back', async () => {
    answerWith({ running: [running('Zoom')] });
    await renderStep();
    host.failWith('list_running_apps', 'window listing failed');
    host.respond('check_is_vm', true);

    button('btn-refresh-apps').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(listedNames()).toEqual(['Zoom']);
    expect(uncheckedBoxes()).toEqual(['?Could not check the running apps.window listing failedClick Refresh to try again.']);
    expect(shownBanners()).toEqual([]);
    expect(button('btn-app-next').disabled).toBe(true);
    expect(button('btn-refresh-apps').disabled).toBe(false);
    expect(button('btn-refresh-apps').textContent).toBe('✓ Refreshed');
  });

  it('after a clean run, a failed listing shows instead of the all-clear box and leaves Continue as it was', async () => {
    answerWith();
    await renderStep();
    host.failWith('list_running_apps', 'window listing failed');
    button('btn-refresh-apps').click();
    await vi.advanceTimersByTimeAsync(0);
    expect(allClear()).toBeNull();
    expect(uncheckedBoxes()).toHaveLength(1);
    expect(button('btn-app-next').disabled).toBe(false);
  });

  it('finishes in the background after Back and only updates the findings', async () => {
    const rendered = renderStep();
    answerPending({ running: [running('Zoom')] });
    await rendered;
    button('btn-refresh-apps').click();
    button('btn-app-back').click();
    expect(onBack).toHaveBeenCalledTimes(1);
    app().innerHTML = '<div id="welcome-card"></div>';

    answerPending({ sessions: 3 });
    await vi.advanceTimersByTimeAsync(0);
    expect(appCheckState.remoteSessionCount).toBe(3);
    expect(appCheckState.appEntries).toEqual([]);
    expect(app().innerHTML).toBe('<div id="welcome-card"></div>');
  });

  it('from an earlier visit, drops its answers when they arrive after the new visit has drawn', async () => {
    answerWith({ running: [running('Zoom')] });
    await renderStep();
    const oldRefresh = createRefreshHandler();
    const held = hold('list_running_apps');
    const pendingOld = oldRefresh();

    // Back and Begin Setup again: a new visit with its own first run.
    answerWith({ running: [running('Slack')] });
    await renderStep();
    expect(listedNames()).toEqual(['Slack']);

    held[0]([running('Zoom')]);
    await pendingOld;
    expect(listedNames()).toEqual(['Slack']);
    expect(appCheckState.appEntries.map((e) => e.display_name)).toEqual(['Slack']);
    expect(button('btn-refresh-apps').textContent).toBe('Refresh');
  });
});
