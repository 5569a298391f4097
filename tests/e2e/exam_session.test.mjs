// The exam session's native half through the real dispatcher: the violation
// store, the heartbeat, snapshots on the simulated machine, the two exam views
// over a loopback exam site, and the overlay channel between the pages.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { ROOT, launchClient, sleep, waitFor } from './harness.mjs';

const EXAM_USER_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/131.0.6778.205 Safari/537.36 orlix.halvane';
// Every character that could end a script literal or add a cookie attribute.
const TOKEN = `eyJhbGciOi.J9'x"y\\z; Domain=evil.example; f=g </script>\nnext`;
const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';

const EXAM_PAGE = `<!doctype html>
<html><head><title>Exam</title><script>
  window.__keys = [];
  document.addEventListener('keydown', (e) => window.__keys.push((e.ctrlKey ? 'Ctrl+' : '') + e.key));
</script></head><body><p>exam</p></body></html>`;

// An embedded frame and the workers of the exam site: each reports the user
// agent it reads and the one its own request carried.
const FRAME_PAGE = `<!doctype html><script>
  fetch('/echo?from=frame').then((r) => r.json()).then((echo) =>
    parent.postMessage({ from: 'frame', userAgent: navigator.userAgent, sent: echo.userAgent }, '*'));
</script>`;
const WORKER_SCRIPT = `
  const report = (post, kind) => fetch('/echo?from=' + kind).then((r) => r.json()).then((echo) =>
    post({ from: kind, userAgent: navigator.userAgent, sent: echo.userAgent }));
  if (typeof ServiceWorkerGlobalScope !== 'undefined' && self instanceof ServiceWorkerGlobalScope)
    addEventListener('message', (event) =>
      event.waitUntil(report((message) => event.source.postMessage(message), 'service worker')));
  else if (typeof SharedWorkerGlobalScope !== 'undefined' && self instanceof SharedWorkerGlobalScope)
    onconnect = (event) => report((message) => event.ports[0].postMessage(message), 'shared worker');
  else report((message) => postMessage(message), 'worker');
`;

// The exam site: one page, a frame and a worker, and an echo of what a request carried.
async function startExamSite() {
  const requests = [];
  const server = createServer((request, response) => {
    const seen = {
      path: request.url,
      host: request.headers.host,
      userAgent: request.headers['user-agent'],
      cookie: request.headers.cookie ?? '',
    };
    requests.push(seen);
    if (request.url.startsWith('/echo')) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify(seen));
      return;
    }
    if (request.url.startsWith('/frame')) {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(FRAME_PAGE);
      return;
    }
    if (request.url.startsWith('/worker.js')) {
      response.writeHead(200, { 'content-type': 'text/javascript' });
      response.end(WORKER_SCRIPT);
      return;
    }
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(EXAM_PAGE);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { server, requests, port: server.address().port };
}

function jwtCookie(cookieHeader) {
  const pair = cookieHeader
    .split(/;\s*/)
    .map((part) => part.split('='))
    .find(([name]) => name === 'jwt_token');
  return pair ? decodeURIComponent(pair.slice(1).join('=')) : null;
}

