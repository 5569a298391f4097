// The page shell: puts each step's card into #app, framed by the brand
// header and the progress bar.
import { rendererFor, STEP_ROUTES, type StepCallback } from './steps';

export { escapeHtml } from './escape';

export type WizardStep =
  | 'signin'
  | 'welcome'
  | 'app-check'
  | 'permissions'
  | 'display-check'
  | 'notifications'
  | 'ready'
  | 'exam'
  | 'done';

export const WIZARD_STEPS: readonly WizardStep[] = [
  'signin',
  'welcome',
  'app-check',
  'permissions',
  'display-check',
  'notifications',
  'ready',
];

/** Steps whose renderer fetches before it can draw show this card meanwhile. */
export const LOADING_TEXTS: Partial<Record<WizardStep, { title: string; description: string }>> = {
  'app-check': { title: 'Preparing your system', description: 'Scanning running apps, services, and devices…' },
  'display-check': { title: 'Checking hardware', description: 'Scanning external displays and USB devices…' },
};

export let currentStep: WizardStep = 'signin';

// Bumped by every showStep; an answer that arrives after a newer showStep
// is dropped, so a slow renderer cannot draw over the step now on screen.
let renderGeneration = 0;

/** The steps with a progress segment: all wizard steps after sign-in. */
const PROGRESS_STEPS = WIZARD_STEPS.slice(1);

export function renderHeader(): string {
  if (currentStep === 'exam' || currentStep === 'done') return '';
  return (
    '<div class="wizard-header"><div class="wizard-brand">' +
    '<span class="wizard-brand-text">Orlix</span>' +
    '<span class="wizard-brand-badge">Halvane</span>' +
    '</div></div>'
  );
}

export function renderProgressBar(): string {
  if (currentStep === 'signin' || currentStep === 'exam' || currentStep === 'done') return '';
  const current = PROGRESS_STEPS.indexOf(currentStep);
  const segments = PROGRESS_STEPS.map((_, i) => {
    const state = i < current ? ' done' : i === current ? ' active' : '';
    return `<div class="progress-segment${state}"></div>`;
  });
  return `<div class="progress-bar">${segments.join('')}</div>`;
}

/** Both texts are constants and go in unescaped. */
export function renderLoadingCard(title: string, description: string): string {
  return (
    '<div class="card text-center loading-card">' +
    '<div class="loading-spinner"><div class="spinner"></div></div>' +
    `<h2 class="card-title">${title}</h2>` +
    `<p class="card-description">${description}</p>` +
    '</div>'
  );
}

function renderClosingCard(): string {
  return (
    '<div class="card text-center">' +
    '<div class="welcome-icon">👋</div>' +
    '<h2 class="card-title">Exam Ended</h2>' +
    '<p class="card-description">Your session has been completed. You may now close this window.</p>' +
    '</div>'
  );
}

function wizardFrame(...parts: string[]): string {
  return `<div class="wizard">${parts.join('')}</div>`;
}

function navigateTo(step: WizardStep | undefined): StepCallback {
  return () => {
    if (step) void showStep(step);
  };
}

export async function showStep(step: WizardStep): Promise<void> {
  currentStep = step;
  const generation = ++renderGeneration;
  const app = document.getElementById('app');
  if (!app) return;

  if (step === 'done') {
    app.innerHTML = wizardFrame(renderClosingCard());
    return;
  }

  const loading = LOADING_TEXTS[step];
  if (loading) {
    app.innerHTML = wizardFrame(renderHeader(), renderProgressBar(), renderLoadingCard(loading.title, loading.description));
  }

  const renderer = rendererFor(step);
  const route = STEP_ROUTES[step];
  const pending = renderer ? renderer(navigateTo(route.forward), navigateTo(route.back)) : '';
  // A plain string goes in within this call; only a promise is waited for.
  const content = typeof pending === 'string' ? pending : await pending;
  if (generation !== renderGeneration) return;

  // The exam screen is the renderer's element alone: no frame, header or bar.
  app.innerHTML = step === 'exam' ? content : wizardFrame(renderHeader(), renderProgressBar(), content);
}
