#!/usr/bin/env node
// The stand-in for the assessment platform, on loopback only. Two HTTPS
// origins like the real platform's:
//   web origin: "/" (front page: approval form and exam view), "/activate"
//               (approval form, POST code=XXXXXX), "/exam", and the control
//               API for tests under "/__control/".
//   API origin: "/member/api/members/app/activate/<code>" (202 pending, 200
//               with the "jwt" and session cookies once approved, 410 expired)
//               and "/member/api/admin/trust-config" (a TrustConfig for a valid
//               "jwt" cookie, 401 without one).
// Run `node server.mjs --help` for its options.
import { createHmac, randomBytes } from 'node:crypto';
import { createServer } from 'node:https';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureCertificates } from './certs.mjs';
import { approvalPage, examPage, homePage } from './pages.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const DEFAULT_WEB_PORT = 47410;
export const DEFAULT_API_PORT = 47411;
export const DEFAULT_CERT_DIR = resolve(HERE, '../../build/platform-server');
const LOOPBACK = '127.0.0.1';

const ACTIVATE_PREFIX = '/member/api/members/app/activate/';
const TRUST_CONFIG_PATH = '/member/api/admin/trust-config';
const CODE_PATTERN = /^[A-Z2-9]{6}$/;
const TOKEN_LIFETIME_S = 24 * 3600;

/** What the platform answers for a good token unless a test scripts otherwise. */
export const DEFAULT_TRUST_CONFIG = {
  version: 7,
  trusted_publishers: [
    { org: ['Orlix Test Publisher'], mode: 'allow_all' },
    { org: ['Microsoft Corporation'], mode: 'allow_except', deny_tools: ['quickassist.exe', 'narrator.exe'] },
  ],
  unsigned_service_allow: ['spooler'],
};

const base64url = (data) => Buffer.from(data).toString('base64url');

function parseCookies(header) {
  const cookies = {};
  for (const part of (header ?? '').split(';')) {
    const equals = part.indexOf('=');
    if (equals < 0) continue;
    const name = part.slice(0, equals).trim();
    if (name && !(name in cookies)) cookies[name] = part.slice(equals + 1).trim();
  }
  return cookies;
}

