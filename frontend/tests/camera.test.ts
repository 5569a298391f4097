import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { closeWebcamStream, getWebcamStream, openWebcam } from '../src/webcam/camera';

let getUserMedia: ReturnType<typeof vi.fn>;

function fakeStream() {
  const track = { stop: vi.fn() };
  return Object.assign({ getTracks: () => [track] }, { track }) as unknown as MediaStream & { track: { stop: () => void } };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

beforeEach(() => {
  getUserMedia = vi.fn();
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
});
afterEach(() => {
  closeWebcamStream();
  delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

it('asks the platform once and answers the same stream afterwards', async () => {
  const stream = fakeStream();
  getUserMedia.mockResolvedValue(stream);
  expect(await openWebcam()).toBe(stream);
  expect(await openWebcam()).toBe(stream);
  expect(getWebcamStream()).toBe(stream);
  expect(getUserMedia).toHaveBeenCalledTimes(1);
  expect(getUserMedia).toHaveBeenCalledWith({
    video: { width: { ideal: 640 }, height: { ideal: 480 }, facingMode: 'user' },
    audio: false,
  });
});

it('serves a second call made while the platform is still asking from the same request', async () => {
  const request = deferred<MediaStream>();
  getUserMedia.mockReturnValue(request.promise);
  const first = openWebcam();
  const second = openWebcam();
  const stream = fakeStream();
  request.resolve(stream);
  expect(await first).toBe(stream);
  expect(await second).toBe(stream);
  expect(getUserMedia).toHaveBeenCalledTimes(1);
});

it('passes a refusal on unchanged, keeps nothing and asks again next time', async () => {
  const refusal = new DOMException('denied', 'NotAllowedError');
  getUserMedia.mockRejectedValueOnce(refusal);
  await expect(openWebcam()).rejects.toBe(refusal);
  expect(getWebcamStream()).toBeNull();

  const stream = fakeStream();
  getUserMedia.mockResolvedValueOnce(stream);
  expect(await openWebcam()).toBe(stream);
  expect(getUserMedia).toHaveBeenCalledTimes(2);
});

it('closing stops every track and forgets the stream; closing with none open changes nothing', async () => {
  closeWebcamStream();
  const stream = fakeStream();
  getUserMedia.mockResolvedValue(stream);
  await openWebcam();
  closeWebcamStream();
  expect(stream.track.stop).toHaveBeenCalledTimes(1);
  expect(getWebcamStream()).toBeNull();
  await openWebcam();
  expect(getUserMedia).toHaveBeenCalledTimes(2);
});

it('stops a stream that arrives after the camera was closed, and does not keep it', async () => {
  const request = deferred<MediaStream>();
  getUserMedia.mockReturnValue(request.promise);
  const opening = openWebcam();
  closeWebcamStream();
  const late = fakeStream();
  request.resolve(late);
  await opening;
  expect(late.track.stop).toHaveBeenCalledTimes(1);
  expect(getWebcamStream()).toBeNull();
});
