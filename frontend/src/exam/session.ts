// Exam mode: locks the machine down, puts the overlay bar and the exam site
// over the main page, runs the monitor, and undoes all of it at the end.
import {
  blockWinv,
  clearClipboardHistory,
  clearViolations,
  createExamOverlay,
  createExamWebview,
  destroyExamOverlay,
  destroyExamWebview,
  disableBluetooth,
  disableClipboardHistory,
  disableHypervisor,
  enterKioskMode,
  exitKioskMode,
  isMonitorAlive,
  listen,
  restoreBluetooth,
  restoreClipboardHistory,
  restoreHypervisor,
  restoreNotifications,
  unblockWinv,
  updateOverlay,
} from '../bridge';
import { EXAM_URL, MAX_STRIKES } from '../config/constants';
import { getMonitorStats, getStrikes, startMonitor, stopMonitor, type MonitorCallbacks, type Violation } from '../monitor';
import { openWebcam, startSnapshotLoop, stopSnapshotLoop, stopWebcam } from '../webcam';
import { blockContextMenu, confirmLeaving, guardKeys, onWindowBlur, startFocusPoll } from './guards';
import { examSession } from './state';
import { renderTerminationCard } from './termination';

export type OnDone = () => void;

/** Empty: while the exam views exist they cover the main page entirely. */
export const EXAM_BACKGROUND = '<div class="exam-mode" id="exam-bg"></div>';

const KIOSK_ATTEMPTS = 2;
const KIOSK_RETRY_PAUSE_MS = 500;

const sleep = (ms: number) => new Promise((settle) => setTimeout(settle, ms));

/** Runs one native step; a failure is logged and the sequence goes on. */
async function attempt(step: () => Promise<unknown>, failure: string): Promise<void> {
  try {
    await step();
  } catch (error) {
    console.error(failure, error);
  }
}

/** The shell's renderer for "exam": the background at once, the start sequence right after. */
export function enterExamMode(onDone: OnDone): Promise<string> {
  setTimeout(() => void startExamSession(onDone), 0);
  return Promise.resolve(EXAM_BACKGROUND);
}

async function enterKiosk(): Promise<void> {
  for (let attemptNo = 1; attemptNo <= KIOSK_ATTEMPTS; attemptNo++) {
    try {
      await enterKioskMode();
      return;
    } catch (error) {
      console.error(`Kiosk attempt ${attemptNo} failed:`, error);
      if (attemptNo < KIOSK_ATTEMPTS) await sleep(KIOSK_RETRY_PAUSE_MS);
    }
  }
  console.error(`Kiosk mode could not be enabled after ${KIOSK_ATTEMPTS} attempts`);
}

/** Every step waits for the one before; only the end-request listen can stop the sequence. */
export async function startExamSession(onDone: OnDone): Promise<void> {
  examSession.ended = false;
  await enterKiosk();
  await attempt(disableBluetooth, 'Failed to disable Bluetooth:');
  await attempt(disableHypervisor, 'Failed to disable hypervisor:');
  await attempt(disableClipboardHistory, 'Failed to disable clipboard history:');
  await attempt(clearClipboardHistory, 'Failed to clear clipboard history:');
  await attempt(blockWinv, 'Failed to install Win+V keyboard hook:');

  try {
    await openWebcam();
    startSnapshotLoop();
  } catch {
    // Without a camera the monitor reports it lost at every cycle.
  }

  await attempt(() => createExamOverlay(MAX_STRIKES), 'Failed to create exam overlay:');
  await attempt(() => createExamWebview(EXAM_URL), 'Failed to create exam webview:');

  try {
    const unlisten = await listen('end-exam-requested', () => void endExamSession(onDone));
    // A request delivered before the listen was confirmed has already ended the session.
    if (examSession.ended) {
      unlisten().catch(() => {});
      return;
    }
    examSession.unlistenEndRequest = unlisten;
  } catch (error) {
    // Without the listener the overlay's End Exam would do nothing; the
    // exam is not started on top of that.
    console.error('[exam] end-exam-requested listen failed:', error);
    return;
  }

  await clearViolations().catch((error: unknown) => console.warn('[exam] clearViolations failed:', error));
  // End Exam pressed while the store was being cleared: the monitor and the
  // guards would otherwise outlive the session.
  if (examSession.ended) return;
  startMonitor(monitorCallbacks(onDone));
  sendOverlayUpdate();

  examSession.focusPollTimer = startFocusPoll();
  // Blurs while the exam views are still taking the focus are not the candidate's.
  examSession.lastBlurAt = Date.now();
  examSession.blurHandler = onWindowBlur;
  window.addEventListener('blur', onWindowBlur);
  examSession.beforeUnloadHandler = confirmLeaving;
  window.addEventListener('beforeunload', confirmLeaving);
  examSession.keydownHandler = guardKeys;
  document.addEventListener('keydown', guardKeys, true);
  examSession.contextMenuHandler = blockContextMenu;
  document.addEventListener('contextmenu', blockContextMenu, true);
}

