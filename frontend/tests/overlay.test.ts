import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const OVERLAY_HTML = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '../public/exam-overlay.html'),
  'utf8',
);

type UpdateHandler = (event: { event: string; id: number; payload: unknown }) => void;

// Loads the overlay page in its own window, with a host API object like the
// one the native host injects (or none, to test the late arrival).
function loadOverlay(options: { maxStrikes?: unknown; withHost?: boolean; testTimers?: boolean } = {}) {
  const invoke = vi.fn(async () => null);
  const handlers: UpdateHandler[] = [];
  const hostApi = {
    core: { invoke },
    event: {
      listen: vi.fn(async (event: string, handler: UpdateHandler) => {
        if (event === 'overlay-update') handlers.push(handler);
        return () => {};
      }),
    },
    deepLink: {},
    opener: {},
    shell: {},
  };
  const dom = new JSDOM(OVERLAY_HTML, {
    runScripts: 'dangerously',
    beforeParse(window) {
      // The page's timers run on the test's (fake) clock.
      if (options.testTimers) {
        Object.assign(window, {
          setTimeout: (fn: () => void, ms?: number) => setTimeout(fn, ms),
          clearTimeout: (id?: ReturnType<typeof setTimeout>) => clearTimeout(id),
        });
      }
      if ('maxStrikes' in options) Object.assign(window, { __MAX_STRIKES__: options.maxStrikes });
      if (options.withHost !== false) Object.assign(window, { __ORLIX__: hostApi });
    },
  });
  const doc = dom.window.document;
  const text = (id: string) => doc.getElementById(id)!.textContent;
  const activeDots = () => Array.from(doc.querySelectorAll('.dot'), (d) => d.classList.contains('active'));
  const update = (payload: object) =>
    handlers.forEach((h) =>
      h({ event: 'overlay-update', id: 1, payload: { maxStrikes: 5, lastViolation: null, checksRun: null, lastCheckAt: null, closeAppNotice: null, ...payload } }),
    );
  const click = (id: string) => doc.getElementById(id)!.dispatchEvent(new dom.window.MouseEvent('click', { bubbles: true }));
  return { dom, doc, hostApi, invoke, handlers, text, activeDots, update, click };
}

let opened: JSDOM[] = [];
afterEach(() => {
  opened.forEach((dom) => dom.window.close());
  opened = [];
});
function open(options?: Parameters<typeof loadOverlay>[0]) {
  const page = loadOverlay(options);
  opened.push(page.dom);
  return page;
}

describe('overlay page markup', () => {
  it('is served under a nonce and a script hash: one nonced style, one inline script, no style attributes', () => {
    const doc = new JSDOM(OVERLAY_HTML).window.document;
    const styles = doc.querySelectorAll('style');
    expect(styles).toHaveLength(1);
    expect(styles[0].getAttribute('nonce')).toBe('__ORLIX_STYLE_NONCE__');
    const scripts = doc.querySelectorAll('script');
    expect(scripts).toHaveLength(1);
    expect(scripts[0].hasAttribute('src')).toBe(false);
    expect(scripts[0].hasAttribute('type')).toBe(false);
    expect(doc.querySelectorAll('[style]')).toHaveLength(0);
    expect(doc.querySelectorAll('link, img, iframe')).toHaveLength(0);
  });
});

