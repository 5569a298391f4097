// Step "app-check": what must be closed before the exam (windowed apps the
// whitelist refuses, blocklisted background programs, flagged services) and
// five blocking warnings. The step closes nothing: the candidate does, then
// presses Refresh.
import {
  checkBackgroundApps,
  checkBlockedServices,
  checkHypervisorVms,
  checkIsVm,
  checkRemoteSessions,
  checkRemoteTools,
  checkScreenReaders,
  listRunningApps,
} from '../bridge';
import { errorText } from '../error-text';
import { escapeHtml } from '../escape';
import type { AppEntry } from '../native-types';
import type { StepCallback } from '../steps';
import { unknownBox } from './unknown-box';

const REFRESHED_LABEL_MS = 1_500;

export interface AppCheckState {
  appEntries: AppEntry[];
  vmDetected: boolean;
  screenReaders: string[];
  remoteSessionCount: number;
  remoteTools: string[];
  hostVmRunning: boolean;
  /** The running apps have been listed in the visit now on screen. */
  appsListed: boolean;
  /** Why the latest run could not list the running apps; null when it could. */
  listError: string | null;
  /** What the latest completed run could not check, as shown to the candidate. */
  uncheckedProbes: string[];
}

/** One per page: survives leaving the step, overwritten by every run. */
export const appCheckState: AppCheckState = {
  appEntries: [],
  vmDetected: false,
  screenReaders: [],
  remoteSessionCount: 0,
  remoteTools: [],
  hostVmRunning: false,
  appsListed: false,
  listError: null,
  uncheckedProbes: [],
};

// Bumped on every entry to the step. A run started in an earlier visit (a
// Refresh still under way when the candidate left and came back) is dropped
// when it ends, so it cannot overwrite the new visit's findings or screen.
let appCheckVisit = 0;

/**
 * A probe's failure counts as nothing found: it never blocks and never shows
 * a banner. It is noted in `unchecked` under `label`, so that the step does
 * not present it as passed.
 */
function orDefault<T>(call: Promise<T>, fallback: T, label?: string, unchecked?: string[]): Promise<T> {
  return call.catch(() => {
    if (label !== undefined) unchecked?.push(label);
    return fallback;
  });
}

/** Labels of the guarded probes, in the order of the run. */
const PROBE_LABELS = {
  background: 'background apps',
  services: 'services',
  vm: 'a virtual machine',
  readers: 'screen readers',
  sessions: 'remote sessions',
  tools: 'remote-control software',
  hostVm: 'virtual machines running on this computer',
} as const;

/**
 * The three lists merged by display name: running apps first, then
 * background programs, then services. A failed background or service scan
 * is noted in `unchecked`.
 */
export async function loadAppList(unchecked: string[] = []): Promise<AppEntry[]> {
  const [running, background, services] = await Promise.all([
    listRunningApps(),
    orDefault(checkBackgroundApps(), [] as AppEntry[], PROBE_LABELS.background, unchecked),
    orDefault(checkBlockedServices(), [] as AppEntry[], PROBE_LABELS.services, unchecked),
  ]);
  const merged = [...running];
  const seen = new Set(running.map((entry) => entry.display_name));
  for (const entry of [...background, ...services]) {
    if (seen.has(entry.display_name)) continue;
    seen.add(entry.display_name);
    merged.push(entry);
  }
  return merged;
}

/**
 * One check run: all eight commands go out before any answer is awaited.
 * When "list_running_apps" fails, the run ends at once with its error noted
 * in `listError` and the other findings left as they were. Answers false when
 * a newer visit has started meanwhile and the findings were dropped.
 */
export async function runAppChecks(visit = appCheckVisit): Promise<boolean> {
  const current = () => visit === appCheckVisit;
  const unchecked: string[] = [];
  const list = loadAppList(unchecked);
  const vm = orDefault(checkIsVm(), false, PROBE_LABELS.vm, unchecked).then((detected) => {
    if (current()) appCheckState.vmDetected = detected;
  });
  const readers = orDefault(checkScreenReaders(), [] as string[], PROBE_LABELS.readers, unchecked);
  const sessions = orDefault(checkRemoteSessions(), 0, PROBE_LABELS.sessions, unchecked);
  const tools = orDefault(checkRemoteTools(), [] as string[], PROBE_LABELS.tools, unchecked);
  const hostVm = orDefault(checkHypervisorVms(), false, PROBE_LABELS.hostVm, unchecked);

  let answers;
  try {
    answers = await Promise.all([list, readers, sessions, tools, hostVm, vm]);
  } catch (error) {
    if (!current()) return false;
    appCheckState.listError = errorText(error);
    return true;
  }
  if (!current()) return false;
  const [appEntries, screenReaders, remoteSessionCount, remoteTools, hostVmRunning] = answers;
  // Failures arrive in any order; they are shown in the order of the run.
  const order: string[] = Object.values(PROBE_LABELS);
  const uncheckedProbes = unchecked.sort((a, b) => order.indexOf(a) - order.indexOf(b));
  Object.assign(appCheckState, {
    appEntries,
    screenReaders,
    remoteSessionCount,
    remoteTools,
    hostVmRunning,
    appsListed: true,
    listError: null,
    uncheckedProbes,
  });
  return true;
}

