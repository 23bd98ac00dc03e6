// Editing the key two remembered spans share: the key at frame f ends one span
// and starts the next, so changing its artwork regenerates both spans in the
// same step. Every operation prepares every track on copies and writes only
// when all of them succeeded.
import { cos, hypot, radians, sin, tan } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import type { RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey, Point, Project, Shape } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, bakeShapeMatrix, pivotMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { interiorKeys, refreshedTrack } from './rememberedMotion';

export interface EndpointTrack {
  layerId: string;
  shapeIds: string[];
}

/** Changes one selected item (a copy); answers its replacement. */
export type ShapeChange = (shape: Shape, layer: Layer) => Shape;
/** Changes the selected items (copies) of a key; answers every item to replace, by id. */
export type SelectionChange = (selected: Shape[], key: LayerKey, layer: Layer) => Shape[];
/** Runs after every track was prepared and before anything is written. */
export type BeforeWrite = () => void;

const NOT_SHARED = 'Choose an endpoint shared by two adjacent remembered spans.';

/** The spans ending and starting at the frame, when they are the only spans touching that stretch. */
export function sharedSpans(layer: Layer, frame: number): [RememberedMotionSpan, RememberedMotionSpan] {
  const spans = layer.motionSpans ?? [];
  const ending = spans.filter((span) => span.end === frame);
  const starting = spans.filter((span) => span.start === frame);
  if (ending.length !== 1 || starting.length !== 1) throw new Error(NOT_SHARED);
  const [first, second] = [ending[0], starting[0]];
  if (spans.some((span) => span !== first && span !== second && span.start < second.end && span.end > first.start)) throw new Error(NOT_SHARED);
  return [first, second];
}

/** Whether the active layer has a remembered span ending at the frame and one starting there. */
export function hasSharedEndpoint(layer: Layer | undefined, frame: number): boolean {
  const spans = layer?.motionSpans ?? [];
  return spans.some((span) => span.end === frame) && spans.some((span) => span.start === frame);
}

function completeRun(layer: Layer, span: RememberedMotionSpan): void {
  const frames = interiorKeys(layer, span.start, span.end).map((key) => key.frame);
  if (frames.length !== span.end - span.start - 1 || new Set(frames).size !== frames.length) {
    throw new Error('Remembered interval has missing or ambiguous keys.');
  }
}

interface PreparedTrack {
  layer: Layer;
  keys: LayerKey[];
  motionSpans: RememberedMotionSpan[];
}

/** The tracks of a request, checked: distinct, visible and unlocked layers, each with one shared key and its selected items. */
export function endpointTracks(document: Project, frame: number, tracks: readonly EndpointTrack[]): { layer: Layer; key: LayerKey; shapeIds: string[] }[] {
  if (!Number.isSafeInteger(frame) || frame <= 0 || frame >= document.duration) throw new Error('Choose a shared endpoint.');
  if (!Array.isArray(tracks) || tracks.length === 0) throw new Error('Select endpoint artwork.');
  const seen = new Set<string>();
  return tracks.map((track) => {
    const layer = document.layers.find((candidate) => candidate.id === track?.layerId);
    if (!layer || seen.has(layer.id) || !layer.visible || layer.locked) throw new Error('Choose distinct visible, unlocked motion tracks.');
    seen.add(layer.id);
    sharedSpans(layer, frame);
    const keys = layer.keys.filter((key) => key.frame === frame);
    const ids: unknown[] = Array.isArray(track.shapeIds) ? track.shapeIds : [];
    if (keys.length !== 1 || ids.length === 0 || ids.some((id) => typeof id !== 'string' || id === '') || new Set(ids).size !== ids.length) {
      throw new Error('Select distinct artwork on the shared key.');
    }
    for (const id of ids) {
      const count = keys[0].shapes.filter((shape) => shape.id === id).length;
      if (count > 1) throw new Error('Endpoint artwork identity is ambiguous.');
      if (count === 0) throw new Error('Selected endpoint artwork changed.');
    }
    return { layer, key: keys[0], shapeIds: ids as string[] };
  });
}

