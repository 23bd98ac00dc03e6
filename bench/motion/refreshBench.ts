// Refresh of remembered motion after an end-key edit: 100 layers each hold a
// remembered span of 48 frames (a rectangle on a curved path with a custom
// easing curve, turning and fading); one edit moves every end key, and the
// automatic refresh regenerates all 100 spans. Median milliseconds of one
// refreshChangedRememberedMotion call on fresh documents each round.
import type { MotionEasing } from '../../frontend/document/easing';
import type { Layer, Project, Shape } from '../../frontend/document/records';
import { createRememberedMotion, refreshChangedRememberedMotion } from '../../frontend/motion/rememberedMotion';

const SPANS = 100;
const FRAMES = 48;
const EASE: MotionEasing = { kind: 'cubic', x1: 0.42, y1: 0, x2: 0.58, y2: 1 };

function rect(extra: Partial<Shape>): Shape {
  return { id: 'a', kind: 'rectangle', x: 0, y: 0, width: 40, height: 20, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [], ...extra };
}

function spanDocument(): Project {
  const layers: Layer[] = Array.from({ length: SPANS }, (_, index) => ({
    id: `track-${index}`,
    name: `Track ${index + 1}`,
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [rect({ x: 10 + index, y: 400 })] },
      { frame: FRAMES, shapes: [rect({ x: 900 - index, y: 120, rotation: 90, opacity: 0.5 })] },
    ],
  }));
  const document: Project = { schemaVersion: 60, id: 'bench', name: 'Bench', width: 960, height: 540, fps: 24, background: '#ffffff', duration: FRAMES + 1, layers, assets: [] };
  for (const layer of layers) {
    createRememberedMotion(document, [layer.id], 0, FRAMES, EASE, {
      path: { startX: 200, startY: -300, endX: -300, endY: 200 },
      rotation: { direction: 'clockwise', turns: 1 },
      opacityEase: 'in',
    });
  }
  return document;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export interface RefreshFigures {
  spans: number;
  frames: number;
  rounds: number;
  medianMs: number;
  minMs: number;
  maxMs: number;
}

export function runRefreshBench(rounds = 15): RefreshFigures {
  const before = spanDocument();
  const times: number[] = [];
  for (let round = 0; round < rounds + 3; round += 1) {
    const after: Project = structuredClone(before);
    for (const layer of after.layers) layer.keys[layer.keys.length - 1].shapes[0].y = 100 + round;
    const begin = performance.now();
    refreshChangedRememberedMotion(before, after, false);
    const elapsed = performance.now() - begin;
    // The first three rounds warm the code up.
    if (round >= 3) times.push(elapsed);
    if (after.layers[0].keys[FRAMES - 1].shapes[0].y === before.layers[0].keys[FRAMES - 1].shapes[0].y) throw new Error('The spans did not refresh.');
  }
  return { spans: SPANS, frames: FRAMES, rounds, medianMs: median(times), minMs: Math.min(...times), maxMs: Math.max(...times) };
}
