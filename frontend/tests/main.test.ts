import { beforeEach, expect, it } from 'vitest';

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
});

it('shows the sign-in step once the document is ready', async () => {
  await import('../src/main');
  expect(document.querySelector('#app .wizard')).toBeNull();

  window.dispatchEvent(new Event('DOMContentLoaded'));

  const { currentStep } = await import('../src/shell');
  expect(currentStep).toBe('signin');
  expect(document.querySelector('#app > .wizard > .wizard-header')).not.toBeNull();
  expect(document.querySelector('#app .progress-bar')).toBeNull();
});