/**
 * The common step: applies the change to the selected items of a copy of the
 * shared key on every track, regenerates the span ending and the span
 * starting at the frame from their recipes, and writes every track together.
 */
export function editSharedEndpoint(
  document: Project,
  frame: number,
  tracks: readonly EndpointTrack[],
  change?: ShapeChange,
  selectionChange?: SelectionChange,
  beforeWrite?: BeforeWrite,
): void {
  const checked = endpointTracks(document, frame, tracks);
  const prepared: PreparedTrack[] = checked.map(({ layer, key, shapeIds }) => {
    const edited: LayerKey = cloneJson(key);
    let selected = shapeIds.map((id) => edited.shapes.find((shape) => shape.id === id)!);
    if (change) selected = selected.map((shape) => change(shape, layer));
    const answered = selectionChange ? selectionChange(selected, edited, layer) : selected;
    const replacements = new Map<string, Shape>();
    for (const shape of [...selected, ...answered]) replacements.set(shape.id, shape);
    edited.shapes = edited.shapes.map((shape) => replacements.get(shape.id) ?? shape);
    const [first, second] = sharedSpans(layer, frame);
    completeRun(layer, first);
    completeRun(layer, second);
    let working: Layer = { ...layer, keys: layer.keys.map((candidate) => (candidate === key ? edited : candidate)) };
    const spans = new Map<RememberedMotionSpan, RememberedMotionSpan>();
    for (const span of [first, second]) {
      const scratch: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? working : candidate)) };
      const [result, next] = refreshedTrack(scratch, working, span, {});
      working = { ...working, keys: result.keys };
      spans.set(span, next);
    }
    return { layer, keys: working.keys, motionSpans: (layer.motionSpans ?? []).map((span) => spans.get(span) ?? span) };
  });
  beforeWrite?.();
  for (const track of prepared) {
    track.layer.keys = track.keys;
    track.layer.motionSpans = track.motionSpans;
  }
}

/** The point selected artwork turns about: the common saved pivot, else the centre of the items' joint bounds. */
export function endpointEditPivot(shapes: readonly Shape[]): Point {
  if (shapes.length === 0) throw new Error('Choose endpoint artwork for a pivot.');
  let point: Point | undefined;
  if (shapes.every((shape) => shape.pivot)) {
    const pivots = shapes.map((shape) => applyMatrix(shapeMatrix(shape), shape.pivot!));
    if (pivots.every((p) => hypot(p.x - pivots[0].x, p.y - pivots[0].y) <= 0.00001)) point = pivots[0];
  }
  if (!point) {
    const boxes = shapes.map(stageBounds);
    const left = Math.min(...boxes.map((box) => box.left));
    const right = Math.max(...boxes.map((box) => box.right));
    const top = Math.min(...boxes.map((box) => box.top));
    const bottom = Math.max(...boxes.map((box) => box.bottom));
    point = { x: (left + right) / 2, y: (top + bottom) / 2 };
  }
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) throw new Error('Endpoint pivot exceeds finite coordinates.');
  return point;
}

/** The joint box of picked artwork and the point it turns about, for its pose handles. */
export function poseFrameOf(shapes: readonly Shape[]): { box: { left: number; top: number; right: number; bottom: number }; pivot: Point } {
  const boxes = shapes.map(stageBounds);
  return {
    box: {
      left: Math.min(...boxes.map((b) => b.left)),
      top: Math.min(...boxes.map((b) => b.top)),
      right: Math.max(...boxes.map((b) => b.right)),
      bottom: Math.max(...boxes.map((b) => b.bottom)),
    },
    pivot: endpointEditPivot(shapes),
  };
}

function refuseMergeLayers(document: Project, tracks: readonly EndpointTrack[], message: string): void {
  for (const track of Array.isArray(tracks) ? tracks : []) {
    const layer = document.layers.find((candidate) => candidate.id === track?.layerId);
    if (layer?.drawingMode === 'merge') throw new Error(message);
  }
}

