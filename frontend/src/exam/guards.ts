// The main page's own guards during exam mode: keys, context menu, leaving
// the page, and losing the focus. The overlay and the exam site get their
// key and print blocker from the native side.
import { checkIsFrontmost, forceFocus } from '../bridge';
import { BLUR_DEBOUNCE_MS, FOCUS_POLL_MS } from '../config/constants';
import { reportViolation } from '../monitor';
import { examSession } from './state';

/** A blur is tested only after focus has had time to settle inside our own window. */
export const BLUR_FRONTMOST_DELAY_MS = 200;

/** Escape, printing, reloading and Win+G. */
export function isGuardedKey(event: KeyboardEvent): boolean {
  if (event.key === 'Escape') return true;
  const key = (event.key ?? '').toLowerCase();
  const code = (event.code ?? '').toLowerCase();
  const mod = event.ctrlKey || event.metaKey;
  return (
    (mod && (key === 'p' || code === 'keyp')) ||
    key === 'f5' ||
    code === 'f5' ||
    (mod && (key === 'r' || code === 'keyr')) ||
    (event.metaKey && (key === 'g' || code === 'keyg'))
  );
}

export function guardKeys(event: KeyboardEvent): void {
  if (!isGuardedKey(event)) return;
  event.preventDefault();
  event.stopPropagation();
}

export function blockContextMenu(event: MouseEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

/** Asks the web view to confirm before the main page is left or reloaded. */
export function confirmLeaving(event: BeforeUnloadEvent): string {
  event.preventDefault();
  // Chromium before 119 asks only when a return value is set.
  event.returnValue = '';
  return '';
}

export function startFocusPoll(): ReturnType<typeof setInterval> {
  return setInterval(() => {
    if (document.hasFocus()) return;
    forceFocus().catch((error: unknown) => console.error('[exam] forceFocus failed:', error));
  }, FOCUS_POLL_MS);
}

/** Blurs closer together than the debounce are one; each other one is tested in the background. */
export function onWindowBlur(): void {
  const now = Date.now();
  if (now - examSession.lastBlurAt < BLUR_DEBOUNCE_MS) return;
  examSession.lastBlurAt = now;
  void testFocusAfterBlur();
}

async function testFocusAfterBlur(): Promise<void> {
  try {
    await new Promise((settle) => setTimeout(settle, BLUR_FRONTMOST_DELAY_MS));
    // Focus that moved into the overlay or the exam site keeps our window in front.
    if (await checkIsFrontmost()) return;
    // A blur just before the end sequence must not pull the released window back to the front.
    if (examSession.ended) return;
    const at = Date.now();
    console.warn('[exam] window lost focus — strike recorded');
    await reportViolation({
      type: 'window_blur',
      message: 'Window focus lost',
      detail: 'You navigated away from the exam window',
      timestamp: at,
    });
    forceFocus().catch((error: unknown) => console.error('[exam] forceFocus after blur failed:', error));
  } catch (error) {
    // Untested blurs must not be swallowed by the debounce.
    examSession.lastBlurAt = 0;
    console.error('[exam] blur frontmost check failed:', error);
  }
}
