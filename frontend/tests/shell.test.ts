import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { currentStep, renderProgressBar, showStep, type WizardStep } from '../src/shell';
import { registerStep, STEP_ROUTES, type StepCallback, type StepRenderer } from '../src/steps';

const app = () => document.getElementById('app')!;
const frame = () => app().querySelector(':scope > .wizard');
const segmentClasses = () => Array.from(app().querySelectorAll('.progress-segment'), (s) => s.className);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
});
afterEach(() => {
  for (const step of Object.keys(STEP_ROUTES)) registerStep(step as keyof typeof STEP_ROUTES, undefined);
});

describe('progress bar', () => {
  const P = 'progress-segment';
  it.each<[WizardStep, string[]]>([
    ['welcome', [`${P} active`, P, P, P, P, P]],
    ['app-check', [`${P} done`, `${P} active`, P, P, P, P]],
    ['notifications', [`${P} done`, `${P} done`, `${P} done`, `${P} done`, `${P} active`, P]],
    ['ready', [`${P} done`, `${P} done`, `${P} done`, `${P} done`, `${P} done`, `${P} active`]],
  ])('on %s', async (step, expected) => {
    await showStep(step);
    expect(segmentClasses()).toEqual(expected);
  });

  it.each<WizardStep>(['signin', 'exam', 'done'])('is absent on %s', async (step) => {
    await showStep(step);
    expect(renderProgressBar()).toBe('');
    expect(app().querySelector('.progress-bar')).toBeNull();
  });

  it('marks the second segment active again after Back from permissions', async () => {
    let back: StepCallback = () => {};
    registerStep('permissions', (_next, onBack) => {
      back = onBack;
      return '<div class="card" id="permissions-card"></div>';
    });
    registerStep('app-check', async () => '<div class="card" id="app-check-card"></div>');
    await showStep('permissions');

    back(new MouseEvent('click'));
    await new Promise((settle) => setTimeout(settle, 0));

    expect(currentStep).toBe('app-check');
    expect(app().querySelector('#app-check-card')).not.toBeNull();
    expect(segmentClasses()).toEqual(['progress-segment done', 'progress-segment active', ...Array(4).fill('progress-segment')]);
  });
});

describe('showStep', () => {
  it('frames sign-in with the header and no progress bar', async () => {
    registerStep('signin', () => '<div class="card" id="signin-card"></div>');
    await showStep('signin');

    const wizard = frame()!;
    expect(Array.from(wizard.children, (c) => c.className || c.id)).toEqual(['wizard-header', 'card']);
    expect(wizard.querySelector('.wizard-brand-text')!.textContent).toBe('Orlix');
    expect(wizard.querySelector('.wizard-brand-badge')!.textContent).toBe('Halvane');
    expect(wizard.querySelector('#signin-card')).not.toBeNull();
  });

  it('inserts a synchronous renderer within the call, before its zero-delay timer runs', () => {
    let foundAtTimer: Element | null = null;
    registerStep('welcome', () => {
      setTimeout(() => (foundAtTimer = document.getElementById('begin')), 0);
      return '<button id="begin">Begin Setup</button>';
    });
    void showStep('welcome');
    expect(document.getElementById('begin')).not.toBeNull();
    return new Promise<void>((done) =>
      setTimeout(() => {
        expect(foundAtTimer).not.toBeNull();
        done();
      }, 0),
    );
  });

  it('wires each renderer\'s callbacks to the next and previous steps', async () => {
    const seen: Array<[StepCallback, StepCallback]> = [];
    registerStep('notifications', (next, back) => {
      seen.push([next, back]);
      return '';
    });
    await showStep('notifications');

    seen[0][0]();
    expect(currentStep).toBe('ready');
    seen[0][1]();
    expect(currentStep).toBe('display-check');
  });

  it('shows the closing card for done, without header or progress bar', async () => {
    await showStep('done');

    const wizard = frame()!;
    expect(wizard.children).toHaveLength(1);
    const card = wizard.children[0];
    expect(card.className).toBe('card text-center');
    expect(card.querySelector('.welcome-icon')!.textContent).toBe('👋');
    expect(card.querySelector('h2.card-title')!.textContent).toBe('Exam Ended');
    expect(card.querySelector('p.card-description')!.textContent).toBe(
      'Your session has been completed. You may now close this window.',
    );
    expect(card.querySelector('button')).toBeNull();
  });

  it('gives exam mode the whole of #app, without any frame', async () => {
    let onDone: StepCallback = () => {};
    const enterExamMode: StepRenderer = async (done) => {
      onDone = done;
      return '<div class="exam-background"></div>';
    };
    registerStep('exam', enterExamMode);
    await showStep('exam');

    expect(app().innerHTML).toBe('<div class="exam-background"></div>');

    onDone();
    expect(currentStep).toBe('done');
    expect(frame()!.querySelector('.card-title')!.textContent).toBe('Exam Ended');
  });

  it('keeps the loading card up while the application check gathers its lists', async () => {
    const lists = deferred<string>();
    registerStep('app-check', () => lists.promise);

    const shown = showStep('app-check');

    const loading = frame()!.querySelector('.loading-card')!;
    expect(loading.className).toBe('card text-center loading-card');
    expect(loading.querySelector('.loading-spinner > .spinner')).not.toBeNull();
    expect(loading.querySelector('h2.card-title')!.textContent).toBe('Preparing your system');
    expect(loading.querySelector('p.card-description')!.textContent).toBe('Scanning running apps, services, and devices…');
    expect(frame()!.querySelector('.wizard-header')).not.toBeNull();
    expect(segmentClasses()[1]).toBe('progress-segment active');

    lists.resolve('<div class="card" id="app-check-card"></div>');
    await shown;
    expect(frame()!.querySelector('.loading-card')).toBeNull();
    expect(frame()!.querySelector('#app-check-card')).not.toBeNull();
  });

  it('leaves the loading card in place when the application check fails', async () => {
    registerStep('app-check', () => Promise.reject('list failed'));
    await expect(showStep('app-check')).rejects.toBe('list failed');
    expect(frame()!.querySelector('.loading-card h2')!.textContent).toBe('Preparing your system');
  });

  it('drops a late answer from a step that is no longer current', async () => {
    const lists = deferred<string>();
    registerStep('app-check', () => lists.promise);
    registerStep('welcome', () => '<div class="card" id="welcome-card"></div>');

    const stale = showStep('app-check');
    await showStep('welcome');
    lists.resolve('<div class="card" id="app-check-card"></div>');
    await stale;

    expect(currentStep).toBe('welcome');
    expect(frame()!.querySelector('#welcome-card')).not.toBeNull();
    expect(frame()!.querySelector('#app-check-card')).toBeNull();
  });

  it('shows an empty frame for a step without a renderer', async () => {
    await showStep('permissions');
    expect(Array.from(frame()!.children, (c) => c.className)).toEqual(['wizard-header', 'progress-bar']);
  });
});
