// The client beside a bare Qt WebEngine page with a QWebChannel echo
// (build/bench/bench_bare_echo), both started as the end-to-end tests start
// the client, in one run: command round trip (median and 99th percentile
// over 1,000 samples, each the mean of 10 sequential calls), process start
// to the first page loaded, and resident memory of the whole process tree
// after load. Needs a test build:
//   node bench/client_vs_bare.mjs [--launches N]
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { launchClient, ROOT, sleep } from '../tests/e2e/harness.mjs';
import { memoryMiB } from './process_tree.mjs';
import { median, percentile, printTable } from './figures.mjs';

const { values } = parseArgs({ options: { launches: { type: 'string', default: '3' } } });
const LAUNCHES = Number(values.launches);
const CALLS = 1000;
const WARM_UP = 50;

const programs = {
  client: {
    launch: () => launchClient(),
    // The cheapest command there is: a fixed answer, through the whole bridge and dispatcher.
    call: `() => window.__ORLIX_IPC__.invoke('check_accessibility_permission')`,
  },
  'bare echo': {
    launch: () =>
      launchClient({
        binary: join(ROOT, 'build', 'bench', 'bench_bare_echo'),
        isMainPage: (target) => target.title === 'bare echo',
        ready: `document.body?.dataset.ready === '1'`,
      }),
    call: `() => window.echo('granted')`,
  },
};

// The page's clock has a 100 us grain, about one call: each sample times a
// batch of calls in a row and keeps their mean.
const BATCH = 10;

async function roundTrips(page, call) {
  return page.evaluate(`(async () => {
    const call = ${call};
    for (let i = 0; i < ${WARM_UP}; i++) await call();
    const micros = [];
    const first = performance.now();
    for (let i = 0; i < ${CALLS}; i++) {
      const start = performance.now();
      for (let j = 0; j < ${BATCH}; j++) await call();
      micros.push(((performance.now() - start) * 1000) / ${BATCH});
    }
    return { micros, meanMicros: ((performance.now() - first) * 1000) / (${CALLS} * ${BATCH}) };
  })()`);
}

const figures = {};
for (const name of Object.keys(programs)) figures[name] = { startMs: [], rss: [], pss: [], roundTrips: [], meanMicros: 0 };
// Alternating launches share the machine's noise fairly.
for (let launch = 0; launch < LAUNCHES; launch++) {
  for (const [name, program] of Object.entries(programs)) {
    const client = await program.launch();
    try {
      const loadedAt = await client.main.evaluate('performance.timing.loadEventEnd');
      figures[name].startMs.push(loadedAt - client.spawnedAt);
      await sleep(2000); // let the tree settle after load
      const memory = memoryMiB(client.child.pid);
      figures[name].rss.push(memory.rss);
      figures[name].pss.push(memory.pss);
      figures[name].processes = memory.processes;
      if (launch === 0) {
        const measured = await roundTrips(client.main, program.call);
        figures[name].roundTrips = measured.micros;
        figures[name].meanMicros = measured.meanMicros;
      }
    } finally {
      await client.stop();
    }
  }
}

const [client, bare] = [figures.client, figures['bare echo']];
const row = (what, a, b, digits = 1) => [what, a.toFixed(digits), b.toFixed(digits), (a / b).toFixed(2)];
printTable(
  ['figure', 'client', 'bare echo', 'client / bare'],
  [
    row(`round trip median, us (${CALLS} samples of ${BATCH} calls)`, median(client.roundTrips), median(bare.roundTrips)),
    row('round trip p99, us', percentile(client.roundTrips, 0.99), percentile(bare.roundTrips, 0.99)),
    row('round trip mean, us', client.meanMicros, bare.meanMicros),
    row(`start to first page loaded, ms (median of ${LAUNCHES})`, median(client.startMs), median(bare.startMs), 0),
    row('resident memory of the tree after load, MiB (sum of RSS)', median(client.rss), median(bare.rss), 0),
    row('the same, proportional (PSS), MiB', median(client.pss), median(bare.pss), 0),
    ['processes in the tree', String(client.processes), String(bare.processes), ''],
  ],
);
console.log('targets: round trip within 1.5x at the median and 3x at the 99th percentile');
