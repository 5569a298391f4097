// What exam mode installs on the main page, kept so that the end of the
// session can take each of it away again.
import type { UnlistenFn } from '../bridge';

export interface ExamSessionState {
  focusPollTimer: ReturnType<typeof setInterval> | null;
  blurHandler: ((event: FocusEvent) => void) | null;
  beforeUnloadHandler: ((event: BeforeUnloadEvent) => string) | null;
  keydownHandler: ((event: KeyboardEvent) => void) | null;
  contextMenuHandler: ((event: MouseEvent) => void) | null;
  unlistenEndRequest: UnlistenFn | null;
  /** When the last blur that got past the debounce happened (ms since the epoch); 0 lets the next one through. */
  lastBlurAt: number;
  /** Set when the end sequence begins: a start sequence still under way then puts nothing more in place. */
  ended: boolean;
}

export const examSession: ExamSessionState = {
  focusPollTimer: null,
  blurHandler: null,
  beforeUnloadHandler: null,
  keydownHandler: null,
  contextMenuHandler: null,
  unlistenEndRequest: null,
  lastBlurAt: 0,
  ended: false,
};
