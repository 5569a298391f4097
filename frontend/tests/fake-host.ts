// A stand-in for the native host's page objects (__ORLIX_IPC__ and
// __ORLIX_EVENTS__). Every command is recorded and stays pending until the
// test answers it, so answers can come in any order; commands can also be
// given a standing answer. The framework's event commands are built in, so
// `emit` reaches listeners registered through the bridge's `listen`.

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown> | undefined;
  options: unknown;
  settled: boolean;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** A standing answer: a value, or a function of the arguments. Throwing rejects. */
export type Responder = (args: Record<string, unknown> | undefined) => unknown;

interface Listener {
  event: string;
  eventId: number;
  handlerId: number;
}

export interface FakeHost {
  /** Every invoke, in call order, including the framework's event commands. */
  readonly calls: RecordedCall[];
  /** Host operations in the order they happened ("invoke <cmd>", "transformCallback", "unregisterListener <event> <id>"). */
  readonly log: string[];
  /** Callbacks entered through transformCallback, by id. */
  readonly callbacks: Map<number, { callback: (value: unknown) => void; once: boolean }>;
  /** Answers every later call of `cmd` at once (after a microtask). */
  respond(cmd: string, responder: Responder | unknown): void;
  /** Rejects every later call of `cmd` with `error` (e.g. a native error text). */
  failWith(cmd: string, error: unknown): void;
  /** Calls of `cmd` (or of any command) that have not been answered yet. */
  pending(cmd?: string): RecordedCall[];
  /** The only pending call of `cmd`; throws unless there is exactly one. */
  pendingOne(cmd: string): RecordedCall;
  /** Delivers `{event, id, payload}` to every live listener of `event`; answers how many got it. */
  emit(event: string, payload: unknown): number;
  /** Listeners registered and not yet removed. */
  listeners(event?: string): Listener[];
  uninstall(): void;
}

export function installFakeHost(): FakeHost {
  const calls: RecordedCall[] = [];
  const log: string[] = [];
  const callbacks = new Map<number, { callback: (value: unknown) => void; once: boolean }>();
  const responders = new Map<string, Responder>();
  let live: Listener[] = [];
  let nextCallbackId = 1;
  let nextEventId = 100;

  responders.set('plugin:event|listen', (args) => {
    const eventId = nextEventId++;
    live.push({ event: String(args?.event), eventId, handlerId: Number(args?.handler) });
    return eventId;
  });
  responders.set('plugin:event|unlisten', (args) => {
    live = live.filter((l) => !(l.event === args?.event && l.eventId === args?.eventId));
    return null;
  });

  const ipc: OrlixHostIpc = {
    invoke(cmd, args, options) {
      log.push(`invoke ${cmd}`);
      return new Promise((resolve, reject) => {
        const call: RecordedCall = {
          cmd,
          args: args as Record<string, unknown> | undefined,
          options,
          settled: false,
          resolve(value) {
            if (call.settled) throw new Error(`${cmd} answered twice`);
            call.settled = true;
            resolve(value);
          },
          reject(error) {
            if (call.settled) throw new Error(`${cmd} answered twice`);
            call.settled = true;
            reject(error);
          },
        };
        calls.push(call);
        const responder = responders.get(cmd);
        if (responder) {
          queueMicrotask(() => {
            try {
              call.resolve(responder(call.args));
            } catch (error) {
              call.reject(error);
            }
          });
        }
      });
    },
    transformCallback(callback, once = false) {
      log.push('transformCallback');
      const id = nextCallbackId++;
      callbacks.set(id, { callback, once });
      return id;
    },
  };
  const events: OrlixHostEvents = {
    unregisterListener(event, eventId) {
      log.push(`unregisterListener ${event} ${eventId}`);
      const listener = live.find((l) => l.event === event && l.eventId === eventId);
      if (listener) callbacks.delete(listener.handlerId);
    },
  };

  window.__ORLIX_IPC__ = ipc;
  window.__ORLIX_EVENTS__ = events;

  const pending = (cmd?: string) => calls.filter((c) => !c.settled && (cmd === undefined || c.cmd === cmd));

  return {
    calls,
    log,
    callbacks,
    respond(cmd, responder) {
      responders.set(cmd, typeof responder === 'function' ? (responder as Responder) : () => responder);
    },
    failWith(cmd, error) {
      responders.set(cmd, () => {
        throw error;
      });
    },
    pending,
    pendingOne(cmd) {
      const found = pending(cmd);
      if (found.length !== 1) throw new Error(`expected one pending ${cmd}, found ${found.length}`);
      return found[0];
    },
    emit(event, payload) {
      let delivered = 0;
      for (const listener of live.filter((l) => l.event === event)) {
        const entry = callbacks.get(listener.handlerId);
        if (!entry) continue;
        if (entry.once) callbacks.delete(listener.handlerId);
        entry.callback({ event, id: listener.eventId, payload });
        delivered++;
      }
      return delivered;
    },
    listeners(event) {
      return live.filter((l) => event === undefined || l.event === event);
    },
    uninstall() {
      delete (window as Partial<Window>).__ORLIX_IPC__;
      delete (window as Partial<Window>).__ORLIX_EVENTS__;
    },
  };
}