const finitePoint = (p: unknown): p is Point =>
  typeof p === 'object' && p !== null && Number.isFinite((p as Point).x) && Number.isFinite((p as Point).y);

const sameMatrix = (a: Shape, b: Shape) => shapeMatrix(a).every((value, index) => value === shapeMatrix(b)[index]);

/** Moves the selected artwork of the shared key by (dx, dy). */
export function translateSharedEndpoint(document: Project, frame: number, tracks: readonly EndpointTrack[], dx: number, dy: number): void {
  if (!Number.isFinite(dx) || !Number.isFinite(dy) || (dx === 0 && dy === 0)) throw new Error('Choose a shared endpoint and a finite, nonzero translation.');
  editSharedEndpoint(document, frame, tracks, (shape) => {
    const x = shape.x + dx;
    const y = shape.y + dy;
    if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Endpoint translation exceeds finite coordinates.');
    return { ...shape, x, y };
  });
}

export type PivotKind = 'rotation' | 'scaling' | 'shearing';

export const PIVOT_SENTENCES: Record<PivotKind, Record<string, string>> = {
  rotation: {
    reenter: 'Shared-pivot rotation cannot reenter its original source.',
    tracks: 'Choose original distinct rotation tracks.',
    artwork: 'Choose original endpoint artwork for rotation.',
    artworkRead: 'Rotation artwork requests changed while being read.',
    tracksRead: 'Rotation track requests changed while being read.',
    source: 'The original shared-pivot rotation source changed.',
    writable: 'Rotation tracks must permit atomic endpoint publication.',
    merge: 'Rotating an endpoint requires object-mode artwork.',
    unchanged: 'Rotation cannot be represented on every selected member.',
  },
  scaling: {
    reenter: 'Shared-pivot scaling cannot reenter its original source.',
    tracks: 'Choose original distinct scaling tracks.',
    artwork: 'Choose original endpoint artwork for scaling.',
    artworkRead: 'Scaling artwork requests changed while being read.',
    tracksRead: 'Scaling track requests changed while being read.',
    source: 'The original shared-pivot scaling source changed.',
    writable: 'Scaling tracks must permit atomic endpoint publication.',
    merge: 'Scaling an endpoint requires object-mode artwork.',
    unchanged: 'Scaling cannot be represented on every selected member.',
  },
  shearing: {
    reenter: 'Shared-pivot shearing cannot reenter its original source.',
    tracks: 'Choose original distinct shearing tracks.',
    artwork: 'Choose original endpoint artwork for shearing.',
    artworkRead: 'Shearing artwork requests changed while being read.',
    tracksRead: 'Shearing track requests changed while being read.',
    source: 'The original shared-pivot shearing source changed.',
    writable: 'Shearing tracks must permit atomic endpoint publication.',
    merge: 'Shearing an endpoint requires object-mode artwork.',
    unchanged: 'Shearing cannot be represented on every selected member.',
  },
};

/** Documents with a shared-pivot operation running, per kind; a second entry marks the first as broken. */
const running: Record<PivotKind, WeakMap<object, { broken: boolean }>> = {
  rotation: new WeakMap(),
  scaling: new WeakMap(),
  shearing: new WeakMap(),
};

/** The running shared-pivot operations of a kind, by document or symbol definition. */
export function runningPivotEdits(kind: PivotKind): WeakMap<object, { broken: boolean }> {
  return running[kind];
}

function hasNonFinite(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFinite);
}

function isWritableData(record: object, field: string): boolean {
  const descriptor = Object.getOwnPropertyDescriptor(record, field);
  return descriptor === undefined ? Object.isExtensible(record) : 'value' in descriptor && descriptor.writable === true;
}

