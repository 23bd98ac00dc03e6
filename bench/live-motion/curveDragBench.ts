// A curve-handle drag on a live span of 200 rectangles, alone and under
// 2 layers of 500 still shapes: the press on the "start" control, then 60 pointer moves,
// each followed by the animation frame on which the frame task prepares the
// move's draft (capture re-checks, the candidate admitted by
// `updateLiveMotionSpans`, its validated clone and stamps). Figure: the
// milliseconds from the move to the end of its frame, median and 95th
// percentile. The drafts' stage previews: each draft's document prepared as a
// live stage at the drag's frame, as the handle panel shows it (sampling, the
// frame document, the layer scene), median and 95th percentile.
import { freezeDocument } from '../../frontend/document/documentValues';
import { generatedDocument } from '../../frontend/document/fixtures/generatedDocument';
import type { Project, Shape } from '../../frontend/document/records';
import { createLiveCurveController } from '../../frontend/live-motion/liveCurveController';
import { createLiveStage } from '../../frontend/live-motion/liveStage';
import type { HandleDraft } from '../../frontend/live-motion/liveHandleTypes';

export const SPAN_SHAPES = 200;
export const MOVES = 40;

function item(index: number, dx: number, dy: number): Shape {
  return { id: `r${index}`, kind: 'rectangle', x: (index % 20) * 30 + dx, y: Math.floor(index / 20) * 30 + dy, width: 20, height: 20, rotation: 0, strokeWidth: 1, fill: '#aa3300', stroke: '#000000', points: [] };
}

export function dragDocument(stillShapes: number): Project {
  const project = generatedDocument(stillShapes > 0 ? 2 : 0, 1, stillShapes / 2);
  project.duration = 48;
  project.layers.push({
    id: 'route',
    name: 'Route',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: Array.from({ length: SPAN_SHAPES }, (_, index) => item(index, 0, 0)) },
      { frame: 40, shapes: Array.from({ length: SPAN_SHAPES }, (_, index) => item(index, 200, 100)) },
    ],
    liveMotionSpans: [{ id: 'span', start: 0, end: 40, ease: 'linear', path: { startX: 0, startY: -60, endX: 0, endY: -60 } }],
  });
  return freezeDocument(project);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

export interface CurveDragFigures {
  spanShapes: number;
  documentShapes: number;
  moves: number;
  drafts: number;
  medianMs: number;
  p95Ms: number;
}

export function runCurveDragBench(stillShapes: number): CurveDragFigures {
  return dragAndTime(stillShapes).figures;
}

/** The drag: its figures and the drafts it showed, in order. */
function dragAndTime(stillShapes: number): { figures: CurveDragFigures; shown: HandleDraft[] } {
  const project = dragDocument(stillShapes);
  const shown: HandleDraft[] = [];
  const frames: (() => void)[] = [];
  let captured: number | undefined;
  const state = {
    context: { readSource: () => ({ project, revision: 0, frame: 20 }), validate: () => undefined },
    pick: Object.freeze({ layerId: 'route', spanId: 'span', shapeId: 'r0', role: 'start' }),
    target: { x: 0, y: -60 },
    revision: 0,
    enabled: true,
    policy: 0,
    authoring: false,
    authoringPolicy: 0,
    preview: null as HandleDraft | null,
  };
  let drafts = 0;
  const controller = createLiveCurveController({
    canvas: {
      getBoundingClientRect: () => ({ left: 0, top: 0, width: 960, height: 540 }),
      focus: () => undefined,
      setPointerCapture: (id) => void (captured = id),
      releasePointerCapture: () => void (captured = undefined),
      hasPointerCapture: (id) => captured === id,
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    },
    state: () => state,
    view: () => ({ origin: { x: 100, y: 100 }, zoom: 1, width: 960, height: 540 }),
    foreground: () => true,
    preview: (draft) => {
      state.preview = draft;
      drafts += 1;
      if (draft) shown.push(draft);
    },
    active: () => undefined,
    error: (error) => {
      throw error;
    },
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => undefined,
  });
  const event = (x: number, y: number) => ({ pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, clientX: x, clientY: y, shiftKey: false });
  if (!controller.down(event(100, 40))) throw new Error('The press did not take the handle.');
  const times: number[] = [];
  for (let move = 1; move <= MOVES; move += 1) {
    const started = performance.now();
    controller.move(event(100 + move * 2, 40 + move));
    frames.splice(0).forEach((frame) => frame());
    times.push(performance.now() - started);
  }
  controller.dispose();
  const documentShapes = project.layers.reduce((sum, layer) => sum + layer.keys.reduce((count, key) => count + key.shapes.length, 0), 0);
  return { figures: { spanShapes: SPAN_SHAPES, documentShapes, moves: MOVES, drafts, medianMs: median(times), p95Ms: percentile(times, 0.95) }, shown };
}

export interface DraftPreviewFigures {
  drafts: number;
  medianMs: number;
  p95Ms: number;
}

/** The stage preview of every draft the drag showed, prepared one after another at the drag's frame. */
export async function runDraftPreviewBench(stillShapes: number): Promise<DraftPreviewFigures> {
  const { shown } = dragAndTime(stillShapes);
  const times: number[] = [];
  for (const draft of shown) {
    const started = performance.now();
    const stage = createLiveStage(draft.project, () => undefined);
    await stage.prepare(20, () => undefined);
    times.push(performance.now() - started);
    stage.dispose();
  }
  return { drafts: shown.length, medianMs: median(times), p95Ms: percentile(times, 0.95) };
}