async function readBody(request, limit = 64 * 1024) {
  let body = '';
  for await (const chunk of request) {
    body += chunk;
    if (body.length > limit) throw new Error('body too large');
  }
  return body;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

class Platform {
  constructor() {
    this.secret = randomBytes(32);
    this.reset();
  }

  reset() {
    this.codes = new Map(); // code -> {status, token, session, lastPolled}
    this.activationRequests = [];
    this.trustConfigRequests = [];
    this.examRequests = [];
    this.activationScript = []; // {status?, delayMs?} consumed one per request
    this.trustConfigScript = []; // {status?, delayMs?, malformed?, config?, body?} one per request
    this.trustConfig = DEFAULT_TRUST_CONFIG;
  }

  issueToken(code) {
    const now = Math.floor(Date.now() / 1000);
    const head = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const claims = base64url(JSON.stringify({ sub: `device:${code}`, iat: now, exp: now + TOKEN_LIFETIME_S }));
    const signature = createHmac('sha256', this.secret).update(`${head}.${claims}`).digest('base64url');
    return `${head}.${claims}.${signature}`;
  }

  tokenValid(token) {
    const parts = (token ?? '').split('.');
    if (parts.length !== 3) return false;
    const expected = createHmac('sha256', this.secret).update(`${parts[0]}.${parts[1]}`).digest('base64url');
    if (expected !== parts[2]) return false;
    try {
      return JSON.parse(Buffer.from(parts[1], 'base64url').toString()).exp > Date.now() / 1000;
    } catch {
      return false;
    }
  }

  entry(code) {
    if (!this.codes.has(code)) this.codes.set(code, { status: 'pending', lastPolled: 0 });
    return this.codes.get(code);
  }

  approve(code) {
    const entry = this.entry(code);
    if (entry.status === 'expired') return { ok: false, message: `Code ${code} has expired` };
    if (entry.status !== 'approved') {
      entry.status = 'approved';
      entry.token = this.issueToken(code);
      entry.session = randomBytes(16).toString('hex');
    }
    return { ok: true, message: `Device ${code} approved` };
  }

  /** The code polled most recently that is still waiting for approval. */
  latestPending() {
    let latest = null;
    for (const [code, entry] of this.codes) {
      if (entry.status === 'pending' && (!latest || entry.lastPolled >= latest.lastPolled)) latest = { code, ...entry };
    }
    return latest?.code ?? null;
  }

  state() {
    return {
      codes: Object.fromEntries([...this.codes].map(([code, e]) => [code, { status: e.status, token: e.token ?? null }])),
      activationRequests: this.activationRequests,
      trustConfigRequests: this.trustConfigRequests,
      examRequests: this.examRequests,
    };
  }
}

function send(response, status, body = '', headers = {}) {
  const type = typeof body === 'string' ? 'text/plain; charset=utf-8' : 'application/json';
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
  response.end(text);
}

const html = (response, status, text) => send(response, status, text, { 'Content-Type': 'text/html; charset=utf-8' });

async function serveApi(platform, request, response) {
  const url = new URL(request.url, 'https://api.invalid');
  if (request.method === 'GET' && url.pathname.startsWith(ACTIVATE_PREFIX)) {
    const code = decodeURIComponent(url.pathname.slice(ACTIVATE_PREFIX.length));
    platform.activationRequests.push({ code, at: Date.now() });
    const scripted = platform.activationScript.shift();
    if (scripted?.delayMs) await sleep(scripted.delayMs);
    if (scripted?.status) return send(response, scripted.status, { status: 'scripted' });
    if (!CODE_PATTERN.test(code)) return send(response, 404, { status: 'unknown' });
    const entry = platform.entry(code);
    entry.lastPolled = Date.now();
    if (entry.status === 'expired') return send(response, 410, { status: 'expired' });
    if (entry.status === 'pending') return send(response, 202, { status: 'pending' });
    response.setHeader('Set-Cookie', [
      `jwt=${entry.token}; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=${TOKEN_LIFETIME_S}`,
      `orlix_session=${entry.session}; Path=/; Secure; HttpOnly; SameSite=Strict`,
    ]);
    return send(response, 200, { status: 'approved' });
  }
  if (request.method === 'GET' && url.pathname === TRUST_CONFIG_PATH) {
    const cookie = request.headers.cookie ?? null;
    const token = parseCookies(cookie).jwt;
    const record = { cookie, authorized: platform.tokenValid(token), at: Date.now() };
    platform.trustConfigRequests.push(record);
    const scripted = platform.trustConfigScript.shift() ?? {};
    if (scripted.delayMs) await sleep(scripted.delayMs);
    if (scripted.status) return send(response, scripted.status, { error: 'scripted failure' });
    if (!record.authorized) return send(response, 401, { error: 'a valid jwt cookie is required' });
    if (scripted.malformed) return send(response, 200, '{"version": 8, "trusted_publishers": [', {
      'Content-Type': 'application/json',
    });
    if (scripted.body !== undefined) return send(response, 200, scripted.body, { 'Content-Type': 'application/json' });
    return send(response, 200, scripted.config ?? platform.trustConfig);
  }
  return send(response, 404, { error: 'not found' });
}

async function serveControl(platform, request, response, path) {
  const input = request.method === 'POST' ? await readBody(request) : '';
  let body = {};
  if (input.trim()) {
    try {
      body = JSON.parse(input);
    } catch {
      return send(response, 400, { error: 'the control API takes JSON' });
    }
  }
  const [action, argument] = path.split('/');
  if (request.method === 'GET' && action === 'state') return send(response, 200, platform.state());
  if (request.method !== 'POST') return send(response, 405, { error: 'use POST' });
  switch (action) {
    case 'approve': {
      const code = argument ? decodeURIComponent(argument).toUpperCase() : platform.latestPending();
      if (!code) return send(response, 409, { error: 'no device code is waiting for approval' });
      const outcome = platform.approve(code);
      return send(response, outcome.ok ? 200 : 409, { code, ...outcome });
    }
    case 'expire': {
      const code = decodeURIComponent(argument ?? '').toUpperCase();
      platform.entry(code).status = 'expired';
      return send(response, 200, { code });
    }
    case 'activation':
      platform.activationScript.push(...(body.answers ?? [body]));
      return send(response, 200, { queued: platform.activationScript.length });
    case 'trust-config':
      if (body.config) platform.trustConfig = body.config;
      platform.trustConfigScript.push(...(body.answers ?? []));
      return send(response, 200, { queued: platform.trustConfigScript.length });
    case 'reset':
      platform.reset();
      return send(response, 200, {});
    default:
      return send(response, 404, { error: 'unknown control action' });
  }
}

async function serveWeb(platform, request, response) {
  const url = new URL(request.url, 'https://web.invalid');
  if (url.pathname.startsWith('/__control/')) return serveControl(platform, request, response, url.pathname.slice(11));
  if (request.method === 'POST' && url.pathname === '/activate') {
    const form = new URLSearchParams(await readBody(request));
    const code = (form.get('code') ?? '').trim().toUpperCase();
    if (!CODE_PATTERN.test(code)) return html(response, 400, approvalPage({ message: 'That is not a device code', ok: false }));
    const outcome = platform.approve(code);
    return html(response, outcome.ok ? 200 : 409, approvalPage(outcome));
  }
  if (request.method !== 'GET') return send(response, 405, 'method not allowed');
  const cookieToken = parseCookies(request.headers.cookie).jwt_token;
  if (url.pathname === '/' || url.pathname === '/exam') {
    platform.examRequests.push({
      path: url.pathname,
      cookieToken: cookieToken ?? null,
      cookie: request.headers.cookie ?? null,
      userAgent: request.headers['user-agent'] ?? null,
      at: Date.now(),
    });
    return html(response, 200, url.pathname === '/' ? homePage({ cookieToken }) : examPage({ cookieToken }));
  }
  if (url.pathname === '/activate') return html(response, 200, approvalPage());
  return send(response, 404, 'not found');
}

function listen(handler, credentials, port, platform) {
  const server = createServer(credentials, (request, response) => {
    handler(platform, request, response).catch((error) => {
      if (!response.headersSent) send(response, 500, { error: String(error.message ?? error) });
      else response.destroy();
    });
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, LOOPBACK, () => done(server));
  });
}

