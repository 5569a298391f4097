// Step "permissions": webcam, screen recording and accessibility. The camera
// is opened through the shared camera module and stays open after the step;
// the two native permissions answer "granted" on this platform, so their rows
// turn green by themselves and only the webcam needs the candidate.
import {
  checkAccessibilityPermission,
  checkScreenRecordingPermission,
  openPrivacySettings,
  requestAccessibilityPermission,
  requestScreenRecordingPermission,
} from '../bridge';
import { escapeHtml } from '../escape';
import type { StepCallback } from '../steps';
import { openWebcam } from '../webcam/camera';

/** Reset on every entry; within a visit a flag only ever turns true. */
export const permissionFlags = {
  webcamGranted: false,
  screenRecordingGranted: false,
  accessibilityGranted: false,
};

// Bumped on every entry. An answer that arrives after the candidate has left
// and come back belongs to the old card and must not touch the new one.
let permissionsVisit = 0;

const SPINNER = '<span class="spinner sm"></span>';
const GRANTED = '<span class="status-badge success">✓ Granted</span>';
const NOT_AVAILABLE = '<span class="status-badge error">Not available</span>';

export function deniedStatusHtml(label: string, retryId: string): string {
  return (
    `<span class="status-badge error">${label}</span>` +
    `<button id="${retryId}" class="btn btn-ghost btn-sm" style="margin-left:0.25rem">Retry</button>`
  );
}

const ORLIX = '<strong>Orlix Halvane</strong>';
const SETTINGS = (panel: string) => `<strong>System Settings &gt; Privacy &amp; Security &gt; ${panel}</strong>`;

const HELP = {
  noCameraApi:
    'Camera API is not available in this webview. During development, grant camera access to your ' +
    '<strong>Terminal</strong> or <strong>IDE</strong> in System Settings &gt; Privacy &amp; Security &gt; Camera.',
  cameraDenied:
    `Camera permission was denied. Open ${SETTINGS('Camera')} and enable access for ${ORLIX} ` +
    '(or your Terminal/IDE during development). Then click Retry.',
  noCamera: 'No camera device was found. Please connect a webcam and click Retry.',
  cameraError: (name: string) => `Camera error: ${escapeHtml(name)}. Please check your camera and try again.`,
  screenRecording:
    'Screen recording permission is required to share your entire screen. ' +
    `Open ${SETTINGS('Screen Recording')} and enable access for ${ORLIX} ` +
    '(or your Terminal/IDE during development). Then click Retry.',
  accessibility:
    'Accessibility permission is required to share your entire screen. ' +
    `Open ${SETTINGS('Accessibility')} and enable access for ${ORLIX} ` +
    '(or your Terminal/IDE during development). Then click Retry.',
};

function element<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

function setStatus(id: string, html: string): void {
  const status = element(id);
  if (status) status.innerHTML = html;
}

function onClick(id: string, handler: () => unknown): void {
  element(id)?.addEventListener('click', () => void handler());
}

export function updatePermissionsContinue(): void {
  const next = element<HTMLButtonElement>('btn-perm-next');
  if (!next) return;
  const { webcamGranted, screenRecordingGranted, accessibilityGranted } = permissionFlags;
  next.disabled = !(webcamGranted && screenRecordingGranted && accessibilityGranted);
}

/** Shows one help text (markup) with, when a pane is given, a button to that settings page. */
export function showPermissionHelp(html: string, pane?: string): void {
  const help = element('perm-help');
  if (!help) return;
  help.style.display = '';
  const button = pane
    ? '<br><button id="btn-open-settings" class="btn btn-secondary btn-sm" style="margin-top:0.5rem">Open System Settings</button>'
    : '';
  help.innerHTML =
    '<div class="display-warning" style="margin-bottom:1rem">' +
    '<span class="icon">💡</span>' +
    `<div style="line-height:1.6">${html}${button}</div>` +
    '</div>';
  if (pane) {
    // Nothing on screen depends on it; a failure only means no page opened.
    onClick('btn-open-settings', () => openPrivacySettings(pane).catch(() => undefined));
  }
}

export function hidePermissionHelp(): void {
  const help = element('perm-help');
  if (help) help.style.display = 'none';
}

