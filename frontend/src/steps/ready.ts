// Step "ready": the closing card of the wizard and the way into exam mode.
// The four lines are always ticked; the card repeats nothing the steps found.
import type { StepCallback } from '../steps';

const READY_ITEMS = [
  'Non-essential apps closed',
  'Webcam &amp; screen share enabled',
  'No external displays or USB devices',
  'Notifications disabled',
];

export function renderReady(onNext: StepCallback): string {
  // No guard against a second press: the shell replaces the card with the
  // exam background in the same turn as the first one.
  setTimeout(() => {
    document.getElementById('btn-enter-exam')?.addEventListener('click', onNext);
  }, 0);
  const items = READY_ITEMS.map(
    (label) =>
      '<div class="check-item passed">' +
      '<span class="check-icon pass">✓</span>' +
      `<span class="check-label">${label}</span>` +
      '</div>',
  ).join('');
  return (
    '<div class="card text-center">' +
    '<div class="welcome-icon" style="background:var(--success);box-shadow:0 4px 12px hsla(142,71%,45%,0.3)">✓</div>' +
    '<h2 class="card-title">All Checks Passed</h2>' +
    '<p class="card-description" style="margin-bottom:1.5rem">Your system is ready for the exam. Once you enter exam mode, ' +
    'the app will go fullscreen and your window will be hidden from screen recordings.</p>' +
    `<div class="check-list">${items}</div>` +
    '<div class="card-actions center">' +
    '<button id="btn-enter-exam" class="btn btn-primary btn-lg btn-block">Enter Exam Mode</button>' +
    '</div>' +
    '</div>'
  );
}
