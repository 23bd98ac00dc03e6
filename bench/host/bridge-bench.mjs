// Host bridge benchmark on the real program under a display (xvfb-run):
//   start to first paint of the startup screen (median of 10 launches),
//   a JSON command round trip (median µs),
//   a 64 MiB raw body sent to the host, against a memcpy of the same bytes.
// Run: xvfb-run -a node bench/host/bridge-bench.mjs   (after building tavrin-animator-automation)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, startDriver } from '../../e2e/desktop/webdriver.mjs';
import { programPath, skipReason } from '../../e2e/desktop/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const recorder = join(here, '../../e2e/desktop/run-and-record-exit.sh');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const reason = skipReason();
if (reason) {
  console.log(reason);
  process.exit(0);
}

async function launch() {
  const driver = await startDriver();
  const scratch = mkdtempSync(join(tmpdir(), 'tavrin-bench-'));
  const started = Date.now();
  const session = await Session.start(driver.base, recorder, [programPath, join(scratch, 'exit-code')]);
  return {
    session,
    started,
    async close() {
      await session.end();
      await driver.stop();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// Milliseconds from launching the program to the first contentful paint.
async function firstPaint() {
  const run = await launch();
  try {
    const painted = await run.session.until(
      () =>
        run.session.execute(`const paint = performance.getEntriesByType('paint')
            .find((entry) => entry.name === 'first-contentful-paint');
          return paint && document.querySelector('#startup-screen') ? performance.timeOrigin + paint.startTime : null;`),
      'first paint',
    );
    return painted - run.started;
  } finally {
    await run.close();
  }
}

const paints = [];
for (let i = 0; i < 10; i += 1) paints.push(await firstPaint());

const run = await launch();
try {
  await run.session.until(() => run.session.execute('return !!window.__TAVRIN_IPC__'), 'bridge');
  const roundTrip = await run.session.executeAsync(
    `const done = arguments[0];
     (async () => {
       // The page's clock is coarse, so each sample is the mean of a batch of 20 calls.
       const batches = [];
       for (let batch = 0; batch < 15; batch += 1) {
         const start = performance.now();
         for (let i = 0; i < 20; i += 1) {
           await window.__TAVRIN_IPC__.invoke('ffmpeg_cancel', { id: 'bench' }).catch(() => {});
         }
         batches.push((performance.now() - start) / 20);
       }
       batches.sort((a, b) => a - b);
       done(batches[Math.floor(batches.length / 2)] * 1000);
     })();`,
    [],
  );
  const upload = await run.session.executeAsync(
    `const done = arguments[0];
     (async () => {
       const bytes = new Uint8Array(64 * 1024 * 1024);
       for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
       const times = [];
       for (let i = 0; i < 5; i += 1) {
         const start = performance.now();
         await window.__TAVRIN_IPC__.invoke('ffmpeg_push_frame', bytes.buffer, {'x-tavrin-job': 'bench', 'x-tavrin-frame': '1'})
           .catch(() => {});
         times.push(performance.now() - start);
       }
       const copies = [];
       for (let i = 0; i < 5; i += 1) {
         const start = performance.now();
         const copy = new Uint8Array(bytes.length);
         copy.set(bytes);
         copies.push(performance.now() - start);
       }
       times.sort((a, b) => a - b);
       copies.sort((a, b) => a - b);
       done({ upload: times[2], memcpy: copies[2] });
     })();`,
    [],
  );
  const mib = 64;
  console.log(JSON.stringify({
    firstPaintMedianMs: Math.round(median(paints)),
    firstPaintRunsMs: paints.map(Math.round),
    jsonRoundTripMedianUs: Math.round(roundTrip),
    rawUpload64MiBMs: Math.round(upload.upload),
    rawUploadMiBPerS: Math.round(mib / (upload.upload / 1000)),
    memcpy64MiBMs: Number(upload.memcpy.toFixed(1)),
    memcpyMiBPerS: Math.round(mib / (upload.memcpy / 1000)),
  }, null, 2));
} finally {
  await run.close();
}
