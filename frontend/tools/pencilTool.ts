// The Pencil: a pressure-sampled stroke relative to the press point, with
// Shift locking an axis, queued on release as a "pencil" job that the
// geometry worker finishes (ink, simplified or straight) and that merges the
// stroke into the layer's paint or keeps it as an object, as one undo step.
import { signal, type Signal } from '@preact/signals';
import { applyDrawingJobEdit } from '../document/editPipeline';
import { addStatusSentence, setActiveLayer, setGroupScope, setSelection, setStatus } from '../document/editorView';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, PathPoint, Shape } from '../document/records';
import type { GeometryWorkerLike } from '../geometry/geometryClient';
import { requestPencilStroke } from '../geometry/geometryRequests';
import type { DrawingJob, DrawingJobHandler } from './drawingJobQueue';
import { validateMergeCandidate } from './mergeCandidate';
import type { PressHook } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export const PENCIL_TOO_SHORT = 'Pencil stroke too short.';
export const PENCIL_KEPT_SEPARATELY = 'Pencil stroke kept separately. The overlap could not be merged safely.';

export type PencilMode = 'ink' | 'smooth' | 'straight';

/** Pencil options: the mode and the separate-objects flag for the window; Simplify % and Optimize are preferences. */
export interface PencilOptions {
  mode: Signal<PencilMode>;
  /** "Separate Pencil objects". */
  objects: Signal<boolean>;
}

export function createPencilOptions(): PencilOptions {
  return { mode: signal('smooth'), objects: signal(false) };
}

export interface PencilToolHost {
  tools: ToolState;
  options: PencilOptions;
  /** Preferences `pencilSmoothing` and `pencilOptimize`. */
  smoothing(): number;
  optimize(): boolean;
  zoom(): number;
  sample(event: StagePointerEvent, previous?: PathPoint): PathPoint;
  append(points: PathPoint[], point: PathPoint, exact?: boolean, minimumDistance?: number): boolean;
  queue(job: DrawingJob): void;
  startWorker(): void;
  takeWorker(): GeometryWorkerLike | undefined;
  /** The provisional stroke shown while drawing. */
  provisional: Signal<Shape | null>;
}

interface PencilData {
  [key: string]: unknown;
  shape: Shape;
  axis?: 'x' | 'y';
  viewScale: number;
  filter: { mode: PencilMode; smoothing: number; optimize: boolean };
}

/** A sample relative to the press point, with Shift's axis lock: the first sample off the press fixes the axis. */
export function lockedSample(relative: PathPoint, data: { axis?: 'x' | 'y' }, shift: boolean): PathPoint {
  if (!shift) {
    data.axis = undefined;
    return relative;
  }
  if (!data.axis && (relative.x !== 0 || relative.y !== 0)) data.axis = Math.abs(relative.x) >= Math.abs(relative.y) ? 'x' : 'y';
  if (data.axis === 'x') return { ...relative, y: 0 };
  if (data.axis === 'y') return { ...relative, x: 0 };
  return relative;
}

const coalesced = (event: StagePointerEvent): StagePointerEvent[] => {
  const list = (event as unknown as { getCoalescedEvents?: () => StagePointerEvent[] }).getCoalescedEvents?.();
  return list && list.length > 0 ? list : [event];
};

export function pencilPress(host: PencilToolHost): PressHook {
  return (press, begin) => {
    const tools = host.tools;
    const first = host.sample(press.event);
    const shape: Shape = {
      id: newId(),
      kind: 'path',
      x: press.point.x,
      y: press.point.y,
      width: 0,
      height: 0,
      rotation: 0,
      fill: tools.fill.value,
      stroke: tools.stroke.value,
      strokeWidth: Math.min(200, Math.max(0, tools.pencilWidth.value)),
      fillEnabled: false,
      points: [{ ...first, x: 0, y: 0 }],
    } as Shape;
    host.startWorker();
    const mode = host.options.mode.value;
    const data: PencilData = {
      shape,
      viewScale: host.zoom(),
      filter: { mode, smoothing: mode === 'smooth' ? host.smoothing() : 50, optimize: host.optimize() },
    };
    const add = (event: StagePointerEvent, exact: boolean): boolean => {
      const previous = shape.points[shape.points.length - 1];
      const sample = host.sample(event, previous);
      const relative = lockedSample({ ...sample, x: sample.x - shape.x, y: sample.y - shape.y }, data, event.shiftKey);
      return host.append(shape.points, relative, exact, exact ? 0 : 0.2 / data.viewScale);
    };
    host.provisional.value = shape;
    begin(
      'draw',
      {
        move(_gesture, _point, event) {
          if (event.type === 'pointerup') return;
          for (const each of coalesced(event)) if (!add(each, false)) return;
          host.provisional.value = { ...shape, points: [...shape.points] };
        },
        release(_gesture, _point, event) {
          if (!add(event, true)) return;
          host.provisional.value = null;
          host.queue({
            kind: 'pencil',
            shape: structuredClone(shape),
            mode: data.filter.mode,
            smoothing: data.filter.smoothing,
            optimize: data.filter.optimize,
            viewScale: data.viewScale,
            objects: host.options.objects.value,
          });
        },
        cancel() {
          host.provisional.value = null;
        },
      },
      data,
    );
    return true;
  };
}