describe('exam session', () => {
  let client;
  let site;
  let folder;
  let roaming;
  let examUrl;

  before(async () => {
    site = await startExamSite();
    examUrl = `http://127.0.0.1:${site.port}/exam`;
    folder = mkdtempSync(join(tmpdir(), 'orlix-exam-e2e-'));
    roaming = join(folder, 'Roaming');
    const machinePath = join(folder, 'machine.json');
    copyFileSync(join(ROOT, 'resources', 'sim', 'default-machine.json'), machinePath);
    const machine = JSON.parse(readFileSync(machinePath, 'utf8'));
    machine.folders.roaming_app_data = roaming;
    writeFileSync(machinePath, JSON.stringify(machine, null, 2));
    client = await launchClient({ env: { ORLIX_SIM_MACHINE: machinePath, ORLIX_TEST_ACTIVATION_JWT: TOKEN } });
  });

  after(async () => {
    await client?.stop();
    site?.server.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  describe('violation store and heartbeat', () => {
    it('counts violations from 1 to 5 and starts again after clear', async () => {
      assert.deepEqual(await client.main.invoke('clear_violations'), { ok: true, value: null });
      const counts = [];
      for (let n = 1; n <= 5; n++) {
        const args = { kind: 'focus_lost', message: `lost focus ${n}` };
        if (n === 2) args.detail = null;
        if (n === 3) args.detail = 'Discord.exe';
        counts.push((await client.main.invoke('record_violation', args)).value);
      }
      assert.deepEqual(counts, [1, 2, 3, 4, 5]);
      assert.deepEqual(await client.main.invoke('get_strike_count'), { ok: true, value: 5 });

      const { value: records } = await client.main.invoke('get_violations');
      assert.deepEqual(
        records.map((r) => r.detail),
        [null, null, 'Discord.exe', null, null],
      );
      assert.ok(records.every((r) => Number.isInteger(r.timestamp_ms) && r.timestamp_ms > 1.7e12));
      // The record's members arrive in their fixed order.
      assert.deepEqual(Object.keys(records[0]), ['kind', 'message', 'detail', 'timestamp_ms']);

      await client.main.invoke('clear_violations');
      assert.deepEqual(await client.main.invoke('get_violations'), { ok: true, value: [] });
      assert.deepEqual(await client.main.invoke('record_violation', { kind: '', message: '' }), { ok: true, value: 1 });
      await client.main.invoke('clear_violations');
    });

    it('knows the monitor is alive once a check cycle is reported', async () => {
      assert.deepEqual(await client.main.invoke('is_monitor_alive'), { ok: true, value: false });
      assert.deepEqual(await client.main.invoke('notify_check_completed'), { ok: true, value: null });
      assert.deepEqual(await client.main.invoke('is_monitor_alive'), { ok: true, value: true });
    });
  });

  describe('webcam snapshots', () => {
    it('land in the machine roaming folder, two in a row both kept', async () => {
      const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10]);
      const [first, second] = await client.main.evaluate(`Promise.all([
        window.__ORLIX_IPC__.invoke('save_webcam_snapshot', { dataBase64: ${JSON.stringify(jpeg.toString('base64'))} }),
        window.__ORLIX_IPC__.invoke('save_webcam_snapshot', { dataBase64: 'QUJD' }),
      ])`);
      const snapshots = join(roaming, 'com.orlix.halvane', 'snapshots');
      assert.match(first, /\/com\.orlix\.halvane\/snapshots\/snap_\d{13}(_\d+)?\.jpg$/);
      assert.ok(first.startsWith(snapshots), first);
      assert.deepEqual(readFileSync(first), jpeg);
      assert.equal(readFileSync(second, 'utf8'), 'ABC');
      assert.equal(readdirSync(snapshots).filter((name) => name.startsWith('snap_')).length, 2);
    });

    it('refuse a payload with a data-URL prefix', async () => {
      assert.deepEqual(await client.main.invoke('save_webcam_snapshot', { dataBase64: 'data:image/jpeg;base64,QUI=' }), {
        ok: false,
        error: 'base64 decode: Invalid symbol 58, offset 4.',
      });
    });
  });

  describe('exam views', () => {
    let overlay;
    let exam;
    let client_size;

    before(async () => {
      // The main web view fills the window's client area.
      client_size = await client.main.evaluate('({ width: innerWidth, height: innerHeight, ratio: devicePixelRatio })');
      await client.main.evaluate(`(async () => {
        window.__received = { overlay: [], end: [] };
        await window.__ORLIX__.event.listen('overlay-update', (e) => window.__received.overlay.push(e.payload));
        await window.__ORLIX__.event.listen('end-exam-requested', (e) => window.__received.end.push(e.payload));
      })()`);
    });

    it('creates exactly one overlay when two creates race', async () => {
      const outcomes = await client.main.evaluate(`Promise.allSettled([
        window.__ORLIX_IPC__.invoke('create_exam_overlay', { maxStrikes: 7 }),
        window.__ORLIX_IPC__.invoke('create_exam_overlay', { maxStrikes: 7 }),
      ]).then((all) => all.map((o) => o.status === 'fulfilled' ? { ok: o.value } : { error: o.reason }))`);
      assert.deepEqual(
        outcomes.sort((a, b) => ('ok' in a ? -1 : 1) - ('ok' in b ? -1 : 1)),
        [{ ok: null }, { error: 'a webview with label `exam-overlay` already exists' }],
      );
      overlay = await client.page((t) => t.url === OVERLAY_PAGE);
      await overlay.waitFor('document.readyState === "complete" && !!window.__ORLIX__');
      assert.equal(await overlay.evaluate('window.__MAX_STRIKES__'), 7);
      assert.equal((await client.targets()).filter((t) => t.url === OVERLAY_PAGE).length, 1);
    });

    it('refuses an overlay with a bad strike limit', async () => {
      const outcome = await client.main.invoke('create_exam_overlay', { maxStrikes: -1 });
      assert.equal(outcome.ok, false);
      assert.match(outcome.error, /^invalid args `maxStrikes` for command `create_exam_overlay`/);
    });

    it('opens the exam site below the overlay with the desktop user agent', async () => {
      assert.deepEqual(await client.main.invoke('create_exam_webview', { examUrl }), { ok: true, value: null });
      exam = await client.page((t) => t.url.startsWith(examUrl));
      await exam.waitFor('document.readyState === "complete"');

      const split = Math.floor((client_size.height * client_size.ratio) / 5);
      const overlaySize = await overlay.evaluate('({ width: innerWidth, height: innerHeight })');
      const examSize = await exam.evaluate('({ width: innerWidth, height: innerHeight })');
      assert.deepEqual(overlaySize, { width: client_size.width, height: split / client_size.ratio });
      assert.deepEqual(examSize, {
        width: client_size.width,
        height: (client_size.height * client_size.ratio - split) / client_size.ratio,
      });

      assert.equal(await exam.evaluate('navigator.userAgent'), EXAM_USER_AGENT);
      const page = site.requests.find((r) => r.path === '/exam');
      assert.equal(page.userAgent, EXAM_USER_AGENT);
      const echo = await exam.evaluate(`fetch('/echo').then((r) => r.json())`);
      assert.equal(echo.userAgent, EXAM_USER_AGENT);
    });

    it('presents the exam user agent in every frame, worker and request, and leaves the app pages theirs', async () => {
      // The frame comes from another origin, as an embedded service would.
      const reports = await exam.evaluate(`(async () => {
        const reports = [];
        const keep = (event) => reports.push(event.data);
        addEventListener('message', keep);
        const frame = document.createElement('iframe');
        frame.src = 'http://localhost:${site.port}/frame';
        document.body.appendChild(frame);
        new Worker('/worker.js?dedicated').onmessage = keep;
        const shared = new SharedWorker('/worker.js?shared');
        shared.port.onmessage = keep;
        shared.port.start();
        const registration = await navigator.serviceWorker.register('/worker.js?service');
        navigator.serviceWorker.onmessage = keep;
        (await navigator.serviceWorker.ready).active.postMessage('report');
        await new Promise((done) => {
          const check = () => (reports.length >= 4 ? done() : setTimeout(check, 20));
          check();
        });
        frame.remove();
        await registration.unregister();
        return Object.fromEntries(reports.map((report) => [report.from, report]));
      })()`);
      for (const kind of ['frame', 'worker', 'shared worker', 'service worker'])
        assert.equal(reports[kind].sent, EXAM_USER_AGENT, `the request of the ${kind}`);
      // Shared and service workers read the engine's built-in agent, whatever the profile says.
      for (const kind of ['frame', 'worker']) assert.equal(reports[kind].userAgent, EXAM_USER_AGENT, `the ${kind}`);
      for (const path of ['/frame', '/worker.js?dedicated', '/worker.js?shared', '/worker.js?service'])
        assert.ok(site.requests.some((r) => r.path === path), `${path} was requested`);
      const others = site.requests.filter((r) => r.userAgent !== EXAM_USER_AGENT);
      assert.deepEqual(others, [], 'every request of the exam view');

      const appAgent = await client.main.evaluate('navigator.userAgent');
      assert.notEqual(appAgent, EXAM_USER_AGENT);
      assert.equal(await overlay.evaluate('navigator.userAgent'), appAgent);
    });

    it('hands the token to the exam site, whole, in storage and one cookie', async () => {
      assert.equal(await exam.evaluate(`localStorage.getItem('jwt_token')`), TOKEN);
      const cookie = await exam.evaluate('document.cookie');
      assert.equal(jwtCookie(cookie), TOKEN);
      assert.deepEqual(
        cookie.split(/;\s*/).map((part) => part.split('=')[0]),
        ['jwt_token'],
        'no character of the token added a cookie',
      );
      const echo = await exam.evaluate(`fetch('/echo').then((r) => r.json())`);
      assert.equal(jwtCookie(echo.cookie), TOKEN);
    });

    it('gives the exam site nothing of the host, and a command from it changes nothing', async () => {
      const globals = await exam.evaluate(
        `[typeof window.__ORLIX_IPC__, typeof window.__ORLIX__, typeof window.__ORLIX_EVENTS__, typeof window.qt]`,
      );
      assert.deepEqual(globals, ['undefined', 'undefined', 'undefined', 'undefined']);
      await client.main.invoke('clear_violations');
      // Every route a page of the app would use.
      await exam.evaluate(`(() => {
        const message = JSON.stringify({ cmd: 'record_violation', callback: 1, error: 2,
                                         args: JSON.stringify({ kind: 'forged', message: 'forged' }) });
        try { window.qt.webChannelTransport.send(message); } catch (e) {}
        try { window.__ORLIX_IPC__.invoke('record_violation', { kind: 'forged', message: 'forged' }); } catch (e) {}
        try { window.chrome.webview.postMessage(message); } catch (e) {}
        try { window.ipc.postMessage(message); } catch (e) {}
        return true;
      })()`);

      // Even the app's own page, loaded into the exam view, gets no bridge.
      assert.deepEqual(
        await client.main.invoke('navigate_exam_webview', { url: 'app://localhost/index.html' }),
        { ok: true, value: null },
      );
      await exam.waitFor(`location.href === 'app://localhost/index.html' && document.readyState === 'complete'`);
      await sleep(300);
      assert.deepEqual(await exam.evaluate('[typeof window.__ORLIX_IPC__, typeof window.qt]'), ['undefined', 'undefined']);
      assert.deepEqual(await client.main.invoke('get_strike_count'), { ok: true, value: 0 });

      await client.main.invoke('navigate_exam_webview', { url: examUrl });
      await exam.waitFor(`location.href === ${JSON.stringify(examUrl)} && document.readyState === 'complete'`);
    });

    it('blocks Ctrl+P and F5 in the exam site but lets Ctrl+C through', async () => {
      const press = async (key, code, keyCode, modifiers = 0) => {
        for (const type of ['rawKeyDown', 'keyUp'])
          await exam.cdp.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode, modifiers });
      };
      await exam.evaluate('window.__keys = []');
      await press('p', 'KeyP', 80, 2);
      await press('F5', 'F5', 116);
      await press('r', 'KeyR', 82, 2);
      await press('c', 'KeyC', 67, 2);
      await exam.waitFor(`window.__keys.length > 0`);
      await sleep(200);
      assert.deepEqual(await exam.evaluate('window.__keys'), ['Ctrl+c']);
    });

    it('fakes fullscreen without moving the view', async () => {
      const before = await exam.evaluate('innerHeight');
      const state = await exam.evaluate(`document.documentElement.requestFullscreen().then(() => ({
        element: document.fullscreenElement === document.documentElement,
        fullscreen: document.fullscreen,
        height: innerHeight,
      }))`);
      assert.deepEqual(state, { element: true, fullscreen: true, height: before });
    });

    it('runs a script in the exam site on request', async () => {
      assert.deepEqual(await client.main.invoke('eval_exam_webview', { js: 'window.__evaluated = 42' }), {
        ok: true,
        value: null,
      });
      await exam.waitFor('window.__evaluated === 42');
    });

    it('keeps the token from another origin after a navigation', async () => {
      const other = `http://localhost:${site.port}/exam`;
      assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: other }), { ok: true, value: null });
      await exam.waitFor(`location.href === ${JSON.stringify(other)} && document.readyState === 'complete'`);
      assert.equal(await exam.evaluate(`localStorage.getItem('jwt_token')`), null);
      assert.equal(jwtCookie(await exam.evaluate('document.cookie')), null);
      assert.equal(await exam.evaluate('navigator.userAgent'), EXAM_USER_AGENT);
    });

    it('refuses a URL without a scheme', async () => {
      assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: 'exam.example/start' }), {
        ok: false,
        error: 'relative URL without a base',
      });
    });

    it('sends overlay updates to the overlay page only', async () => {
      await overlay.evaluate(`(async () => {
        window.__updates = [];
        await window.__ORLIX__.event.listen('overlay-update', (e) => window.__updates.push(e.payload));
      })()`);
      assert.deepEqual(
        await client.main.invoke('update_overlay', { strikes: 2, maxStrikes: 5, lastViolation: 'Window lost focus' }),
        { ok: true, value: null },
      );
      await overlay.waitFor('window.__updates.length === 1');
      const [update] = await overlay.evaluate('window.__updates');
      assert.deepEqual(update, {
        checksRun: null,
        closeAppNotice: null,
        lastCheckAt: null,
        lastViolation: 'Window lost focus',
        maxStrikes: 5,
        strikes: 2,
      });
      assert.deepEqual(Object.keys(update), [
        'checksRun',
        'closeAppNotice',
        'lastCheckAt',
        'lastViolation',
        'maxStrikes',
        'strikes',
      ]);
      assert.equal(await overlay.evaluate(`document.getElementById('strike-num').textContent`), '2');
      assert.deepEqual(await client.main.evaluate('window.__received.overlay'), []);
    });

    it('carries the overlay End Exam request to the main page', async () => {
      assert.deepEqual(await overlay.invoke('request_end_exam'), { ok: true, value: null });
      await client.main.waitFor('window.__received.end.length === 1');
      assert.deepEqual(await client.main.evaluate('window.__received.end'), [null]);
    });

    it('closes both views, and the token does not outlast the exam view', async () => {
      assert.deepEqual(await client.main.invoke('destroy_exam_overlay'), { ok: true, value: null });
      assert.deepEqual(await client.main.invoke('destroy_exam_overlay'), { ok: true, value: null });
      assert.deepEqual(await client.main.invoke('update_overlay', { strikes: 3, maxStrikes: 5 }), { ok: true, value: null });

      // Back on the exam origin, so that the token is in its storage again.
      await client.main.invoke('navigate_exam_webview', { url: examUrl });
      await exam.waitFor(`location.href === ${JSON.stringify(examUrl)} && document.readyState === 'complete'`);
      assert.equal(await exam.evaluate(`localStorage.getItem('jwt_token')`), TOKEN);
      assert.deepEqual(await client.main.invoke('destroy_exam_webview'), { ok: true, value: null });
      await waitFor(async () => (await client.targets()).every((t) => t.url !== OVERLAY_PAGE && !t.url.includes(`:${site.port}/`)), {
        what: 'both views closed',
      });
      assert.deepEqual(await client.main.invoke('destroy_exam_webview'), { ok: true, value: null });
      assert.deepEqual(await client.main.invoke('eval_exam_webview', { js: '1' }), { ok: true, value: null });
      assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: examUrl }), { ok: true, value: null });

      // A new exam view's first request carries no cookie of the last one.
      await client.main.invoke('create_exam_webview', { examUrl: `${examUrl}?again` });
      await waitFor(() => site.requests.some((r) => r.path === '/exam?again'), { what: 'the second exam page' });
      assert.equal(jwtCookie(site.requests.find((r) => r.path === '/exam?again').cookie), null);
      const again = await client.page((t) => t.url === `${examUrl}?again`);
      await again.waitFor('document.readyState === "complete"');
      assert.equal(await again.evaluate(`localStorage.getItem('jwt_token')`), TOKEN, 'the new view has it again');
      await client.main.invoke('destroy_exam_webview');
    });
  });
});
