// One second of frame tasks at 60 fps on a document with 50 nested symbols:
// ten chains of five symbols, each symbol holding two rectangles and an
// instance of the next, placed on one layer, and a rectangle moving over the
// whole timeline in a live span on another. Each animation frame runs one
// live preview task: the frame task hands the newest requested frame to a run
// that prepares the live frame presentation and expands its artwork.
import { freezeDocument } from '../../frontend/document/documentValues';
import type { Project, Shape, SymbolDefinition } from '../../frontend/document/records';
import { createFrameTask } from '../../frontend/base/frameTask';
import { prepareLivePresentation } from '../../frontend/presentation/livePresentation';
import { frameArtwork } from '../../frontend/motion/symbolPlayback';

const FRAMES = 60;
const CHAINS = 10;
const DEPTH = 5;

function rect(id: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 10, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [], ...extra };
}

function instance(id: string, symbolId: string, x: number): Shape {
  return { ...rect(id, { x }), kind: 'symbol', symbolId };
}

export function nestedDocument(): Project {
  const symbols: SymbolDefinition[] = [];
  for (let chain = 0; chain < CHAINS; chain += 1) {
    for (let depth = 0; depth < DEPTH; depth += 1) {
      const shapes = [rect(`a${chain}-${depth}`, { x: depth * 3 }), rect(`b${chain}-${depth}`, { y: depth * 2, fill: '#aa3300' })];
      if (depth < DEPTH - 1) shapes.push(instance(`i${chain}-${depth}`, `s${chain}-${depth + 1}`, 12));
      symbols.push({ id: `s${chain}-${depth}`, name: `Symbol ${chain}-${depth}`, width: 40, height: 40, shapes, timeline: { duration: 12, keys: [] } });
    }
  }
  return {
    schemaVersion: 60,
    id: 'bench',
    name: 'Bench',
    width: 960,
    height: 540,
    fps: 60,
    background: '#ffffff',
    duration: FRAMES + 1,
    layers: [
      { id: 'symbols', name: 'Symbols', visible: true, locked: false, keys: [{ frame: 0, shapes: Array.from({ length: CHAINS }, (_, chain) => instance(`root${chain}`, `s${chain}-0`, chain * 80)) }] },
      {
        id: 'track',
        name: 'Track',
        visible: true,
        locked: false,
        keys: [
          { frame: 0, shapes: [rect('mover')] },
          { frame: FRAMES, shapes: [rect('mover', { x: 800, y: 400 })] },
        ],
        liveMotionSpans: [{ id: 'live', start: 0, end: FRAMES, ease: 'in-out' }],
      },
    ],
    symbols,
    assets: [],
  };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export interface FrameTaskFigures {
  frames: number;
  symbols: number;
  medianMs: number;
  worstMs: number;
  totalMs: number;
}

export async function runFrameTaskBench(): Promise<FrameTaskFigures> {
  const project = freezeDocument(nestedDocument());
  const reader = () => ({ project, revision: 1 });
  const queue: (() => void)[] = [];
  const times: number[] = [];
  let shapes = 0;
  const task = createFrameTask<number>({
    admit: (frame) => {
      if (!Number.isSafeInteger(frame)) throw new Error('Choose a frame.');
    },
    run: (frame) => {
      const start = performance.now();
      // Without remembered children the preparation finishes before it answers.
      void prepareLivePresentation(reader, frame).then((prepared) => {
        shapes = frameArtwork(prepared, frame).length;
        times.push(performance.now() - start);
      });
    },
    onError: (error) => {
      throw error;
    },
    requestFrame: (callback) => queue.push(callback),
    cancelFrame: () => {},
  });
  // Two warm-up frames, then one second at 60 fps; two requests per frame, of which only the newer runs.
  const begin = performance.now();
  for (let frame = 0; frame < FRAMES + 2; frame += 1) {
    if (frame === 2) times.length = 0;
    task.request(Math.max(0, frame - 3));
    task.request(frame % FRAMES);
    queue.shift()?.();
    await Promise.resolve();
    await Promise.resolve();
  }
  const totalMs = performance.now() - begin;
  task.dispose();
  if (times.length !== FRAMES || shapes < CHAINS * DEPTH * 2) throw new Error('The frame tasks did not run once per frame.');
  return { frames: times.length, symbols: CHAINS * DEPTH, medianMs: median(times), worstMs: Math.max(...times), totalMs };
}
