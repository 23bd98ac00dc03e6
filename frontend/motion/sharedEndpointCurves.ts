// Pivot, node and tangent edits of the artwork on a key shared by two
// remembered spans; both spans regenerate with the edited key.
import { cloneJson, isPlainArray, isPlainRecord } from '../base/plainData';
import type { ContourPoint, Layer, Point, Project, Shape } from '../document/records';
import { newGroupWalk, validateShape } from '../document/shapeValidation';
import { linkAttachedFills } from '../geometry/attachedFills';
import { vertexAt, setNodeHandle } from '../geometry/nodeEditing';
import { stageBounds } from '../geometry/shapeBounds';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { editSharedEndpoint, type EndpointTrack, type SelectionChange } from './sharedEndpoints';

export interface PivotRequest {
  layerId: string;
  shapeId: string;
  position: Point;
}

export interface NodeRequest {
  layerId: string;
  shapeId: string;
  nodeIndex: number;
  contourIndex?: number;
  position: Point;
}

export interface TangentRequest extends NodeRequest {
  part: 'in' | 'out';
  coupled?: boolean;
}

const finitePoint = (p: unknown): p is Point => isPlainRecord(p) && Number.isFinite(p.x) && Number.isFinite(p.y);
const wholeNumber = (n: unknown): n is number => Number.isSafeInteger(n) && (n as number) >= 0;
const itemKey = (request: { layerId: string; shapeId: string }) => JSON.stringify([request.layerId, request.shapeId]);

/** One track per layer, in request order, with the requested items. */
function tracksOf(requests: readonly { layerId: string; shapeId: string }[]): EndpointTrack[] {
  const tracks = new Map<string, EndpointTrack>();
  for (const request of requests) {
    const track = tracks.get(request.layerId) ?? { layerId: request.layerId, shapeIds: [] };
    track.shapeIds.push(request.shapeId);
    tracks.set(request.layerId, track);
  }
  return [...tracks.values()];
}

function refuseMergeLayers(document: Project, requests: readonly unknown[], message: string): void {
  for (const request of requests) {
    if (!isPlainRecord(request)) continue;
    if (document.layers.find((layer) => layer.id === request.layerId)?.drawingMode === 'merge') throw new Error(message);
  }
}

/** The matrix of an item, when it is finite and invertible. */
function invertibleMatrix(shape: Shape, message: string) {
  const m = shapeMatrix(shape);
  const det = m[0] * m[3] - m[1] * m[2];
  if (!m.every(Number.isFinite) || !Number.isFinite(det) || det === 0) throw new Error(message);
  return m;
}

/** The item's current edit pivot in document coordinates: its saved pivot, else the centre of its bounds. */
export function currentPivot(shape: Shape): Point {
  if (shape.pivot) return applyMatrix(shapeMatrix(shape), shape.pivot);
  const box = stageBounds(shape);
  return { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
}

/** Saves a new pivot on each requested item of the shared key, given in document coordinates. */
export function setSharedEndpointPivots(document: Project, frame: number, requests: readonly PivotRequest[]): void {
  const before = JSON.stringify(document);
  let copies: PivotRequest[];
  try {
    copies = cloneJson(requests) as PivotRequest[];
  } catch {
    throw new Error('Choose original artwork and a finite document pivot.');
  }
  if (JSON.stringify(document) !== before) throw new Error('Pivot source changed while reading requests.');
  if (!Array.isArray(copies) || copies.length === 0) throw new Error('Choose original artwork and a finite document pivot.');
  const seen = new Set<string>();
  for (const request of copies) {
    if (!isPlainRecord(request) || typeof request.layerId !== 'string' || request.layerId === '' || typeof request.shapeId !== 'string' || request.shapeId === '' || !finitePoint(request.position)) {
      throw new Error('Choose original artwork and a finite document pivot.');
    }
    if (seen.has(itemKey(request))) throw new Error('Choose one pivot per distinct artwork item.');
    seen.add(itemKey(request));
  }
  refuseMergeLayers(document, copies, 'Pivot authoring requires object-mode artwork.');
  const positions = new Map(copies.map((request) => [itemKey(request), request.position]));
  editSharedEndpoint(document, frame, tracksOf(copies), (shape, layer) => {
    const position = positions.get(itemKey({ layerId: layer.id, shapeId: shape.id }))!;
    const m = invertibleMatrix(shape, 'Pivot position requires an invertible finite artwork basis.');
    const now = currentPivot(shape);
    if (now.x === position.x && now.y === position.y) throw new Error('Pivot position does not change the saved pivot.');
    const local = applyInverseMatrix(m, position);
    if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) throw new Error('Pivot position exceeds finite coordinates.');
    return { ...shape, pivot: local };
  });
}