describe('overlay page behaviour', () => {
  it('starts at 0 strikes against the start-up maximum', () => {
    const page = open({ maxStrikes: 5 });
    expect(page.text('strike-num')).toBe('0');
    expect(page.text('strike-max')).toBe('5');
    expect(page.activeDots()).toEqual([false, false, false, false, false]);
    expect(page.hostApi.event.listen).toHaveBeenCalledWith('overlay-update', expect.any(Function));
  });

  it('falls back to five strikes when the start-up maximum is not a number', () => {
    const page = open({ maxStrikes: '7' });
    expect(page.text('strike-max')).toBe('5');
    expect(page.activeDots()).toHaveLength(5);
  });

  it('shows the count and lights that many dots; more strikes than dots lights them all', () => {
    const page = open({ maxStrikes: 5 });
    page.update({ strikes: 2 });
    expect(page.text('strike-num')).toBe('2');
    expect(page.activeDots()).toEqual([true, true, false, false, false]);

    page.update({ strikes: 6 });
    expect(page.text('strike-num')).toBe('6');
    expect(page.activeDots()).toEqual([true, true, true, true, true]);
  });

  it('adopts a new non-zero maximum and ignores a zero one', () => {
    const page = open({ maxStrikes: 5 });
    page.update({ strikes: 1, maxStrikes: 3 });
    expect(page.text('strike-max')).toBe('3');
    expect(page.activeDots()).toEqual([true, false, false]);

    page.update({ strikes: 1, maxStrikes: 0 });
    expect(page.text('strike-max')).toBe('3');
  });

  it('flashes violation texts as plain text, amber before the second-to-last strike and red from it', () => {
    const page = open({ maxStrikes: 5 });
    const flash = page.doc.getElementById('flash')!;

    page.update({ strikes: 3, lastViolation: '<img src=x onerror=alert(1)>' });
    expect(flash.textContent).toBe('⚠️ <img src=x onerror=alert(1)>');
    expect(flash.children).toHaveLength(0);
    expect([flash.classList.contains('visible'), flash.classList.contains('danger')]).toEqual([true, false]);

    page.update({ strikes: 4, lastViolation: 'Second screen' });
    expect([flash.classList.contains('visible'), flash.classList.contains('danger')]).toEqual([true, true]);
  });

  it('shows a close-app notice until an update comes without one', () => {
    const page = open({ maxStrikes: 5 });
    const panel = page.doc.getElementById('close-app-panel')!;

    page.update({ strikes: 1, closeAppNotice: 'Close these apps:\nDiscord' });
    expect(panel.classList.contains('visible')).toBe(true);
    expect(page.text('close-app-detail')).toBe('Close these apps:\nDiscord');

    page.update({ strikes: 1 });
    expect(panel.classList.contains('visible')).toBe(false);
  });

  it('sends one end request per click of End Exam', () => {
    const page = open({ maxStrikes: 5 });
    page.click('btn-end');
    page.click('btn-end');
    expect(page.invoke.mock.calls).toEqual([['request_end_exam'], ['request_end_exam']]);
  });

  it('waits for a late host object before wiring the button and the listener', async () => {
    const page = open({ maxStrikes: 5, withHost: false });
    page.click('btn-end');
    Object.assign(page.dom.window, { __ORLIX__: page.hostApi });
    await new Promise((settle) => setTimeout(settle, 120));

    expect(page.hostApi.event.listen).toHaveBeenCalledTimes(1);
    page.click('btn-end');
    expect(page.invoke).toHaveBeenCalledTimes(1);
  });
});

describe('overlay page layout', () => {
  it('shows the brand, two green badges, the strike line and End Exam, with no flash and no panel', () => {
    const page = open({ maxStrikes: 5 });
    const doc = page.doc;
    const bar = doc.querySelector('body > .bar')!;
    expect(Array.from(bar.children, (c) => c.className)).toEqual(['bar-top', 'bar-bottom', 'flash', 'close-app-panel']);
    expect(doc.querySelector('.brand')!.textContent).toBe('🛡️Orlix Halvane');
    expect(doc.querySelector('.brand-icon')!.textContent).toBe('🛡️');
    const badges = Array.from(doc.querySelectorAll('.bar-top-right > .badge'));
    expect(badges.map((b) => [b.className, b.textContent, b.firstElementChild?.className])).toEqual([
      ['badge badge-green', 'Camera Active', 'badge-dot'],
      ['badge badge-green', 'Proctoring Active', 'badge-dot'],
    ]);
    expect(doc.querySelector('.strike-count')!.textContent).toBe('Strikes: 0 / 5');
    expect(doc.getElementById('btn-end')!.textContent).toBe('End Exam');
    expect(doc.querySelector('.close-app-title')!.textContent).toBe('⚠️ Unauthorized application');
    expect(doc.getElementById('close-app-panel')!.getAttribute('role')).toBe('alert');
    expect(doc.getElementById('flash')!.className).toBe('flash');
    expect(doc.getElementById('close-app-panel')!.className).toBe('close-app-panel');
    expect(doc.title).toBe('Orlix Overlay');
  });

  it('rebuilds fewer dots, all unlit, for a smaller maximum before lighting them again', () => {
    const page = open({ maxStrikes: 5 });
    page.update({ strikes: 4 });
    page.update({ strikes: 1, maxStrikes: 2 });
    expect(page.activeDots()).toEqual([true, false]);
    expect(Array.from(page.doc.querySelectorAll('.dot'), (d) => d.id)).toEqual(['dot-0', 'dot-1']);
  });
});

