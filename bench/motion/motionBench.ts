// Timings of the motion path sampler: building the sampler of a curved path
// and sampling it at every frame of a 1,000-frame span through an easing
// curve, for the path kinds that cost the most to sample.
import { applyMotionEasing, type MotionEasing } from '../../frontend/document/easing';
import type { MotionPath } from '../../frontend/document/motionPath';
import { evaluateMotionPath, type PathPoint } from '../../frontend/motion/motionPathSampler';
import { rigidGroupPose, solveRigidGroups } from '../../frontend/motion/rigidGroups';
import type { Shape } from '../../frontend/document/records';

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

/** One untimed pass first, so that every case is measured with warm code. */
export function runMotionBench(rounds = 21): MotionBenchRow[] {
  measure(3);
  return measure(rounds);
}
