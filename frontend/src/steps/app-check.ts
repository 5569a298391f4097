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
import { escapeHtml } from '../escape';
import type { AppEntry } from '../native-types';
import type { StepCallback } from '../steps';

const REFRESHED_LABEL_MS = 1_500;

export interface AppCheckState {
  appEntries: AppEntry[];
  vmDetected: boolean;
  screenReaders: string[];
  remoteSessionCount: number;
  remoteTools: string[];
  hostVmRunning: boolean;
}

/** One per page: survives leaving the step, overwritten by every run. */
export const appCheckState: AppCheckState = {
  appEntries: [],
  vmDetected: false,
  screenReaders: [],
  remoteSessionCount: 0,
  remoteTools: [],
  hostVmRunning: false,
};

// Bumped on every entry to the step. A run started in an earlier visit (a
// Refresh still under way when the candidate left and came back) is dropped
// when it ends, so it cannot overwrite the new visit's findings or screen.
let appCheckVisit = 0;

/** A probe's failure counts as nothing found: it never blocks and never shows a banner. */
function orDefault<T>(call: Promise<T>, fallback: T): Promise<T> {
  return call.catch(() => fallback);
}

/** The three lists merged by display name: running apps first, then background programs, then services. */
export async function loadAppList(): Promise<AppEntry[]> {
  const [running, background, services] = await Promise.all([
    listRunningApps(),
    orDefault(checkBackgroundApps(), [] as AppEntry[]),
    orDefault(checkBlockedServices(), [] as AppEntry[]),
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
 * Rejects with the error of "list_running_apps"; answers false when a newer
 * visit has started meanwhile and the findings were dropped.
 */
export async function runAppChecks(visit = appCheckVisit): Promise<boolean> {
  const current = () => visit === appCheckVisit;
  const list = loadAppList();
  const vm = orDefault(checkIsVm(), false).then((detected) => {
    if (current()) appCheckState.vmDetected = detected;
  });
  const readers = orDefault(checkScreenReaders(), [] as string[]);
  const sessions = orDefault(checkRemoteSessions(), 0);
  const tools = orDefault(checkRemoteTools(), [] as string[]);
  const hostVm = orDefault(checkHypervisorVms(), false);

  const [appEntries, screenReaders, remoteSessionCount, remoteTools, hostVmRunning] = await Promise.all([
    list,
    readers,
    sessions,
    tools,
    hostVm,
    vm,
  ]);
  if (!current()) return false;
  Object.assign(appCheckState, { appEntries, screenReaders, remoteSessionCount, remoteTools, hostVmRunning });
  return true;
}

export function isAppCheckBlocked(state: AppCheckState = appCheckState): boolean {
  return (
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

/** The list area: the entries still to close with the hint, or the all-clear box. */
export function renderAppList(state: AppCheckState = appCheckState): string {
  const pending = state.appEntries.filter((entry) => !entry.is_allowed);
  if (pending.length === 0) {
    return (
      '<div class="display-ok"><span class="icon">✓</span>' +
      "<span>All non-essential apps have been closed. You're good to proceed.</span></div>"
    );
  }
  return `<div class="app-list">${pending.map(renderAppItem).join('')}</div>${HINT}`;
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

/**
 * The Refresh handler of one rendered step. Its promise rejects with the
 * error of "list_running_apps"; as a click handler that error goes uncaught
 * to the console, after the buttons have been put back.
 */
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
        applyBanners(appCheckState);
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
  await runAppChecks(visit);
  const refreshAppCheck = createRefreshHandler(visit);
  setTimeout(() => {
    document.getElementById('btn-app-next')?.addEventListener('click', onNext);
    document.getElementById('btn-app-back')?.addEventListener('click', onBack);
    document.getElementById('btn-refresh-apps')?.addEventListener('click', refreshAppCheck);
  }, 0);
  return renderStepMarkup(appCheckState);
}