/**
 * The Continue rule. Until the running apps have been listed in this visit
 * nothing has been checked, so Continue stays closed; a probe that could not
 * run blocks nothing.
 */
export function isAppCheckBlocked(state: AppCheckState = appCheckState): boolean {
  return (
    !state.appsListed ||
    state.appEntries.some((entry) => !entry.is_allowed) ||
    state.vmDetected ||
    state.screenReaders.length > 0 ||
    state.remoteSessionCount > 0 ||
    state.remoteTools.length > 0 ||
    state.hostVmRunning
  );
}

function renderAppItem(entry: AppEntry): string {
  const service = entry.pid === 0 ? `<span class="app-item-svc-name">${escapeHtml(entry.name)}</span>` : '';
  return (
    '<div class="app-item"><div class="app-item-info">' +
    '<div class="app-item-icon">📱</div>' +
    `<div><span class="app-item-name">${escapeHtml(entry.display_name)}</span>${service}</div>` +
    '</div></div>'
  );
}

const HINT =
  '<p class="app-check-hint">' +
  'If an app is still showing after you close it, it may be running in the background.<br>' +
  'Press <strong>Ctrl + Shift + Esc</strong> to open Task Manager and click <strong>End Task</strong>,<br>' +
  'or press <strong>Win + R</strong>, type <strong>services.msc</strong>, and stop any listed services.' +
  '</p>';

const TRY_AGAIN = 'Click <strong>Refresh</strong> to try again.';

function listFailedBox(error: string): string {
  return unknownBox(
    `<div><strong>Could not check the running apps.</strong><br>${escapeHtml(error)}<br>${TRY_AGAIN}</div>`,
  );
}

function uncheckedBox(labels: string[]): string {
  return unknownBox(`<span>Could not check for ${labels.join(', ')}. ${TRY_AGAIN}</span>`);
}

/**
 * The list area: the entries still to close with the hint, or the all-clear
 * box. The all-clear box stands only for a run that checked everything;
 * what could not be checked is shown as such, never as passed.
 */
export function renderAppList(state: AppCheckState = appCheckState): string {
  const parts: string[] = [];
  if (state.listError !== null) parts.push(listFailedBox(state.listError));
  if (state.appsListed) {
    const pending = state.appEntries.filter((entry) => !entry.is_allowed);
    if (pending.length > 0) {
      parts.push(`<div class="app-list">${pending.map(renderAppItem).join('')}</div>${HINT}`);
    } else if (state.listError === null && state.uncheckedProbes.length === 0) {
      parts.push(
        '<div class="display-ok"><span class="icon">✓</span>' +
          "<span>All non-essential apps have been closed. You're good to proceed.</span></div>",
      );
    }
    if (state.uncheckedProbes.length > 0) parts.push(uncheckedBox(state.uncheckedProbes));
  }
  return parts.join('');
}

interface Banner {
  id: string;
  shows(state: AppCheckState): boolean;
  /** Plain text; names in it come from the native side. */
  text(state: AppCheckState): string;
}

/** Empty while nothing is found, so a hidden banner holds no stale names. */
const namesText = (prefix: string, names: string[]) =>
  names.length === 0 ? '' : `${prefix}${names.join(', ')}. Close it before continuing.`;

const BANNERS: Banner[] = [
  {
    id: 'vm-warning',
    shows: (s) => s.vmDetected,
    text: () => 'Virtual machine detected. Exams cannot be taken inside a VM.',
  },
  {
    id: 'screen-reader-warning',
    shows: (s) => s.screenReaders.length > 0,
    text: (s) => namesText('Screen reader detected: ', s.screenReaders),
  },
  {
    id: 'remote-session-warning',
    shows: (s) => s.remoteSessionCount > 0,
    text: () => 'Remote desktop or another user session is active. Disconnect it before continuing.',
  },
  {
    id: 'remote-tool-warning',
    shows: (s) => s.remoteTools.length > 0,
    text: (s) => namesText('Remote-control software detected: ', s.remoteTools),
  },
  {
    id: 'hypervisor-warning',
    shows: (s) => s.hostVmRunning,
    text: () => 'A virtual machine is running. Close all VMs (Hyper-V, VirtualBox or VMware) before continuing.',
  },
];

