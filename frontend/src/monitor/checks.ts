// The eighteen checks of a monitor cycle, in the order in which they start and
// in which their findings are submitted. Each resolves with a violation, with
// null when all is well, and rejects when it cannot tell.
import {
  blockUnauthorizedUsb,
  checkAccessibilityPermission,
  checkBlockedServices,
  checkExternalDisplays,
  checkIntegrity,
  checkIsFrontmost,
  checkIsVm,
  checkRemoteSessions,
  checkRemoteTools,
  checkScreenReaders,
  checkScreenRecordingPermission,
  checkToolingIntact,
  checkUnauthorizedUsb,
  checkVirtualCamera,
  enforceBluetoothOff,
  enforceClipboardHistoryOff,
  enforceHypervisorOff,
  forceFocus,
  listRunningApps,
} from '../bridge';
import { getWebcamStream } from '../webcam/camera';
import { monitor, type Violation } from './state';

export interface MonitorCheck {
  /** The check name, also the type of the violations it builds. */
  name: string;
  run(): Promise<Violation | null>;
}

/** "A, B, C and 2 more": the first `shown` names, then how many were left out. */
export function nameList(names: readonly string[], shown: number): string {
  const head = names.slice(0, shown).join(', ');
  return names.length > shown ? `${head} and ${names.length - shown} more` : head;
}

/** Stamped now: after the check's native answers have arrived. */
function violation(type: string, message: string, detail: string): Violation {
  return { type, message, detail, timestamp: Date.now() };
}

export async function checkNonEssentialApps(): Promise<Violation | null> {
  const toClose = (await listRunningApps()).filter((app) => !app.is_allowed);
  if (toClose.length === 0) return null;
  const names = nameList(toClose.map((app) => app.display_name), 3);
  return violation('non_essential_app', 'Unauthorized app detected', `${names} — please close manually`);
}

export async function checkServices(): Promise<Violation | null> {
  const services = await checkBlockedServices();
  if (services.length === 0) return null;
  const names = nameList(services.map((service) => service.display_name), 3);
  return violation('blocked_service', 'Unauthorized service running', `${names} — stop via services.msc before continuing`);
}

export async function checkScreenReader(): Promise<Violation | null> {
  const readers = await checkScreenReaders();
  if (readers.length === 0) return null;
  return violation(
    'screen_reader_detected',
    'Screen reader detected',
    `Screen reader running: ${nameList(readers, 2)} — screen readers can relay exam content`,
  );
}

export async function checkRemoteSession(): Promise<Violation | null> {
  if ((await checkRemoteSessions()) === 0) return null;
  return violation(
    'remote_session_detected',
    'Remote session detected',
    'Another active Windows session detected — remote desktop or fast user switching is not permitted',
  );
}

export async function checkRemoteTool(): Promise<Violation | null> {
  const tools = await checkRemoteTools();
  if (tools.length === 0) return null;
  return violation(
    'remote_tool_detected',
    'Remote-control software detected',
    `Remote-access tool running: ${nameList(tools, 2)} — close it before continuing; a helper could view or control your screen`,
  );
}

export async function checkExternalDisplay(): Promise<Violation | null> {
  const count = await checkExternalDisplays();
  if (count === 0) return null;
  return violation(
    'external_display',
    'External display connected',
    `${count} external monitor${count > 1 ? 's' : ''} detected`,
  );
}

export async function checkWebcamLive(): Promise<Violation | null> {
  const stream = getWebcamStream();
  const live = stream?.getVideoTracks().some((track) => track.readyState === 'live') ?? false;
  return live ? null : violation('webcam_lost', 'Webcam disconnected', 'Camera feed is no longer active');
}

export async function checkScreenRecording(): Promise<Violation | null> {
  if ((await checkScreenRecordingPermission()) === 'granted') return null;
  return violation('screen_recording_revoked', 'Screen recording revoked', 'Screen recording permission has been disabled');
}

export async function checkAccessibility(): Promise<Violation | null> {
  if ((await checkAccessibilityPermission()) === 'granted') return null;
  return violation('accessibility_revoked', 'Accessibility revoked', 'Accessibility permission has been disabled');
}

export async function checkFrontmost(): Promise<Violation | null> {
  if ((await checkIsFrontmost()) === true) return null;
  // Take the foreground back at once; whether that works shows in the next cycle.
  forceFocus().catch(() => {});
  return violation('app_not_frontmost', 'Another app was on top', 'The exam window must remain the frontmost application');
}

export async function checkVirtualMachine(): Promise<Violation | null> {
  if ((await checkIsVm()) !== true) return null;
  return violation('vm_detected', 'Virtual machine detected', 'Running exams inside a virtual machine is not permitted');
}

export async function checkTamper(): Promise<Violation | null> {
  if ((await checkIntegrity()) === true) return null;
  return violation(
    'tamper_detected',
    'Integrity check failed',
    'The application binary or configuration has been tampered with',
  );
}

