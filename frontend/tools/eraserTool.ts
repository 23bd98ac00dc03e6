// The Eraser: a drag records a trail, shown as a translucent band; the
// release queues an "erase" job that cuts paint along the trail (or removes
// the objects it touches) in the geometry worker, as one undo step.
import { signal, type Signal } from '@preact/signals';
import { applyDrawingJobEdit } from '../document/editPipeline';
import { setSelection, setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { PathPoint, Point, Shape } from '../document/records';
import { requestErase, requestEraseObjects } from '../geometry/geometryRequests';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import type { DrawingJob, DrawingJobHandler } from './drawingJobQueue';
import { eraserRadius, inGroupScope, type PaintToolOptions } from './paintToolOptions';
import type { PressHook } from './stageGestures';

export const ERASE_BOUNDARIES_KEPT = 'Erased the resolved paint. Kept nearby boundaries that were too fine to merge.';
const TRAIL_COLOUR = '#f8d7f8';

/** The status after an erase: the drawings the worker kept unerased, or the boundaries it kept. */
export function eraseStatus(preserved: number, retainedBoundaries: boolean): string | undefined {
  if (preserved > 0) return `Kept ${preserved}${preserved === 1 ? ' drawing' : ' drawings'} where the Eraser could not resolve the boundary.`;
  if (retainedBoundaries) return ERASE_BOUNDARIES_KEPT;
  return undefined;
}

export interface EraserToolHost {
  options: PaintToolOptions;
  append(points: PathPoint[], point: PathPoint): boolean;
  queue(job: DrawingJob): void;
  /** The trail being drawn, shown on the stage. */
  trail: Signal<{ points: Point[]; diameter: number } | null>;
}

export function createEraserTrail(): Signal<{ points: Point[]; diameter: number } | null> {
  return signal(null);
}

/** The press of the Eraser (or a pen's eraser end): starts an "erase" gesture whose release queues the job. */
export function eraserPress(host: EraserToolHost): PressHook {
  return (press, begin) => {
    const store = press.store;
    const options = host.options;
    const selection = store.state.selection.value;
    if (options.selectedOnly.value && selection.length === 0) return true;
    const mode = options.eraserMode.value;
    const radius = eraserRadius(options.eraserDiameter.value);
    const trail: PathPoint[] = [{ x: press.point.x, y: press.point.y }];
    const show = () => (host.trail.value = { points: [...trail], diameter: radius * 2 });
    show();
    begin(
      'erase',
      {
        move(_gesture, point, event) {
          if (event.type === 'pointerup') return;
          if (host.append(trail, { x: point.x, y: point.y })) show();
        },
        release() {
          host.trail.value = null;
          host.queue({ kind: 'erase', mode, radius, selection: options.selectedOnly.value ? [...selection] : undefined, trail: trail.map((p) => ({ x: p.x, y: p.y })) });
        },
        cancel() {
          host.trail.value = null;
        },
      },
      { mode },
    );
    return true;
  };
}

/** The handler of "erase" jobs. */
export const eraserGesture: DrawingJobHandler = async (job, run) => {
  if (job.kind !== 'erase') throw new Error('An erase job was expected.');
  const { store, context } = run;
  const layer = context.document.layers.find((candidate) => candidate.id === context.layerId);
  if (!layer) throw new Error('The drawing layer is gone.');
  const merge = layer.drawingMode === 'merge';
  // 1. The key's shapes as queued; the eligible ones.
  const shapes: Shape[] = structuredClone(keyAtFrame(layer, context.frame).shapes);
  const scope = store.state.groupScope.value;
  const selectedOnly = job.selection !== undefined;
  const chosen = new Set(job.selection ?? []);
  const eligible = shapes.filter((shape) => inGroupScope(shape, scope) && (!selectedOnly || chosen.has(shape.id))).map((shape) => shape.id);
  const trail = job.trail.map((p) => ({ x: p.x, y: p.y }));
  let artwork: Shape[];
  let status: string | undefined;
  if (job.mode === 'objects') {
    // 2. Whole objects the trail touches.
    artwork = await requestEraseObjects(shapes, trail, job.radius, eligible);
  } else {
    // 3. Paint cut along the trail.
    const restricted = job.mode === 'inside' || selectedOnly || shapes.some((shape) => (shape.groups?.length ?? 0) > 0);
    const answer = await requestErase(
      shapes,
      restricted ? { trail, radius: job.radius, mode: job.mode, eligible, merge: false } : { trail, radius: job.radius, mode: job.mode, merge },
    );
    artwork = answer.artwork;
    status = eraseStatus(answer.preserved, answer.retainedBoundaries === true);
  }
  // 4. The context must be unchanged; the key's shapes are replaced.
  run.check();
  const ids = new Set(artwork.map((shape) => shape.id));
  const kept = selectedOnly ? eligible.filter((id) => ids.has(id)) : [];
  // Merge paint is normalised with nothing selected; the surviving eligible shapes are selected once it is recorded.
  setSelection(store, merge ? [] : kept);
  const label = job.mode === 'objects' && merge && !selectedOnly ? 'Erase merge drawing' : `Erase ${job.mode}`;
  const applied = applyDrawingJobEdit(store, label, (draft) => {
    const target = draft.layers.find((candidate) => candidate.id === context.layerId);
    if (target) keyAtFrame(target, context.frame).shapes = artwork;
  });
  if (!applied) return;
  if (merge && kept.length > 0) {
    await run.settled();
    const present = new Set(keyAtFrame(store.state.document.value.layers.find((candidate) => candidate.id === context.layerId) ?? layer, context.frame).shapes.map((shape) => shape.id));
    setSelection(store, kept.filter((id) => present.has(id)));
  }
  // 5. What the worker kept.
  if (status) setStatus(store, status);
};

/** The Eraser's trail over the stage: a translucent band the width of the diameter with round caps and joins. */
export function eraserTrailOverlay(trail: Signal<{ points: Point[]; diameter: number } | null>, order = 810): StageOverlay {
  return {
    order,
    draw(frame) {
      const shown = trail.value;
      if (!shown || shown.points.length === 0) return;
      const { context } = frame;
      const points = shown.points.map(overlayScreenSpace(frame));
      context.save();
      context.globalAlpha = 0.45;
      context.strokeStyle = TRAIL_COLOUR;
      context.lineWidth = shown.diameter * frame.zoom;
      context.lineCap = 'round';
      context.lineJoin = 'round';
      context.beginPath();
      context.moveTo(points[0].x, points[0].y);
      if (points.length === 1) context.lineTo(points[0].x, points[0].y);
      for (const p of points.slice(1)) context.lineTo(p.x, p.y);
      context.stroke();
      context.restore();
    },
  };
}
