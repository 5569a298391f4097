// Step "display-check": external displays and unauthorised USB devices must
// be disconnected. The card goes on screen at once and shows its own
// indicator while the two native checks run.
import { checkExternalDisplays, checkUnauthorizedUsb } from '../bridge';
import { escapeHtml } from '../escape';
import type { StepCallback } from '../steps';
import { spinnerRow } from './spinner-row';
import { unknownBox } from './unknown-box';

// Bumped on every entry to the step, not by Re-check: a run started in an
// earlier visit drops its answers instead of drawing into the new card.
let displayCheckGeneration = 0;

const CHECKING = spinnerRow('Checking devices...');

const plural = (count: number) => (count > 1 ? 's' : '');

/** In place of the OK box when a check could not run: it passed nothing. */
function uncheckedBox(what: string): string {
  return unknownBox(`<span>Could not check for ${what}. Click "Re-check" to try again.</span>`);
}

/** `displays` is null when the check could not run. */
export function renderDisplayBox(displays: number | null): string {
  if (displays === null) return uncheckedBox('external displays');
  if (displays > 0) {
    return (
      '<div class="display-warning"><span class="icon">⚠️</span>' +
      `<div><strong>${displays} external display${plural(displays)} detected.</strong><br>` +
      'Please disconnect all external monitors.</div></div>'
    );
  }
  return '<div class="display-ok"><span class="icon">✓</span><span>No external displays detected.</span></div>';
}

/** `devices` is null when the check could not run. */
export function renderDeviceBox(devices: string[] | null): string {
  if (devices === null) return uncheckedBox('USB devices');
  if (devices.length > 0) {
    return (
      '<div class="display-warning"><span class="icon">⚠️</span>' +
      `<div><strong>${devices.length} unauthorized USB device${plural(devices.length)} detected:</strong><br>` +
      devices.map((device) => escapeHtml(device)).join('<br>') +
      '<br><span style="display:inline-block;margin-top:0.25rem">Please disconnect all USB devices and click "Re-check".</span>' +
      '</div></div>'
    );
  }
  return '<div class="display-ok"><span class="icon">✓</span><span>No unauthorized USB devices detected.</span></div>';
}

export async function runDisplayCheck(): Promise<void> {
  const generation = displayCheckGeneration;
  const result = document.getElementById('display-result');
  const next = document.getElementById('btn-display-next') as HTMLButtonElement | null;
  const recheck = document.getElementById('btn-recheck-display');

  const [displayAnswer, usbAnswer] = await Promise.allSettled([checkExternalDisplays(), checkUnauthorizedUsb()]);
  if (generation !== displayCheckGeneration) return;

  // A check that could not run finds nothing and does not hold the candidate
  // back, but it is shown as unchecked, never as passed, with Re-check.
  const displays = displayAnswer.status === 'fulfilled' ? Number(displayAnswer.value) || 0 : null;
  const devices = usbAnswer.status === 'fulfilled' ? usbAnswer.value.map(String) : null;
  if (displayAnswer.status === 'rejected') console.warn('[display-check] display check failed:', displayAnswer.reason);
  if (usbAnswer.status === 'rejected') console.warn('[display-check] USB check failed:', usbAnswer.reason);
  if (devices && devices.length > 0) console.log('[display-check] detected USB devices:', devices);

  const blocked = (displays ?? 0) > 0 || (devices ?? []).length > 0;
  const unchecked = displays === null || devices === null;
  if (result) result.innerHTML = renderDisplayBox(displays) + renderDeviceBox(devices);
  if (next) next.disabled = blocked;
  if (recheck) recheck.style.display = blocked || unchecked ? '' : 'none';
}

export function recheckDisplays(): void {
  const next = document.getElementById('btn-display-next') as HTMLButtonElement | null;
  if (next) next.disabled = true;
  const result = document.getElementById('display-result');
  if (result) result.innerHTML = CHECKING;
  void runDisplayCheck();
}

function renderCard(): string {
  return (
    '<div class="card">' +
    '<span class="step-label">Step 3 of 4</span>' +
    '<div class="card-icon">🖥️</div>' +
    '<h2 class="card-title">External Device Check</h2>' +
    '<p class="card-description">External monitors and USB devices must be disconnected during the exam ' +
    'to maintain a secure testing environment.</p>' +
    `<div id="display-result">${CHECKING}</div>` +
    '<div class="card-actions between">' +
    '<button id="btn-display-back" class="btn btn-ghost">Back</button>' +
    '<div style="display:flex;gap:0.5rem">' +
    '<button id="btn-recheck-display" class="btn btn-secondary btn-sm" style="display:none">Re-check</button>' +
    '<button id="btn-display-next" class="btn btn-primary" disabled>Continue</button>' +
    '</div></div>' +
    '</div>'
  );
}

export async function renderDisplayCheck(onNext: StepCallback, onBack: StepCallback): Promise<string> {
  displayCheckGeneration++;
  setTimeout(() => {
    document.getElementById('btn-display-back')?.addEventListener('click', onBack);
    document.getElementById('btn-display-next')?.addEventListener('click', onNext);
    document.getElementById('btn-recheck-display')?.addEventListener('click', recheckDisplays);
    void runDisplayCheck();
  }, 0);
  return renderCard();
}