export async function checkSoftwareCamera(): Promise<Violation | null> {
  const cameras = await checkVirtualCamera();
  if (cameras.length === 0) return null;
  return violation('virtual_camera', 'Virtual camera detected', `Software camera in use: ${nameList(cameras, 2)}`);
}

// The enforcement checks switch a feature off again; a failed switch is only
// a warning, so these fail a cycle by timing out alone.
async function enforced(
  enforce: () => Promise<boolean>,
  failure: string,
  found: () => Violation,
): Promise<Violation | null> {
  try {
    return (await enforce()) === true ? found() : null;
  } catch (error) {
    console.warn(failure, error);
    return null;
  }
}

export const checkBluetooth = () =>
  enforced(enforceBluetoothOff, '[monitor] bluetooth enforcement failed:', () =>
    violation(
      'bluetooth_enabled',
      'Bluetooth re-enabled',
      'Bluetooth was turned back on during the exam and has been disabled',
    ),
  );

export const checkHypervisor = () =>
  enforced(enforceHypervisorOff, '[monitor] hypervisor enforcement failed:', () =>
    violation(
      'hypervisor_vm_detected',
      'Virtual machine running on host',
      'Running a virtual machine (Hyper-V, VirtualBox or VMware) alongside the exam is not permitted',
    ),
  );

export const checkClipboardHistory = () =>
  enforced(enforceClipboardHistoryOff, '[monitor] clipboard history enforcement failed:', () =>
    violation(
      'clipboard_history_enabled',
      'Clipboard history re-enabled',
      'Clipboard history was turned back on during the exam and has been cleared and disabled',
    ),
  );

/** Never a finding: without the probes' tooling every other answer is in doubt. */
export async function checkTooling(): Promise<Violation | null> {
  if ((await checkToolingIntact()) !== true) throw new Error('proctoring tooling unavailable (PowerShell probe failed)');
  return null;
}

/** Probes the USB devices and ejects what is not allowed. */
export async function checkUsb(): Promise<Violation | null> {
  const devices = await checkUnauthorizedUsb();
  if (devices.length === 0) return null;
  console.log('[monitor] unauthorized USB devices found:', devices);
  const keyboard = devices.some((device) => device.toLowerCase().includes('external keyboard'));

  // Ejected whether or not a keyboard is among them; a failed eject is still a finding.
  try {
    const ejected = await blockUnauthorizedUsb();
    if (ejected.length > 0) console.log('[monitor] ejected USB devices:', ejected);
  } catch (error) {
    console.warn('[monitor] USB eject failed:', error);
  }

  const names = nameList(devices, 2);
  return keyboard
    ? violation('unauthorized_usb', 'External keyboard detected', `Disconnect external keyboards: ${names}`)
    : violation('unauthorized_usb', 'Unauthorized USB device blocked', `Unauthorized peripheral ejected: ${names}`);
}

/**
 * The USB check, at most one at a time: a caller that comes while one runs
 * gets that same check, its violation object or its rejection.
 */
export function checkUsbShared(): Promise<Violation | null> {
  if (monitor.usbCheckInFlight) {
    console.log('[monitor] USB check already in flight — piggybacking');
    return monitor.usbCheckInFlight;
  }
  const check = checkUsb();
  monitor.usbCheckInFlight = check;
  // A timed-out cycle does not clear it: a hanging probe keeps its callers attached.
  const clear = () => {
    if (monitor.usbCheckInFlight === check) monitor.usbCheckInFlight = null;
  };
  check.then(clear, clear);
  return check;
}

export const MONITOR_CHECKS: readonly MonitorCheck[] = [
  { name: 'non_essential_app', run: checkNonEssentialApps },
  { name: 'blocked_service', run: checkServices },
  { name: 'screen_reader_detected', run: checkScreenReader },
  { name: 'remote_session_detected', run: checkRemoteSession },
  { name: 'remote_tool_detected', run: checkRemoteTool },
  { name: 'external_display', run: checkExternalDisplay },
  { name: 'webcam_lost', run: checkWebcamLive },
  { name: 'screen_recording_revoked', run: checkScreenRecording },
  { name: 'accessibility_revoked', run: checkAccessibility },
  { name: 'app_not_frontmost', run: checkFrontmost },
  { name: 'vm_detected', run: checkVirtualMachine },
  { name: 'tamper_detected', run: checkTamper },
  { name: 'virtual_camera', run: checkSoftwareCamera },
  { name: 'unauthorized_usb', run: checkUsbShared },
  { name: 'bluetooth_enabled', run: checkBluetooth },
  { name: 'hypervisor_vm_detected', run: checkHypervisor },
  { name: 'clipboard_history_enabled', run: checkClipboardHistory },
  { name: 'tooling_intact', run: checkTooling },
];