/**
 * Starts both origins on 127.0.0.1 (port 0 picks a free one). Answers the
 * origins, the CA file, the platform's state and its controls, and close().
 */
export async function startPlatformServer({
  webPort = DEFAULT_WEB_PORT,
  apiPort = DEFAULT_API_PORT,
  certDir = DEFAULT_CERT_DIR,
} = {}) {
  const { caFile, cert, key } = ensureCertificates(certDir);
  const platform = new Platform();
  const web = await listen(serveWeb, { cert, key }, webPort, platform);
  let api;
  try {
    api = await listen(serveApi, { cert, key }, apiPort, platform);
  } catch (error) {
    web.close();
    throw error;
  }
  const origin = (server) => `https://localhost:${server.address().port}`;
  return {
    webOrigin: origin(web),
    apiOrigin: origin(api),
    caFile,
    platform,
    addresses: () => [web.address(), api.address()],
    approve: (code) => platform.approve(code),
    expire: (code) => {
      platform.entry(code).status = 'expired';
    },
    state: () => platform.state(),
    close: async () => {
      for (const server of [web, api]) {
        server.closeAllConnections?.();
        await new Promise((done) => server.close(done));
      }
    },
  };
}

function usage() {
  return `Usage: node server.mjs [--web-port N] [--api-port N] [--cert-dir DIR]
Serves the stand-in platform on https://localhost (127.0.0.1 only).
Defaults: web port ${DEFAULT_WEB_PORT}, API port ${DEFAULT_API_PORT}, certificates in ${DEFAULT_CERT_DIR}.`;
}

async function main(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (flag === '--help' || flag === '-h') return console.log(usage());
    if (flag === '--web-port') options.webPort = Number(value);
    else if (flag === '--api-port') options.apiPort = Number(value);
    else if (flag === '--cert-dir') options.certDir = resolve(value);
    else throw new Error(`unknown option ${flag}\n${usage()}`);
    i++;
  }
  const server = await startPlatformServer(options);
  console.log(`Stand-in platform ready
  approval page:     ${server.webOrigin}/activate
  API:               ${server.apiOrigin}/member/api
  test CA:           ${server.caFile}
  approve the code on screen:
    curl --cacert ${server.caFile} -X POST ${server.webOrigin}/__control/approve`);
  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(error.message ?? error);
    process.exit(1);
  });
}