// ------------------------------------------------------------ curve edits

/** Sources with a curve edit running; a second entry marks the first as broken. */
const curveEdits = new WeakMap<object, { broken: boolean }>();

function hasNonFinite(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFinite);
}

/** Checks that every array and record of the source is plain data with own data fields. */
function requirePlainData(value: unknown, seen = new Set<object>()): void {
  if (typeof value !== 'object' || value === null) return;
  if (seen.has(value)) return;
  seen.add(value);
  if (Array.isArray(value)) {
    if (!isPlainArray(value)) throw new Error('Invalid endpoint array.');
    for (let index = 0; index < value.length; index += 1) {
      const descriptor = Object.getOwnPropertyDescriptor(value, index);
      if (!descriptor || !('value' in descriptor)) throw new Error('Endpoint arrays require original entries.');
      requirePlainData(descriptor.value, seen);
    }
    return;
  }
  if (!isPlainRecord(value)) throw new Error('Endpoint curve scope requires original data fields.');
  for (const descriptor of Object.values(Object.getOwnPropertyDescriptors(value))) {
    if (!('value' in descriptor)) throw new Error('Endpoint curve scope requires original data fields.');
    requirePlainData(descriptor.value, seen);
  }
}

const isMergeLine = (shape: Shape) => shape.drawingMode === 'merge' && shape.strokeWidth !== 0;

/** Whether the key at the frame of any layer holds a merge-mode line. */
export function mergeScope(layers: readonly Layer[], frame: number): boolean {
  return layers.some((layer) => layer.keys.some((key) => key.frame === frame && key.shapes.some(isMergeLine)));
}

/** What a curve edit guards: the source object, the data it reads and the layers whose keys decide the merge scope. */
export interface CurveSource {
  source: object;
  data: () => unknown;
  layers: () => readonly Layer[];
}

const documentSource = (document: Project): CurveSource => ({ source: document, data: () => document, layers: () => document.layers });

/**
 * Runs a node or tangent edit: one at a time per source, over finite plain
 * data, with the source fingerprinted in a merge scope and the requests read
 * once.
 */
function curveEdit<R>(guard: CurveSource, frame: number, requests: readonly R[], run: (copies: R[], unchanged: () => void, scope: boolean) => void): void {
  const outer = curveEdits.get(guard.source);
  if (outer) {
    outer.broken = true;
    throw new Error('Endpoint curve editing cannot reenter its original source.');
  }
  const mark = { broken: false };
  curveEdits.set(guard.source, mark);
  try {
    const sound = () => {
      if (mark.broken) throw new Error('Endpoint curve editing cannot reenter its original source.');
      const data = guard.data();
      requirePlainData(data);
      if (hasNonFinite(data)) throw new Error('Endpoint artwork contains nonfinite original values.');
      return data;
    };
    const scope = mergeScope(guard.layers(), frame);
    const fingerprint = scope ? JSON.stringify(sound()) : (sound(), '');
    const unchanged = () => {
      const data = sound();
      if (scope && JSON.stringify(data) !== fingerprint) throw new Error('Original endpoint curve source changed during preparation.');
    };
    let copies: R[];
    try {
      copies = cloneJson(requests) as R[];
    } catch {
      copies = [];
    }
    if (mergeScope(guard.layers(), frame) !== scope) throw new Error('Original endpoint merge scope changed while reading requests.');
    unchanged();
    run(copies, unchanged, scope);
    if (mark.broken) throw new Error('Endpoint curve editing cannot reenter its original source.');
  } finally {
    curveEdits.delete(guard.source);
  }
}

