// Motion key generation of a 1,000-frame span: a rectangle that moves along a
// curved path with a custom easing curve, turns and fades. Median
// milliseconds of one generateMotionKeys call on a fresh document each round.
import type { MotionEasing } from '../../frontend/document/easing';
import type { Project, Shape } from '../../frontend/document/records';
import { generateMotionKeys, type GenerationRecipe } from '../../frontend/motion/motionGeneration';

const FRAMES = 1000;

function rect(extra: Partial<Shape>): Shape {
  return { id: 'a', kind: 'rectangle', x: 0, y: 0, width: 40, height: 20, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [], ...extra };
}

function spanDocument(): Project {
  return {
    schemaVersion: 60,
    id: 'bench',
    name: 'Bench',
    width: 960,
    height: 540,
    fps: 24,
    background: '#ffffff',
    duration: FRAMES + 1,
    layers: [
      {
        id: 'track',
        name: 'Track',
        visible: true,
        locked: false,
        keys: [
          { frame: 0, shapes: [rect({ x: 40, y: 400 })] },
          { frame: FRAMES, shapes: [rect({ x: 900, y: 120, rotation: 270, opacity: 0.2 })] },
        ],
      },
    ],
    assets: [],
  };
}

const EASE: MotionEasing = { kind: 'cubic', x1: 0.42, y1: 0, x2: 0.58, y2: 1 };
export const RECIPE: GenerationRecipe = {
  path: { startX: 200, startY: -500, endX: -300, endY: 400 },
  rotation: { direction: 'clockwise', turns: 2 },
  opacityEase: 'in',
};

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export interface GenerationFigures {
  frames: number;
  rounds: number;
  medianMs: number;
  minMs: number;
  maxMs: number;
}

export function runGenerationBench(rounds = 21): GenerationFigures {
  // Warm-up rounds so that the figures are of compiled code.
  for (let round = 0; round < 5; round += 1) generateMotionKeys(spanDocument(), ['track'], 0, FRAMES, EASE, RECIPE);
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const document = spanDocument();
    const begin = performance.now();
    generateMotionKeys(document, ['track'], 0, FRAMES, EASE, RECIPE);
    times.push(performance.now() - begin);
    if (document.layers[0].keys.length !== FRAMES + 1) throw new Error('The span did not generate every frame.');
  }
  return { frames: FRAMES, rounds, medianMs: median(times), minMs: Math.min(...times), maxMs: Math.max(...times) };
}
