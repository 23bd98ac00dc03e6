// Timings of the motion path sampler: building the sampler of a curved path
// and sampling it at every frame of a 1,000-frame span through an easing
// curve, for the path kinds that cost the most to sample.
import { applyMotionEasing, type MotionEasing } from '../../frontend/document/easing';
import type { MotionPath } from '../../frontend/document/motionPath';
import { evaluateMotionPath, type PathPoint } from '../../frontend/motion/motionPathSampler';
import { rigidGroupPose, solveRigidGroups } from '../../frontend/motion/rigidGroups';
import type { LiveMotionSpan } from '../../frontend/document/motionRecords';
import type { Layer, Project, Shape } from '../../frontend/document/records';
import { createLiveMotionSampler, type MotionSampler } from '../../frontend/motion/liveMotionSampler';

export interface MotionBenchRow {
  name: string;
  /** Median milliseconds to build the sampler. */
  build: number;
  /** Median milliseconds to sample all 1,001 frames (0 to 1,000) after the easing. */
  frames: number;
}

const FRAMES = 1000;
const EASE: MotionEasing = { kind: 'cubic', x1: 0.42, y1: 0, x2: 0.58, y2: 1 };
const START: PathPoint = { x: 12.5, y: -40.25 };
const END: PathPoint = { x: 910.75, y: 395.125 };

const CASES: [string, MotionPath][] = [
  ['curved cubic', { startX: 40, startY: -380, endX: -290, endY: 460 }],
  ['curved cubic by distance, oriented', { startX: 40, startY: -380, endX: -290, endY: 460, distance: true, tangent: true, headingOffset: 15 }],
  [
    'curved waypoints by distance, oriented',
    { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 180, y: 160 }, { x: 350, y: -170 }, { x: 600, y: 300 }], curvedWaypoints: true, distance: true, tangent: true },
  ],
];

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

let sink = 0;

function sampleFrames(sampler: (p: number) => { x: number; y: number }): void {
  for (let frame = 0; frame <= FRAMES; frame += 1) {
    const point = sampler(applyMotionEasing(frame / FRAMES, EASE));
    sink += point.x;
  }
}

function rectangle(id: string, x: number, y: number, rotation: number): Shape {
  return { id, kind: 'rectangle', x, y, width: 10, height: 10, rotation, strokeWidth: 1, fill: '#000000', stroke: '#000000', points: [], groups: ['g'] };
}

function measure(rounds: number): MotionBenchRow[] {
  const rows: MotionBenchRow[] = CASES.map(([name, path]) => {
    const build: number[] = [];
    const frames: number[] = [];
    for (let round = 0; round < rounds; round += 1) {
      const t0 = performance.now();
      const sampler = evaluateMotionPath(START, END, path);
      const t1 = performance.now();
      sampleFrames(sampler);
      const t2 = performance.now();
      build.push(t1 - t0);
      frames.push(t2 - t1);
    }
    return { name, build: median(build), frames: median(frames) };
  });
  // A rigid group of two members on the curved cubic, turning two extra turns clockwise about a pivot.
  const start = [rectangle('a', START.x, START.y, 0), rectangle('b', START.x + 30, START.y, 0)];
  const end = [rectangle('a', END.x, END.y, 90), rectangle('b', END.x, END.y + 30, 90)];
  const rotation = { direction: 'clockwise' as const, turns: 2, rigidGroups: true, rigidPivot: { x: 15, y: 5 } };
  const build: number[] = [];
  const frames: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const t0 = performance.now();
    const records = solveRigidGroups(start, end, rotation);
    const route = evaluateMotionPath(START, END, CASES[1][1]);
    const t1 = performance.now();
    for (let frame = 0; frame <= FRAMES; frame += 1) {
      const e = applyMotionEasing(frame / FRAMES, EASE);
      const sample = route(e);
      for (const record of records) if (record) sink += rigidGroupPose(START, END, record, e, sample).x;
    }
    const t2 = performance.now();
    build.push(t1 - t0);
    frames.push(t2 - t1);
  }
  rows.push({ name: 'rigid group of two on the oriented cubic', build: median(build), frames: median(frames) });
  if (!Number.isFinite(sink)) throw new Error('The benchmark sampled a non-finite position.');
  return rows;
}

export interface LiveBenchRow {
  spans: number;
  /** Milliseconds to build every sampler. */
  build: number;
  /** Median milliseconds to sample every span at one frame. */
  frame: number;
  /** The 95th percentile and the slowest frame in milliseconds. */
  p95: number;
  worst: number;
}

/** 200 layers, each with one live span of a rectangle from frame 0 to 47, on a curved path with easing for every other. */
function liveDocument(count: number): Project {
  const layers: Layer[] = Array.from({ length: count }, (_, index) => {
    const shape = (x: number, y: number, rotation: number): Shape => ({ id: `r${index}`, kind: 'rectangle', x, y, width: 20, height: 10, rotation, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [] });
    const span: LiveMotionSpan = {
      id: `s${index}`,
      start: 0,
      end: 47,
      ease: index % 3 === 0 ? 'in-out' : EASE,
      ...(index % 2 === 0 ? { path: { startX: 40 + index, startY: -180, endX: -90, endY: 160 - index } } : {}),
      ...(index % 4 === 1 ? { rotation: { direction: 'clockwise' as const, turns: 1 } } : {}),
    };
    return {
      id: `layer-${index}`,
      name: `Layer ${index}`,
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [shape(index, 2 * index, 0)] },
        { frame: 47, shapes: [shape(700 - index, 300 + index, 45)] },
      ],
      liveMotionSpans: [span],
    };
  });
  return { schemaVersion: 59, id: 'bench', name: 'Bench', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 48, layers, assets: [] };
}

function measureLive(count: number): LiveBenchRow {
  const document = liveDocument(count);
  const t0 = performance.now();
  const samplers: MotionSampler[] = document.layers.map((layer) => createLiveMotionSampler(document, layer.id, layer.liveMotionSpans![0]));
  const build = performance.now() - t0;
  const frames: number[] = [];
  try {
    for (let round = 0; round < 3; round += 1) {
      for (let frame = 1; frame < 47; frame += 1) {
        const start = performance.now();
        for (const sampler of samplers) sink += sampler.sample(frame)[0].x;
        frames.push(performance.now() - start);
      }
    }
  } finally {
    for (const sampler of samplers) sampler.dispose();
  }
  const sorted = [...frames].sort((a, b) => a - b);
  return { spans: count, build, frame: median(frames), p95: sorted[Math.floor(sorted.length * 0.95)], worst: sorted[sorted.length - 1] };
}

/** One untimed pass first, so that every case is measured with warm code. */
export function runMotionBench(rounds = 21): MotionBenchRow[] {
  measure(3);
  return measure(rounds);
}

/** Live sampling of 200 spans per frame, after one untimed pass. */
export function runLiveBench(): LiveBenchRow {
  measureLive(200);
  return measureLive(200);
}
