// X11 helpers for the end-to-end tests: the X server's own mouse and keys
// (xdotool), the top-level windows, and a window manager's close.
//
// Closes a window the way a window manager's close button does: a
// WM_DELETE_WINDOW client message, spoken directly in the X11 protocol over
// the display's local socket (the test display has no window manager, and
// xdotool can only destroy a window, which no program sees as a close).
import { execFileSync } from 'node:child_process';
import { connect } from 'node:net';
import { waitFor } from './harness.mjs';

const pad4 = (n) => (4 - (n % 4)) % 4;

class X11Connection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiters = [];
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.wake();
    });
    socket.on('error', (error) => this.fail(error));
  }

  static async open(display) {
    const number = /^:(\d+)/.exec(display)?.[1];
    if (number === undefined) throw new Error(`not a local display: ${display}`);
    const socket = connect(`/tmp/.X11-unix/X${number}`);
    await new Promise((done, fail) => socket.once('connect', done).once('error', fail));
    const x = new X11Connection(socket);
    // Set-up: little-endian, protocol 11.0, no authorisation.
    const setup = Buffer.alloc(12);
    setup.write('l', 0, 'latin1');
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await x.take(8);
    if (head[0] !== 1) throw new Error(`the X server refused the connection (status ${head[0]})`);
    await x.take(head.readUInt16LE(6) * 4);
    return x;
  }

  wake() {
    const waiter = this.waiters[0];
    if (waiter && this.buffer.length >= waiter.size) {
      this.waiters.shift();
      const bytes = this.buffer.subarray(0, waiter.size);
      this.buffer = this.buffer.subarray(waiter.size);
      waiter.done(bytes);
      this.wake();
    }
  }

  fail(error) {
    for (const waiter of this.waiters.splice(0)) waiter.fail(error);
  }

  take(size) {
    return new Promise((done, fail) => {
      this.waiters.push({ size, done, fail });
      this.wake();
    });
  }

  // A reply or an error: both are 32 bytes for the requests used here.
  async reply() {
    const packet = await this.take(32);
    if (packet[0] === 0) throw new Error(`X error ${packet[1]} for request ${packet[10]}`);
    return packet;
  }

  async internAtom(name) {
    const length = Buffer.byteLength(name, 'latin1');
    const request = Buffer.alloc(8 + length + pad4(length));
    request[0] = 16; // InternAtom
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(length, 4);
    request.write(name, 8, 'latin1');
    this.socket.write(request);
    return (await this.reply()).readUInt32LE(8);
  }

  sendDeleteWindow(window, protocols, deleteWindow) {
    const request = Buffer.alloc(44);
    request[0] = 25; // SendEvent, propagate false
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt32LE(0, 8); // no event mask: to the window's own client
    const event = request.subarray(12);
    event[0] = 33; // ClientMessage
    event[1] = 32; // format
    event.writeUInt32LE(window, 4);
    event.writeUInt32LE(protocols, 8);
    event.writeUInt32LE(deleteWindow, 12);
    event.writeUInt32LE(0, 16); // CurrentTime
    this.socket.write(request);
  }

  close() {
    this.socket.end();
  }
}

// The visible top-level windows of a process whose title is `title`.
export function windowsOf(display, pid, title) {
  try {
    const out = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
    return out.split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function closeWindow(display, window) {
  const x = await X11Connection.open(display);
  try {
    const protocols = await x.internAtom('WM_PROTOCOLS');
    const deleteWindow = await x.internAtom('WM_DELETE_WINDOW');
    x.sendDeleteWindow(window, protocols, deleteWindow);
    // One more round trip: the event has been sent when its answer comes.
    await x.internAtom('WM_DELETE_WINDOW');
  } finally {
    x.close();
  }
}

export function xdotool(display, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }).trim();
}

// A click of the X server's mouse at (x, y) of `window`'s client area.
export function clickInView(display, window, x, y) {
  xdotool(display, 'mousemove', '--window', String(window), String(Math.round(x)), String(Math.round(y)));
  xdotool(display, 'click', '1');
}

// Every visible top-level window of the display, with its process, name and role.
export function topLevelWindows(display) {
  let ids;
  try {
    ids = xdotool(display, 'search', '--maxdepth', '1', '--onlyvisible', '--name', '').split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  return ids.map((id) => {
    const props = execFileSync('xprop', ['-id', id, '_NET_WM_PID', 'WM_NAME', 'WM_WINDOW_ROLE'], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
    return {
      id: Number(id),
      pid: Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1] ?? 0),
      name: /WM_NAME\(\w+\) = "(.*)"/.exec(props)?.[1] ?? '',
      role: /WM_WINDOW_ROLE\(\w+\) = "(.*)"/.exec(props)?.[1] ?? '',
    };
  });
}

// The exam view at `url` once loaded, the client's main window, and how far
// below the window's top the exam view starts (it fills the window below the
// overlay's strip).
export async function examViewAt(client, url) {
  const exam = await client.page((t) => t.url === url);
  await exam.waitFor('document.readyState === "complete"');
  const [mainWindow] = await waitFor(() => windowsOf(client.display, client.child.pid, 'Orlix Halvane'), {
    what: 'the main window',
  });
  const examTop = (await client.main.evaluate('innerHeight')) - (await exam.evaluate('innerHeight'));
  return { exam, mainWindow, examTop };
}
