// Page objects that the native host injects before any page script runs.

/** What the host passes to a listener registered through `plugin:event|listen`. */
interface OrlixHostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** The host IPC entry: commands out, callbacks in. */
interface OrlixHostIpc {
  invoke(cmd: string, args?: object, options?: unknown): Promise<unknown>;
  /** Enters a page function into the host's callback table and answers its id. */
  transformCallback(callback: (value: any) => void, once?: boolean): number;
}

/** The host's page-side registry of event listeners. */
interface OrlixHostEvents {
  unregisterListener(event: string, eventId: number): void;
}

/** The host global API object; only the overlay page uses it. */
interface OrlixGlobalApi {
  core: {
    invoke(cmd: string, args?: object): Promise<unknown>;
  };
  event: {
    listen<T = unknown>(event: string, handler: (event: OrlixHostEvent<T>) => void): Promise<() => void>;
  };
  deepLink?: unknown;
  opener?: unknown;
  shell?: unknown;
}

interface Window {
  __ORLIX_IPC__: OrlixHostIpc;
  __ORLIX_EVENTS__: OrlixHostEvents;
  __ORLIX__?: OrlixGlobalApi;
}
