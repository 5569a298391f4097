// Runs the real client under Xvfb and drives its pages over Qt WebEngine's
// remote-debugging port (test builds only).
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import CDP from 'chrome-remote-interface';
import { virtualDisplayEnvironment } from '../../scripts/virtual-display.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const BINARY = join(ROOT, 'build', 'app-orlix-halvane');
export const APP_PAGE = 'app://localhost/index.html';

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function waitFor(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

let xvfb = null;
// A display for the client: the caller's, or one Xvfb started once per run.
async function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (xvfb) return xvfb.display;
  for (let n = 90; n < 140; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    try {
      await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), { timeout: 5000, what: 'Xvfb' });
    } catch {
      child.kill();
      continue;
    }
    child.unref();
    process.on('exit', () => child.kill());
    xvfb = { display: `:${n}`, child };
    return xvfb.display;
  }
  throw new Error('no free X display for Xvfb');
}

// Starts the client on a fresh copy of the default simulated machine and
// connects to its main page. It runs as run.sh runs it on a virtual display
// (scripts/virtual-display.mjs), on whichever display it gets. The
// benchmarks start another program the same way (`binary`, with its own
// main page and readiness).
const APP_READY = 'document.readyState === "complete" && !!document.querySelector("#app")';
export async function launchClient({
  env = {},
  args = [],
  binary = BINARY,
  isMainPage = (target) => target.url === APP_PAGE,
  ready = APP_READY,
} = {}) {
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'orlix-e2e-'));
  const machinePath = join(home, 'machine.json');
  const xDisplay = env.DISPLAY ?? (await display());
  copyFileSync(join(ROOT, 'resources', 'sim', 'default-machine.json'), machinePath);
  const spawnedAt = Date.now();
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      DISPLAY: xDisplay,
      HOME: home,
      XDG_RUNTIME_DIR: home,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      ...virtualDisplayEnvironment(process.env),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ORLIX_SIM_MACHINE: machinePath,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const client = new Client(child, port, env.ORLIX_SIM_MACHINE ?? machinePath, home);
  client.display = xDisplay;
  client.spawnedAt = spawnedAt;
  child.stdout.on('data', (chunk) => (client.stdout += chunk));
  child.stderr.on('data', (chunk) => (client.stderr += chunk));
  try {
    client.main = await client.page(isMainPage);
    await client.main.waitFor(ready);
  } catch (error) {
    await client.stop();
    throw new Error(`${error.message}\n--- client stderr ---\n${client.stderr}`);
  }
  return client;
}

class Client {
  constructor(child, port, machinePath, home) {
    this.child = child;
    this.home = home;
    this.port = port;
    this.machinePath = machinePath;
    this.stdout = '';
    this.stderr = '';
    this.sessions = [];
    this.exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  }

  readMachine() {
    return JSON.parse(readFileSync(this.machinePath, 'utf8'));
  }

  // Changes the simulated machine in one rename, as the machine's own writers do.
  changeMachine(change) {
    const machine = this.readMachine();
    change(machine);
    writeFileSync(`${this.machinePath}.e2e`, JSON.stringify(machine, null, 2));
    renameSync(`${this.machinePath}.e2e`, this.machinePath);
  }

  async targets() {
    const response = await fetch(`http://127.0.0.1:${this.port}/json/list`);
    return response.json();
  }

  // Connects to the first page target that `match` accepts.
  async page(match, options = {}) {
    const target = await waitFor(
      async () => (await this.targets()).find((t) => t.type === 'page' && match(t)),
      { what: 'page target', ...options },
    );
    const cdp = await CDP({ host: '127.0.0.1', port: this.port, target: target.id });
    await cdp.Runtime.enable();
    const session = new PageSession(cdp, target);
    this.sessions.push(session);
    return session;
  }

  async stop() {
    for (const session of this.sessions) await session.cdp.close().catch(() => {});
    if (this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}

class PageSession {
  constructor(cdp, target) {
    this.cdp = cdp;
    this.target = target;
  }

  // Evaluates an expression in the page (promises awaited) and returns its value.
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.cdp.Runtime.evaluate({
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) {
      const description = exceptionDetails.exception?.description ?? exceptionDetails.text;
      throw new Error(`page threw: ${description}`);
    }
    return result.value;
  }

  // Invokes a command through the page's bridge: {ok, value} or {ok: false, error}.
  invoke(command, args = {}) {
    return this.evaluate(
      `window.__ORLIX_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})` +
        '.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))',
    );
  }

  waitFor(expression, options = {}) {
    return waitFor(() => this.evaluate(expression), { what: expression, ...options });
  }
}
