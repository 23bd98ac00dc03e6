// Live capture of 100 frames of a 10,000-shape document: 10 layers of still
// artwork (10 keys of 100 shapes each) under a track whose rectangle moves in
// a live span over the whole timeline. Figures: building the capture, each
// frame's sample, and, for comparison, what one content stamp and one
// validation of the whole (unfrozen) document cost: the price a frame would
// pay if it proved the whole document instead of the layers it changes.
import { cloneJson, contentStamp } from '../../frontend/base/plainData';
import { freezeDocument } from '../../frontend/document/documentValues';
import { generatedDocument } from '../../frontend/document/fixtures/generatedDocument';
import type { Project, Shape } from '../../frontend/document/records';
import { checkProject } from '../../frontend/document/validateProject';
import { captureLiveFrames } from '../../frontend/motion/liveFrameCapture';

export const FRAMES = 100;

function mover(x: number, y: number): Shape {
  return { id: 'mover', kind: 'rectangle', x, y, width: 40, height: 20, rotation: 0, strokeWidth: 1, fill: '#aa3300', stroke: '#000000', points: [] };
}

/** 10,000 still shapes and one live-moving rectangle, 100 frames long. */
export function captureDocument(): Project {
  const project = generatedDocument(10, 10, 100);
  project.duration = FRAMES;
  project.layers.push({
    id: 'track',
    name: 'Track',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [mover(0, 0)] },
      { frame: FRAMES - 1, shapes: [mover(800, 400)] },
    ],
    liveMotionSpans: [{ id: 'live', start: 0, end: FRAMES - 1, ease: 'in-out' }],
  });
  return project;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

export interface CaptureFigures {
  shapes: number;
  frames: number;
  buildMs: number;
  totalMs: number;
  medianMs: number;
  p95Ms: number;
  stampMs: number;
  validateMs: number;
}

export function runCaptureBench(): CaptureFigures {
  // Frozen, as the editor keeps its documents.
  const project = freezeDocument(captureDocument());
  const reader = () => ({ project, revision: 1 });
  // A warm-up capture of a few frames.
  const warm = captureLiveFrames(reader);
  for (let frame = 0; frame < 5; frame += 1) warm.sample(frame);
  warm.dispose();
  const buildStart = performance.now();
  const capture = captureLiveFrames(reader);
  const buildMs = performance.now() - buildStart;
  const times: number[] = [];
  const begin = performance.now();
  for (let frame = 0; frame < FRAMES; frame += 1) {
    const start = performance.now();
    const entries = capture.sample(frame);
    times.push(performance.now() - start);
    if (entries.length !== 11) throw new Error('The capture left out a layer.');
  }
  const totalMs = performance.now() - begin;
  capture.dispose();
  const stamps: number[] = [];
  const validations: number[] = [];
  for (let round = 0; round < 9; round += 1) {
    const source = cloneJson(project);
    let start = performance.now();
    contentStamp(source);
    stamps.push(performance.now() - start);
    const copy = cloneJson(project);
    start = performance.now();
    checkProject(copy);
    validations.push(performance.now() - start);
  }
  return { shapes: 10_000, frames: FRAMES, buildMs, totalMs, medianMs: median(times), p95Ms: percentile(times, 0.95), stampMs: median(stamps), validateMs: median(validations) };
}