const holdsObjectsOnly = (layer: Layer) => layer.keys.every((key) => key.shapes.every((shape) => shape.kind !== 'text' && shape.kind !== 'symbol' && !(shape.groups && shape.groups.length > 0)));

/** The handler of "pencil" jobs. */
export function commitPencilGesture(takeWorker: () => GeometryWorkerLike | undefined): DrawingJobHandler {
  return async (job, run) => {
    if (job.kind !== 'pencil') throw new Error('A Pencil job was expected.');
    const { store, context } = run;
    const document = store.state.document.value;
    const layer = document.layers.find((candidate) => candidate.id === context.layerId);
    if (!layer) throw new Error('The drawing layer is gone.');
    const merge = !job.objects;
    const scope = store.state.groupScope.value;
    const onMerge = layer.drawingMode === 'merge';
    const newLayer = merge ? scope.length > 0 || !holdsObjectsOnly(layer) : onMerge;
    const stroke: Shape = structuredClone(job.shape);
    if (!merge && !newLayer && scope.length > 0) stroke.groups = [...scope];
    const shapes = merge && !newLayer ? keyAtFrame(layer, context.frame).shapes : [];
    const answer = await requestPencilStroke(shapes, stroke, job.mode, merge, job.smoothing, job.optimize, undefined, takeWorker(), job.viewScale);
    run.check();
    if (answer.shape.width + answer.shape.height <= 2) {
      setStatus(store, PENCIL_TOO_SHORT);
      return;
    }
    const result = answer.retainedOverlap ? [...shapes, answer.shape] : merge ? answer.shapes : [answer.shape];
    if (answer.retainedOverlap) validateMergeCandidate(document, newLayer ? { ...layer, id: newId() } : layer, context.frame, result);
    const label = merge ? 'Merge drawing' : `Draw ${answer.shape.kind}`;
    const layerId = newLayer ? newId() : context.layerId;
    if (merge && store.state.selection.value.length > 0) setSelection(store, []);
    // The worker's answer is the key's resolved paint (or the stroke kept beside it): no merge completion follows.
    const applied = applyDrawingJobEdit(store, label, (draft) => {
      if (newLayer) {
        const added: Layer = {
          ...structuredClone(layer),
          id: layerId,
          name: merge ? 'Pencil paint' : 'Pencil objects',
          drawingMode: merge ? 'merge' : 'object',
          keys: [{ frame: 0, shapes: result }],
        } as Layer;
        delete (added as Partial<Layer> & { parentId?: string }).parentId;
        draft.layers.push(added);
        return;
      }
      const target = draft.layers.find((candidate) => candidate.id === context.layerId)!;
      const key = keyAtFrame(target, context.frame);
      if (merge) {
        target.drawingMode = 'merge';
        key.shapes = result;
        return;
      }
      let at = key.shapes.length;
      for (let i = key.shapes.length - 1; scope.length > 0 && i >= 0; i--) {
        if (!scope.every((id, depth) => key.shapes[i].groups?.[depth] === id)) continue;
        at = i + 1;
        break;
      }
      key.shapes.splice(at, 0, answer.shape);
    }, true);
    if (!applied) return;
    if (newLayer) {
      setGroupScope(store, []);
      setActiveLayer(store, layerId);
    }
    if (!merge) setSelection(store, [answer.shape.id]);
    if (!answer.retainedOverlap) return;
    await run.settled();
    addStatusSentence(store, PENCIL_KEPT_SEPARATELY);
  };
}

/** Installs the Pencil's press step and the "pencil" job. */
export function installPencilTool(
  hooks: { draw?: Partial<Record<ToolId, PressHook>>; jobs: Partial<Record<string, DrawingJobHandler>> },
  host: PencilToolHost,
): void {
  hooks.draw ??= {};
  hooks.draw.path = pencilPress(host);
  hooks.jobs.pencil = commitPencilGesture(host.takeWorker);
}
