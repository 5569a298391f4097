// The application's picture and every file made from it, at build time: the
// default window icon's pixels (compiled into the client), the packaging
// icons (icons/32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico)
// and the icon of the Windows executable (icon.ico). The picture is drawn
// here, at each size on its own pixel grid, so no binary file has to be kept
// in step with anything; at 32 x 32 it is the default window icon exactly.
//
//   node make_icons.mjs OUTPUT_FOLDER WINDOW_ICON_INC

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { deflateSync } from 'node:zlib';

// A rounded indigo tile with a white ring, as RGBA rows from the top,
// straight alpha. Lengths are in 32ths of the size, doubled so that the
// centre of an even size falls between pixels exactly.
export function drawIcon(n) {
  const pixels = new Uint8Array(n * n * 4);
  const corner = (12 * n) / 32;
  const inner = n - corner;
  for (let y = 0; y < n; ++y) {
    for (let x = 0; x < n; ++x) {
      const dx = 2 * x + 1 - n;
      const dy = 2 * y + 1 - n;
      const ex = Math.abs(dx);
      const ey = Math.abs(dy);
      const ox = ex > inner ? ex - inner : 0;
      const oy = ey > inner ? ey - inner : 0;
      if (ox * ox + oy * oy > corner * corner) continue; // transparent
      const r2 = (dx * dx + dy * dy) * 32 * 32;
      const onRing = r2 >= 14 * 14 * n * n && r2 <= 20 * 20 * n * n;
      const p = (y * n + x) * 4;
      if (onRing) {
        pixels.set([255, 255, 255], p);
      } else {
        const row = Math.floor((y * 32) / n); // a top-to-bottom shade of indigo
        pixels.set([79 - Math.floor(row / 2), 70 - Math.floor(row / 2), 229 - row], p);
      }
      pixels[p + 3] = 255;
    }
  }
  return pixels;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

export function png(n, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(n, 0);
  header.writeUInt32BE(n, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA, no interlace
  const rows = Buffer.alloc(n * (n * 4 + 1));
  for (let y = 0; y < n; ++y) rows.set(rgba.subarray(y * n * 4, (y + 1) * n * 4), y * (n * 4 + 1) + 1);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An icon image as Windows keeps the small sizes: a 32-bit bottom-up DIB
// (BGRA) and its AND mask.
function dib(n, rgba) {
  const maskRow = Math.ceil(n / 32) * 4;
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(n, 4);
  header.writeInt32LE(2 * n, 8); // colour rows and mask rows
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  header.writeUInt32LE(n * n * 4 + maskRow * n, 20);
  const colours = Buffer.alloc(n * n * 4);
  const mask = Buffer.alloc(maskRow * n);
  for (let y = 0; y < n; ++y) {
    const row = n - 1 - y;
    for (let x = 0; x < n; ++x) {
      const p = (y * n + x) * 4;
      colours.set([rgba[p + 2], rgba[p + 1], rgba[p], rgba[p + 3]], (row * n + x) * 4);
      if (rgba[p + 3] === 0) mask[row * maskRow + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([header, colours, mask]);
}

export function ico(sizes) {
  const images = sizes.map((n) => (n >= 256 ? png(n, drawIcon(n)) : dib(n, drawIcon(n))));
  const directory = Buffer.alloc(6 + 16 * sizes.length);
  directory.writeUInt16LE(1, 2);
  directory.writeUInt16LE(sizes.length, 4);
  let offset = directory.length;
  sizes.forEach((n, i) => {
    const entry = 6 + 16 * i;
    directory.writeUInt8(n >= 256 ? 0 : n, entry);
    directory.writeUInt8(n >= 256 ? 0 : n, entry + 1);
    directory.writeUInt16LE(1, entry + 4);
    directory.writeUInt16LE(32, entry + 6);
    directory.writeUInt32LE(images[i].length, entry + 8);
    directory.writeUInt32LE(offset, entry + 12);
    offset += images[i].length;
  });
  return Buffer.concat([directory, ...images]);
}

export function icns(entries) {
  const parts = entries.map(([type, n]) => {
    const data = png(n, drawIcon(n));
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([head, data]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(8 + parts.reduce((sum, part) => sum + part.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

function windowIconSource(rgba) {
  const lines = [];
  for (let i = 0; i < rgba.length; i += 16) {
    lines.push(Array.from(rgba.subarray(i, i + 16), (b) => `${b}`).join(', ') + ',');
  }
  return `// Made by resources/icons/make_icons.mjs: the 32 x 32 RGBA pixels.\n${lines.join('\n')}\n`;
}

function main([outputFolder, windowIconInc]) {
  mkdirSync(outputFolder, { recursive: true });
  const files = {
    '32x32.png': png(32, drawIcon(32)),
    '128x128.png': png(128, drawIcon(128)),
    '128x128@2x.png': png(256, drawIcon(256)),
    'icon.icns': icns([['ic11', 32], ['ic12', 64], ['ic07', 128], ['ic13', 256], ['ic08', 256], ['ic09', 512]]),
    'icon.ico': ico([16, 24, 32, 48, 64, 128, 256]),
  };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(outputFolder, name), bytes);
  mkdirSync(dirname(windowIconInc), { recursive: true });
  writeFileSync(windowIconInc, windowIconSource(drawIcon(32)));
}

if (import.meta.url === `file://${process.argv[1]}`) main(process.argv.slice(2));
