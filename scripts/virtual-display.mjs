// How the client runs on a virtual display (Xvfb: no GPU, no camera). One
// source for run.sh and the end-to-end harness, so that the suite drives the
// client a person sees. The figures behind the choice: bench/README.md.
//
//   node scripts/virtual-display.mjs   prints the variables to export, each
//                                      "NAME=value" ending in a NUL byte
//   import { virtualDisplayEnvironment } from './virtual-display.mjs'

import { fileURLToPath } from 'node:url';

// Chromium switches, added to any the user has set (test builds only: a
// release build takes none from the environment).
export const VIRTUAL_DISPLAY_CHROMIUM_FLAGS = [
  // No GPU to draw with: Chromium rasterises and composites in software
  // instead of through a software OpenGL.
  '--disable-gpu',
  '--disable-gpu-compositing',
  // No camera on a virtual display: the permission step and the exam's
  // snapshots get Chromium's generated picture, five frames a second (a
  // snapshot is taken every 30 s; each frame costs a share of a core). The
  // host still decides which page may use it.
  '--use-fake-device-for-media-stream=fps=5',
  // Each frame of a never-ending animation costs a share of a core when
  // drawn in software; the pages drop their continuous animations for a
  // system that asks for reduced motion.
  '--force-prefers-reduced-motion',
];

// Qt Quick, which shows each web view, draws with its software back end
// rather than with a software OpenGL.
export const VIRTUAL_DISPLAY_QT_ENV = { QT_QUICK_BACKEND: 'software' };

function switchName(flag) {
  return flag.split('=')[0];
}

// The variables to set for a client on a virtual display, given the
// environment the user started with: what the user set stays, the flags
// above are added where the user has not given the same switch.
export function virtualDisplayEnvironment(environment = process.env) {
  const userFlags = (environment.QTWEBENGINE_CHROMIUM_FLAGS ?? '').split(/\s+/).filter(Boolean);
  const given = new Set(userFlags.map(switchName));
  const flags = [...userFlags, ...VIRTUAL_DISPLAY_CHROMIUM_FLAGS.filter((flag) => !given.has(switchName(flag)))];
  const variables = { QTWEBENGINE_CHROMIUM_FLAGS: flags.join(' ') };
  for (const [name, value] of Object.entries(VIRTUAL_DISPLAY_QT_ENV)) variables[name] = environment[name] || value;
  return variables;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const [name, value] of Object.entries(virtualDisplayEnvironment())) process.stdout.write(`${name}=${value}\0`);
}
