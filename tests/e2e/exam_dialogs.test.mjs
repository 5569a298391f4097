// The exam site's dialogs do not hold the client up. In exam mode, while
// each kind of dialog of the site is open (alert, confirm, prompt, the
// leave-page question), the monitor's checks go on running tools and the
// main page answers commands; the candidate answers with the keyboard (X
// events) and the answer reaches the site; End Exam ends the session while
// an alert is open.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, it } from 'node:test';
import { showStep } from './exam_step.mjs';
import { launchClient, sleep, waitFor } from './harness.mjs';
import { platformOfBuild, startPlatformForBuild } from './platform.mjs';
import { clickInView, examViewAt, xdotool } from './x11.mjs';

const OVERLAY_PAGE = 'app://localhost/exam-overlay.html';

// The report a page of the site posts (navigator.sendBeacon), or none.
async function reportIn(request) {
  let body = '';
  for await (const chunk of request) body += chunk;
  return request.method === 'POST' ? JSON.parse(body) : undefined;
}

// Takes the client into exam mode and its exam view to the site's /exam.
async function examPageInExamMode(client, port) {
  await showStep(client.main, 'exam');
  await client.page((t) => t.url === OVERLAY_PAGE);
  const examUrl = `http://127.0.0.1:${port}/exam`;
  assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url: examUrl }), { ok: true, value: null });
  return examViewAt(client, examUrl);
}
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
      const report = await reportIn(request);
      if (report) reports.push(report);
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(request.url === '/exam' ? EXAM_PAGE : '<!doctype html><title>Left</title>');
    });
    await new Promise((done) => site.listen(0, '127.0.0.1', done));
    client = await launchClient();
    client.main.cdp.Runtime.consoleAPICalled(({ args }) => {
      if (String(args[0]?.value).startsWith('[monitor] running checks')) cyclesStarted += 1;
    });
    ({ exam, mainWindow, examTop } = await examPageInExamMode(client, site.address().port));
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

// The client's memory: the resident size of its process and every process
// under it (the engine's renderers and helpers), in MB.
function clientMemory(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // the process has ended
    }
  }
  const tree = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [child, parent] of parents) {
      if (tree.has(parent) && !tree.has(child)) {
        tree.add(child);
        grew = true;
      }
    }
  }
  let kb = 0;
  for (const member of tree) {
    try {
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // the process has ended
    }
  }
  return kb / 1024;
}

