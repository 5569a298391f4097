// CPU of the client's whole process tree (web engine processes and the fake
// Windows tools the checks start included) while a candidate does nothing:
// on the sign-in card and in exam mode, on the stand-in platform and the
// clean simulated machine, with the virtual-display settings run.sh uses.
// With --paths, also each rendering path a virtual display could take, on
// the sign-in card, to show what the settings were chosen by.
//   node bench/idle_cpu.mjs [--seconds 60] [--paths] [--path-seconds 20]
import { parseArgs } from 'node:util';
import { launchClient, sleep } from '../tests/e2e/harness.mjs';
import { startPlatformForBuild } from '../tests/e2e/platform.mjs';
import { VIRTUAL_DISPLAY_CHROMIUM_FLAGS } from '../scripts/virtual-display.mjs';
import { deviceCode, enterExamMode } from './candidate.mjs';
import { printTable } from './figures.mjs';
import { measureCpu } from './process_tree.mjs';

const { values } = parseArgs({
  options: {
    seconds: { type: 'string', default: '60' },
    paths: { type: 'boolean', default: false },
    'path-seconds': { type: 'string', default: '20' },
  },
});
const SECONDS = Number(values.seconds);
const SETTLE_MS = 3000;
const percent = (share) => `${(share * 100).toFixed(1)}%`;

const fakeCamera = '--use-fake-device-for-media-stream=fps=5';
// Each path: the variables it sets over the chosen ones.
const PATHS = {
  'Chromium --disable-gpu, Qt Quick on OpenGL (Mesa llvmpipe)': { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu ${fakeCamera}`, QT_QUICK_BACKEND: '' },
  'Chromium default (GL), Qt Quick on OpenGL': { QTWEBENGINE_CHROMIUM_FLAGS: fakeCamera, QT_QUICK_BACKEND: '' },
  'Chromium --disable-gpu, QT_QUICK_BACKEND=software': { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu ${fakeCamera}`, QT_QUICK_BACKEND: 'software' },
  '+ --disable-gpu-compositing': { QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu --disable-gpu-compositing ${fakeCamera}`, QT_QUICK_BACKEND: 'software' },
  '+ --force-prefers-reduced-motion (the settings)': { QTWEBENGINE_CHROMIUM_FLAGS: VIRTUAL_DISPLAY_CHROMIUM_FLAGS.join(' '), QT_QUICK_BACKEND: 'software' },
};

const platform = await startPlatformForBuild();
try {
  if (values.paths) {
    const rows = [];
    for (const [name, env] of Object.entries(PATHS)) {
      const client = await launchClient({ env });
      try {
        await deviceCode(client);
        await sleep(SETTLE_MS);
        rows.push([name, percent(await measureCpu(client.child.pid, Number(values['path-seconds'])))]);
      } finally {
        await client.stop();
      }
    }
    printTable([`rendering path (sign-in card, ${values['path-seconds']} s)`, 'CPU of the tree, share of a core'], rows);
    console.log();
  }

  const client = await launchClient();
  try {
    await deviceCode(client);
    await sleep(SETTLE_MS);
    const signIn = await measureCpu(client.child.pid, SECONDS);
    await enterExamMode(client, platform);
    await sleep(SETTLE_MS);
    const exam = await measureCpu(client.child.pid, SECONDS);
    printTable(
      [`idle, ${SECONDS} s (the run.sh settings)`, 'CPU of the tree, share of a core'],
      [
        ['sign-in card', percent(signIn)],
        ['exam mode (overlay, exam site, monitor cycles every 10 s)', percent(exam)],
      ],
    );
    console.log('target: under 5% of a core on a card and in exam mode');
  } finally {
    await client.stop();
  }
} finally {
  await platform.close();
}
