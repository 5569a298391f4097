import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { SNAPSHOT_JPEG_QUALITY } from '../src/config/constants';
import { installFakeHost, type FakeHost } from './fake-host';
import { fakeStream, logged } from './monitor-fixtures';

type Webcam = typeof import('../src/webcam');

let host: FakeHost;
let webcam: Webcam;
let getUserMedia: ReturnType<typeof vi.fn>;
let drawImage: ReturnType<typeof vi.fn>;
let toDataURL: MockInstance<HTMLCanvasElement['toDataURL']>;
let canvases: HTMLCanvasElement[];

beforeEach(async () => {
  vi.useFakeTimers();
  vi.resetModules();
  webcam = await import('../src/webcam');
  host = installFakeHost();
  host.respond('save_webcam_snapshot', 'C:\\Users\\candidate\\AppData\\Roaming\\com.orlix.halvane\\snapshots\\snap.jpg');

  getUserMedia = vi.fn(async () => fakeStream('live').stream);
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  // jsdom has neither media playback nor a 2d canvas.
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  drawImage = vi.fn();
  canvases = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    canvases.push(this);
    return { drawImage } as unknown as CanvasRenderingContext2D;
  } as never);
  toDataURL = vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,/9j/AAAA');
});

afterEach(() => {
  webcam.stopWebcam();
  vi.clearAllTimers();
  vi.useRealTimers();
  host.uninstall();
});

const saves = () => host.calls.filter((c) => c.cmd === 'save_webcam_snapshot');

describe('snapshot loop', () => {
  it('does nothing without a stream, and does not start by itself once one is opened', async () => {
    webcam.startSnapshotLoop();
    await webcam.openWebcam();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saves()).toHaveLength(0);
  });

  it('takes one snapshot at once and then one every 30 s, as bare base64 JPEG', async () => {
    await webcam.openWebcam();
    webcam.startSnapshotLoop();
    expect(saves().map((c) => c.args)).toEqual([{ dataBase64: '/9j/AAAA' }]);
    expect(toDataURL).toHaveBeenCalledWith('image/jpeg', SNAPSHOT_JPEG_QUALITY);

    await vi.advanceTimersByTimeAsync(29_999);
    expect(saves()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(saves()).toHaveLength(3);
  });

  it('falls back to 640 x 480 while the video has no frame, and keeps a larger camera size', async () => {
    await webcam.openWebcam();
    webcam.startSnapshotLoop();
    expect([canvases[0].width, canvases[0].height]).toEqual([640, 480]);
    expect(drawImage).toHaveBeenLastCalledWith(expect.any(HTMLVideoElement), 0, 0, 640, 480);

    vi.spyOn(HTMLVideoElement.prototype, 'videoWidth', 'get').mockReturnValue(1280);
    vi.spyOn(HTMLVideoElement.prototype, 'videoHeight', 'get').mockReturnValue(720);
    await vi.advanceTimersByTimeAsync(30_000);
    expect([canvases[1].width, canvases[1].height]).toEqual([1280, 720]);
    // One canvas serves every snapshot of the loop.
    expect(canvases[1]).toBe(canvases[0]);
  });

  it('logs a failed save and goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.failWith('save_webcam_snapshot', 'base64 decode: Invalid symbol 58, offset 4.');
    await webcam.openWebcam();
    webcam.startSnapshotLoop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(logged(warn)).toEqual([
      '[snapshot] save failed: base64 decode: Invalid symbol 58, offset 4.',
      '[snapshot] save failed: base64 decode: Invalid symbol 58, offset 4.',
    ]);
  });

  it('does not start a second loop', async () => {
    await webcam.openWebcam();
    webcam.startSnapshotLoop();
    webcam.startSnapshotLoop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(saves()).toHaveLength(2);
  });

  it('stops without closing the camera', async () => {
    const stream = await webcam.openWebcam();
    webcam.startSnapshotLoop();
    webcam.stopSnapshotLoop();
    webcam.takeSnapshot();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saves()).toHaveLength(1);
    expect(webcam.getWebcamStream()).toBe(stream);
  });
});

describe('stopWebcam', () => {
  it('ends the loop and releases the camera', async () => {
    const { stream, track } = fakeStream('live');
    const stop = vi.spyOn(track, 'stop');
    getUserMedia.mockResolvedValueOnce(stream);
    await webcam.openWebcam();
    webcam.startSnapshotLoop();

    webcam.stopWebcam();
    expect(stop).toHaveBeenCalledTimes(1);
    expect(webcam.getWebcamStream()).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(saves()).toHaveLength(1);
  });
});
