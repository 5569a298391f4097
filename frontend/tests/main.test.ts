import { beforeEach, expect, it } from 'vitest';
import { registerStep } from '../src/steps';

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  // The real sign-in card starts timers and host calls that would outlive the test.
  registerStep('signin', () => '<div class="card" id="signin-card"></div>');
});

it('shows the sign-in step once the document is ready', async () => {
  await import('../src/main');
  expect(document.querySelector('#app .wizard')).toBeNull();

  window.dispatchEvent(new Event('DOMContentLoaded'));

  const { currentStep } = await import('../src/shell');
  expect(currentStep).toBe('signin');
  expect(document.querySelector('#app > .wizard > .wizard-header')).not.toBeNull();
  expect(document.querySelector('#app .progress-bar')).toBeNull();
  expect(document.querySelector('#app #signin-card')).not.toBeNull();
});
