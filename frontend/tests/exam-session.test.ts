import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EXAM_URL } from '../src/config/constants';
import type { Violation } from '../src/monitor/state';
import { installFakeHost, type FakeHost } from './fake-host';
import { answerCleanMachine, commandsOf, fakeStream, logged } from './monitor-fixtures';

type Session = typeof import('../src/exam/session');

const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

const LOCKDOWN = [
  'enter_kiosk_mode',
  'disable_bluetooth',
  'disable_hypervisor',
  'disable_clipboard_history',
  'clear_clipboard_history',
  'block_winv',
];
const END_STEPS = [
  'is_monitor_alive',
  'destroy_exam_overlay',
  'destroy_exam_webview',
  'exit_kiosk_mode',
  'restore_notifications',
  'restore_clipboard_history',
  'unblock_winv',
  'restore_bluetooth',
  'restore_hypervisor',
];
const SESSION_COMMANDS = [
  ...LOCKDOWN,
  ...END_STEPS,
  'create_exam_overlay',
  'create_exam_webview',
  'update_overlay',
  'save_webcam_snapshot',
];

let host: FakeHost;
let session: Session;
let examSession: typeof import('../src/exam/state').examSession;
let monitor: typeof import('../src/monitor/state').monitor;
let stopMonitor: () => void;
let stopWebcam: () => void;
let onDone: ReturnType<typeof vi.fn>;
let getUserMedia: ReturnType<typeof vi.fn>;
let camera: ReturnType<typeof fakeStream>;
let error: ReturnType<typeof vi.spyOn>;
let warn: ReturnType<typeof vi.spyOn>;
let hasFocus: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.resetModules();
  session = await import('../src/exam/session');
  ({ examSession } = await import('../src/exam/state'));
  ({ monitor } = await import('../src/monitor/state'));
  ({ stopMonitor } = await import('../src/monitor/cycle'));
  ({ stopWebcam } = await import('../src/webcam'));

  document.body.innerHTML = '<div id="app"></div>';
  host = installFakeHost();
  answerCleanMachine(host);
  for (const cmd of SESSION_COMMANDS) host.respond(cmd, null);
  host.respond('is_monitor_alive', true);
  onDone = vi.fn();

  camera = fakeStream('live');
  getUserMedia = vi.fn(async () => camera.stream);
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
    drawImage() {},
  } as unknown as RenderingContext as never);
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,/9j/');
  hasFocus = vi.spyOn(document, 'hasFocus').mockReturnValue(true);

  vi.spyOn(console, 'log').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  // Whatever a test left installed must not reach the next one.
  if (examSession.focusPollTimer !== null) clearInterval(examSession.focusPollTimer);
  if (examSession.blurHandler) window.removeEventListener('blur', examSession.blurHandler);
  if (examSession.beforeUnloadHandler) window.removeEventListener('beforeunload', examSession.beforeUnloadHandler);
  if (examSession.keydownHandler) document.removeEventListener('keydown', examSession.keydownHandler, true);
  if (examSession.contextMenuHandler) document.removeEventListener('contextmenu', examSession.contextMenuHandler, true);
  stopMonitor();
  stopWebcam();
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

/** Lets every answer and zero-delay timer run, without moving the clock. */
async function settle() {
  for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0);
}

/** Does what the shell does for step "exam", then lets the start sequence run. */
async function enter() {
  document.getElementById('app')!.innerHTML = await session.enterExamMode(onDone);
  await settle();
}

const sessionCommands = () => commandsOf(host).filter((cmd) => SESSION_COMMANDS.includes(cmd) || cmd === 'clear_violations');
const overlayUpdates = () => host.calls.filter((c) => c.cmd === 'update_overlay').map((c) => c.args);
const errors = () => logged(error);
const warnings = () => logged(warn);

function keydown(init: KeyboardEventInit) {
  const reached = vi.fn();
  document.body.addEventListener('keydown', reached);
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  document.body.removeEventListener('keydown', reached);
  return { swallowed: event.defaultPrevented, reachedPage: reached.mock.calls.length > 0 };
}

