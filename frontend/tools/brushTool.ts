// The Brush: a filled stroke whose width follows the pen's pressure and whose
// nib follows its tilt and twist. The press builds the provisional stroke
// from the options, every coalesced move event becomes a stabilized sample
// relative to the press point, and the release queues a "brush" job; the job
// asks the geometry worker to smooth the stroke, apply the paint mode and
// merge it into the key (or keep it as objects), and commits one undo step.
import { signal, type Signal } from '@preact/signals';
import { hypot } from '../base/deterministicMath';
import { applyDrawingJobEdit } from '../document/editPipeline';
import { addStatusSentence, setActiveLayer, setGroupScope, setSelection, setStatus, showNotice } from '../document/editorView';
import { jsonText } from '../document/documentValues';
import { keyAtFrame, newId } from '../document/project';
import type { BrushSettings, Layer, PathPoint, Point, Project, Shape } from '../document/records';
import type { BrushCommitRequest, BrushPaintMode } from '../geometry/geometryProtocol';
import { pressureCurve } from '../geometry/brushGeometry';
import type { GeometryWorkerLike } from '../geometry/geometryClient';
import { requestBrushCommit, type BrushCommitAnswer } from '../geometry/geometryRequests';
import { noteDamagedArea } from '../stage/stageDamage';
import { nextAnimationFrame, type DrawingJob, type DrawingJobHandler } from './drawingJobQueue';
import { validateMergeCandidate } from './mergeCandidate';
import { lockedSample } from './pencilTool';
import { appendPathPoint, stabilizeStrokePointInView } from './pointerInput';
import type { PressHook, StagePress } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { ToolId } from './toolTable';
import type { ToolState } from './toolState';

export const BRUSH_SIMPLIFY_REFUSED = 'Choose Brush simplify from 0 to 200 percent.';
export const NO_ELIGIBLE_FILL = 'No eligible fill for this brush stroke.';
export const BRUSH_KEPT_SEPARATELY = 'Brush stroke kept separately. The overlap could not be merged safely.';
export const UNCHANGED_ROOTS_MOVED = 'Brush artwork changed before restoring unchanged roots.';
export const CONTACT_MINIMUM_REFUSED = 'Minimum brush opacity must be between 0 and 1';
export const CONTACT_RESPONSE_REFUSED = 'Pressure response must be between 0.25 and 4';

/** The largest Brush width in document pixels. */
export const BRUSH_WIDTH_LIMIT = 200;

export type BrushNib = 'round' | 'calligraphy';
export type PressureOpacity = 'off' | 'initial' | 'continuous';

/** The paint modes in the order of the "Paint mode" choice, with their labels. */
export const BRUSH_PAINT_MODES: readonly { mode: BrushPaintMode; label: string }[] = [
  { mode: 'normal', label: 'Normal' },
  { mode: 'behind', label: 'Behind artwork' },
  { mode: 'fills', label: 'Fills and empty space' },
  { mode: 'selection', label: 'Selected fills' },
  { mode: 'inside', label: 'Inside starting fill' },
];

/** The nib choices and their aspect ratios. */
export const BRUSH_NIBS: readonly { nib: BrushNib; label: string; aspect: number }[] = [
  { nib: 'round', label: 'Round', aspect: 1 },
  { nib: 'calligraphy', label: 'Calligraphy', aspect: 0.3 },
];

/** The "Minimum size" choices. */
export const BRUSH_MINIMUM_SIZES: readonly { value: number; label: string }[] = [
  { value: 0.05, label: '5%' },
  { value: 0.1, label: '10%' },
  { value: 0.25, label: '25%' },
  { value: 0.5, label: '50%' },
];

/** The Brush options kept for the window's life; the others are preferences. */
export interface BrushOptions {
  /** "Separate brush objects". */
  objects: Signal<boolean>;
  nib: Signal<BrushNib>;
  /** "Nib angle" in degrees, −180..180. */
  nibAngle: Signal<number>;
  paintMode: Signal<BrushPaintMode>;
}