// The panel asks as a browser's dialog does: one question at a time, named
// after the frame that asks, whatever the site's content policy, never for
// a frame the browser refuses dialogs, and never for a request or a page
// that has gone; an answer kept for the engine's own hooks serves only the
// page it was given on, and only for a short while.
describe("the exam site's dialog panel", () => {
  const settings = platformOfBuild();
  let platform;
  let client;
  let site;
  let port;
  let exam;
  let mainWindow;
  let examTop;
  let reports = [];
  let requests = [];
  // Each page the site serves knows its place in the order served.
  let pagesServed = 0;

  // Every frame answers the page's requests to ask, and reports the answer
  // to the site's server itself: while a frame waits for the candidate, the
  // renderer it shares with the page answers no debugger.
  const frameScript = () => `addEventListener('message', ({ data: { tag, kind, message } }) => {
    const answer = window[kind](message);
    navigator.sendBeacon('http://127.0.0.1:${port}/report', JSON.stringify({ what: tag, outcome: { answer: answer ?? null } }));
  });`;
  // Sends `count` dialog requests of `size` characters in waves, without
  // waiting for answers, and counts the answers.
  const FLOOD = `function flood(count, size, answered) {
    let sent = 0;
    let done = 0;
    const message = 'x'.repeat(size);
    (function wave() {
      for (let i = 0; i < 25 && sent < count; i++, sent++) {
        const request = new XMLHttpRequest();
        request.open('GET', 'orlix-dialog://exam-content/' + ['alert', 'confirm', 'prompt'][sent % 3] +
                     '?message=' + message + sent + '&value=');
        request.onloadend = () => answered(++done);
        request.send();
      }
      if (sent < count) setTimeout(wave, 50);
    })();
  }`;
  const page = (head = '') => `<!doctype html><head>${head}<title>Exam</title></head>
<script>const served = ${++pagesServed};</script>
<style>iframe { width: 60px; height: 30px } a { display: block; width: 200px; height: 30px }</style>
<a id="leave" href="/left">leave</a>
<iframe id="same" src="/frame"></iframe>
<iframe id="cross" src="http://localhost:${port}/frame"></iframe>
<iframe id="data" src="data:text/html,${encodeURIComponent(`<script>${frameScript()}</script>`)}"></iframe>
<iframe id="sandboxed-modals" sandbox="allow-scripts allow-modals" src="/frame"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts" src="/frame"></iframe>
<iframe id="written"></iframe>
<script>
  const report = (what, outcome) => navigator.sendBeacon('/report', JSON.stringify({ what, outcome }));
  const written = document.getElementById('written').contentDocument;
  written.write(${JSON.stringify(`<script>${frameScript()}</scr`)} + 'ipt>');
  written.close();
  function ask(tag, where, kind, message) {
    if (where === 'page') setTimeout(() => report(tag, { answer: window[kind](message) ?? null }));
    else document.getElementById(where).contentWindow.postMessage({ tag, kind, message }, '*');
  }
  function askBeforeLeaving(event) {
    report('leave', 'asked');
    event.preventDefault();
    event.returnValue = '';
  }
  ${FLOOD}
  const flooded = { answered: 0 };
  function floodFrom(source, count, size) {
    if (source === 'page') return flood(count, size, (n) => (flooded.answered = n));
    const worker = new Worker('/flood-worker.js');
    worker.onmessage = ({ data }) => (flooded.answered = data);
    worker.postMessage({ count, size });
  }
</script>`;

  before(async () => {
    if (!settings.skip) platform = await startPlatformForBuild();
    site = createServer(async (request, response) => {
      requests.push(request.url);
      const report = await reportIn(request);
      if (report) reports.push(report);
      const path = new URL(request.url, 'http://x').pathname;
      const headers = { 'content-type': 'text/html; charset=utf-8' };
      let content = '<!doctype html><title>Left</title>';
      if (path === '/frame') content = `<script>${frameScript()}</script>`;
      if (path === '/flood-worker.js') {
        headers['content-type'] = 'text/javascript';
        content = `${FLOOD}\nonmessage = ({ data: { count, size } }) => flood(count, size, postMessage);`;
      }
      if (path === '/exam' || path === '/other') content = page();
      if (path === '/policy-header') {
        headers['content-security-policy'] = "connect-src 'self'";
        content = page();
      }
      if (path === '/policy-meta') content = page(`<meta http-equiv="Content-Security-Policy" content="connect-src 'self'">`);
      response.writeHead(200, headers);
      response.end(content);
    });
    await new Promise((done) => site.listen(0, '127.0.0.1', done));
    port = site.address().port;
    client = await launchClient();
    ({ exam, mainWindow, examTop } = await examPageInExamMode(client, port));
  });
  after(async () => {
    await client?.stop();
    await platform?.close();
    site?.close();
  });

  // The questions shown so far: their kind and title.
  const shown = () =>
    [...client.stderr.matchAll(/the exam site opened an? (\w+) dialog(?:: (.*))?/g)].map(([, kind, title]) => ({ kind, title }));
  const reported = (what, outcome) =>
    waitFor(() => reports.some((r) => r.what === what && JSON.stringify(r.outcome) === JSON.stringify(outcome)), {
      timeout: 30000,
      what: `${what}: ${JSON.stringify(outcome)}`,
    });
  function type(...keys) {
    xdotool(client.display, 'windowfocus', '--sync', String(mainWindow));
    for (const key of keys) xdotool(client.display, ...key);
  }
  async function clickLeave() {
    const box = await exam.evaluate(`(() => {
      const r = document.getElementById('leave').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    })()`);
    clickInView(client.display, mainWindow, box.x, examTop + box.y);
  }
  async function navigateTo(path) {
    const url = `http://127.0.0.1:${port}${path}`;
    const served = pagesServed;
    assert.deepEqual(await client.main.invoke('navigate_exam_webview', { url }), { ok: true, value: null });
    await exam.waitFor(`typeof served === 'number' && served > ${served} && document.readyState === 'complete'`, {
      timeout: 30000,
    });
  }

  // The page asks `kind` and the candidate answers with `keys`: the page
  // waits for the answer, which it then gets.
  async function askedAndAnswered(tag, kind, keys, answer) {
    const before = shown().length;
    await exam.evaluate(`ask(${JSON.stringify(tag)}, 'page', ${JSON.stringify(kind)}, 'Still there?')`);
    await waitFor(() => shown().length > before, { what: `the page's ${kind} in the panel` });
    assert.ok(!reports.some((r) => r.what === tag), 'the page waits for the candidate');
    type(...keys);
    await reported(tag, { answer });
  }

  const says = () => `127.0.0.1:${port} says`;
  const embedded = 'An embedded page on this page says';
  const ok = [['key', 'Return']];
  const whoAsks = [
    { where: 'page', who: 'the exam page', kind: 'confirm', title: says, keys: ok, answer: true },
    { where: 'same', who: "a frame of the exam site's origin", kind: 'confirm', title: says, keys: ok, answer: true },
    {
      where: 'cross',
      who: 'a frame of another origin',
      kind: 'prompt',
      title: () => `An embedded page at localhost:${port} says`,
      keys: [['type', '14B'], ['key', 'Return']],
      answer: '14B',
    },
    { where: 'data', who: 'a data: frame', kind: 'confirm', title: () => embedded, keys: ok, answer: true },
    {
      where: 'sandboxed-modals',
      who: 'a sandboxed frame allowed modals',
      kind: 'confirm',
      title: () => embedded,
      keys: ok,
      answer: true,
    },
    { where: 'written', who: 'a frame the page wrote itself', kind: 'confirm', title: says, keys: ok, answer: true },
    { where: 'sandboxed', who: 'a sandboxed frame not allowed modals', kind: 'alert', title: null, answer: null },
    { where: 'sandboxed', who: 'a sandboxed frame not allowed modals', kind: 'confirm', title: null, answer: false },
    { where: 'sandboxed', who: 'a sandboxed frame not allowed modals', kind: 'prompt', title: null, answer: null },
  ];
  for (const { where, who, kind, title, keys, answer } of whoAsks) {
    const asked = title ? 'asks the candidate in its own name' : 'asks nothing, as the browser would not';
    it(`${kind} from ${who} ${asked}, and gives it the answer ${answer}`, LIMIT, async () => {
      const tag = `${where}-${kind}`;
      const before = shown().length;
      await exam.evaluate(`ask(${JSON.stringify(tag)}, ${JSON.stringify(where)}, ${JSON.stringify(kind)}, 'Your seat?')`);
      if (title) {
        await waitFor(() => shown().length > before, { what: `the ${kind} of ${who} in the panel` });
        assert.deepEqual(shown().slice(before), [{ kind, title: title() }]);
        assert.ok(!reports.some((r) => r.what === tag), 'the frame waits for the candidate');
        type(...keys);
      }
      await reported(tag, { answer });
      assert.equal(shown().length, before + (title ? 1 : 0));
    });
  }

  const policies = [
    { how: 'a header', path: '/policy-header' },
    { how: 'a meta tag', path: '/policy-meta' },
  ];
  for (const { how, path } of policies) {
    it(`asks the candidate on a page whose content policy, in ${how}, allows connections to itself only`, LIMIT, async () => {
      await navigateTo(path);
      await askedAndAnswered(`policy-${path}`, 'confirm', [['key', 'Return']], true);
      assert.deepEqual(shown().at(-1), { kind: 'confirm', title: says() });
    });
  }

  // Thousands of requests answer at once while one question is open; the
  // client's memory does not grow with them.
  const COUNT = 2000;
  const SIZE = 40000;
  const MEMORY_BOUND_MB = 300;
  for (const source of ['page', 'worker']) {
    it(`shows one question of a flood from the ${source}, answers every request, and keeps its memory`, LIMIT, async () => {
      await navigateTo('/exam');
      const before = shown().length;
      const start = clientMemory(client.child.pid);
      let grown = 0;
      await exam.evaluate(`floodFrom(${JSON.stringify(source)}, ${COUNT}, ${SIZE})`);
      const answeredAtOnce = await waitFor(
        async () => {
          grown = Math.max(grown, clientMemory(client.child.pid) - start);
          return grown > MEMORY_BOUND_MB || (await exam.evaluate('flooded.answered')) === COUNT - 1;
        },
        { timeout: 120000, interval: 250, what: `${COUNT - 1} requests answered at once` },
      );
      assert.ok(grown <= MEMORY_BOUND_MB, `the client grew by ${Math.round(grown)} MB`);
      assert.ok(answeredAtOnce);
      assert.equal(shown().length, before + 1);
      type(['key', 'Escape']);
      await exam.waitFor(`flooded.answered === ${COUNT}`, { timeout: 30000 });
      assert.ok(clientMemory(client.child.pid) - start <= MEMORY_BOUND_MB);
    });
  }

  // A question whose request has gone leaves the panel for the next one.
  const gone = [
    {
      what: 'its request is aborted',
      open: `window.stale = new XMLHttpRequest(); stale.open('GET', 'orlix-dialog://exam-content/confirm?message=Stale'); stale.send();`,
      end: () => exam.evaluate('stale.abort()'),
    },
    {
      what: 'its frame is removed',
      open: `window.staleFrame = document.createElement('iframe');
        staleFrame.srcdoc = "<script>const r = new XMLHttpRequest(); r.open('GET', 'orlix-dialog://exam-content/confirm?message=Stale'); r.send();</scr" + "ipt>";
        document.body.append(staleFrame);`,
      end: () => exam.evaluate('staleFrame.remove()'),
    },
    {
      what: 'its worker is ended',
      open: `window.staleWorker = new Worker(URL.createObjectURL(new Blob([
        "const r = new XMLHttpRequest(); r.open('GET', 'orlix-dialog://exam-content/confirm?message=Stale'); r.send();"])));`,
      end: () => exam.evaluate('staleWorker.terminate()'),
    },
    {
      what: 'the view leaves its page',
      open: `ask('stale', 'page', 'confirm', 'Stale')`,
      end: () => navigateTo('/other'),
    },
  ];
  for (const { what, open, end } of gone) {
    it(`takes a question away when ${what}`, LIMIT, async () => {
      await navigateTo('/exam');
      const before = shown().length;
      await exam.evaluate(open);
      await waitFor(() => shown().length > before, { what: 'the question in the panel' });
      await end();
      await askedAndAnswered(`after-${what}`, 'confirm', [['key', 'Return']], true);
    });
  }

  // The leave-page question reaches the engine's hook, which answers at
  // once; the candidate's OK is taken when the candidate leaves again.
  const guardLeaving = (on) => exam.evaluate(`${on ? 'add' : 'remove'}EventListener('beforeunload', askBeforeLeaving)`);
  const keptAnswers = [
    {
      what: 'given on another page',
      between: async () => {
        await guardLeaving(false);
        await navigateTo('/other');
        await guardLeaving(true);
      },
    },
    // An answer is kept for 30 seconds.
    { what: 'given a while ago', between: () => sleep(35000) },
  ];
  for (const { what, between } of keptAnswers) {
    it(`asks again before the page is left when the candidate's OK to leave was ${what}`, LIMIT, async () => {
      await navigateTo('/exam');
      await guardLeaving(true);
      reports = [];
      const before = shown().length;
      await clickLeave();
      await reported('leave', 'asked');
      await waitFor(() => shown().length > before, { what: 'the leave-page question' });
      type(['key', 'Return']);
      await between();
      reports = [];
      const asked = shown().length;
      await clickLeave();
      await reported('leave', 'asked');
      await waitFor(() => shown().length > asked, { what: 'the leave-page question again' });
      assert.ok(!requests.includes('/left'), 'the page is not left');
      type(['key', 'Escape']);
      await guardLeaving(false);
    });
  }
});
