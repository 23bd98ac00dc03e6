// Brush and Pencil commits into the generated 1,000-stroke merge layer as the editor makes them:
// through the request wrappers, each message cloned as it is on its way to a worker and back. Gives
// each round's time, the processor time this process spent in it (less swayed than the time by other
// work on a shared machine) and the number of shapes each request carried; with `profile`, the DevTools CPU
// profile of the commits alone (the layer's making left out); without `pencil`, Brush commits only;
// without `brush`, Pencil commits only. The key is frozen as the editor's document is, so that what
// the editor keeps of frozen shapes between strokes (their bounds) is kept here as well.
import { freezeSnapshot } from '../../frontend/base/plainData';
import type { PathPoint, Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryRequest, GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { requestBrushCommit, requestPencilStroke, setGeometryRunner } from '../../frontend/geometry/geometryRequests';
import { Session } from 'node:inspector/promises';
import { mergeLayer } from './mergeLayer';

/** Processor time of this process so far, user and system, in ms. */
function cpuMs(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The 500-sample Pencil stroke of the drawing bench's round (as in mergeAnswers.ts). */
function pencilStroke(round: number): Shape {
  const points: PathPoint[] = Array.from({ length: 500 }, (_, i) => ({ x: i * 1.6, y: 40 * Math.sin(i / 25) + ((i * 7) % 5) * 0.3, pressure: 0.5 + 0.5 * Math.sin(i / 40) }));
  return { id: `pencil${round}`, kind: 'path', x: 300 + round * 11, y: 300 + round * 17, width: 0, height: 0, rotation: 0, fill: '#6d5efc', stroke: '#292444', strokeWidth: 2, fillEnabled: false, points } as Shape;
}

export async function measureEditorCommits(rounds = 5, profile = false, pencil = true, brush = true) {
  const { layer: raw, stroke } = mergeLayer();
  let key: Shape[] = raw;
  handleGeometryRequest({ id: 1, shapes: raw, preserveStrokeCurves: true }, (response: GeometryResponse) => {
    if ('result' in response) key = (response.result as (Shape | number)[]).map((entry) => (typeof entry === 'number' ? raw[entry] : entry));
  });
  key = freezeSnapshot(key);
  let carried: number[] = [];
  setGeometryRunner(async (request: GeometryRequest) => {
    carried.push(request.shapes?.length ?? 0);
    let response: GeometryResponse | undefined;
    handleGeometryRequest(structuredClone(request), (r) => (response = structuredClone(r)));
    if ('error' in response!) throw new Error(response.error);
    return response!.result;
  });
  const session = profile ? new Session() : undefined;
  if (session) {
    session.connect();
    await session.post('Profiler.enable');
    await session.post('Profiler.start');
  }
  const brushMs: number[] = [];
  const pencilMs: number[] = [];
  const brushCpu: number[] = [];
  const pencilCpu: number[] = [];
  const brushCarried: number[][] = [];
  const pencilCarried: number[][] = [];
  for (let round = 0; round < rounds; round += 1) {
    carried = [];
    let start = performance.now();
    let cpu = cpuMs();
    if (brush) {
      await requestBrushCommit(key, { brush: stroke, amount: 0.5, merge: true, mode: 'normal', optimize: true, removeCoveredStrokes: true }, undefined, 2, true);
      brushMs.push(performance.now() - start);
      brushCpu.push(cpuMs() - cpu);
      brushCarried.push(carried);
    }
    if (!pencil) continue;
    carried = [];
    start = performance.now();
    cpu = cpuMs();
    await requestPencilStroke(key, pencilStroke(1 + (round % 7)), 'smooth', true, 50, true, undefined, undefined, 1);
    pencilMs.push(performance.now() - start);
    pencilCpu.push(cpuMs() - cpu);
    pencilCarried.push(carried);
  }
  const recorded = session ? (await session.post('Profiler.stop')).profile : undefined;
  session?.disconnect();
  return {
    profile: recorded,
    layerPieces: key.length,
    brushMs: median(brushMs),
    brushCpuMs: median(brushCpu),
    brushRoundsMs: brushMs,
    brushCarried,
    pencilMs: median(pencilMs),
    pencilCpuMs: median(pencilCpu),
    pencilRoundsMs: pencilMs,
    pencilCarried,
  };
}
