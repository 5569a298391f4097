// The application's one camera stream. It is opened once (by the permissions
// step or at exam start) and kept until the end of the session, so later
// callers get the same stream without asking the platform again.
import { WEBCAM_HEIGHT, WEBCAM_WIDTH } from '../config/constants';

let webcamStream: MediaStream | null = null;
// A request still waiting for the platform: a second caller shares it
// instead of opening a second stream.
let pendingRequest: Promise<MediaStream> | null = null;

/** The held stream, or a new one from the platform; a refusal passes through unchanged and stores nothing. */
export function openWebcam(): Promise<MediaStream> {
  if (webcamStream) return Promise.resolve(webcamStream);
  if (pendingRequest) return pendingRequest;
  const request = navigator.mediaDevices
    .getUserMedia({
      video: { width: { ideal: WEBCAM_WIDTH }, height: { ideal: WEBCAM_HEIGHT }, facingMode: 'user' },
      audio: false,
    })
    .then(
      (stream) => {
        if (pendingRequest === request) {
          pendingRequest = null;
          webcamStream = stream;
        } else {
          // Closed while the platform was still asking: nobody holds this stream.
          for (const track of stream.getTracks()) track.stop();
        }
        return stream;
      },
      (error: unknown) => {
        if (pendingRequest === request) pendingRequest = null;
        throw error;
      },
    );
  pendingRequest = request;
  return request;
}

export function getWebcamStream(): MediaStream | null {
  return webcamStream;
}

/** Stops every track of the held stream and forgets it; the next openWebcam asks the platform again. */
export function closeWebcamStream(): void {
  pendingRequest = null;
  if (!webcamStream) return;
  for (const track of webcamStream.getTracks()) track.stop();
  webcamStream = null;
}
