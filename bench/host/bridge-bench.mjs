// Host bridge benchmark on the real program under a display (xvfb-run):
//   start to first paint of the startup screen (median of 10 launches),
//   a JSON command round trip (median µs),
//   64 MiB raw bodies sent to the host (a refused frame, a stored audio
//   upload) and 64 MiB of audio read back, against an in-page copy of the
//   same bytes and a plain write and read of a 64 MiB file from Node.
// Run: xvfb-run -a node bench/host/bridge-bench.mjs   (after building tavrin-animator-automation)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
    scratch,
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
const launches = Number(process.env.PAINT_RUNS ?? 10);
for (let i = 0; i < launches; i += 1) paints.push(await firstPaint());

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
  // 64 MiB up: a raw body to a command that refuses it once it has arrived
  // whole, and an audio upload that is stored; 64 MiB down: that audio read
  // back. Against an in-page copy, and a plain write/read of a file here.
  await run.session.execute(`return window.__TAVRIN_IPC__.invoke('plugin:automation|queue_dialog', { path: arguments[0] })`, [run.scratch]);
  const folder = await run.session.executeAsync(
    `const done = arguments[0];
     const ipc = window.__TAVRIN_IPC__;
     ipc.invoke('project_operation', { request: { op: 'create', project: 'Bench.tvn' } })
       .then(async (folder) => {
         await ipc.invoke('project_operation', { request: { op: 'commit', project: folder, path: 'project.json', content: '{}' } });
         done(folder);
       }, (error) => done({ error }));`,
    [],
  );
  if (typeof folder !== 'string') throw new Error(`project folder: ${folder.error}`);
  // Five 64 MiB uploads of each kind are written and flushed: minutes on a loaded machine.
  await run.session.call('POST', '/timeouts', { script: 300_000 });
  const transfers = await run.session.executeAsync(
    `const [project, done] = arguments;
     (async () => {
       const ipc = window.__TAVRIN_IPC__;
       const bytes = new Uint8Array(64 * 1024 * 1024);
       for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 7) & 255;
       const owner = (i) => new TextEncoder().encode(JSON.stringify({ project, path: 'assets/audio/bench' + i + '.wav' }));
       const ownerLength = owner(0).length;
       const wavLength = bytes.length - 4 - ownerLength;
       const audio = new Uint8Array(bytes.length);
       audio.set(bytes);
       new DataView(audio.buffer).setUint32(0, ownerLength, true);
       audio.set([82, 73, 70, 70], 4 + ownerLength);
       new DataView(audio.buffer).setUint32(8 + ownerLength, wavLength - 8, true);
       audio.set([87, 65, 86, 69], 12 + ownerLength);
       const middle = (times) => times.sort((a, b) => a - b)[times.length >> 1];
       const time = async (work) => {
         const times = [];
         for (let i = 0; i < 5; i += 1) {
           const start = performance.now();
           await work(i);
           times.push(performance.now() - start);
         }
         return middle(times);
       };
       const upload = await time(() => ipc.invoke('ffmpeg_push_frame', bytes, {'x-tavrin-job': 'bench', 'x-tavrin-frame': '1'}).catch(() => {}));
       // Each upload is a new file: the store never replaces one.
       const audioUpload = await time((i) => {
         audio.set(owner(i), 4);
         return ipc.invoke('project_audio_write', audio);
       });
       let length = 0;
       const download = await time(async () => {
         length = (await ipc.invoke('project_audio_read', { owner: { project, path: 'assets/audio/bench0.wav' } })).byteLength;
       });
       const copy = await time(() => new Uint8Array(bytes.length).set(bytes));
       done({ upload, audioUpload, download, length, copy });
     })().catch((error) => done({ error: String(error) }));`,
    [folder],
    300_000,
  );
  if (transfers.error) throw new Error(transfers.error);
  const plain = (work) => {
    const times = [];
    for (let i = 0; i < 5; i += 1) {
      const start = performance.now();
      work(i);
      times.push(performance.now() - start);
    }
    return median(times);
  };
  const block = Buffer.alloc(64 * 1024 * 1024, 7);
  const plainWrite = plain((i) => writeFileSync(join(run.scratch, `plain-${i}`), block));
  const plainRead = plain((i) => readFileSync(join(run.scratch, `plain-${i}`)));
  const mib = 64;
  const rate = (ms) => Math.round(mib / (ms / 1000));
  console.log(JSON.stringify({
    firstPaintMedianMs: Math.round(median(paints)),
    firstPaintRunsMs: paints.map(Math.round),
    jsonRoundTripMedianUs: Math.round(roundTrip),
    rawUpload64MiBMs: Math.round(transfers.upload),
    rawUploadMiBPerS: rate(transfers.upload),
    audioUpload64MiBMs: Math.round(transfers.audioUpload),
    audioDownload64MiBMs: Math.round(transfers.download),
    audioDownloadMiBPerS: rate(transfers.download),
    audioDownloadBytes: transfers.length,
    inPageCopy64MiBMs: Number(transfers.copy.toFixed(1)),
    plainWrite64MiBMs: Number(plainWrite.toFixed(1)),
    plainRead64MiBMs: Number(plainRead.toFixed(1)),
  }, null, 2));
} finally {
  await run.close();
}