function errorName(error: unknown): string {
  if (error instanceof Error || error instanceof DOMException) return error.name;
  return String(error);
}

function cameraHelp(name: string): [string, string?] {
  if (name === 'NotAllowedError' || name === 'SecurityError') return [HELP.cameraDenied, 'camera'];
  if (name === 'NotFoundError') return [HELP.noCamera];
  return [HELP.cameraError(name)];
}

function showPreview(stream: MediaStream): void {
  const preview = element('webcam-preview');
  if (!preview) return;
  const video = document.createElement('video');
  video.autoplay = true;
  video.muted = true;
  video.playsInline = true;
  video.setAttribute('playsinline', '');
  video.style.transform = 'scaleX(-1)';
  video.srcObject = stream;
  preview.replaceChildren(video);
}

export async function grantWebcam(): Promise<void> {
  const visit = permissionsVisit;
  hidePermissionHelp();
  if (!navigator.mediaDevices || typeof navigator.mediaDevices.getUserMedia !== 'function') {
    setStatus('webcam-status', NOT_AVAILABLE);
    showPermissionHelp(HELP.noCameraApi, 'camera');
    return;
  }
  setStatus('webcam-status', SPINNER);
  let stream: MediaStream;
  try {
    stream = await openWebcam();
  } catch (error) {
    console.error('Webcam error:', error);
    if (visit !== permissionsVisit) return;
    setStatus('webcam-status', deniedStatusHtml('Denied', 'btn-retry-webcam'));
    onClick('btn-retry-webcam', grantWebcam);
    showPermissionHelp(...cameraHelp(errorName(error)));
    return;
  }
  if (visit !== permissionsVisit) return;
  permissionFlags.webcamGranted = true;
  setStatus('webcam-status', GRANTED);
  showPreview(stream);
  updatePermissionsContinue();
}

export async function grantScreenRecording(): Promise<void> {
  const visit = permissionsVisit;
  hidePermissionHelp();
  setStatus('screen-status', SPINNER);
  let answer: unknown;
  try {
    answer = await requestScreenRecordingPermission();
  } catch (error) {
    console.error('Native screen recording request error:', error);
  }
  if (visit !== permissionsVisit) return;
  if (answer === 'granted') {
    permissionFlags.screenRecordingGranted = true;
    setStatus('screen-status', GRANTED);
    updatePermissionsContinue();
    return;
  }
  setStatus('screen-status', deniedStatusHtml('Denied', 'btn-retry-screen'));
  onClick('btn-retry-screen', grantScreenRecording);
  showPermissionHelp(HELP.screenRecording, 'screen');
}

export async function grantAccessibility(): Promise<void> {
  const visit = permissionsVisit;
  hidePermissionHelp();
  setStatus('accessibility-status', SPINNER);
  let granted: boolean;
  try {
    let answer = await requestAccessibilityPermission();
    if (answer !== 'granted') answer = await checkAccessibilityPermission();
    granted = answer === 'granted';
  } catch {
    // A native side that cannot answer must not keep the candidate out on this row.
    granted = true;
  }
  if (visit !== permissionsVisit) return;
  if (granted) {
    permissionFlags.accessibilityGranted = true;
    setStatus('accessibility-status', GRANTED);
    updatePermissionsContinue();
    return;
  }
  setStatus('accessibility-status', deniedStatusHtml('Denied', 'btn-retry-a11y'));
  onClick('btn-retry-a11y', grantAccessibility);
  showPermissionHelp(HELP.accessibility, 'accessibility');
}

/** What is already granted turns green without a click; every part is guarded on its own. */
export async function refreshPermissions(): Promise<void> {
  const visit = permissionsVisit;
  try {
    const camera = await navigator.permissions.query({ name: 'camera' as PermissionName });
    if (visit === permissionsVisit && camera.state === 'granted') await grantWebcam();
  } catch {
    // Unknown state: the Grant button stays.
  }
  const nativeRows = [
    { check: checkScreenRecordingPermission, status: 'screen-status', flag: 'screenRecordingGranted' },
    { check: checkAccessibilityPermission, status: 'accessibility-status', flag: 'accessibilityGranted' },
  ] as const;
  for (const row of nativeRows) {
    try {
      const answer = await row.check();
      if (visit === permissionsVisit && answer === 'granted') {
        permissionFlags[row.flag] = true;
        setStatus(row.status, GRANTED);
      }
    } catch {
      // Unknown state: the Grant button stays.
    }
  }
  if (visit === permissionsVisit) updatePermissionsContinue();
}

