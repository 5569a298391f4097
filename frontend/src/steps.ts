// Which renderer draws each step, and where its callbacks lead.
import { enterExamMode } from './exam/session';
import type { WizardStep } from './shell';
import { renderAppCheck } from './steps/app-check';
import { renderDisplayCheck } from './steps/display-check';
import { renderNotifications } from './steps/notifications';
import { renderPermissions } from './steps/permissions';
import { renderReady } from './steps/ready';
import { renderSignIn } from './steps/signin';
import { renderWelcome } from './steps/welcome';

/** Navigation callback; ignores its arguments so it can be a click handler as is. */
export type StepCallback = (...ignored: unknown[]) => void;

/**
 * Returns the step's card as HTML text without touching the document, and
 * attaches its handlers in a zero-delay timer started before returning.
 * `forward` is onNext (onDone for "exam"); `back` is onBack.
 */
export type StepRenderer = (forward: StepCallback, back: StepCallback) => string | Promise<string>;

type RenderedStep = Exclude<WizardStep, 'done'>;

/** Targets of each step's callbacks; "done" is drawn by the shell itself. */
export const STEP_ROUTES: Record<RenderedStep, { forward: WizardStep; back?: WizardStep }> = {
  signin: { forward: 'welcome' },
  welcome: { forward: 'app-check' },
  'app-check': { forward: 'permissions', back: 'welcome' },
  permissions: { forward: 'display-check', back: 'app-check' },
  'display-check': { forward: 'notifications', back: 'permissions' },
  notifications: { forward: 'ready', back: 'display-check' },
  ready: { forward: 'exam' },
  exam: { forward: 'done' },
};

// One line per step module, e.g. `signin: renderSignIn,`.
const renderers: Partial<Record<RenderedStep, StepRenderer>> = {
  signin: renderSignIn,
  welcome: renderWelcome,
  'app-check': renderAppCheck,
  permissions: renderPermissions,
  'display-check': renderDisplayCheck,
  notifications: renderNotifications,
  ready: renderReady,
  exam: enterExamMode,
};

/** Puts a renderer in place of the step's current one (tests use it too). */
export function registerStep(step: RenderedStep, renderer: StepRenderer | undefined): void {
  renderers[step] = renderer;
}

export function rendererFor(step: WizardStep): StepRenderer | undefined {
  return step === 'done' ? undefined : renderers[step];
}
