// Step "notifications": silences notifications for the exam. On Windows the
// step switches toasts off by itself; elsewhere it opens the Focus settings
// and the candidate confirms Do Not Disturb. Only the end of the session
// switches them back on.
import { disableNotifications, openPrivacySettings } from '../bridge';
import type { StepCallback } from '../steps';
import { spinnerRow } from './spinner-row';

/** Chosen once, when the page script loads. */
export const IS_WINDOWS = navigator.userAgent.includes('Windows');

// Bumped on every entry: an answer that arrives after the candidate has left
// and come back belongs to the old card.
let notificationsVisit = 0;

const MUTED_LINE = 'font-size:0.8125rem;color:var(--foreground-muted)';
const muted = (html: string) => `<span style="${MUTED_LINE}">${html}</span>`;

const ENABLING = spinnerRow('Enabling Do Not Disturb...');

const SILENCED =
  '<div class="display-ok"><span class="icon">✓</span><div>' +
  '<strong>Notifications silenced</strong><br>' +
  muted('Windows notifications have been disabled for the duration of the exam. They will be restored when the exam ends.') +
  '</div></div>';

const SILENCE_FAILED =
  '<div class="display-warning"><span class="icon">⚠️</span><div>' +
  '<strong>Could not silence notifications automatically</strong><br>' +
  muted('Please open Windows notification settings and turn on <strong>Do Not Disturb</strong> manually.') +
  '<br><button id="btn-open-win-notif" class="btn btn-secondary btn-sm" style="margin-top:0.5rem">Open Notification Settings</button>' +
  '</div></div>';

const actions =
  '<div class="card-actions between">' +
  '<button id="btn-notif-back" class="btn btn-ghost">Back</button>' +
  '<button id="btn-notif-next" class="btn btn-primary" disabled>Continue</button>' +
  '</div>';

function windowsCard(): string {
  return (
    '<div class="card">' +
    '<span class="step-label">Step 4 of 4</span>' +
    '<div class="card-icon">🔕</div>' +
    '<h2 class="card-title">Silence Notifications</h2>' +
    '<p class="card-description">All notifications will be silenced during the exam to prevent interruptions.</p>' +
    `<div id="dnd-status">${ENABLING}</div>` +
    actions +
    '</div>'
  );
}

function focusCard(): string {
  const step = (n: number) => `<strong style="color:var(--foreground)">Step ${n}:</strong>`;
  return (
    '<div class="card">' +
    '<span class="step-label">Step 4 of 4</span>' +
    '<div class="card-icon">🔕</div>' +
    '<h2 class="card-title">Enable Do Not Disturb</h2>' +
    '<p class="card-description">All notifications must be silenced during the exam — including those relayed from your iPhone or iPad.</p>' +
    '<div id="dnd-steps">' +
    '<div class="dnd-instruction" style="display:flex;flex-direction:column;gap:0.75rem">' +
    '<div style="font-size:0.8125rem;line-height:1.6;color:var(--foreground-muted)">' +
    `${step(1)} Click the button below to open Focus settings.<br>` +
    `${step(2)} Turn on <strong>Do Not Disturb</strong>.<br>` +
    `${step(3)} Ensure <strong>Share Across Devices</strong> is enabled (this silences iPhone/iPad notifications too).` +
    '</div>' +
    '<button id="btn-enable-dnd" class="btn btn-primary btn-block">Open Focus Settings</button>' +
    '</div></div>' +
    '<div id="dnd-status" style="margin-top:0.75rem"></div>' +
    '<div id="dnd-confirm-row" style="margin-top:0.75rem;display:none">' +
    '<button id="btn-confirm-dnd" class="btn btn-primary btn-block">I\'ve enabled Do Not Disturb</button>' +
    '</div>' +
    actions +
    '</div>'
  );
}

function setStatus(html: string): void {
  const status = document.getElementById('dnd-status');
  if (status) status.innerHTML = html;
}

function enableContinue(): void {
  const next = document.getElementById('btn-notif-next') as HTMLButtonElement | null;
  if (next) next.disabled = false;
}

/** Windows form: switch toasts off; Continue opens whatever the outcome. */
export async function silenceNotifications(): Promise<void> {
  const visit = notificationsVisit;
  let failed = false;
  try {
    await disableNotifications();
  } catch (error) {
    failed = true;
    // Logged even for a card that has been replaced: the switch stays on all the same.
    console.error('Failed to enable DND on Windows:', error);
  }
  if (visit !== notificationsVisit) return;
  if (!failed) {
    setStatus(SILENCED);
  } else {
    setStatus(SILENCE_FAILED);
    document.getElementById('btn-open-win-notif')?.addEventListener('click', () => {
      void openPrivacySettings('notifications').catch(() => undefined);
    });
  }
  enableContinue();
}

/** Other platforms: try to switch off, open Focus settings, then ask for confirmation. */
export async function openFocusSettings(): Promise<void> {
  const visit = notificationsVisit;
  setStatus(muted('Attempting to enable Do Not Disturb...'));
  let disabled = false;
  try {
    await disableNotifications();
    disabled = true;
  } catch {
    // The candidate is led by hand instead.
  }
  try {
    await openPrivacySettings('focus');
  } catch (error) {
    console.error('Failed to open Focus settings:', error);
  }
  if (visit !== notificationsVisit) return;
  if (disabled) {
    setStatus(
      '<span class="status-badge success">✓ Do Not Disturb enabled on this Mac</span>' +
        `<span style="display:block;margin-top:0.25rem;${MUTED_LINE}">Please also verify <strong>Share Across Devices</strong> ` +
        'is on in the settings window, then confirm below.</span>',
    );
  } else {
    setStatus(
      muted(
        'Please enable <strong>Do Not Disturb</strong> and <strong>Share Across Devices</strong> ' +
          'in the settings window that opened, then confirm below.',
      ),
    );
  }
  const row = document.getElementById('dnd-confirm-row');
  if (row) row.style.display = '';
}

export function confirmDoNotDisturb(): void {
  setStatus('<span class="status-badge success">✓ Notifications disabled</span>');
  const row = document.getElementById('dnd-confirm-row');
  if (row) row.style.display = 'none';
  enableContinue();
}

export function renderNotifications(onNext: StepCallback, onBack: StepCallback, isWindows = IS_WINDOWS): string {
  notificationsVisit++;
  setTimeout(() => {
    document.getElementById('btn-notif-back')?.addEventListener('click', onBack);
    document.getElementById('btn-notif-next')?.addEventListener('click', onNext);
    if (isWindows) {
      void silenceNotifications();
      return;
    }
    document.getElementById('btn-enable-dnd')?.addEventListener('click', () => void openFocusSettings());
    document.getElementById('btn-confirm-dnd')?.addEventListener('click', confirmDoNotDisturb);
  }, 0);
  return isWindows ? windowsCard() : focusCard();
}