describe('overlay page timers', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.clearAllTimers();
    vi.useRealTimers();
  });

  /** The element's classes in a fixed order. */
  const classesOf = (page: ReturnType<typeof open>, id: string) =>
    [...page.doc.getElementById(id)!.classList].sort().join(' ');

  it('shows a flash for 3,500 ms; a second one replaces text and colour and gets its full time', () => {
    const page = open({ maxStrikes: 5, testTimers: true });
    page.update({ strikes: 1, lastViolation: 'Unauthorized app detected' });
    vi.advanceTimersByTime(3_000);
    page.update({ strikes: 4, lastViolation: 'Check unavailable: tooling_intact (check timed out)' });
    expect(page.text('flash')).toBe('⚠️ Check unavailable: tooling_intact (check timed out)');
    expect(classesOf(page, 'flash')).toBe('danger flash visible');

    vi.advanceTimersByTime(3_499);
    expect(classesOf(page, 'flash')).toBe('danger flash visible');
    vi.advanceTimersByTime(1);
    // Faded out; text and colour wait for the next flash.
    expect(classesOf(page, 'flash')).toBe('danger flash');
    expect(page.text('flash')).toBe('⚠️ Check unavailable: tooling_intact (check timed out)');
  });

  it('leaves a running flash alone on an update without a text', () => {
    const page = open({ maxStrikes: 5, testTimers: true });
    page.update({ strikes: 1, lastViolation: 'Window focus lost' });
    vi.advanceTimersByTime(1_000);
    page.update({ strikes: 1, lastViolation: '' });
    page.update({ strikes: 1, lastViolation: null });
    expect(page.text('flash')).toBe('⚠️ Window focus lost');
    vi.advanceTimersByTime(2_499);
    expect(classesOf(page, 'flash')).toBe('flash visible');
    vi.advanceTimersByTime(1);
    expect(classesOf(page, 'flash')).toBe('flash');
  });

  it('keeps a notice 15,000 ms, restarted by a second notice', () => {
    const page = open({ maxStrikes: 5, testTimers: true });
    page.update({ strikes: 1, closeAppNotice: 'Discord — please close manually' });
    vi.advanceTimersByTime(10_000);
    page.update({ strikes: 2, closeAppNotice: 'Discord, Steam — please close manually' });
    expect(page.text('close-app-detail')).toBe('Discord, Steam — please close manually');
    vi.advanceTimersByTime(14_999);
    expect(classesOf(page, 'close-app-panel')).toBe('close-app-panel visible');
    vi.advanceTimersByTime(1);
    expect(classesOf(page, 'close-app-panel')).toBe('close-app-panel');
  });

  it('hides only the panel on Dismiss, sends nothing, and shows it again on the next notice', () => {
    const page = open({ maxStrikes: 5, testTimers: true });
    page.update({ strikes: 2, lastViolation: 'Unauthorized app detected', closeAppNotice: 'Discord — please close manually' });
    page.click('close-app-dismiss');
    expect(classesOf(page, 'close-app-panel')).toBe('close-app-panel');
    expect(classesOf(page, 'flash')).toBe('flash visible');
    expect(page.text('strike-num')).toBe('2');
    expect(page.invoke).not.toHaveBeenCalled();

    page.update({ strikes: 3, closeAppNotice: 'Steam — please close manually' });
    expect(classesOf(page, 'close-app-panel')).toBe('close-app-panel visible');
    // The dismissed notice's timer is gone: only the new one's 15 s count.
    vi.advanceTimersByTime(14_999);
    expect(classesOf(page, 'close-app-panel')).toBe('close-app-panel visible');
  });

  it('retries every 50 ms until the host object is there', () => {
    const page = open({ maxStrikes: 5, withHost: false, testTimers: true });
    vi.advanceTimersByTime(500);
    expect(page.hostApi.event.listen).not.toHaveBeenCalled();
    Object.assign(page.dom.window, { __ORLIX__: page.hostApi });
    vi.advanceTimersByTime(49);
    vi.advanceTimersByTime(1);
    expect(page.hostApi.event.listen).toHaveBeenCalledTimes(1);
  });
});
