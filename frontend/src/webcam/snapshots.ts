// Webcam snapshots during exam mode: one at the start of the loop, then one
// every SNAPSHOT_INTERVAL_MS, each handed to the native side as a JPEG file.
import { saveWebcamSnapshot } from '../bridge';
import { SNAPSHOT_INTERVAL_MS, SNAPSHOT_JPEG_QUALITY, WEBCAM_HEIGHT, WEBCAM_WIDTH } from '../config/constants';
import { getWebcamStream } from './camera';

const JPEG_DATA_URL_HEADER = 'data:image/jpeg;base64,';

// Set and cleared together; the loop runs only while a stream is held.
let snapshotTimer: ReturnType<typeof setInterval> | null = null;
let snapshotVideo: HTMLVideoElement | null = null;
let snapshotCanvas: HTMLCanvasElement | null = null;

/** Starts the loop on the held stream; without a stream, or while a loop runs, does nothing. */
export function startSnapshotLoop(): void {
  const stream = getWebcamStream();
  if (snapshotTimer !== null || !stream) return;

  // Never inserted into the document: it only feeds frames to the canvas.
  const video = document.createElement('video');
  video.srcObject = stream;
  video.muted = true;
  video.playsInline = true;
  video.play().catch(() => {
    // A paused video still gives the canvas its last frame, or none.
  });
  snapshotVideo = video;
  snapshotCanvas = document.createElement('canvas');

  // The first frame may not have arrived yet; that snapshot is then black.
  takeSnapshot();
  snapshotTimer = setInterval(takeSnapshot, SNAPSHOT_INTERVAL_MS);
}

/** Stops the loop; the stream stays open. */
export function stopSnapshotLoop(): void {
  if (snapshotTimer !== null) clearInterval(snapshotTimer);
  snapshotTimer = null;
  if (snapshotVideo) snapshotVideo.srcObject = null;
  snapshotVideo = null;
  snapshotCanvas = null;
}

/** Encodes the current frame and sends it without waiting for the save. */
export function takeSnapshot(): void {
  const video = snapshotVideo;
  const canvas = snapshotCanvas;
  if (!video || !canvas || !getWebcamStream()) return;

  // The camera's own size, never scaled down; 640 x 480 until a frame has come.
  const width = video.videoWidth || WEBCAM_WIDTH;
  const height = video.videoHeight || WEBCAM_HEIGHT;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) return;
  context.drawImage(video, 0, 0, width, height);

  const dataUrl = canvas.toDataURL('image/jpeg', SNAPSHOT_JPEG_QUALITY);
  const base64 = dataUrl.startsWith(JPEG_DATA_URL_HEADER) ? dataUrl.slice(JPEG_DATA_URL_HEADER.length) : dataUrl;
  // Saves may overlap: a slow one never delays the next snapshot.
  saveWebcamSnapshot(base64).catch((error: unknown) => console.warn('[snapshot] save failed:', error));
}
