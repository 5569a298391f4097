// The QR image as the library draws it outside a browser (PNG through
// pngjs instead of a canvas), with the options the step passes.
import jsQR from 'jsqr';
import { PNG } from 'pngjs';
import { expect, it, vi } from 'vitest';
import { generateDeviceCode, qrImageFor } from '../src/steps/signin';

vi.mock('qrcode', async () => {
  const server = await vi.importActual<Record<string, unknown>>('qrcode/lib/server.js');
  return { default: server.default ?? server };
});

it('draws a 200 x 200 PNG whose symbol decodes to the six characters of the code', async () => {
  for (let i = 0; i < 5; i++) {
    const code = generateDeviceCode();
    const url = await qrImageFor(code);
    expect(url.startsWith('data:image/png;base64,')).toBe(true);
    const png = PNG.sync.read(Buffer.from(url.slice('data:image/png;base64,'.length), 'base64'));
    expect([png.width, png.height]).toEqual([200, 200]);
    const decoded = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
    expect(decoded?.data).toBe(code);
    // Version 1 (21 modules) with two modules of quiet zone: 25 modules of 8 pixels.
    expect(decoded?.version).toBe(1);
  }
});