/** Reads the track requests once into plain records, with the kind's sentences. */
function readPivotTracks(document: Project, frame: number, tracks: unknown, say: Record<string, string>): EndpointTrack[] {
  if (!Array.isArray(tracks) || tracks.length < 1 || tracks.length > document.layers.length) throw new Error(say.tracks);
  const length = tracks.length;
  const copies: EndpointTrack[] = [];
  for (let index = 0; index < length; index += 1) {
    const request = tracks[index] as { layerId?: unknown; shapeIds?: unknown };
    if (typeof request !== 'object' || request === null) throw new Error(say.tracks);
    const layerId = request.layerId;
    if (typeof layerId !== 'string' || layerId === '') throw new Error(say.tracks);
    const shapeIds = request.shapeIds;
    const layer = document.layers.find((candidate) => candidate.id === layerId);
    const key = layer?.keys.find((candidate) => candidate.frame === frame);
    if (!Array.isArray(shapeIds) || shapeIds.length < 1 || shapeIds.length > (key?.shapes.length ?? 0)) throw new Error(say.artwork);
    const count = shapeIds.length;
    const ids: string[] = [];
    for (let item = 0; item < count; item += 1) {
      const id = shapeIds[item];
      if (typeof id !== 'string' || id === '') throw new Error('Choose original artwork identities.');
      ids.push(id);
    }
    if (shapeIds.length !== count) throw new Error(say.artworkRead);
    copies.push({ layerId, shapeIds: ids });
  }
  if (tracks.length !== length) throw new Error(say.tracksRead);
  return copies;
}

/**
 * Runs a rotation, scaling or shearing about an explicit document pivot under
 * guard: one operation of a kind per document, the document's records and
 * text unchanged between the steps, writable track fields, and every
 * selected item's matrix changed by the transform.
 */
function guardedPivotEdit(
  kind: PivotKind,
  document: Project,
  frame: number,
  tracks: unknown,
  checkAmount: () => void,
  transform: ShapeChange,
): void {
  const say = PIVOT_SENTENCES[kind];
  const marks = running[kind];
  const outer = marks.get(document);
  if (outer) {
    outer.broken = true;
    throw new Error(say.reenter);
  }
  const mark = { broken: false };
  marks.set(document, mark);
  try {
    if (hasNonFinite(document)) throw new Error('Endpoint artwork contains nonfinite original values.');
    const recorded = { layers: document.layers, symbols: document.symbols, duration: document.duration, text: JSON.stringify(document) };
    const layerRecords = document.layers.map((layer) => [layer, layer.keys, layer.motionSpans] as const);
    const check = () => {
      if (mark.broken) throw new Error(say.reenter);
      const same =
        document.layers === recorded.layers &&
        document.symbols === recorded.symbols &&
        document.duration === recorded.duration &&
        layerRecords.every(([layer, keys, spans], index) => document.layers[index] === layer && layer.keys === keys && layer.motionSpans === spans) &&
        JSON.stringify(document) === recorded.text;
      if (!same) throw new Error(say.source);
    };
    checkAmount();
    check();
    const requests = readPivotTracks(document, frame, tracks, say);
    check();
    refuseMergeLayers(document, requests, say.merge);
    for (const request of requests) {
      const layer = document.layers.find((candidate) => candidate.id === request.layerId);
      if (layer && (!isWritableData(layer, 'keys') || !isWritableData(layer, 'motionSpans'))) throw new Error(say.writable);
    }
    editSharedEndpoint(
      document,
      frame,
      requests,
      (shape, layer) => {
        check();
        const result = transform(shape, layer);
        if (sameMatrix(shape, result)) throw new Error(say.unchanged);
        return result;
      },
      undefined,
      check,
    );
  } finally {
    marks.delete(document);
  }
}

function refuseWhileGuarded(kind: PivotKind, document: Project): void {
  const outer = running[kind].get(document);
  if (outer) {
    outer.broken = true;
    throw new Error(PIVOT_SENTENCES[kind].reenter);
  }
}

function checkRotation(degrees: number): number {
  if (!Number.isFinite(degrees) || degrees === 0 || degrees % 360 === 0) throw new Error('Enter a finite rotation that changes the endpoint.');
  const angle = radians(degrees);
  if (!Number.isFinite(angle)) throw new Error('Enter a finite rotation.');
  return angle;
}

