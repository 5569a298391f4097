// The stand-in platform answers like the platform the client expects.
import assert from 'node:assert/strict';
import { request } from 'node:https';
import { readFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DEFAULT_TRUST_CONFIG, startPlatformServer } from './server.mjs';

let server;
let ca;

function get(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const outgoing = request(url, { method, headers, ca }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (text += chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, text }));
    });
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}

const activate = (code) => get(`${server.apiOrigin}/member/api/members/app/activate/${code}`);
const trustConfig = (cookie) =>
  get(`${server.apiOrigin}/member/api/admin/trust-config`, { headers: cookie ? { Cookie: cookie } : {} });
const control = (path, body) =>
  get(`${server.webOrigin}/__control/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

before(async () => {
  server = await startPlatformServer({ webPort: 0, apiPort: 0, certDir: mkdtempSync(join(tmpdir(), 'orlix-certs-')) });
  ca = readFileSync(server.caFile);
});
after(() => server.close());

describe('activation', () => {
  it('answers 202 while pending, 200 with the jwt and a session cookie once approved, 410 once expired', async () => {
    assert.equal((await activate('ABC234')).status, 202);
    const approved = await control('approve');
    assert.equal(JSON.parse(approved.text).code, 'ABC234');

    const answer = await activate('ABC234');
    assert.equal(answer.status, 200);
    const cookies = answer.headers['set-cookie'];
    assert.equal(cookies.length, 2);
    assert.match(cookies[0], /^jwt=[\w-]+\.[\w-]+\.[\w-]+; Path=\/; Secure; HttpOnly; SameSite=Lax; Max-Age=\d+$/);
    assert.match(cookies[1], /^orlix_session=[0-9a-f]{32}; Path=\/; Secure; HttpOnly; SameSite=Strict$/);

    await control('expire/XYZ789');
    assert.equal((await activate('XYZ789')).status, 410);
    assert.equal((await activate('not-a-code')).status, 404);
  });

  it('approves a code typed into the approval form', async () => {
    await activate('FORM23');
    const page = await get(`${server.webOrigin}/activate`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'code=form23',
    });
    assert.equal(page.status, 200);
    assert.match(page.text, /Device FORM23 approved/);
    assert.equal((await activate('FORM23')).status, 200);
  });

  it('can be told to answer late or with another status', async () => {
    await control('activation', { answers: [{ status: 503 }, { delayMs: 300 }] });
    assert.equal((await activate('SLOW23')).status, 503);
    const started = Date.now();
    assert.equal((await activate('SLOW23')).status, 202);
    assert.ok(Date.now() - started >= 250);
  });
});

describe('trust configuration', () => {
  let jwt;
  before(async () => {
    await activate('TRUST2');
    await control('approve/TRUST2');
    jwt = server.state().codes.TRUST2.token;
  });

  it('answers the configuration for a valid jwt cookie and records the cookie it saw', async () => {
    const answer = await trustConfig(`jwt=${jwt}`);
    assert.equal(answer.status, 200);
    assert.deepEqual(JSON.parse(answer.text), DEFAULT_TRUST_CONFIG);
    assert.deepEqual(server.state().trustConfigRequests.at(-1).cookie, `jwt=${jwt}`);
  });

  it('refuses a request without a valid token', async () => {
    assert.equal((await trustConfig()).status, 401);
    assert.equal((await trustConfig(`jwt=${jwt}x`)).status, 401);
  });

  it('plays scripted failures in order: 503, malformed JSON, then the configuration again', async () => {
    await control('trust-config', { answers: [{ status: 503 }, { malformed: true }] });
    assert.equal((await trustConfig(`jwt=${jwt}`)).status, 503);
    const malformed = await trustConfig(`jwt=${jwt}`);
    assert.equal(malformed.status, 200);
    assert.throws(() => JSON.parse(malformed.text));
    assert.equal((await trustConfig(`jwt=${jwt}`)).status, 200);
  });
});

describe('exam page', () => {
  it('shows the token it received in the jwt_token cookie, escaped', async () => {
    const page = await get(`${server.webOrigin}/`, { headers: { Cookie: 'jwt_token=a<b' } });
    assert.equal(page.status, 200);
    assert.match(page.text, /<span id="cookie-token" class="token">a&#60;b<\/span>/);
    assert.match(page.text, /<form method="post" action="\/activate">/);
  });
});

it('listens on loopback only', () => {
  assert.deepEqual(server.addresses().map((a) => a.address), ['127.0.0.1', '127.0.0.1']);
});