export function createBrushOptions(objects: Signal<boolean> = signal(false)): BrushOptions {
  return { objects, nib: signal('round'), nibAngle: signal(0), paintMode: signal('normal') };
}

/** The Brush's preferences, under the editor preferences' names. */
export interface BrushPreferences {
  brushSize: number;
  brushScreenSize: boolean;
  stabilization: number;
  brushSmoothing: number;
  brushOptimize: boolean;
  pressureSize: boolean;
  minimumSize: number;
  brushResponse: number;
  tiltNib: boolean;
  twistNib: boolean;
  pressureOpacity: PressureOpacity;
  contactOpacityMinimum: number;
  contactOpacityResponse: number;
  removeCoveredStrokes: boolean;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

/** The Brush width in document pixels: Size, divided by the zoom when kept on screen, at most 200. */
export function brushDocumentWidth(size: number, zoom: number, screenSize: boolean): number {
  return Math.min(BRUSH_WIDTH_LIMIT, clamp(finiteOr(size, 1), 1, BRUSH_WIDTH_LIMIT) / (screenSize ? zoom : 1));
}

const twoDecimals = (value: number) => String(Math.round(value * 100) / 100);

/** The hint under the Size field and its readout of the widths in document and screen pixels. */
export function brushSizeHint(size: number, zoom: number, screenSize: boolean): { hint: string; readout: string } {
  const width = brushDocumentWidth(size, zoom, screenSize);
  const measure = screenSize
    ? 'Size is measured in screen pixels; zoom in for finer document strokes.'
    : 'Size is measured in document pixels and grows on screen when zoomed in.';
  return {
    hint: `${measure} [ and ] change the size; the document width is limited to ${BRUSH_WIDTH_LIMIT} pixels.`,
    readout: `Current width: ${twoDecimals(width)} document px · ${twoDecimals(width * zoom)} screen px`,
  };
}

/** The opacity a pen contact gives: minimum + (1 − minimum) × pressure^response. */
export function contactOpacity(pressure: number, minimum: number, response: number): number {
  if (!Number.isFinite(minimum) || minimum < 0 || minimum > 1) throw new Error(CONTACT_MINIMUM_REFUSED);
  if (!Number.isFinite(response) || response < 0.25 || response > 4) throw new Error(CONTACT_RESPONSE_REFUSED);
  return minimum + (1 - minimum) * pressureCurve(clamp(finiteOr(pressure, 1), 0, 1), response);
}

/** What a pen contact sets for the stroke about to start. */
export interface BrushContact {
  /** The contact mode: the paint mode ("normal" or "behind"), or none. */
  mode?: BrushPaintMode;
  opacity?: number;
}

/**
 * The contact mode of a press: a pen press with Separate brush objects on,
 * Pressure opacity "initial" (or "continuous" while neither tilt nor twist
 * shapes the nib) and the paint mode Normal or Behind artwork.
 */
export function brushContact(pen: boolean, pressure: number, options: BrushOptions, preferences: BrushPreferences): BrushContact {
  const opacity = preferences.pressureOpacity;
  const paintMode = options.paintMode.value;
  const wanted = opacity === 'initial' || (opacity === 'continuous' && !preferences.tiltNib && !preferences.twistNib);
  if (!pen || !options.objects.value || !wanted || (paintMode !== 'normal' && paintMode !== 'behind')) return {};
  return { mode: paintMode, opacity: contactOpacity(pressure, preferences.contactOpacityMinimum / 100, preferences.contactOpacityResponse) };
}

/** The stroke's Brush settings from the options and preferences. */
export function brushStrokeSettings(options: BrushOptions, preferences: BrushPreferences, contact: BrushContact): BrushSettings {
  const aspect = BRUSH_NIBS.find((each) => each.nib === options.nib.value)?.aspect ?? 1;
  const settings: BrushSettings = {
    pressure: preferences.pressureSize,
    response: clamp(finiteOr(preferences.brushResponse, 1), 0.25, 4),
    minimum: clamp(finiteOr(preferences.minimumSize, 0.1), 0.01, 1),
    tilt: preferences.tiltNib,
    twist: preferences.twistNib,
    aspect: clamp(aspect, 0.1, 1),
    angle: clamp(finiteOr(options.nibAngle.value, 0), -180, 180),
  };
  if (contact.mode && preferences.pressureOpacity === 'continuous') {
    settings.opacityProfile = { minimum: preferences.contactOpacityMinimum / 100, response: preferences.contactOpacityResponse };
  }
  return settings;
}

/** The new Size after a size key, or undefined when the key is not one ("[" "{" smaller, "]" "}" larger; Shift by 10), between 1 and `limit`. */
export function brushSizeAfterKey(size: number, key: string, shift: boolean, ctrlOrMeta: boolean, alt: boolean, limit = BRUSH_WIDTH_LIMIT): number | undefined {
  if (ctrlOrMeta || alt) return undefined;
  const direction = key === '[' || key === '{' ? -1 : key === ']' || key === '}' ? 1 : 0;
  if (direction === 0) return undefined;
  const step = shift ? 10 : 1;
  return clamp(Math.round(finiteOr(size, 24)) + direction * step, 1, limit);
}

/** The Brush's simplify value must lie in 0..200. */
export function brushSimplifyRefusal(tool: string, smoothing: number): string | undefined {
  if (tool !== 'brush') return undefined;
  return Number.isFinite(smoothing) && smoothing >= 0 && smoothing <= 200 ? undefined : BRUSH_SIMPLIFY_REFUSED;
}

export interface BrushToolHost {
  tools: ToolState;
  options: BrushOptions;
  preferences(): BrushPreferences;
  zoom(): number;
  /** Whether the press is a pen press (a pen pointer, or a desktop pen-hook reading). */
  penPress(event: StagePointerEvent): boolean;
  sample(event: StagePointerEvent, previous?: PathPoint): PathPoint;
  append(points: PathPoint[], point: PathPoint, exact?: boolean, minimumDistance?: number): boolean;
  /** The event's coalesced events, with their desktop pen readings. */
  coalesced?(event: StagePointerEvent): StagePointerEvent[];
  queue(job: DrawingJob): void;
  startWorker(): void;
  /** The stroke shown while drawing. */
  provisional: Signal<Shape | null>;
}

/** Adds a sample to a stroke's points; false when the stroke is full. */
export type AppendSample = (points: PathPoint[], point: PathPoint, exact?: boolean, minimumDistance?: number) => boolean;

export interface BrushStrokeStart {
  /** The press point. */
  origin: Point;
  /** The press's sample (its pressure, tilt and twist). */
  first: PathPoint;
  /** The stroke's width in the units of the points. */
  width: number;
  fill: string;
  stroke: string;
  options: BrushOptions;
  preferences: BrushPreferences;
  /** What a pen contact sets (nothing for a mouse press). */
  contact: BrushContact;
  /** Screen pixels per unit. */
  viewScale: number;
  append?: AppendSample;
}

/**
 * One Brush stroke being drawn: the provisional brush shape made at the press
 * from the options, preferences and pen contact, and its samples relative to
 * the press, each pulled behind the pointer by the stabilizer and kept on one
 * axis while Shift is held.
 */
export class BrushStroke {
  readonly stroke: Shape;
  /** The smoothing the commit applies and the stabilizer of the samples. */
  readonly strokeFilter: { distance: number; amount: number; optimize: boolean; contactMode?: BrushPaintMode; viewScale: number };
  readonly removeCoveredStrokes: boolean;
  /** The axis Shift keeps the stroke on, once chosen. */
  readonly lock: { axis?: 'x' | 'y' } = {};
  private steady: Point = { x: 0, y: 0 };
  private readonly options: BrushOptions;
  private readonly append: AppendSample;

