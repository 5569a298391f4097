// Round trip of a UI command from the page to the native side and back,
// measured inside the page over 1,000 sequential calls. Needs a test build
// (./test.sh makes one): node bench/bridge_roundtrip.mjs
import { launchClient } from '../tests/e2e/harness.mjs';

const client = await launchClient();
try {
  const timings = await client.main.evaluate(`(async () => {
    const ipc = window.__ORLIX_IPC__;
    for (let i = 0; i < 50; i++) await ipc.invoke('check_accessibility_permission');
    const micros = [];
    for (let i = 0; i < 1000; i++) {
      const start = performance.now();
      await ipc.invoke('check_accessibility_permission');
      micros.push((performance.now() - start) * 1000);
    }
    return micros;
  })()`);
  timings.sort((a, b) => a - b);
  const at = (q) => timings[Math.floor(q * (timings.length - 1))];
  console.log(`UI command round trip: n=${timings.length} median=${at(0.5).toFixed(1)} us p99=${at(0.99).toFixed(1)} us`);
} finally {
  await client.stop();
}
