// Device sign-in from code to welcome card: the real client against the
// stand-in platform over HTTPS.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchClient, waitFor } from './harness.mjs';
import { platformOfBuild, startPlatformForBuild } from './platform.mjs';

const settings = platformOfBuild();
const EXAM_USER_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/131.0.6778.205 Safari/537.36 orlix.halvane';

describe('device sign-in', { skip: settings.skip }, () => {
  let platform;
  let client;
  let code;

  before(async () => {
    platform = await startPlatformForBuild();
    client = await launchClient();
  });
  after(async () => {
    await client?.stop();
    await platform?.close();
  });

  it('shows a device code with its QR image and polls the platform for it', async () => {
    code = await client.main.waitFor(
      `(() => { const t = document.getElementById('device-code')?.textContent; return /^[A-Z2-9]{6}$/.test(t) && t; })()`,
    );
    const image = await client.main.waitFor(`(() => {
      const qr = document.getElementById('device-qr');
      return qr && qr.complete && qr.naturalWidth > 0 && { src: qr.src.slice(0, 22), width: qr.naturalWidth };
    })()`);
    assert.deepEqual(image, { src: 'data:image/png;base64,', width: 200 });
    assert.equal(await client.main.evaluate(`document.getElementById('timer-text').textContent.length`), 4);
    await waitFor(() => platform.state().activationRequests.some((r) => r.code === code), { what: 'a poll for the code' });
    assert.equal(platform.state().codes[code]?.status, 'pending');
  });

  it('moves on to the welcome card once the code is approved on the platform', async () => {
    // The approval goes through the platform's own form, as a person's would.
    const response = await approveThroughForm(platform, code);
    assert.equal(response.status, 200);
    const title = await client.main.waitFor(
      `document.querySelector('#btn-begin') && document.querySelector('.welcome-title').textContent`,
    );
    assert.equal(title, 'Orlix Halvane');
  });

  it('puts the session cookies into the main view with the Secure, HttpOnly and SameSite it was given', async () => {
    const token = platform.state().codes[code].token;
    const cookies = await waitFor(async () => {
      const { cookies: all } = await client.main.cdp.Network.getAllCookies();
      const mine = all.filter((c) => c.name === 'jwt' || c.name === 'orlix_session');
      return mine.length === 2 && mine;
    }, { what: 'the injected cookies' });
    const jwt = cookies.find((c) => c.name === 'jwt');
    const session = cookies.find((c) => c.name === 'orlix_session');
    assert.equal(jwt.value, token);
    assert.deepEqual(
      cookies.map((c) => [c.name, c.domain, c.path, c.secure, c.httpOnly, c.sameSite, c.session]).sort(),
      [
        ['jwt', 'localhost', '/', true, true, 'Lax', false],
        ['orlix_session', 'localhost', '/', true, true, 'Strict', true],
      ],
    );
  });

  it('gives the exam view the session cookies as well, with the exam user agent', async () => {
    const { token } = platform.state().codes[code];
    const examUrl = `${platform.webOrigin}/exam`;
    assert.deepEqual(await client.main.invoke('create_exam_webview', { examUrl }), { ok: true, value: null });
    const request = await waitFor(() => platform.state().examRequests.find((r) => r.path === '/exam'), {
      what: 'the exam page request',
    });
    const cookies = Object.fromEntries((request.cookie ?? '').split(/;\s*/).map((pair) => pair.split('=')));
    assert.equal(cookies.jwt, token);
    assert.match(cookies.orlix_session ?? '', /^[0-9a-f]{32}$/);
    assert.equal(request.userAgent, EXAM_USER_AGENT);
    assert.deepEqual(await client.main.invoke('destroy_exam_webview'), { ok: true, value: null });
  });

  it('fetches the trust configuration with the activation token and puts it in force', async () => {
    const token = platform.state().codes[code].token;
    const request = await waitFor(
      () => platform.state().trustConfigRequests.find((r) => r.cookie === `jwt=${token}`),
      { what: 'the trust-configuration request' },
    );
    assert.equal(request.authorized, true);
    await waitFor(() => client.stderr.includes('[Orlix] trust-config: applied remote config v7 (2 orgs)\n'), {
      what: 'the applied line',
    });
  });

  it("judges the clean machine's services by the platform's rules and flags none", async () => {
    assert.deepEqual(await client.main.invoke('check_blocked_services'), { ok: true, value: [] });
  });

  it('never writes the token or a cookie value to its output', () => {
    const { token } = platform.state().codes[code];
    const output = client.stdout + client.stderr;
    assert.equal(output.includes(token), false);
    assert.equal(output.includes(token.split('.')[2]), false);
    assert.doesNotMatch(client.stderr, /skipping unparseable|failed to inject/);
  });
});

async function approveThroughForm(platform, code) {
  const { request } = await import('node:https');
  const { readFileSync } = await import('node:fs');
  const body = `code=${code.toLowerCase()}`;
  return new Promise((resolve, reject) => {
    const outgoing = request(
      `${platform.webOrigin}/activate`,
      {
        method: 'POST',
        ca: readFileSync(platform.caFile),
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) },
      },
      (response) => {
        response.resume();
        response.on('end', () => resolve({ status: response.statusCode }));
      },
    );
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}
