// The program starts, serves its pages under the policy and answers commands.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient } from './harness.mjs';

describe('main window', () => {
  let client;
  before(async () => {
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
  });

  it('renders the page shell under the policy with its module script', async () => {
    const page = await client.main.evaluate(`({
      title: document.title,
      policy: document.head.firstElementChild.outerHTML,
      modules: [...document.querySelectorAll('script[type=module]')].map((s) => s.src),
      wizard: !!document.querySelector('#app .wizard .wizard-header'),
    })`);
    assert.equal(page.title, 'Orlix Halvane');
    assert.match(page.policy, /^<meta http-equiv="Content-Security-Policy" content="default-src 'self' app: asset: /);
    assert.match(page.policy, /script-src 'self' app: asset: 'sha256-[A-Za-z0-9+/]{43}='/);
    assert.equal(page.modules.length, 1);
    assert.match(page.modules[0], /^app:\/\/localhost\/assets\/index-[\w-]+\.js$/);
    assert.ok(page.wizard, 'the script rendered the sign-in frame');
  });

  it('refuses string evaluation in the page', async () => {
    // A string timer runs outside the debugger's evaluation, under the page's own policy.
    const outcome = await client.main.evaluate(`new Promise((resolve) => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      window.__evalRan = false;
      setTimeout('window.__evalRan = true', 0);
      setTimeout(() => resolve({ ran: window.__evalRan, violations }), 200);
    })`);
    assert.equal(outcome.ran, false);
    assert.ok(outcome.violations.some((d) => d.startsWith('script-src')), JSON.stringify(outcome.violations));
  });

  it('answers a command over the bridge', async () => {
    assert.deepEqual(await client.main.invoke('check_accessibility_permission'), { ok: true, value: 'granted' });
  });

  it('answers an unknown command with not found, and argument errors with their text', async () => {
    assert.deepEqual(await client.main.invoke('nope'), { ok: false, error: 'Command nope not found' });
    const missing = await client.main.invoke('record_violation', { message: 'm' });
    assert.deepEqual(missing, {
      ok: false,
      error: 'invalid args `kind` for command `record_violation`: command record_violation missing required key kind',
    });
  });

  it('delivers an event to a listen handler', async () => {
    const payload = await client.main.evaluate(`new Promise((resolve) => {
      window.__ORLIX__.event.listen('e2e-ping', (event) => resolve(event.payload))
        .then(() => window.__ORLIX__.event.emit('e2e-ping', { n: 5 }));
    })`);
    assert.deepEqual(payload, { n: 5 });
  });

  it('keeps the order of what a page is sent: its own event before the answer to the emit, answers of UI and pool commands alike', async () => {
    const order = await client.main.evaluate(`(async () => {
      const seen = [];
      await window.__ORLIX__.event.listen('e2e-order', () => seen.push('event'));
      const pooled = window.__ORLIX_IPC__.invoke('check_is_vm').then(() => seen.push('pool answer'));
      await window.__ORLIX__.event.emit('e2e-order', {}).then(() => seen.push('emit answer'));
      seen.push('ui answer ' + (await window.__ORLIX_IPC__.invoke('check_accessibility_permission')));
      await pooled;
      return seen;
    })()`);
    const at = (entry) => order.indexOf(entry);
    assert.ok(at('event') >= 0 && at('event') < at('emit answer'), JSON.stringify(order));
    assert.ok(at('ui answer granted') > at('emit answer') && at('pool answer') >= 0, JSON.stringify(order));
  });

  it('refuses a framework command outside the permission list', async () => {
    assert.deepEqual(await client.main.invoke('plugin:window|close'), {
      ok: false,
      error: 'Command plugin:window|close not allowed by ACL',
    });
  });

  it('refuses command messages from a page that is not the app', async () => {
    // The bridge globals exist only on app pages; the raw channel refuses others.
    const before = client.stderr.length;
    await client.main.evaluate(`location.href = 'http://localhost:1/'`);
    await client.main.waitFor(`location.href.startsWith('chrome-error:') || location.host === 'localhost:1'`);
    const exposed = await client.main.evaluate(`typeof window.__ORLIX_IPC__`);
    assert.equal(exposed, 'undefined');
    // Back to the app for the tests after this one.
    await client.main.evaluate(`location.href = 'app://localhost/index.html'`);
    await client.main.waitFor(`location.href === 'app://localhost/index.html' && !!window.__ORLIX_IPC__`);
    assert.equal(client.stderr.slice(before).includes('blocked top-level navigation'), false);
  });

  it('blocks a top-level navigation away from the app and logs it', async () => {
    await client.main.evaluate(`location.href = 'https://example.com/'`);
    await client.main.evaluate(`new Promise((r) => setTimeout(r, 300))`);
    assert.equal(await client.main.evaluate('location.href'), 'app://localhost/index.html');
    assert.match(client.stderr, /\[Orlix\] blocked top-level navigation to: https:\/\/example\.com\//);
  });
});

describe('overlay page', () => {
  let client;
  before(async () => {
    client = await launchClient();
    await client.main.evaluate(`location.href = '/exam-overlay.html'`);
    await client.main.waitFor(`location.pathname === '/exam-overlay.html' && document.readyState === 'complete'`);
  });
  after(async () => {
    await client?.stop();
  });

  it('runs its inline script by its hash and styles it by a fresh nonce', async () => {
    const state = await client.main.evaluate(`({
      dots: document.querySelectorAll('#dots .dot').length,
      nonce: document.querySelector('style').nonce,
      policy: document.head.firstElementChild.getAttribute('content'),
      api: ['deepLink', 'opener', 'shell'].every((k) => k in window.__ORLIX__),
    })`);
    assert.ok(state.dots > 0, 'the inline script built the strike dots');
    assert.match(state.nonce, /^\d+$/);
    assert.ok(state.policy.includes(`'nonce-${state.nonce}'`));
    assert.ok(state.api, 'the global API object has its plugin members');
  });

  it('refuses an inline script whose hash is not in the policy', async () => {
    const outcome = await client.main.evaluate(`new Promise((resolve) => {
      const original = document.querySelector('script:not([src])').textContent;
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      window.__changedRan = false;
      const changed = document.createElement('script');
      changed.textContent = original + '\\nwindow.__changedRan = true;';
      document.body.appendChild(changed);
      setTimeout(() => resolve({ ran: window.__changedRan, violations }), 300);
    })`);
    assert.equal(outcome.ran, false);
    assert.ok(outcome.violations.some((d) => d.startsWith('script-src')), JSON.stringify(outcome.violations));
  });
});