function rotateAbout(shape: Shape, pivot: Point, degrees: number, angle: number): Shape {
  const c = cos(angle);
  const s = sin(angle);
  const dx = shape.x - pivot.x;
  const dy = shape.y - pivot.y;
  const result = { ...shape, x: pivot.x + c * dx - s * dy, y: pivot.y + s * dx + c * dy, rotation: shape.rotation + degrees };
  if (!Number.isFinite(result.x) || !Number.isFinite(result.y) || !Number.isFinite(result.rotation)) throw new Error('Endpoint rotation exceeds finite values.');
  return result;
}

/** Applies a linear map about a pivot to copies of the shapes. */
function placeAbout(shapes: readonly Shape[], pivot: Point, a: number, b: number, c: number, d: number): Shape[] {
  const copies = shapes.map((shape) => cloneJson(shape));
  bakeShapeMatrix(copies, pivotMatrix(pivot, a, b, c, d));
  return copies;
}

/** The selection's edit pivot when no pivot is given. */
const aboutSelection = (transform: (shapes: Shape[], pivot: Point) => Shape[]): SelectionChange => (selected) => transform(selected, endpointEditPivot(selected));

/** Turns the selected artwork by the angle about the edit pivot, or about a given document pivot. */
export function rotateSharedEndpoint(document: Project, frame: number, tracks: readonly EndpointTrack[], degrees: number, pivot?: Point): void {
  if (pivot === undefined) {
    refuseWhileGuarded('rotation', document);
    const angle = checkRotation(degrees);
    refuseMergeLayers(document, tracks, 'Rotating an endpoint requires object-mode artwork.');
    editSharedEndpoint(document, frame, tracks, undefined, aboutSelection((shapes, about) => shapes.map((shape) => rotateAbout(shape, about, degrees, angle))));
    return;
  }
  let angle = 0;
  guardedPivotEdit(
    'rotation',
    document,
    frame,
    tracks,
    () => {
      angle = checkRotation(degrees);
      if (!finitePoint(pivot)) throw new Error('Choose a finite document rotation pivot.');
    },
    (shape) => rotateAbout(shape, pivot, degrees, angle),
  );
}

function checkScale(sx: number, sy: number): void {
  if (!Number.isFinite(sx) || !Number.isFinite(sy) || sx === 0 || sy === 0 || (sx === 1 && sy === 1)) {
    throw new Error('Enter finite nonzero scales that change the endpoint.');
  }
}

/** Scales the selected artwork's placement about the edit pivot, or about a given document pivot. */
export function scaleSharedEndpoint(document: Project, frame: number, tracks: readonly EndpointTrack[], sx: number, sy: number, pivot?: Point): void {
  if (pivot === undefined) {
    refuseWhileGuarded('scaling', document);
    checkScale(sx, sy);
    refuseMergeLayers(document, tracks, 'Scaling an endpoint requires object-mode artwork.');
    editSharedEndpoint(document, frame, tracks, undefined, aboutSelection((shapes, about) => placeAbout(shapes, about, sx, 0, 0, sy)));
    return;
  }
  guardedPivotEdit(
    'scaling',
    document,
    frame,
    tracks,
    () => {
      checkScale(sx, sy);
      if (!finitePoint(pivot)) throw new Error('Choose a finite document scaling pivot.');
    },
    (shape) => placeAbout([shape], pivot, sx, 0, 0, sy)[0],
  );
}

/** The shear factor of a skew request. */
function shearFactor(axis: unknown, degrees: number): number {
  if ((axis !== 'x' && axis !== 'y') || !Number.isFinite(degrees) || degrees % 180 === 0) {
    throw new Error('Choose a skew axis and a finite angle that changes the endpoint.');
  }
  const angle = radians(degrees);
  if (Math.abs(cos(angle)) < 1e-8) throw new Error('Skew cannot reach 90 degrees.');
  const t = tan(angle);
  if (!Number.isFinite(t) || t === 0) throw new Error('Skew exceeds finite numerics or cannot be represented.');
  return t;
}