/** The node list a request addresses: a contour of an even-odd polygon, or a single-contour Bezier path. */
function addressedRing(shape: Shape, contourIndex: number | undefined): ContourPoint[] | undefined {
  if (contourIndex !== undefined) {
    if (shape.kind !== 'polygon' || shape.fillRule !== 'evenodd' || !shape.contours) return undefined;
    return shape.contours[contourIndex];
  }
  if (shape.kind !== 'bezier' || !shape.nodes || shape.contours) return undefined;
  return shape.nodes;
}

function checkNodeRequest(request: NodeRequest, message: string): void {
  if (
    !isPlainRecord(request) ||
    typeof request.layerId !== 'string' ||
    request.layerId === '' ||
    typeof request.shapeId !== 'string' ||
    request.shapeId === '' ||
    !wholeNumber(request.nodeIndex) ||
    (request.contourIndex !== undefined && !wholeNumber(request.contourIndex)) ||
    !finitePoint(request.position)
  ) {
    throw new Error(message);
  }
}

function distinctItems(requests: readonly NodeRequest[], message: string): Map<string, NodeRequest> {
  const byItem = new Map<string, NodeRequest>();
  for (const request of requests) {
    if (byItem.has(itemKey(request))) throw new Error(message);
    byItem.set(itemKey(request), request);
  }
  return byItem;
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;
const shifted = (p: Point, dx: number, dy: number): Point => ({ x: p.x + dx, y: p.y + dy });

function moveAnchor(node: ContourPoint, dx: number, dy: number): ContourPoint {
  const moved: ContourPoint = { ...node, x: node.x + dx, y: node.y + dy };
  if (node.in) moved.in = shifted(node.in, dx, dy);
  if (node.out) moved.out = shifted(node.out, dx, dy);
  return moved;
}

const GEOMETRY_FIELDS = ['kind', 'points', 'nodes', 'contours', 'closed', 'fillRule'] as const;

/**
 * In a merge scope, the merge-mode fills of the key whose boundaries lie on
 * edited merge-mode lines follow the lines: each keeps its record and takes
 * the new geometry fields and is validated.
 */
function attachedFillFollower(scope: boolean): SelectionChange | undefined {
  if (!scope) return undefined;
  return (selected, key, layer) => {
    const fillContext = { mergeLayer: layer.drawingMode === 'merge', symbolIds: new Set<string>(), symbolGroupDepth: new Map<string, number>() };
    const lineIds = selected.filter(isMergeLine).map((shape) => shape.id);
    if (lineIds.length === 0) return [];
    const reshaped = linkAttachedFills(key.shapes, lineIds, false).prepare(selected);
    return reshaped.map((fill) => {
      const original = key.shapes.find((shape) => shape.id === fill.id)!;
      const next: Shape = { ...original };
      for (const field of GEOMETRY_FIELDS) {
        if (fill[field] === undefined) delete next[field];
        else (next as unknown as Record<string, unknown>)[field] = fill[field];
      }
      // Each reshaped fill is checked on its own before it is written into the key.
      validateShape(next, fillContext, newGroupWalk(), new Set());
      return next;
    });
  };
}

/** Moves one anchor per item to a document position; its handles move along. */
export function moveSharedEndpointNodes(document: Project, frame: number, requests: readonly NodeRequest[], guard: CurveSource = documentSource(document)): void {
  refuseMergeLayers(document, Array.isArray(requests) ? requests.filter(isPlainRecord) : [], 'Editing a remembered node requires object-mode artwork.');
  curveEdit(guard, frame, requests, (copies, unchanged, scope) => {
    const message = 'Choose an original Bezier node and finite document position.';
    if (!Array.isArray(copies) || copies.length === 0) throw new Error(message);
    for (const request of copies) checkNodeRequest(request, message);
    const byItem = distinctItems(copies, 'Choose one node per distinct artwork item.');
    editSharedEndpoint(document, frame, tracksOf(copies), (shape, layer) => {
      const request = byItem.get(itemKey({ layerId: layer.id, shapeId: shape.id }))!;
      const result = cloneJson(shape);
      const ring = addressedRing(result, request.contourIndex);
      const node = ring?.[request.nodeIndex];
      if (!ring || !node) throw new Error(request.contourIndex === undefined ? 'The original Bezier node no longer exists.' : 'The original compound contour node no longer exists.');
      const m = invertibleMatrix(shape, 'Node position requires an invertible finite artwork basis.');
      const local = applyInverseMatrix(m, request.position);
      if (!Number.isFinite(local.x) || !Number.isFinite(local.y) || samePoint(local, node)) throw new Error('Node position is nonfinite or does not change the anchor.');
      const dx = local.x - node.x;
      const dy = local.y - node.y;
      const last = ring.length - 1;
      const closed = request.contourIndex !== undefined || shape.closed === true;
      const twin = closed && shape.drawingMode === 'merge' && last > 0 && samePoint(ring[0], ring[last]) ? (request.nodeIndex === 0 ? last : request.nodeIndex === last ? 0 : -1) : -1;
      ring[request.nodeIndex] = moveAnchor(node, dx, dy);
      if (twin >= 0) ring[twin] = moveAnchor(ring[twin], dx, dy);
      return result;
    }, attachedFillFollower(scope), unchanged);
  });
}

/** The node's index counted across every contour of the item. */
function flatIndex(shape: Shape, contourIndex: number | undefined, nodeIndex: number): number {
  if (contourIndex === undefined) return nodeIndex;
  let offset = 0;
  for (let index = 0; index < contourIndex; index += 1) offset += shape.contours![index].length;
  return offset + nodeIndex;
}

/** Sets one handle per item to a document position; a coupled edit turns the node's other handle to point away. */
export function moveSharedEndpointTangents(document: Project, frame: number, requests: readonly TangentRequest[], guard: CurveSource = documentSource(document)): void {
  refuseMergeLayers(document, Array.isArray(requests) ? requests.filter(isPlainRecord) : [], 'Editing a remembered tangent requires object-mode artwork.');
  curveEdit(guard, frame, requests, (copies, unchanged, scope) => {
    const message = 'Choose an original Bezier handle and finite document position.';
    if (!Array.isArray(copies) || copies.length === 0) throw new Error(message);
    for (const request of copies) {
      checkNodeRequest(request, message);
      if ((request.part !== 'in' && request.part !== 'out') || (request.coupled !== undefined && typeof request.coupled !== 'boolean')) throw new Error(message);
    }
    const byItem = distinctItems(copies, 'Choose one tangent per distinct artwork item.') as Map<string, TangentRequest>;
    editSharedEndpoint(document, frame, tracksOf(copies), (shape, layer) => {
      const request = byItem.get(itemKey({ layerId: layer.id, shapeId: shape.id }))!;
      const result = cloneJson(shape);
      const ring = addressedRing(result, request.contourIndex);
      const node = ring?.[request.nodeIndex];
      if (!ring || !node || !node[request.part]) {
        throw new Error(request.contourIndex === undefined ? 'The original single-contour Bezier handle no longer exists.' : 'The original compound contour handle no longer exists.');
      }
      const m = invertibleMatrix(shape, 'Tangent position requires an invertible finite artwork basis.');
      const local = applyInverseMatrix(m, request.position);
      if (!Number.isFinite(local.x) || !Number.isFinite(local.y) || samePoint(local, node[request.part]!)) {
        throw new Error('Tangent position is nonfinite or does not change the handle.');
      }
      if (request.coupled !== true) {
        ring[request.nodeIndex] = { ...node, [request.part]: { ...node[request.part]!, x: local.x, y: local.y } };
        return result;
      }
      const other = request.part === 'in' ? 'out' : 'in';
      if (!node[other]) throw new Error('Coupled tangent editing requires both original handles.');
      const vertex = flatIndex(shape, request.contourIndex, request.nodeIndex);
      if (!Number.isSafeInteger(vertex) || !vertexAt(shape, vertex)) throw new Error('Compound tangent index exceeds representable geometry.');
      setNodeHandle(result, shape, vertex, request.part, local);
      const updated = addressedRing(result, request.contourIndex)![request.nodeIndex];
      const edited = updated[request.part];
      if (!edited || !samePoint(edited, local) || !updated[other] || !Number.isFinite(updated[other]!.x) || !Number.isFinite(updated[other]!.y)) {
        throw new Error('Coupled tangent position exceeds finite geometry.');
      }
      // Every handle keeps the other fields of its record.
      updated[request.part] = { ...node[request.part]!, x: edited.x, y: edited.y };
      updated[other] = { ...node[other]!, x: updated[other]!.x, y: updated[other]!.y };
      return result;
    }, attachedFillFollower(scope), unchanged);
  });
}
