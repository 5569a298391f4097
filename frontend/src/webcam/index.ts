// The webcam module: the session's camera stream and the snapshot loop on it.
import { closeWebcamStream } from './camera';
import { stopSnapshotLoop } from './snapshots';

export { getWebcamStream, openWebcam } from './camera';
export { startSnapshotLoop, stopSnapshotLoop, takeSnapshot } from './snapshots';

/** Ends the loop, then releases the camera: the last step of the session. */
export function stopWebcam(): void {
  stopSnapshotLoop();
  closeWebcamStream();
}