  constructor(start: BrushStrokeStart) {
    const { preferences, contact } = start;
    const stroke: Shape = {
      id: newId(),
      kind: 'brush',
      x: start.origin.x,
      y: start.origin.y,
      width: 0,
      height: 0,
      rotation: 0,
      fill: start.fill,
      stroke: start.stroke,
      strokeWidth: start.width,
      points: [{ ...start.first, x: 0, y: 0 }],
      brush: brushStrokeSettings(start.options, preferences, contact),
    };
    if (contact.mode && preferences.pressureOpacity === 'initial' && contact.opacity !== undefined) stroke.opacity = contact.opacity;
    this.stroke = stroke;
    this.strokeFilter = {
      distance: clamp(finiteOr(preferences.stabilization, 0), 0, 100),
      amount: clamp(finiteOr(preferences.brushSmoothing, 50) / 100, 0, 2),
      optimize: contact.mode ? false : preferences.brushOptimize,
      contactMode: contact.mode,
      viewScale: start.viewScale,
    };
    this.removeCoveredStrokes = preferences.removeCoveredStrokes;
    this.options = start.options;
    this.append = start.append ?? appendPathPoint;
  }

  /** The paint mode: a pen contact's, else the option's. */
  get mode(): BrushPaintMode {
    return this.strokeFilter.contactMode ?? this.options.paintMode.value;
  }