describe('entering exam mode', () => {
  it('gives the shell the empty exam background and starts only after it is in place', async () => {
    const html = await session.enterExamMode(onDone);
    expect(html).toBe('<div class="exam-mode" id="exam-bg"></div>');
    expect(host.calls).toEqual([]);
    await settle();
    expect(commandsOf(host)[0]).toBe('enter_kiosk_mode');
  });

  it('locks down, opens the camera, puts up both views, then listens, clears the store twice and starts the monitor', async () => {
    await enter();
    expect(sessionCommands()).toEqual([
      ...LOCKDOWN,
      'save_webcam_snapshot',
      'create_exam_overlay',
      'create_exam_webview',
      'clear_violations',
      'clear_violations',
      'update_overlay',
    ]);
    expect(host.calls.find((c) => c.cmd === 'create_exam_overlay')?.args).toEqual({ maxStrikes: 5 });
    expect(host.calls.find((c) => c.cmd === 'create_exam_webview')?.args).toEqual({ examUrl: EXAM_URL });
    expect(overlayUpdates()).toEqual([
      { strikes: 0, maxStrikes: 5, lastViolation: null, checksRun: 0, lastCheckAt: 0, closeAppNotice: null },
    ]);
    const listens = host.calls.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args?.event);
    expect(listens).toEqual(['end-exam-requested', 'device-change']);
    const order = host.calls.map((c) => (c.cmd === 'plugin:event|listen' ? String(c.args?.event) : c.cmd));
    expect(order.indexOf('end-exam-requested')).toBe(order.indexOf('create_exam_webview') + 1);
    expect(monitor.running).toBe(true);
  });

  it('waits for each step before the next, whatever order the answers could come in', async () => {
    const fresh = installFakeHost();
    fresh.respond('save_webcam_snapshot', null);
    document.getElementById('app')!.innerHTML = await session.enterExamMode(onDone);
    await settle();
    const seen: string[] = [];
    for (;;) {
      const waiting = fresh.pending().filter((c) => !c.cmd.startsWith('plugin:'));
      if (waiting.length !== 1) break;
      seen.push(waiting[0].cmd);
      waiting[0].resolve(null);
      await settle();
    }
    expect(seen).toEqual([...LOCKDOWN, 'create_exam_overlay', 'create_exam_webview', 'clear_violations']);
    fresh.uninstall();
  });

  it('tries kiosk mode a second time 500 ms after a failure', async () => {
    let attempts = 0;
    host.respond('enter_kiosk_mode', () => {
      if (++attempts === 1) throw 'window not ready';
      return null;
    });
    await enter();
    expect(errors()).toEqual(['Kiosk attempt 1 failed: window not ready']);
    expect(commandsOf(host)).toEqual(['enter_kiosk_mode']);
    await vi.advanceTimersByTimeAsync(499);
    expect(attempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(attempts).toBe(2);
    expect(commandsOf(host)).toContain('update_overlay');
    expect(errors()).toHaveLength(1);
  });

  it('goes on without kiosk mode after two failures, with no pause after the second', async () => {
    host.failWith('enter_kiosk_mode', 'SetWindowPos failed');
    await enter();
    await vi.advanceTimersByTimeAsync(500);
    await settle();
    expect(errors()).toEqual([
      'Kiosk attempt 1 failed: SetWindowPos failed',
      'Kiosk attempt 2 failed: SetWindowPos failed',
      'Kiosk mode could not be enabled after 2 attempts',
    ]);
    expect(sessionCommands().slice(0, 3)).toEqual(['enter_kiosk_mode', 'enter_kiosk_mode', 'disable_bluetooth']);
    expect(commandsOf(host)).toContain('update_overlay');
  });

  it.each([
    ['disable_bluetooth', 'Failed to disable Bluetooth:'],
    ['disable_hypervisor', 'Failed to disable hypervisor:'],
    ['disable_clipboard_history', 'Failed to disable clipboard history:'],
    ['clear_clipboard_history', 'Failed to clear clipboard history:'],
    ['block_winv', 'Failed to install Win+V keyboard hook:'],
    ['create_exam_overlay', 'Failed to create exam overlay:'],
    ['create_exam_webview', 'Failed to create exam webview:'],
  ])('logs a failing %s and goes on', async (cmd, text) => {
    host.failWith(cmd, 'native error');
    await enter();
    expect(errors()).toEqual([`${text} native error`]);
    expect(monitor.running).toBe(true);
    expect(overlayUpdates()).toHaveLength(1);
  });

  it('logs a failed clear of the store as a warning and goes on', async () => {
    host.failWith('clear_violations', 'poisoned lock: another task failed inside');
    await enter();
    expect(warnings()).toContain('[exam] clearViolations failed: poisoned lock: another task failed inside');
    expect(monitor.running).toBe(true);
  });

  it('runs without snapshots when the camera cannot be opened, silently', async () => {
    getUserMedia.mockRejectedValue(new DOMException('Requested device not found', 'NotFoundError'));
    await enter();
    expect(commandsOf(host)).not.toContain('save_webcam_snapshot');
    expect(errors()).toEqual([]);
    expect(monitor.running).toBe(true);
  });

  it('reuses the camera stream opened before', async () => {
    const { openWebcam } = await import('../src/webcam');
    await openWebcam();
    await enter();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('stops before the monitor when the end request cannot be listened to; the lockdown stays', async () => {
    host.failWith('plugin:event|listen', 'listen refused');
    hasFocus.mockReturnValue(false);
    await enter();
    expect(errors()).toEqual(['[exam] end-exam-requested listen failed: listen refused']);
    expect(monitor.running).toBe(false);
    expect(commandsOf(host)).not.toContain('update_overlay');
    expect(commandsOf(host)).not.toContain('clear_violations');
    await vi.advanceTimersByTimeAsync(5_000);
    expect(commandsOf(host)).not.toContain('force_focus');
    expect(commandsOf(host)).not.toContain('exit_kiosk_mode');
    expect(keydown({ key: 'Escape' }).swallowed).toBe(false);
  });
});

describe('overlay updates', () => {
  it('carry the new count and message, and only an app violation brings a close-app notice', async () => {
    host.respond('list_running_apps', [{ name: 'Discord.exe', display_name: 'Discord', pid: 7, is_allowed: false }]);
    host.respond('check_external_displays', 1);
    await enter();
    await vi.advanceTimersByTimeAsync(3_000);
    await settle();
    expect(overlayUpdates().slice(1)).toEqual([
      {
        strikes: 1,
        maxStrikes: 5,
        lastViolation: 'Unauthorized app detected',
        checksRun: 1,
        lastCheckAt: T0 + 3_000,
        closeAppNotice: 'Discord — please close manually',
      },
      {
        strikes: 2,
        maxStrikes: 5,
        lastViolation: 'External display connected',
        checksRun: 1,
        lastCheckAt: T0 + 3_000,
        closeAppNotice: null,
      },
    ]);
  });

  it('pass a diagnostic on as the flash text', async () => {
    host.respond('check_tooling_intact', false);
    await enter();
    await vi.advanceTimersByTimeAsync(3_000);
    await settle();
    expect(overlayUpdates()[1]).toMatchObject({
      strikes: 0,
      lastViolation: 'Check unavailable: tooling_intact (proctoring tooling unavailable (PowerShell probe failed))',
      closeAppNotice: null,
    });
  });

  it('are dropped silently when they fail', async () => {
    host.failWith('update_overlay', 'emit failed');
    await enter();
    expect(errors()).toEqual([]);
    expect(warnings()).toEqual([]);
  });
});

describe('strikeout', () => {
  async function strikeOut() {
    answerCleanMachine(host, { recorded: 4 });
    host.respond('check_external_displays', 1);
    await enter();
    await vi.advanceTimersByTimeAsync(3_000);
    await settle();
  }

  it('sends the count with the message, then without, closes both views and shows one card', async () => {
    await strikeOut();
    expect(overlayUpdates().slice(1).map((u) => [u?.strikes, u?.lastViolation])).toEqual([
      [5, 'External display connected'],
      [5, null],
    ]);
    const after = commandsOf(host).slice(commandsOf(host).lastIndexOf('update_overlay') + 1);
    expect(after.filter((cmd) => cmd.startsWith('destroy_'))).toEqual(['destroy_exam_overlay', 'destroy_exam_webview']);
    const cards = document.querySelectorAll('#exam-terminated-overlay');
    expect(cards).toHaveLength(1);
    expect(cards[0].parentElement).toBe(document.body);
    expect(cards[0].className).toBe('exam-terminated');
    expect(cards[0].querySelector('p')?.textContent).toBe(
      'Your exam session has been ended due to 1 integrity violation.',
    );

    await session.showTermination(monitor.violations, onDone);
    expect(document.querySelectorAll('#exam-terminated-overlay')).toHaveLength(1);
  });

  it('leaves the lockdown, the camera and the snapshots in force until Close', async () => {
    await strikeOut();
    const snapshots = () => host.calls.filter((c) => c.cmd === 'save_webcam_snapshot').length;
    const before = snapshots();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(snapshots()).toBe(before + 2);
    expect(commandsOf(host)).not.toContain('exit_kiosk_mode');
    expect(keydown({ key: 'F5' }).swallowed).toBe(true);
    // No further cycle after the strikeout.
    expect(host.calls.filter((c) => c.cmd === 'list_running_apps')).toHaveLength(1);
  });

  it('ends the session on Close, then removes the card', async () => {
    await strikeOut();
    document.getElementById('btn-terminated-exit')!.click();
    await settle();
    expect(commandsOf(host).slice(-END_STEPS.length)).toEqual(END_STEPS);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(document.getElementById('exam-terminated-overlay')).toBeNull();
  });
});

describe('termination card', () => {
  const list: Violation[] = [
    { type: 'a', message: '<img src=x onerror=alert(1)>', detail: 'Tom & Jerry <b>', timestamp: T0 },
    { type: 'b', message: 'Window focus lost', detail: 'You navigated away from the exam window', timestamp: T0 + 1 },
  ];

  it('shows messages and details as text, in list order, with the plural', async () => {
    await session.showTermination(list, onDone);
    const card = document.querySelector('#exam-terminated-overlay .exam-terminated-card')!;
    expect(card.querySelector('h2')?.textContent).toBe('Exam Terminated');
    expect(card.querySelector('p')?.textContent).toBe('Your exam session has been ended due to 2 integrity violations.');
    const items = card.querySelectorAll('.violation-log .violation-log-item');
    expect(Array.from(items, (item) => item.querySelector('strong')?.textContent)).toEqual([
      '<img src=x onerror=alert(1)>',
      'Window focus lost',
    ]);
    expect(items[0].textContent).toContain('Tom & Jerry <b>');
    expect(card.querySelectorAll('img, b')).toHaveLength(0);
    expect(items[0].querySelector('.v-time')?.textContent).toMatch(/\d\d.\d\d.\d\d/);
    const close = card.querySelector('#btn-terminated-exit')!;
    expect([close.textContent, close.className]).toEqual(['Close', 'btn btn-primary btn-block']);
  });

  it('ignores failing destroys and still shows the card', async () => {
    host.failWith('destroy_exam_overlay', 'no such view');
    host.failWith('destroy_exam_webview', 'no such view');
    await session.showTermination(list.slice(0, 1), onDone);
    expect(document.querySelector('#exam-terminated-overlay p')?.textContent).toBe(
      'Your exam session has been ended due to 1 integrity violation.',
    );
    expect(errors()).toEqual([]);
  });
});

describe('ending the session', () => {
  it('runs on the overlay End Exam request, in order, with the camera released last', async () => {
    await enter();
    host.calls.length = 0;
    const stop = vi.spyOn(camera.track, 'stop');
    expect(host.emit('end-exam-requested', null)).toBe(1);
    await settle();

    expect(commandsOf(host)).toEqual(END_STEPS);
    expect(host.calls[0]).toMatchObject({ cmd: 'plugin:event|unlisten', args: { event: 'end-exam-requested' } });
    expect(stop).toHaveBeenCalledTimes(1);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(monitor.running).toBe(false);
    expect(host.listeners()).toEqual([]);
  });

  it('logs each failing step and still releases the camera and calls onDone', async () => {
    await enter();
    const failures: [string, string][] = [
      ['destroy_exam_overlay', 'Failed to destroy overlay:'],
      ['destroy_exam_webview', 'Failed to destroy exam webview:'],
      ['exit_kiosk_mode', 'Failed to exit kiosk:'],
      ['restore_notifications', 'Failed to restore notifications:'],
      ['restore_clipboard_history', 'Failed to restore clipboard history:'],
      ['unblock_winv', 'Failed to remove Win+V keyboard hook:'],
      ['restore_bluetooth', 'Failed to restore Bluetooth:'],
      ['restore_hypervisor', 'Failed to restore hypervisor:'],
    ];
    for (const [cmd] of failures) host.failWith(cmd, `${cmd} refused`);
    host.failWith('is_monitor_alive', 'poisoned lock: another task failed inside');
    const stop = vi.spyOn(camera.track, 'stop');

    await session.endExamSession(onDone);
    expect(warnings()).toEqual(['[exam] isMonitorAlive check failed: poisoned lock: another task failed inside']);
    expect(errors()).toEqual(failures.map(([cmd, text]) => `${text} ${cmd} refused`));
    expect(stop).toHaveBeenCalledTimes(1);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('warns when the monitor was not alive, and goes on', async () => {
    await enter();
    host.respond('is_monitor_alive', false);
    await session.endExamSession(onDone);
    expect(warnings()).toEqual(['[exam] monitor was not alive at session end — possible tampering']);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('puts nothing more in place when End Exam comes while the store is being cleared', async () => {
    const fresh = installFakeHost();
    for (const cmd of [...SESSION_COMMANDS, 'force_focus']) fresh.respond(cmd, null);
    fresh.respond('is_monitor_alive', true);
    hasFocus.mockReturnValue(false);
    document.getElementById('app')!.innerHTML = await session.enterExamMode(onDone);
    await settle();

    const clear = fresh.pendingOne('clear_violations');
    expect(fresh.emit('end-exam-requested', null)).toBe(1);
    await settle();
    expect(onDone).toHaveBeenCalledTimes(1);
    fresh.calls.length = 0;
    clear.resolve(null);
    await vi.advanceTimersByTimeAsync(5_000);

    expect(monitor.running).toBe(false);
    expect(commandsOf(fresh)).toEqual([]);
    expect(fresh.listeners()).toEqual([]);
    expect(keydown({ key: 'Escape' }).swallowed).toBe(false);
    fresh.uninstall();
  });

  it('goes no further when the end request arrives before its listen is confirmed', async () => {
    const ipc = window.__ORLIX_IPC__;
    const invoke = ipc.invoke.bind(ipc);
    vi.spyOn(ipc, 'invoke').mockImplementation((cmd, args, options) => {
      const request = args as { event?: string; handler?: number } | undefined;
      if (cmd === 'plugin:event|listen' && request?.event === 'end-exam-requested') {
        host.callbacks.get(Number(request.handler))?.callback({ event: request.event, id: 0, payload: null });
      }
      return invoke(cmd, args, options);
    });
    hasFocus.mockReturnValue(false);
    await enter();
    host.calls.length = 0;
    await vi.advanceTimersByTimeAsync(5_000);

    expect(onDone).toHaveBeenCalledTimes(1);
    expect(monitor.running).toBe(false);
    expect(commandsOf(host)).toEqual([]);
    expect(host.listeners()).toEqual([]);
    expect(keydown({ key: 'Escape' }).swallowed).toBe(false);
  });

  it('takes the page guards away', async () => {
    hasFocus.mockReturnValue(false);
    await enter();
    await session.endExamSession(onDone);
    host.calls.length = 0;

    window.dispatchEvent(new FocusEvent('blur'));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(commandsOf(host)).toEqual([]);
    expect(keydown({ key: 'Escape' })).toEqual({ swallowed: false, reachedPage: true });
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(false);
    expect(host.emit('end-exam-requested', null)).toBe(0);
  });
});

describe('focus', () => {
  it('is taken back every 500 ms while the page does not have it', async () => {
    await enter();
    hasFocus.mockReturnValue(false);
    host.failWith('force_focus', 'no window');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.calls.filter((c) => c.cmd === 'force_focus')).toHaveLength(2);
    expect(errors()).toEqual(['[exam] forceFocus failed: no window', '[exam] forceFocus failed: no window']);
  });

  describe('after a blur', () => {
    const blur = () => window.dispatchEvent(new FocusEvent('blur'));
    const frontmostChecks = () => host.calls.filter((c) => c.cmd === 'check_is_frontmost').length;

    it('takes nothing back when the session ends while the blur is being tested', async () => {
      host.respond('check_is_frontmost', false);
      await enter();
      await vi.advanceTimersByTimeAsync(1_500);
      blur();
      await session.endExamSession(onDone);
      host.calls.length = 0;
      await vi.advanceTimersByTimeAsync(1_000);
      await settle();
      expect(commandsOf(host)).toEqual(['check_is_frontmost']);
      expect(warnings()).toEqual([]);
    });

    it('is ignored within 1,500 ms of the start, tested from then on, 200 ms after the blur', async () => {
      host.respond('check_is_frontmost', false);
      await enter();
      await vi.advanceTimersByTimeAsync(1_499);
      blur();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(frontmostChecks()).toBe(0);

      blur();
      await vi.advanceTimersByTimeAsync(199);
      expect(frontmostChecks()).toBe(0);
      await vi.advanceTimersByTimeAsync(1);
      await settle();
      expect(frontmostChecks()).toBe(1);
      expect(warnings()).toEqual(['[exam] window lost focus — strike recorded']);
      const record = host.calls.find((c) => c.cmd === 'record_violation');
      expect(record?.args).toEqual({
        kind: 'window_blur',
        message: 'Window focus lost',
        detail: 'You navigated away from the exam window',
      });
      expect(monitor.violations[0].timestamp).toBe(T0 + 2_699);
      expect(commandsOf(host).slice(-2)).toEqual(['update_overlay', 'force_focus']);
    });

    it('records nothing while the window is still in front', async () => {
      await enter();
      await vi.advanceTimersByTimeAsync(1_500);
      blur();
      await vi.advanceTimersByTimeAsync(200);
      await settle();
      expect(frontmostChecks()).toBe(1);
      expect(commandsOf(host)).not.toContain('record_violation');
      expect(warnings()).toEqual([]);
    });

    it('lets the next blur through at once when the frontmost check fails', async () => {
      host.failWith('check_is_frontmost', 'GetForegroundWindow failed');
      await enter();
      await vi.advanceTimersByTimeAsync(1_500);
      blur();
      await vi.advanceTimersByTimeAsync(200);
      await settle();
      expect(errors()).toEqual(['[exam] blur frontmost check failed: GetForegroundWindow failed']);
      blur();
      await vi.advanceTimersByTimeAsync(200);
      await settle();
      expect(frontmostChecks()).toBe(2);
    });

    it('debounces blurs closer together than 1,500 ms', async () => {
      // Each tested blur warns; the monitor's own frontmost check does not.
      host.respond('check_is_frontmost', false);
      await enter();
      await vi.advanceTimersByTimeAsync(1_500);
      blur();
      await vi.advanceTimersByTimeAsync(1_499);
      blur();
      await vi.advanceTimersByTimeAsync(1);
      blur();
      await vi.advanceTimersByTimeAsync(200);
      await settle();
      expect(warnings().filter((w) => w === '[exam] window lost focus — strike recorded')).toHaveLength(2);
    });
  });
});

describe('key and menu guards', () => {
  it.each<[string, KeyboardEventInit, boolean]>([
    ['Escape', { key: 'Escape' }, true],
    ['Shift+Escape', { key: 'Escape', shiftKey: true }, true],
    ['Ctrl+P', { key: 'p', code: 'KeyP', ctrlKey: true }, true],
    ['Meta+P', { key: 'p', code: 'KeyP', metaKey: true }, true],
    ['Ctrl+P by code on another layout', { key: 'з', code: 'KeyP', ctrlKey: true }, true],
    ['F5', { key: 'F5', code: 'F5' }, true],
    ['Ctrl+F5', { key: 'F5', code: 'F5', ctrlKey: true }, true],
    ['Ctrl+R', { key: 'R', code: 'KeyR', ctrlKey: true, shiftKey: true }, true],
    ['Meta+R', { key: 'r', code: 'KeyR', metaKey: true }, true],
    ['Meta+G', { key: 'g', code: 'KeyG', metaKey: true }, true],
    ['Alt+F4', { key: 'F4', code: 'F4', altKey: true }, false],
    ['Ctrl+G', { key: 'g', code: 'KeyG', ctrlKey: true }, false],
    ['a plain letter', { key: 'p', code: 'KeyP' }, false],
  ])('%s: swallowed %s', async (_, init, swallowed) => {
    await enter();
    expect(keydown(init)).toEqual({ swallowed, reachedPage: !swallowed });
  });

  it('cancels every context menu and asks before the page is left', async () => {
    await enter();
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    const leaving = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leaving);
    expect(leaving.defaultPrevented).toBe(true);
  });
});
