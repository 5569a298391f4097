// Whether the monitor's checks queue: one check cycle's wall time beside its
// slowest command alone, on the clean simulated machine whose fake PowerShell
// takes as long to start as Windows PowerShell does (a setting of the fake
// tool: the machine's startup_delay_ms). The cycle sends all its native
// commands at once; if none waits for another, it lasts as long as the
// slowest of them.
//   node bench/monitor_cycle.mjs [--powershell-startup-ms 400] [--cycles 2]
import { parseArgs } from 'node:util';
import { launchClient } from '../tests/e2e/harness.mjs';
import { startPlatformForBuild } from '../tests/e2e/platform.mjs';
import { deviceCode, enterExamMode } from './candidate.mjs';
import { median, printTable } from './figures.mjs';

const { values } = parseArgs({
  options: {
    'powershell-startup-ms': { type: 'string', default: '400' },
    cycles: { type: 'string', default: '2' },
  },
});
const STARTUP_MS = Number(values['powershell-startup-ms']);
const CYCLES = Number(values.cycles);
const REPEATS = 3;

// The native commands of one check cycle, in the cycle's order.
const CYCLE_COMMANDS = [
  'list_running_apps',
  'check_blocked_services',
  'check_screen_readers',
  'check_remote_sessions',
  'check_remote_tools',
  'check_external_displays',
  'check_screen_recording_permission',
  'check_accessibility_permission',
  'check_is_frontmost',
  'check_is_vm',
  'check_integrity',
  'check_virtual_camera',
  'check_unauthorized_usb',
  'enforce_bluetooth_off',
  'enforce_hypervisor_off',
  'enforce_clipboard_history_off',
  'check_tooling_intact',
];

// Wall time in ms of the commands sent at once from the page, settled.
function timeTogether(page, commands) {
  return page.evaluate(`(async () => {
    const start = performance.now();
    await Promise.allSettled(${JSON.stringify(commands)}.map((command) => window.__ORLIX_IPC__.invoke(command)));
    return performance.now() - start;
  })()`);
}

const platform = await startPlatformForBuild();
const client = await launchClient();
try {
  client.changeMachine((machine) => {
    machine.startup_delay_ms = { powershell: STARTUP_MS };
  });
  await deviceCode(client);

  const alone = {};
  for (const command of CYCLE_COMMANDS) {
    const times = [];
    for (let i = 0; i < REPEATS; i++) times.push(await timeTogether(client.main, [command]));
    alone[command] = median(times);
  }
  const [slowest, slowestMs] = Object.entries(alone).sort((a, b) => b[1] - a[1])[0];
  const together = [];
  for (let i = 0; i < REPEATS; i++) together.push(await timeTogether(client.main, CYCLE_COMMANDS));

  // The monitor's own cycles in exam mode, timed by its log lines.
  const started = new Map();
  const cycleMs = [];
  let allCycles;
  const done = new Promise((resolve) => (allCycles = resolve));
  client.main.cdp.Runtime.consoleAPICalled(({ args, timestamp }) => {
    const text = args.map((arg) => arg.value ?? arg.description ?? '').join(' ');
    const start = text.match(/^\[monitor\] running checks.*cycle #(\d+)/);
    if (start) started.set(start[1], timestamp);
    const end = text.match(/^\[monitor\] cycle #(\d+) found/);
    if (end && started.has(end[1])) {
      cycleMs.push(timestamp - started.get(end[1]));
      if (cycleMs.length === CYCLES) allCycles();
    }
  });
  await enterExamMode(client, platform);
  await Promise.race([done, new Promise((_, fail) => setTimeout(() => fail(new Error('no monitor cycles seen')), 30000 + CYCLES * 15000))]);

  const slowestAlone = slowestMs;
  printTable(
    [`PowerShell start-up ${STARTUP_MS} ms`, 'wall time, ms', 'vs slowest alone'],
    [
      [`slowest command alone: ${slowest} (median of ${REPEATS})`, slowestAlone.toFixed(0), '1.00'],
      [`the cycle's ${CYCLE_COMMANDS.length} commands sent at once (median of ${REPEATS})`, median(together).toFixed(0), (median(together) / slowestAlone).toFixed(2)],
      ...cycleMs.map((ms, i) => [`monitor cycle #${i + 1} in exam mode (start to findings)`, ms.toFixed(0), (ms / slowestAlone).toFixed(2)]),
    ],
  );
  console.log('target: a cycle within 1.2x of its slowest command');
  console.log('each command alone, ms:', Object.entries(alone).map(([c, ms]) => `${c} ${ms.toFixed(0)}`).join(', '));
} finally {
  await client.stop();
  await platform.close();
}