  /** The stroke is kept as its own shape (a pen contact, or Separate brush objects). */
  get objects(): boolean {
    return this.strokeFilter.contactMode !== undefined || this.options.objects.value;
  }

  /** A sample relative to the press, on the Shift axis while Shift is held. */
  private relative(point: PathPoint, shift: boolean): PathPoint {
    return brushAxisSample({ ...point, x: point.x - this.stroke.x, y: point.y - this.stroke.y }, this.lock, shift, this.strokeFilter.viewScale);
  }

  /** Adds a move's sample behind the stabilizer; false when the stroke is full. */
  add(point: PathPoint, shift: boolean): boolean {
    const { distance, viewScale } = this.strokeFilter;
    const steady = stabilizeStrokePointInView(this.steady, this.relative(point, shift), distance, viewScale);
    this.steady = { x: steady.x, y: steady.y };
    return this.append(this.stroke.points, steady, false, 0.2 / viewScale);
  }

  /** Adds the release point exactly; false when the stroke is full. */
  finish(point: PathPoint, shift: boolean): boolean {
    return this.append(this.stroke.points, this.relative(point, shift), true);
  }
}

/** What the Brush's press keeps for the stroke's moves and release. */
interface BrushData {
  [key: string]: unknown;
  stroke: Shape;
  strokeFilter: BrushStroke['strokeFilter'];
}

const defaultCoalesced = (event: StagePointerEvent): StagePointerEvent[] => {
  const list = (event as unknown as { getCoalescedEvents?: () => StagePointerEvent[] }).getCoalescedEvents?.();
  return list && list.length > 0 ? list : [event];
};

/** The Brush's part of a press: the contact of a pen press, computed before the stage takes the pointer. */
export function brushContactStep(host: BrushToolHost, contact: { value: BrushContact | Error | null }): (press: StagePress) => void {
  return (press) => {
    contact.value = null;
    if (press.tool !== 'brush' || !press.drawing || press.penEraser) return;
    try {
      const pressure = host.sample(press.event).pressure ?? 1;
      contact.value = brushContact(host.penPress(press.event), pressure, host.options, host.preferences());
    } catch (error) {
      contact.value = error instanceof Error ? error : new Error(String(error));
    }
  };
}

/** The Brush's press: the provisional stroke and its "draw" gesture. */
export function brushPress(host: BrushToolHost, contact: { value: BrushContact | Error | null }): PressHook {
  return (press, begin) => {
    const found = contact.value ?? {};
    contact.value = null;
    if (found instanceof Error) {
      showNotice(press.store, found);
      return true;
    }
    const preferences = host.preferences();
    const zoom = host.zoom();
    const brush = new BrushStroke({
      origin: press.point,
      first: host.sample(press.event),
      width: brushDocumentWidth(preferences.brushSize, zoom, preferences.brushScreenSize),
      fill: host.tools.fill.value,
      stroke: host.tools.stroke.value,
      options: host.options,
      preferences,
      contact: found,
      viewScale: zoom,
      append: host.append,
    });
    const stroke = brush.stroke;
    host.startWorker();
    const data: BrushData = { stroke, strokeFilter: brush.strokeFilter };
    const sample = (event: StagePointerEvent) => host.sample(event, stroke.points[stroke.points.length - 1]);
    const coalesced = host.coalesced ?? defaultCoalesced;
    host.provisional.value = stroke;
    begin(
      'draw',
      {
        move(_gesture, _point, event) {
          if (event.type === 'pointerup') return;
          for (const each of coalesced(event)) if (!brush.add(sample(each), each.shiftKey)) return;
          host.provisional.value = { ...stroke, points: [...stroke.points] };
        },
        release(_gesture, _point, event) {
          if (!brush.finish(sample(event), event.shiftKey)) return;
          host.provisional.value = null;
          const { store } = press;
          host.queue({
            kind: 'brush',
            stroke: structuredClone(stroke),
            amount: brush.strokeFilter.amount,
            optimize: brush.strokeFilter.optimize,
            mode: brush.mode,
            objects: brush.objects,
            selected: [...store.state.selection.value],
            removeCoveredStrokes: brush.removeCoveredStrokes,
            viewScale: brush.strokeFilter.viewScale,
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

/**
 * A Brush sample relative to the press, kept on one axis while Shift is
 * held; the axis is fixed by the first sample farther than 2 screen pixels
 * from the press, so a tremor at the press does not choose it.
 */
export function brushAxisSample(offset: PathPoint, lock: { axis?: 'x' | 'y' }, shift: boolean, viewScale: number): PathPoint {
  const far = hypot(offset.x, offset.y) > 2 / viewScale;
  return shift && !lock.axis && !far ? offset : lockedSample(offset, lock, shift);
}

const inScope = (shape: Shape, scope: readonly string[]) => scope.every((id, depth) => shape.groups?.[depth] === id);

const holdsPlainArtwork = (layer: Layer) =>
  layer.keys.every((key) => key.shapes.every((shape) => shape.kind !== 'text' && shape.kind !== 'symbol' && !(shape.groups && shape.groups.length > 0)));

/** Where new paint goes in a key: the end; Behind artwork under the scope's first member; inside a scope above its last member. */
export function brushInsertionIndex(shapes: readonly Shape[], scope: readonly string[], mode: string): number {
  const members = shapes.flatMap((shape, index) => (inScope(shape, scope) ? [index] : []));
  if (mode === 'behind') return scope.length === 0 ? 0 : (members[0] ?? shapes.length);
  if (scope.length === 0 || members.length === 0) return shapes.length;
  return members[members.length - 1] + 1;
}

/** What a finished stroke asks of the geometry worker. */
export type BrushCommitJob = Omit<Extract<DrawingJob, { kind: 'brush' }>, 'kind'>;

/** A finished stroke's commit on the shapes of a key within a group scope: what goes to the worker and how its answer lands. */
export interface BrushCommitPlan {
  sent: Shape[];
  request: BrushCommitRequest;
  /** The answer painted nothing. */
  unchanged(answer: BrushCommitAnswer): boolean;
  /** The ids of the shapes the answer added. */
  added(answer: BrushCommitAnswer): string[];
  /** The key's shapes with the answer in: merge paint replaces them, a stroke kept as objects goes in at its place. */
  place(existing: readonly Shape[], answer: BrushCommitAnswer): Shape[];
}

/**
 * The commit of a stroke on a key's shapes: merge paint sends the key and
 * gets the resolved key back; a stroke kept as objects in Normal or Behind
 * artwork goes alone and is inserted at its place; the constrained modes may
 * paint only the scope's own shapes.
 */
export function brushCommitPlan(key: readonly Shape[], scope: readonly string[], job: BrushCommitJob): BrushCommitPlan {
  const mode = job.mode as BrushPaintMode;
  const plainObjects = job.objects && (mode === 'normal' || mode === 'behind');
  const at = brushInsertionIndex(key, scope, mode);
  const request: BrushCommitRequest = {
    brush: job.stroke,
    amount: job.amount,
    optimize: job.optimize,
    merge: !job.objects,
    mode,
    at: plainObjects ? 0 : at,
    removeCoveredStrokes: job.removeCoveredStrokes,
    viewScale: job.viewScale,
    selected: [...job.selected],
  };
  if (mode === 'fills' || mode === 'selection' || mode === 'inside') {
    request.eligible = key.filter((shape) => (shape.groups?.length ?? 0) === scope.length && inScope(shape, scope)).map((shape) => shape.id);
  }
  const known = new Set(key.map((shape) => shape.id));
  return {
    sent: plainObjects ? [] : [...key],
    request,
    unchanged: (answer) => (plainObjects ? answer.shapes.length === 0 : sameShapes(answer.shapes, key)),
    added: (answer) => answer.shapes.filter((shape) => !known.has(shape.id)).map((shape) => shape.id),
    place(existing, answer) {
      if (!plainObjects) return answer.shapes;
      const next = [...existing];
      next.splice(Math.min(at, next.length), 0, ...answer.shapes);
      return next;
    },
  };
}

/** Where a Brush stroke lands, as far as the fast path asks. */
export interface BrushTarget {
  document: Project;
  mode: string;
  merge: boolean;
  newLayer: boolean;
  scope: readonly string[];
  /** A symbol is being edited in place on the stage. */
  inPlace: boolean;
}

/**
 * The Brush's fast path: Normal merge paint on the current layer, with no
 * symbol being edited in place and no group entered, in a document without
 * symbols whose every layer has exactly one key.
 */
export function brushFastPath({ document, mode, merge, newLayer, scope, inPlace }: BrushTarget): boolean {
  return (
    mode === 'normal' && merge && !newLayer && !inPlace && scope.length === 0 && (document.symbols ?? []).length === 0 && document.layers.every((layer) => layer.keys.length === 1)
  );
}

/** Documents above this size wait for a stroke being drawn before a Brush job is applied. */
const LARGE_DOCUMENT = 1024 * 1024;

export interface BrushJobHost {
  takeWorker(): GeometryWorkerLike | undefined;
  /** A Brush or Pencil stroke is being drawn now. */
  strokeDrawn(): boolean;
  /** Resolves on the next animation frame. */
  nextFrame?(): Promise<void>;
  /** A symbol is being edited in place on the stage. */
  symbolInPlace?(): boolean;
}

const BRUSH_LABELS: Record<string, string> = { behind: 'Brush paint behind', fills: 'Brush paint fills', selection: 'Brush paint selection', inside: 'Brush paint inside' };

function sameShapes(a: readonly Shape[], b: readonly Shape[]): boolean {
  return a.length === b.length && a.every((shape, index) => shape === b[index] || jsonText(shape) === jsonText(b[index]));
}

/** The handler of "brush" jobs. */
export function commitBrushGesture(host: BrushJobHost): DrawingJobHandler {
  return async (job, run) => {
    if (job.kind !== 'brush') throw new Error('A Brush job was expected.');
    const { store, context } = run;
    const document = store.state.document.value;
    const layer = document.layers.find((candidate) => candidate.id === context.layerId);
    if (!layer) throw new Error('The drawing layer is gone.');
    const objects = job.objects;
    const merge = !objects;
    const mode = job.mode as BrushPaintMode;
    const onMerge = layer.drawingMode === 'merge';
    const entered = store.state.groupScope.value;
    const newLayer = objects ? onMerge : !onMerge && (entered.length > 0 || !holdsPlainArtwork(layer));
    const scope = newLayer ? [] : entered;
    const key = newLayer ? [] : keyAtFrame(layer, context.frame).shapes;
    const fast = brushFastPath({ document, mode, merge, newLayer, scope, inPlace: host.symbolInPlace?.() ?? false });
    const stroke: Shape = structuredClone(job.stroke);
    if (!newLayer && scope.length > 0) stroke.groups = [...scope];
    const plan = brushCommitPlan(key, scope, { ...job, stroke });
    const answer: BrushCommitAnswer = await requestBrushCommit(plan.sent, plan.request, host.takeWorker(), fast ? 2 / job.viewScale : 0, fast);
    run.check();
    // A large document is applied only once the stroke being drawn is released, a frame later.
    if ((jsonText(document)?.length ?? 0) > LARGE_DOCUMENT && host.strokeDrawn()) {
      const wait = host.nextFrame ?? nextAnimationFrame;
      while (host.strokeDrawn()) {
        await wait();
        run.check();
      }
      await wait();
      run.check();
    }
    if (answer.retainedOverlap) validateMergeCandidate(document, newLayer ? { ...layer, id: newId() } : layer, context.frame, answer.shapes);
    if (plan.unchanged(answer)) {
      setStatus(store, NO_ELIGIBLE_FILL);
      return;
    }
    if (fast && answer.unchangedRoots) {
      const current = keyAtFrame(store.state.document.value.layers.find((candidate) => candidate.id === context.layerId)!, context.frame).shapes;
      if (current !== key || current.length !== key.length || answer.unchangedRoots.some(({ input, output }) => answer.shapes[output] !== current[input])) {
        throw new Error(UNCHANGED_ROOTS_MOVED);
      }
    }
    const added = plan.added(answer);
    const label = merge ? (mode === 'normal' ? 'Merge drawing' : BRUSH_LABELS[mode]) : mode === 'normal' ? 'Draw brush' : BRUSH_LABELS[mode];
    const layerId = newLayer ? newId() : context.layerId;
    if (merge && store.state.selection.value.length > 0) setSelection(store, []);
    const keyShapes = (existing: Shape[]): Shape[] => plan.place(existing, answer);
    const before = store.state.document.value;
    const applied = applyDrawingJobEdit(
      store,
      label,
      (draft) => {
        if (newLayer) {
          const fresh: Layer = {
            ...structuredClone(layer),
            id: layerId,
            name: merge ? 'Brush paint' : 'Brush objects',
            drawingMode: merge ? 'merge' : 'object',
            keys: [{ frame: 0, shapes: keyShapes([]) }],
          } as Layer;
          delete (fresh as Partial<Layer> & { parentId?: string }).parentId;
          draft.layers.push(fresh);
          return;
        }
        const target = draft.layers.find((candidate) => candidate.id === context.layerId)!;
        const draftKey = keyAtFrame(target, context.frame);
        if (merge) target.drawingMode = 'merge';
        draftKey.shapes = keyShapes(draftKey.shapes);
      },
      // The worker's answer is the key's resolved paint (or the stroke kept beside it): no merge completion follows.
      true,
    );
    if (!applied) return;
    // The fast path changed one key only; its damaged box lets the stage repaint that box alone.
    if (fast && !newLayer) noteDamagedArea(store.state.document, before, store.state.document.value, damageBounds(answer.damage));
    if (newLayer) {
      setGroupScope(store, []);
      setActiveLayer(store, layerId);
    }
    if (!merge && mode !== 'selection') setSelection(store, added);
    if (!answer.retainedOverlap) return;
    await run.settled();
    addStatusSentence(store, BRUSH_KEPT_SEPARATELY);
  };
}

/** Installs the Brush's press steps, its size keys' owner and the "brush" job. */
export function installBrushTool(
  hooks: {
    draw?: Partial<Record<ToolId, PressHook>>;
    brushContactOpacity?: (press: StagePress) => void;
    jobs: Partial<Record<string, DrawingJobHandler>>;
  },
  host: BrushToolHost & BrushJobHost,
): void {
  const contact: { value: BrushContact | Error | null } = { value: null };
  hooks.draw ??= {};
  hooks.draw.brush = brushPress(host, contact);
  hooks.brushContactOpacity = brushContactStep(host, contact);
  hooks.jobs.brush = commitBrushGesture(host);
}


/** The box of a worker's damage answer ({bounds, artwork}), if it has one. */
function damageBounds(damage: unknown): unknown {
  return typeof damage === 'object' && damage !== null ? (damage as { bounds?: unknown }).bounds : undefined;
}