function monitorCallbacks(onDone: OnDone): MonitorCallbacks {
  return {
    onViolation(violation) {
      // Only an application to close needs the candidate to act; its names go to the panel.
      const notice = violation.type === 'non_essential_app' ? (violation.detail ?? null) : null;
      sendOverlayUpdate(violation.message, notice);
    },
    onStrikeout(violations) {
      sendOverlayUpdate();
      void showTermination(violations, onDone);
    },
    onDiagnostic(text) {
      sendOverlayUpdate(text);
    },
  };
}

/** Tells the overlay the current count; not waited for, a failure dropped. */
export function sendOverlayUpdate(lastViolation: string | null = null, closeAppNotice: string | null = null): void {
  const { checksRun, lastCheckAt } = getMonitorStats();
  updateOverlay(getStrikes(), MAX_STRIKES, lastViolation, checksRun, lastCheckAt, closeAppNotice).catch(() => {});
}

/** Closes both exam views, then shows the card (once) in the main page they covered. */
export async function showTermination(violations: readonly Violation[], onDone: OnDone): Promise<void> {
  await destroyExamOverlay().catch(() => {});
  await destroyExamWebview().catch(() => {});
  if (document.getElementById('exam-terminated-overlay')) return;

  const layer = document.createElement('div');
  layer.id = 'exam-terminated-overlay';
  layer.className = 'exam-terminated';
  layer.innerHTML = renderTerminationCard(violations);
  document.body.appendChild(layer);
  layer.querySelector('#btn-terminated-exit')?.addEventListener('click', async () => {
    await endExamSession(onDone);
    layer.remove();
  });
}

function removePageGuards(): void {
  if (examSession.focusPollTimer !== null) clearInterval(examSession.focusPollTimer);
  examSession.focusPollTimer = null;
  if (examSession.blurHandler) window.removeEventListener('blur', examSession.blurHandler);
  examSession.blurHandler = null;
  if (examSession.beforeUnloadHandler) window.removeEventListener('beforeunload', examSession.beforeUnloadHandler);
  examSession.beforeUnloadHandler = null;
  if (examSession.keydownHandler) document.removeEventListener('keydown', examSession.keydownHandler, true);
  examSession.keydownHandler = null;
  if (examSession.contextMenuHandler) document.removeEventListener('contextmenu', examSession.contextMenuHandler, true);
  examSession.contextMenuHandler = null;
  // Removed before the first wait, so a second End Exam request finds no listener.
  const unlisten = examSession.unlistenEndRequest;
  examSession.unlistenEndRequest = null;
  unlisten?.().catch(() => {});
}

/** Gives the machine back step by step; a failed step is logged and the next one runs. */
export async function endExamSession(onDone: OnDone): Promise<void> {
  examSession.ended = true;
  removePageGuards();

  try {
    if (!(await isMonitorAlive())) console.warn('[exam] monitor was not alive at session end — possible tampering');
  } catch (error) {
    console.warn('[exam] isMonitorAlive check failed:', error);
  }

  stopMonitor();
  stopSnapshotLoop();
  await attempt(destroyExamOverlay, 'Failed to destroy overlay:');
  await attempt(destroyExamWebview, 'Failed to destroy exam webview:');
  await attempt(exitKioskMode, 'Failed to exit kiosk:');
  await attempt(restoreNotifications, 'Failed to restore notifications:');
  await attempt(restoreClipboardHistory, 'Failed to restore clipboard history:');
  await attempt(unblockWinv, 'Failed to remove Win+V keyboard hook:');
  await attempt(restoreBluetooth, 'Failed to restore Bluetooth:');
  await attempt(restoreHypervisor, 'Failed to restore hypervisor:');
  // The camera goes last: it watches until the machine is given back.
  stopWebcam();
  onDone();
}