interface PermissionRow {
  icon: string;
  title: string;
  subtitle: string;
  statusId: string;
  grantId: string;
}

const ROWS: PermissionRow[] = [
  { icon: '🎥', title: 'Webcam', subtitle: 'Identity verification', statusId: 'webcam-status', grantId: 'btn-grant-webcam' },
  { icon: '🖥️', title: 'Screen Recording', subtitle: 'Capture entire screen', statusId: 'screen-status', grantId: 'btn-grant-screen' },
  { icon: '🔓', title: 'Accessibility', subtitle: 'Full-screen share access', statusId: 'accessibility-status', grantId: 'btn-grant-accessibility' },
];

function renderRow(row: PermissionRow, index: number): string {
  const divider = index > 0 ? 'border-top:1px solid var(--border);' : '';
  return (
    `<div class="perm-row" style="display:flex;align-items:center;justify-content:space-between;padding:0.5rem 0;${divider}">` +
    '<div style="display:flex;align-items:center;gap:0.5rem">' +
    `<span style="font-size:1rem">${row.icon}</span>` +
    '<div>' +
    `<div style="font-size:0.875rem;font-weight:500">${row.title}</div>` +
    `<div style="font-size:0.75rem;color:var(--foreground-muted)">${row.subtitle}</div>` +
    '</div></div>' +
    `<div id="${row.statusId}"><button id="${row.grantId}" class="btn btn-secondary btn-sm">Grant</button></div>` +
    '</div>'
  );
}

function renderCard(): string {
  return (
    '<div class="card">' +
    '<span class="step-label">Step 2 of 4</span>' +
    '<div class="card-icon">📹</div>' +
    '<h2 class="card-title">Permissions</h2>' +
    '<p class="card-description">Grant each permission below. Webcam is used for identity verification; ' +
    'screen recording and accessibility are required to share your full screen during the exam.</p>' +
    '<div id="webcam-preview" class="video-preview" style="margin-bottom:1rem">' +
    '<div class="video-preview-placeholder"><span class="icon">🎥</span><span>Webcam preview will appear here</span></div>' +
    '</div>' +
    '<div class="perm-rows" style="display:flex;flex-direction:column;gap:0.5rem;margin-bottom:1rem">' +
    ROWS.map(renderRow).join('') +
    '</div>' +
    '<div class="display-warning" style="margin-bottom:1rem">' +
    '<span class="icon">⚠️</span>' +
    '<div><strong>Clipboard history will be cleared and disabled</strong><br>' +
    '<span style="font-size:0.8125rem;color:var(--foreground-muted)">Windows clipboard history is cleared and turned off ' +
    'for the duration of the exam, and restored when it ends. Re-enabling it during the exam counts as a violation.</span></div>' +
    '</div>' +
    '<div id="perm-help" style="display:none"></div>' +
    '<div class="card-actions between">' +
    '<button id="btn-perm-back" class="btn btn-ghost">Back</button>' +
    '<button id="btn-perm-next" class="btn btn-primary" disabled>Continue</button>' +
    '</div>' +
    '</div>'
  );
}

export function renderPermissions(onNext: StepCallback, onBack: StepCallback): string {
  permissionsVisit++;
  permissionFlags.webcamGranted = false;
  permissionFlags.screenRecordingGranted = false;
  permissionFlags.accessibilityGranted = false;
  setTimeout(() => {
    element('btn-perm-back')?.addEventListener('click', onBack);
    element('btn-perm-next')?.addEventListener('click', onNext);
    onClick('btn-grant-webcam', grantWebcam);
    onClick('btn-grant-screen', grantScreenRecording);
    onClick('btn-grant-accessibility', grantAccessibility);
    void refreshPermissions();
  }, 0);
  return renderCard();
}
