// No web view hands an address to the desktop. A recorder stands in for every
// program the desktop would open a link with (first on PATH, and as BROWSER);
// links, script navigations, window.open and forms with other schemes than
// http and https, in the exam site, the overlay and the main page, leave it
// silent. The opener command, inside its scope, still reaches it.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchClient, sleep, waitFor } from './harness.mjs';

const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';
// The names under which Qt and the desktop look for a URL opener.
const HANDLER_NAMES = [
  'xdg-open', 'xdg-email', 'gio', 'kde-open', 'kde-open5', 'kfmclient', 'gnome-open', 'x-www-browser',
  'sensible-browser', 'firefox', 'google-chrome', 'chromium', 'mozilla', 'opera',
];

// Each address names the view and the way it was tried, so that a leak says where it came from.
const ADDRESSES = [
  (tag) => `mailto:${tag}@example.org`,
  (tag) => `ms-settings:${tag}`,
  (tag) => `orlix-halvane://auth-complete/${tag}`,
  (tag) => `zzq-made-up:${tag}`,
];

function installRecorder(folder) {
  const log = join(folder, 'opened.log');
  const recorder = `#!/bin/sh\nprintf '%s %s\\n' "$(basename "$0")" "$*" >> '${log}'\n`;
  for (const name of HANDLER_NAMES) {
    writeFileSync(join(folder, name), recorder);
    chmodSync(join(folder, name), 0o755);
  }
  return { log, opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

const quote = (text) => JSON.stringify(text);
const attribute = (text) => text.replaceAll('&', '&amp;').replaceAll('"', '&quot;');

// Puts `html` in a box at the top left of the page, above everything, and
// clicks the middle of its element marked data-hit as a mouse would. A frame
// is clicked once its document has loaded.
async function clickIn(page, html) {
  const box = await page.evaluate(`(async () => {
    document.getElementById('__trap')?.remove();
    const box = document.createElement('div');
    box.id = '__trap';
    box.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;background:#fff;margin:0;padding:0';
    box.innerHTML = ${quote(html)};
    document.documentElement.appendChild(box);
    const hit = box.querySelector('[data-hit]');
    if (hit.tagName === 'IFRAME')
      await new Promise((done) => {
        const ready = () => hit.contentDocument?.readyState === 'complete' && hit.contentDocument.querySelector('a');
        if (ready()) return done();
        hit.addEventListener('load', done, { once: true });
      });
    const r = hit.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  for (const type of ['mousePressed', 'mouseReleased'])
    await page.cdp.Input.dispatchMouseEvent({ type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  await sleep(50);
}

// Runs `expression` as if the user had just acted, as a click handler would.
async function asUser(page, expression) {
  const { exceptionDetails } = await page.cdp.Runtime.evaluate({ expression, userGesture: true });
  assert.equal(exceptionDetails, undefined, `${expression} ran`);
  await sleep(50);
}

const SIZE = 'style="display:block;width:60px;height:24px;border:0;margin:0"';

// Every way a page can ask for an address: `appPage` leaves out the one the
// opener's page script owns in the app's pages (a new-window link to mailto:,
// which it gives to the opener command, inside the command's scope).
async function tryEveryWay(page, view, { appPage }) {
  for (const address of ADDRESSES) {
    const url = (way) => address(`${view}-${way}`);
    await clickIn(page, `<a data-hit ${SIZE} href="${attribute(url('link'))}">go</a>`);
    const openersOwn = appPage && address('').startsWith('mailto:');
    if (!openersOwn)
      await clickIn(page, `<a data-hit ${SIZE} target="_blank" href="${attribute(url('new-window-link'))}">go</a>`);
    await clickIn(
      page,
      `<form method="get" action="${attribute(url('form'))}"><input name="q" value="1" type="hidden">` +
        `<button data-hit type="submit" ${SIZE}>go</button></form>`,
    );
    const frameDocument = `<a href="${attribute(url('frame-link'))}" style="display:block;width:100%;height:100%">go</a>`;
    await clickIn(page, `<iframe data-hit ${SIZE} srcdoc="${attribute(frameDocument)}"></iframe>`);
    await asUser(page, `location.href = ${quote(url('script'))}`);
    await asUser(page, `window.open(${quote(url('window-open'))})`);
    await asUser(page, `document.getElementById('__trap').innerHTML = '<iframe src="${attribute(url('frame'))}"></iframe>'`);
  }
  await page.evaluate(`document.getElementById('__trap')?.remove()`);
}

describe('addresses handed to the desktop', () => {
  let folder;
  let recorder;
  let client;
  let site;
  let siteUrl;

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'orlix-handler-'));
    recorder = installRecorder(folder);
    site = createServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end('<!doctype html><title>Exam</title><p>exam</p>');
    });
    await new Promise((done) => site.listen(0, '127.0.0.1', done));
    siteUrl = `http://127.0.0.1:${site.address().port}/exam`;
    const recorderPath = join(folder, 'xdg-open');
    client = await launchClient({
      env: { PATH: `${folder}:${process.env.PATH}`, BROWSER: recorderPath, DEFAULT_BROWSER: recorderPath },
    });
  });
  after(async () => {
    await client?.stop();
    site?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('reach no program from the main page, the overlay or the exam site', async () => {
    await tryEveryWay(client.main, 'main', { appPage: true });

    assert.deepEqual(await client.main.invoke('create_exam_overlay', { maxStrikes: 5 }), { ok: true, value: null });
    const overlay = await client.page((t) => t.url === OVERLAY_PAGE);
    await overlay.waitFor('document.readyState === "complete" && !!window.__ORLIX__');
    await tryEveryWay(overlay, 'overlay', { appPage: true });

    assert.deepEqual(await client.main.invoke('create_exam_webview', { examUrl: siteUrl }), { ok: true, value: null });
    const exam = await client.page((t) => t.url === siteUrl);
    await exam.waitFor('document.readyState === "complete"');
    await tryEveryWay(exam, 'exam', { appPage: false });
    // The front end's own navigation of the exam view goes nowhere either.
    for (const address of ADDRESSES)
      assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: address('exam-navigate') }), {
        ok: true,
        value: null,
      });

    // Every try has reached the engine once the opener's answer is back; then
    // the recorder must have seen that one address only.
    const sentinel = 'https://example.org/after-every-try';
    assert.deepEqual(await client.main.invoke('plugin:opener|open_url', { url: sentinel }), { ok: true, value: null });
    await waitFor(() => recorder.opened().some((line) => line.endsWith(sentinel)), { what: 'the opener' });
    await sleep(1000);
    assert.deepEqual(recorder.opened(), [`xdg-open ${sentinel}`]);
    assert.equal(await exam.evaluate('location.href'), siteUrl, 'the exam site stays where it was');
  });

  it('reach the desktop through the opener command inside its scope only', async () => {
    rmSync(recorder.log, { force: true });
    assert.deepEqual(await client.main.invoke('plugin:opener|open_url', { url: 'mailto:help@example.org' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await client.main.invoke('plugin:opener|open_url', { url: 'ms-settings:privacy-webcam' }), {
      ok: false,
      error: 'Not allowed to open url ms-settings:privacy-webcam',
    });
    // The opener's page script gives a new-window link to the command.
    await clickIn(client.main, `<a data-hit ${SIZE} target="_blank" href="https://example.org/help">go</a>`);
    await waitFor(() => recorder.opened().length === 2, { what: 'two opened addresses' });
    await sleep(500);
    assert.deepEqual(recorder.opened().sort(), ['xdg-open https://example.org/help', 'xdg-open mailto:help@example.org']);
  });
});
