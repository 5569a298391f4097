// The main page's only way to the native side: commands through `invoke`,
// events through `listen`. Failures are passed on untouched; each caller
// decides what a failed command means for it.
import type { AppEntry, OverlayUpdate } from './native-types';

export type HostEvent<T = unknown> = OrlixHostEvent<T>;
export type EventHandler<T = unknown> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

export function invoke<T = unknown>(cmd: string, args: object = {}, options?: unknown): Promise<T> {
  return window.__ORLIX_IPC__.invoke(cmd, args, options) as Promise<T>;
}

export function transformCallback<T = unknown>(callback: (value: T) => void, once = false): number {
  return window.__ORLIX_IPC__.transformCallback(callback, once);
}

/** Listens to `event` sent to any target until the returned function is called. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>, _options?: unknown): Promise<UnlistenFn> {
  // Registered for good (once = false): a listener must see every later event.
  const eventId = await invoke<number>('plugin:event|listen', {
    event,
    target: { kind: 'Any' },
    handler: transformCallback(handler),
  });
  return async () => unlisten(event, eventId);
}

export async function unlisten(event: string, eventId: number): Promise<void> {
  window.__ORLIX_EVENTS__.unregisterListener(event, eventId);
  await invoke('plugin:event|unlisten', { event, eventId });
}

// Process inventory
export const listRunningApps = async () => invoke<AppEntry[]>('list_running_apps');
export const checkBackgroundApps = async () => invoke<AppEntry[]>('check_background_apps');
export const checkBlockedServices = async () => invoke<AppEntry[]>('check_blocked_services');

// Displays and system switches
export const checkExternalDisplays = async () => invoke<number>('check_external_displays');
export const disableNotifications = async () => invoke<null>('disable_notifications');
export const restoreNotifications = async () => invoke<null>('restore_notifications');
export const disableClipboardHistory = async () => invoke<null>('disable_clipboard_history');
export const restoreClipboardHistory = async () => invoke<null>('restore_clipboard_history');
export const clearClipboardHistory = async () => invoke<null>('clear_clipboard_history');
export const enforceClipboardHistoryOff = async () => invoke<boolean>('enforce_clipboard_history_off');
export const blockWinv = async () => invoke<null>('block_winv');
export const unblockWinv = async () => invoke<null>('unblock_winv');
export const disableBluetooth = async () => invoke<null>('disable_bluetooth');
export const enforceBluetoothOff = async () => invoke<boolean>('enforce_bluetooth_off');
export const restoreBluetooth = async () => invoke<null>('restore_bluetooth');
export const checkHypervisorVms = async () => invoke<boolean>('check_hypervisor_vms');
export const disableHypervisor = async () => invoke<null>('disable_hypervisor');
export const enforceHypervisorOff = async () => invoke<boolean>('enforce_hypervisor_off');
export const restoreHypervisor = async () => invoke<null>('restore_hypervisor');

// Window and kiosk
export const forceFocus = async () => invoke<null>('force_focus');
export const enterKioskMode = async () => invoke<null>('enter_kiosk_mode');
export const exitKioskMode = async () => invoke<null>('exit_kiosk_mode');

// Permissions
export const checkScreenRecordingPermission = async () => invoke<string>('check_screen_recording_permission');
export const requestScreenRecordingPermission = async () => invoke<string>('request_screen_recording_permission');
export const checkAccessibilityPermission = async () => invoke<string>('check_accessibility_permission');
export const requestAccessibilityPermission = async () => invoke<string>('request_accessibility_permission');
export const openPrivacySettings = async (pane: string) => invoke<null>('open_privacy_settings', { pane });

// Integrity probes
export const checkIsFrontmost = async () => invoke<boolean>('check_is_frontmost');
export const checkIsVm = async () => invoke<boolean>('check_is_vm');
export const checkScreenReaders = async () => invoke<string[]>('check_screen_readers');
export const checkRemoteSessions = async () => invoke<number>('check_remote_sessions');
export const checkRemoteTools = async () => invoke<string[]>('check_remote_tools');
export const checkToolingIntact = async () => invoke<boolean>('check_tooling_intact');
export const checkVirtualCamera = async () => invoke<string[]>('check_virtual_camera');
export const checkUnauthorizedUsb = async () => invoke<string[]>('check_unauthorized_usb');
export const blockUnauthorizedUsb = async () => invoke<string[]>('block_unauthorized_usb');
export const checkIntegrity = async () => invoke<boolean>('check_integrity');

// Sign-in
export const pollDeviceAuth = async (url: string, trustConfigUrl: string) =>
  invoke<boolean>('poll_device_auth', { url, trustConfigUrl });

// Exam session
export const createExamWebview = async (examUrl: string) => invoke<null>('create_exam_webview', { examUrl });
export const createExamOverlay = async (maxStrikes: number) => invoke<null>('create_exam_overlay', { maxStrikes });
export const destroyExamWebview = async () => invoke<null>('destroy_exam_webview');
export const destroyExamOverlay = async () => invoke<null>('destroy_exam_overlay');
export const saveWebcamSnapshot = async (dataBase64: string) => invoke<string>('save_webcam_snapshot', { dataBase64 });

export const updateOverlay = async (
  strikes: number,
  maxStrikes: number,
  lastViolation: string | null,
  checksRun?: number | null,
  lastCheckAt?: number | null,
  closeAppNotice?: string | null,
) => {
  const update: OverlayUpdate = {
    strikes,
    maxStrikes,
    lastViolation,
    checksRun: checksRun ?? null,
    lastCheckAt: lastCheckAt ?? null,
    closeAppNotice: closeAppNotice ?? null,
  };
  return invoke<null>('update_overlay', update);
};

/** Answers the strike count: the number of recorded violations after this one. */
export const recordViolation = async (kind: string, message: string, detail?: string | null) =>
  invoke<number>('record_violation', { kind, message, detail: detail ?? null });
export const clearViolations = async () => invoke<null>('clear_violations');
export const notifyCheckCompleted = async () => invoke<null>('notify_check_completed');
export const isMonitorAlive = async () => invoke<boolean>('is_monitor_alive');
