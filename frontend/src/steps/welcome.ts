// Step "welcome": what set-up will do, and the button that starts it.
import type { StepCallback } from '../steps';

const SETUP_STEPS = [
  'Close non-essential apps',
  'Enable webcam &amp; screen share',
  'Check external displays &amp; USB devices',
  'Disable notifications',
];

export function renderWelcome(onNext: StepCallback): string {
  setTimeout(() => {
    document.getElementById('btn-begin')?.addEventListener('click', onNext);
  }, 0);
  const rows = SETUP_STEPS.map(
    (label, i) =>
      '<div class="check-item pending">' +
      `<span class="check-icon wait">${i + 1}</span>` +
      `<span class="check-label">${label}</span>` +
      '</div>',
  ).join('');
  return (
    '<div class="card text-center">' +
    '<div class="welcome-icon">🛡️</div>' +
    '<h1 class="welcome-title">Orlix Halvane</h1>' +
    '<p class="welcome-subtitle">We need to prepare your system for a secure exam session.<br>This will only take a moment.</p>' +
    `<div class="check-list">${rows}</div>` +
    '<div class="card-actions center">' +
    '<button id="btn-begin" class="btn btn-primary btn-lg btn-block">Begin Setup</button>' +
    '</div>' +
    '</div>'
  );
}