const DESTRUCTIVE = 'var(--destructive, #e53e3e)';

// A red variant of the success box; hidden through its own display so that
// showing it again restores the class's layout.
function renderBanner(banner: Banner, state: AppCheckState): string {
  const display = banner.shows(state) ? '' : 'display:none;';
  return (
    `<div id="${banner.id}" class="display-ok" style="${display}background:var(--destructive-bg, hsla(0,84%,60%,0.1));border-color:${DESTRUCTIVE}">` +
    `<span class="icon" style="color:${DESTRUCTIVE}">✕</span>` +
    `<span style="color:${DESTRUCTIVE}">${escapeHtml(banner.text(state))}</span>` +
    '</div>'
  );
}

/** After a Refresh: each banner's visibility and text. */
function applyBanners(state: AppCheckState): void {
  for (const banner of BANNERS) {
    const element = document.getElementById(banner.id);
    if (!element) continue;
    element.style.display = banner.shows(state) ? '' : 'none';
    if (element.lastElementChild) element.lastElementChild.textContent = banner.text(state);
  }
}

function renderStepMarkup(state: AppCheckState): string {
  const disabled = isAppCheckBlocked(state) ? ' disabled' : '';
  return (
    '<div class="card">' +
    '<span class="step-label">Step 1 of 4</span>' +
    '<div class="card-icon">📋</div>' +
    '<h2 class="card-title">Close Non-Essential Apps</h2>' +
    '<p class="card-description">Please close the following apps before starting the exam.<br>' +
    'Once all apps are closed, click <strong>Refresh</strong> to verify.</p>' +
    BANNERS.map((banner) => renderBanner(banner, state)).join('') +
    `<div id="app-list-container">${renderAppList(state)}</div>` +
    '<div class="card-actions between">' +
    '<button id="btn-app-back" class="btn btn-ghost">Back</button>' +
    '<div style="display:flex;gap:0.5rem;align-items:center">' +
    '<button id="btn-refresh-apps" class="btn btn-secondary btn-sm">Refresh</button>' +
    `<button id="btn-app-next" class="btn btn-primary"${disabled}>Continue</button>` +
    '</div></div>' +
    '</div>'
  );
}

/** The Refresh handler of one rendered step. */
export function createRefreshHandler(visit = appCheckVisit): () => Promise<void> {
  let revertTimer: ReturnType<typeof setTimeout> | undefined;

  return async function refreshAppCheck(): Promise<void> {
    const refresh = document.getElementById('btn-refresh-apps') as HTMLButtonElement | null;
    const next = document.getElementById('btn-app-next') as HTMLButtonElement | null;
    if (revertTimer !== undefined) {
      clearTimeout(revertTimer);
      revertTimer = undefined;
    }
    if (refresh) {
      refresh.disabled = true;
      refresh.innerHTML = '<span class="spinner sm"></span> Refreshing…';
    }
    if (next) next.disabled = true;

    let applied = false;
    try {
      applied = await runAppChecks(visit);
      if (applied) {
        const container = document.getElementById('app-list-container');
        if (container) container.innerHTML = renderAppList();
        // A run that could not list the apps leaves the banners as they were.
        if (appCheckState.listError === null) applyBanners(appCheckState);
      }
    } finally {
      // The elements of an overtaken visit are gone; the ids now name the new visit's.
      if (visit === appCheckVisit) {
        const nextNow = document.getElementById('btn-app-next') as HTMLButtonElement | null;
        if (nextNow) nextNow.disabled = isAppCheckBlocked();
        if (refresh) {
          refresh.disabled = false;
          refresh.textContent = '✓ Refreshed';
          revertTimer = setTimeout(() => {
            refresh.textContent = 'Refresh';
            revertTimer = undefined;
          }, REFRESHED_LABEL_MS);
        }
      }
    }
  };
}

export async function renderAppCheck(onNext: StepCallback, onBack: StepCallback): Promise<string> {
  const visit = ++appCheckVisit;
  // Nothing of an earlier visit's list counts until this visit has listed the apps.
  appCheckState.appsListed = false;
  appCheckState.listError = null;
  await runAppChecks(visit);
  const refreshAppCheck = createRefreshHandler(visit);
  setTimeout(() => {
    document.getElementById('btn-app-next')?.addEventListener('click', onNext);
    document.getElementById('btn-app-back')?.addEventListener('click', onBack);
    document.getElementById('btn-refresh-apps')?.addEventListener('click', refreshAppCheck);
  }, 0);
  return renderStepMarkup(appCheckState);
}
