// Trace bitmap on a generated 1024 × 1024 drawing: the whole editor-side trace
// (PNG decode and downscale to the detail, the worker's classification and
// boundary walk, the answer check) and its parts alone: decode and downscale,
// the answer check, the worker request (a new worker, the raster sent, the
// answer checked), the tracer on the page's thread, warm and on its first
// (cold) run as in a fresh worker; and an empty request, the cost of a worker alone.
import { seededRandom } from '../../../frontend/base/seededRandom';
import { traceBitmapRaster } from '../../../frontend/geometry/bitmapTrace';
import { checkBitmapTraceAnswer } from '../../../frontend/geometry/bitmapTraceAnswer';
import { runGeometryRequest, type GeometryWorkerLike } from '../../../frontend/geometry/geometryClient';
import { handleGeometryRequest } from '../../../frontend/geometry/geometryDispatcher';
import '../../../frontend/geometry/geometryOperations';
import type { GeometryRequest } from '../../../frontend/geometry/geometryProtocol';
import { requestBitmapTrace, setGeometryRunner } from '../../../frontend/geometry/geometryRequests';
import { readScaledRaster, traceBitmapAsset, tracedSize } from '../../../frontend/geometry/traceBitmapAsset';

const SIDE = 1024;
const DETAIL = 512;
const PALETTE = ['#d94f30', '#f2c14e', '#2e86ab', '#3c1642', '#86bbd8', '#5f0f40', '#0b6e4f', '#ffffff'];

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** A flat-coloured drawing of overlapping discs and boxes on a light ground, as PNG bytes. */
async function generatedPng(): Promise<Uint8Array> {
  const random = seededRandom(1024);
  const canvas = new OffscreenCanvas(SIDE, SIDE);
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#f4f1ea';
  context.fillRect(0, 0, SIDE, SIDE);
  for (let index = 0; index < 120; index += 1) {
    context.fillStyle = PALETTE[Math.floor(random() * PALETTE.length)];
    const x = random() * SIDE;
    const y = random() * SIDE;
    const size = 20 + random() * 160;
    context.beginPath();
    if (index % 3 === 0) context.rect(x - size / 2, y - size / 3, size, (size * 2) / 3);
    else context.arc(x, y, size / 2, 0, 2 * Math.PI);
    context.fill();
  }
  const blob = await canvas.convertToBlob({ type: 'image/png' });
  return new Uint8Array(await blob.arrayBuffer());
}

function dataUrlOf(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += 0x8000) binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  return `data:image/png;base64,${btoa(binary)}`;
}

/** Serves geometry requests on this page's thread with the worker's own dispatcher. */
function inPageRunner(request: GeometryRequest): Promise<unknown> {
  return new Promise((resolve, reject) =>
    handleGeometryRequest(request, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
  );
}

/**
 * Measures in this page. With `inPage` the worker's operation runs on the
 * page's thread and the worker request figures are left out; `workerUrl`
 * names the geometry worker where the page cannot resolve its module (a
 * bundled script in the desktop web view).
 */
export async function measureTrace(rounds = 7, inPage = false, workerUrl?: string) {
  // A bundled script cannot name the worker module: the program's own worker asset is started by its address.
  const create = workerUrl === undefined ? undefined : () => new Worker(workerUrl, { type: 'module', name: 'geometry' }) as unknown as GeometryWorkerLike;
  const run = (request: GeometryRequest, signal?: AbortSignal) => runGeometryRequest(request, signal, undefined, create);
  setGeometryRunner(inPage ? inPageRunner : run);
  const png = await generatedPng();
  const dataUrl = dataUrlOf(png);
  const { width, height } = tracedSize(SIDE, SIDE, DETAIL);
  const raster = await readScaledRaster(png, width, height);
  let start = performance.now();
  const first = traceBitmapRaster(raster);
  const coldTraceMs = performance.now() - start;
  const whole: number[] = [];
  const decode: number[] = [];
  const tracer: number[] = [];
  const check: number[] = [];
  const worker: number[] = [];
  const empty: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    start = performance.now();
    await traceBitmapAsset({ dataUrl, width: SIDE, height: SIDE }, DETAIL);
    whole.push(performance.now() - start);
    start = performance.now();
    await readScaledRaster(png, width, height);
    decode.push(performance.now() - start);
    start = performance.now();
    traceBitmapRaster(raster);
    tracer.push(performance.now() - start);
    start = performance.now();
    checkBitmapTraceAnswer(first, width, height);
    check.push(performance.now() - start);
    if (inPage) continue;
    start = performance.now();
    await requestBitmapTrace(raster);
    worker.push(performance.now() - start);
    start = performance.now();
    await run({ id: 1, shapes: [], convert: [] });
    empty.push(performance.now() - start);
  }
  return {
    bitmap: `${SIDE} × ${SIDE}, ${dataUrl.length} data URL characters, traced at ${width} × ${height}`,
    paints: first.length,
    outlines: first.reduce((sum, paint) => sum + paint.contours.length, 0),
    points: first.reduce((sum, paint) => sum + paint.contours.reduce((inner, outline) => inner + outline.length, 0), 0),
    traceBitmapAssetMs: median(whole),
    decodeAndScaleMs: median(decode),
    traceBitmapRasterMs: median(tracer),
    coldTraceMs,
    answerCheckMs: median(check),
    ...(inPage ? { tracedOnPageThread: true } : { workerRequestMs: median(worker), emptyWorkerRequestMs: median(empty) }),
    roundsMs: whole.map((value) => Math.round(value)),
    targetMs: 1500,
  };
}
