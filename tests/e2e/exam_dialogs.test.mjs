// The exam site's dialogs do not hold the client up. In exam mode, while
// each kind of dialog of the site is open (alert, confirm, prompt, the
// leave-page question), the monitor's checks go on running tools and the
// main page answers commands; the candidate answers with the keyboard (X
// events) and the answer reaches the site; End Exam ends the session while
// an alert is open.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { showStep } from './exam_step.mjs';
import { launchClient, waitFor } from './harness.mjs';
import { platformOfBuild, startPlatformForBuild } from './platform.mjs';
import { clickInView, examViewAt, xdotool } from './x11.mjs';

const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';
// A client held up by a dialog answers no debugger: a test that waits on one
// ends here instead of never.
const LIMIT = { timeout: 150000 };

// The site tells its own server what it asks and what it was answered: while
// it waits for an answer, its page answers no debugger.
const EXAM_PAGE = `<!doctype html><title>Exam</title>
<style>button, a { display: block; width: 200px; height: 30px; margin: 4px }</style>
<button id="ask-alert">alert</button><button id="ask-confirm">confirm</button>
<button id="ask-prompt">prompt</button><a id="leave" href="/left">leave</a>
<script>
  const report = (what, outcome) => navigator.sendBeacon('/report', JSON.stringify({ what, outcome }));
  const on = (id, ask) => document.getElementById(id).addEventListener('click', () => {
    report(id, 'asked');
    report(id, { answer: ask() ?? null });
  });
  on('ask-alert', () => alert('Ten minutes left'));
  on('ask-confirm', () => confirm('Submit your answers?'));
  on('ask-prompt', () => prompt('Your seat number?', 'none'));
  addEventListener('beforeunload', (event) => {
    report('leave', 'asked');
    event.preventDefault();
    event.returnValue = '';
  });
</script>`;

describe("the exam site's dialogs", () => {
  const settings = platformOfBuild();
  let platform;
  let client;
  let site;
  let reports = [];
  let requests = [];
  let exam;
  let mainWindow;
  let examTop;

  before(async () => {
    if (!settings.skip) platform = await startPlatformForBuild();
    site = createServer(async (request, response) => {
      requests.push(request.url);
      let body = '';
      for await (const chunk of request) body += chunk;
      if (request.method === 'POST') reports.push(JSON.parse(body));
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(request.url === '/exam' ? EXAM_PAGE : '<!doctype html><title>Left</title>');
    });
    await new Promise((done) => site.listen(0, '127.0.0.1', done));
    client = await launchClient();
    client.main.cdp.Runtime.consoleAPICalled(({ args }) => {
      if (String(args[0]?.value).startsWith('[monitor] running checks')) cyclesStarted += 1;
    });
    await showStep(client.main, 'exam');
    await client.page((t) => t.url === OVERLAY_PAGE);
    const examUrl = `http://127.0.0.1:${site.address().port}/exam`;
    assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: examUrl }), { ok: true, value: null });
    ({ exam, mainWindow, examTop } = await examViewAt(client, examUrl));
  });
  after(async () => {
    await client?.stop();
    await platform?.close();
    site?.close();
  });

  async function click(id) {
    const box = await exam.evaluate(`(() => {
      const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    clickInView(client.display, mainWindow, box.x, examTop + box.y);
  }
  const reported = (what, outcome) =>
    waitFor(() => reports.some((r) => r.what === what && JSON.stringify(r.outcome) === JSON.stringify(outcome)), {
      what: `${what}: ${JSON.stringify(outcome)}`,
    });
  const toolCalls = () => {
    const log = `${client.machinePath}.calls.jsonl`;
    return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).length : 0;
  };
  const panelsShown = () => client.stderr.match(/the exam site opened an? \w+ dialog/g)?.length ?? 0;

  // The main page's monitor logs each cycle it starts.
  let cyclesStarted = 0;
  const cycles = () => cyclesStarted;

  // With the site's dialog open: a check cycle starts and runs tools, and
  // the main page answers a command.
  async function clientRunsWhileAsked(shownBefore) {
    const cycle = cycles();
    await waitFor(() => cycles() > cycle, { timeout: 40000, what: 'a check cycle while the dialog is open' });
    const calls = toolCalls();
    await waitFor(() => toolCalls() > calls, { timeout: 40000, what: 'a check to run a tool while the dialog is open' });
    assert.deepEqual(await client.main.invoke('get_strike_count'), { ok: true, value: 0 });
    await waitFor(() => panelsShown() > shownBefore, { what: 'the dialog in the exam view' });
  }

  // Keys go to the focused panel of the client's window.
  function type(...keys) {
    xdotool(client.display, 'windowfocus', '--sync', String(mainWindow));
    for (const key of keys) xdotool(client.display, ...key);
  }

  const cases = [
    { id: 'ask-alert', keys: [['key', 'Return']], answer: null },
    { id: 'ask-confirm', keys: [['key', 'Return']], answer: true },
    { id: 'ask-confirm', keys: [['key', 'Escape']], answer: false },
    { id: 'ask-prompt', keys: [['type', '14B'], ['key', 'Return']], answer: '14B' },
    { id: 'ask-prompt', keys: [['key', 'Escape']], answer: null },
  ];
  for (const { id, keys, answer } of cases) {
    it(`keeps running while the site's ${id.slice(4)} is open, and gives the site the answer ${answer}`, LIMIT, async () => {
      reports = [];
      const shown = panelsShown();
      await click(id);
      await reported(id, 'asked');
      await clientRunsWhileAsked(shown);
      assert.ok(!reports.some((r) => r.what === id && r.outcome !== 'asked'), 'the site still waits');
      type(...keys);
      await reported(id, { answer });
    });
  }

  it('keeps running while the site asks before it is left, and leaves on OK', LIMIT, async () => {
    reports = [];
    const shown = panelsShown();
    await click('leave');
    await reported('leave', 'asked');
    await clientRunsWhileAsked(shown);
    assert.ok(!requests.includes('/left'), 'the site is not left before the candidate answers');
    type(['key', 'Return']);
    // The answer is taken when the candidate leaves again.
    await click('leave');
    await waitFor(() => requests.includes('/left'), { what: 'the site to be left' });
  });

  it('ends the exam on End Exam while an alert of the site is open', LIMIT, async () => {
    await client.main.invoke('navigate_exam_webview', { url: `http://127.0.0.1:${site.address().port}/exam` });
    await exam.waitFor('document.readyState === "complete" && location.pathname === "/exam"');
    reports = [];
    const shown = panelsShown();
    await click('ask-alert');
    await reported('ask-alert', 'asked');
    await waitFor(() => panelsShown() > shown, { what: 'the alert in the exam view' });
    const overlay = await client.page((t) => t.url === OVERLAY_PAGE);
    const box = await overlay.evaluate(`(() => {
      const r = document.getElementById('btn-end').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    clickInView(client.display, mainWindow, box.x, box.y);
    await client.main.waitFor(`document.querySelector('#app .card-title')?.textContent === 'Exam Ended'`, {
      timeout: 20000,
    });
    await waitFor(async () => (await client.targets()).every((t) => t.url !== OVERLAY_PAGE && !t.url.includes('/exam')), {
      what: 'both exam views closed',
    });
  });
});