const shearOf = (axis: 'x' | 'y', t: number): [number, number, number, number] => (axis === 'y' ? [1, t, 0, 1] : [1, 0, t, 1]);

/** Shears the selected artwork along a document axis about the edit pivot, or about a given document pivot. */
export function skewSharedEndpoint(document: Project, frame: number, tracks: readonly EndpointTrack[], axis: 'x' | 'y', degrees: number, pivot?: Point): void {
  if (pivot === undefined) {
    refuseWhileGuarded('shearing', document);
    const t = shearFactor(axis, degrees);
    refuseMergeLayers(document, tracks, 'Skewing an endpoint requires object-mode artwork.');
    editSharedEndpoint(document, frame, tracks, undefined, aboutSelection((shapes, about) => placeAbout(shapes, about, ...shearOf(axis, t))));
    return;
  }
  let t = 0;
  guardedPivotEdit(
    'shearing',
    document,
    frame,
    tracks,
    () => {
      t = shearFactor(axis, degrees);
      if (!finitePoint(pivot)) throw new Error('Choose a finite document shearing pivot.');
    },
    (shape) => placeAbout([shape], pivot, ...shearOf(axis, t))[0],
  );
}

/** One requested pivot: the artwork item and the document point it turns about. */
export interface EndpointPivotRequest {
  layerId: string;
  shapeId: string;
  point: Point;
}

/**
 * Saves a pivot for each requested item of the shared key: the document point
 * is mapped into the item's own coordinates through the inverse of its matrix
 * and stored as `pivot`; the artwork stays where it is and both adjacent spans
 * are regenerated.
 */
export function setEndpointPivots(document: Project, frame: number, requests: readonly EndpointPivotRequest[]): void {
  if (!Array.isArray(requests) || requests.length === 0) throw new Error('Choose original artwork and a finite document pivot.');
  const length = requests.length;
  const read: EndpointPivotRequest[] = [];
  const seen = new Set<string>();
  for (let index = 0; index < length; index += 1) {
    const request = requests[index] as Partial<EndpointPivotRequest> | null;
    const { layerId, shapeId, point } = request ?? {};
    if (typeof layerId !== 'string' || layerId === '' || typeof shapeId !== 'string' || shapeId === '' || !finitePoint(point)) {
      throw new Error('Choose original artwork and a finite document pivot.');
    }
    const key = JSON.stringify([layerId, shapeId]);
    if (seen.has(key)) throw new Error('Choose one pivot per distinct artwork item.');
    seen.add(key);
    read.push({ layerId, shapeId, point: { x: point.x, y: point.y } });
  }
  if (requests.length !== length) throw new Error('Pivot source changed while reading requests.');
  const layerIds = [...new Set(read.map((request) => request.layerId))];
  const tracks = layerIds.map((layerId) => ({ layerId, shapeIds: read.filter((request) => request.layerId === layerId).map((request) => request.shapeId) }));
  refuseMergeLayers(document, tracks, 'Pivot authoring requires object-mode artwork.');
  const points = new Map(read.map((request) => [JSON.stringify([request.layerId, request.shapeId]), request.point]));
  editSharedEndpoint(document, frame, tracks, (shape, layer) => {
    const point = points.get(JSON.stringify([layer.id, shape.id]))!;
    const matrix = shapeMatrix(shape);
    const det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
    if (!matrix.every(Number.isFinite) || !Number.isFinite(det) || det === 0) throw new Error('Pivot position requires an invertible finite artwork basis.');
    const local = applyInverseMatrix(matrix, point);
    if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error('Pivot position exceeds finite coordinates.');
    if (shape.pivot !== undefined && shape.pivot.x === local.x && shape.pivot.y === local.y) throw new Error('Pivot position does not change the saved pivot.');
    return { ...shape, pivot: local };
  });
}
