// Editing a symbol's artwork where it exists only as a sampled pose between
// two keys of a remembered span: the symbol's layers are sampled at the
// current frame, the user picks a unit (an item, a complete outer group, a
// Bezier node or handle, a compound contour node or handle), and every edit
// first promotes the sampled pose into a key at that frame and then changes
// the new key with the shared-endpoint operations, so both halves regenerate.
import { cloneJson } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, Point, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { symbolArtworkCount, editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import { currentPivot } from '../motion/sharedEndpointCurves';
import {
  moveSymbolPose,
  rotateSymbolPose,
  scaleSymbolPose,
  setSymbolNodePositions,
  setSymbolPivotPositions,
  setSymbolTangentPositions,
  skewSymbolPose,
} from '../motion/symbolEndpoints';
import { normalizeTrajectory } from '../motion/trajectoryRequests';
import { captureRememberedAnimation } from '../motion/rememberedCapture';
import { captureSampledMotion, type SampledMotionCapture } from '../motion/sampledMotion';
import type { TimelineEntry } from '../motion/rememberedCapture';
import { SYMBOL_ARTWORK_LIMIT, toSymbolTimelineProject } from './symbolTimelineProject';

export const INVALID_SOURCE = 'Invalid sampled symbol source, revision or frame.';
export const NONFINITE_SOURCE = 'Sampled symbol source contains nonfinite original values.';
export const AMBIGUOUS_LIBRARY = 'Ambiguous sampled symbol library identity.';
export const OVER_BUDGET = 'Sampled symbol motion exceeds the project symbol artwork budget.';
export const SOURCE_CHANGED = 'Sampled symbol source changed. Sample the frame again.';
export const SOURCE_REENTERED = 'Sampled symbol source cannot reenter.';
export const CAPTURE_GONE = 'Sampled symbol capture is disposed or invalidated.';
export const GROUP_INCOMPLETE = 'Sampled group membership, ancestry or paint order is incomplete.';
export const GROUP_RECIPES = 'Sampled group members do not share one recipe.';
export const BEZIER_NODE = 'Choose an original sampled Bezier node.';
export const BEZIER_HANDLE = 'Choose an existing original single-contour Bezier handle.';
export const COMPOUND_NODE = 'Choose an original sampled compound contour node.';
export const COMPOUND_HANDLE = 'Choose an existing original compound contour and Bezier handle.';
export const OFFSET = 'Enter a finite, nonzero offset.';
export const ROTATION = 'Enter a finite rotation that changes the pose.';
export const GROUP_ROTATION = 'Enter a finite rotation that changes the group pose.';
export const SCALES = 'Enter finite nonzero scales that change the pose.';
export const GROUP_SCALES = 'Enter finite nonzero scales that change the group pose.';
export const GROUP_SKEW = 'Choose a skew axis and a finite angle that changes the group pose.';
export const PIVOT = 'Enter finite document pivot coordinates.';
export const GROUP_PIVOT = 'Enter finite document group pivot coordinates.';
export const NODE = 'Enter finite document node coordinates.';
export const TANGENT = 'Enter finite document tangent coordinates.';
export const COUPLING = 'Choose an explicit boolean tangent coupling mode.';
export const PROMOTED_GROUP = 'Prepared group no longer contains the complete original unit.';
export const OFFSET_UNREPRESENTABLE = 'Offset cannot be represented on the selected artwork.';
export const GROUP_OFFSET_UNREPRESENTABLE = 'Offset cannot be represented on every group member.';
export const GROUP_PIVOT_UNCHANGED = 'Group pivot position does not change any original member.';
export const WAYPOINT_EDITOR = 'Use a waypoint editor for this saved trajectory; cubic controls cannot replace waypoint data.';

/** The stage canvas and its view of the symbol. */
export const SAMPLED_STAGE = { width: 540, height: 330, origin: { x: 20, y: 20 } };

export function sampledStageZoom(definition: Pick<SymbolDefinition, 'width' | 'height'>): number {
  return Math.min(500 / Math.max(1, definition.width), 290 / Math.max(1, definition.height));
}

export interface SampledSymbolSource {
  definition: SymbolDefinition;
  symbols: readonly SymbolDefinition[];
  revision: number;
  frame: number;
}

function hasNonFinite(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFinite);
}

/** Checks a sampled source and answers its stamp, the JSON text of [definition, symbols]. */
export function checkSampledSymbolSource(source: SampledSymbolSource): string {
  const { definition, symbols, revision, frame } = source ?? ({} as SampledSymbolSource);
  if (
    typeof definition !== 'object' ||
    definition === null ||
    !Array.isArray(symbols) ||
    !Number.isSafeInteger(revision) ||
    revision < 0 ||
    !Number.isSafeInteger(frame) ||
    frame < 0 ||
    frame >= symbolDuration(definition)
  ) {
    throw new Error(INVALID_SOURCE);
  }
  if (hasNonFinite(definition) || hasNonFinite(symbols)) throw new Error(NONFINITE_SOURCE);
  const ids = symbols.map((symbol) => symbol?.id);
  if (ids.some((id) => typeof id !== 'string' || id === '') || new Set(ids).size !== ids.length) throw new Error(AMBIGUOUS_LIBRARY);
  checkBudget(definition, symbols);
  return JSON.stringify([definition, symbols]);
}

function checkBudget(definition: SymbolDefinition, symbols: readonly SymbolDefinition[]): void {
  if (symbolArtworkCount(definition, symbols) > SYMBOL_ARTWORK_LIMIT) throw new Error(OVER_BUDGET);
}

/** A sampled item picked on the stage. */
export interface SampledUnit {
  definitionId: string;
  layerId: string;
  shapeId: string;
  spanId: string;
  start: number;
  end: number;
  frame: number;
}

/** A complete outer group of one layer's sampled key: its members in paint order. */
export interface SampledGroup extends SampledUnit {
  groupId: string;
  memberIds: string[];
}

export interface SampledNode extends SampledUnit {
  nodeIndex: number;
  contourIndex?: number;
}

export interface SampledHandle extends SampledNode {
  part: 'in' | 'out';
}

/** The path and rotation of a unit's remembered span, and where its recipe leader (the first item) starts and ends. */
export interface SampledRoute {
  /** Absent when the span moves straight. */
  path?: MotionPath;
  rotation?: RememberedMotionSpan['rotation'];
  origin: Point;
  end: Point;
}

export interface PoseChange {
  offset?: Point;
  degrees?: number;
  scales?: { x: number; y: number };
  skew?: { axis: 'x' | 'y'; degrees: number };
}

export interface SampledSymbolCapture {
  readonly frame: number;
  readonly scene: TimelineEntry[];
  readonly choices: { layerId: string; shapeId: string }[];
  resolve(layerId: string, shapeId: string): SampledUnit;
  resolveGroup(layerId: string, shapeId: string): SampledGroup;
  resolveNode(layerId: string, shapeId: string, nodeIndex: number): SampledNode;
  resolveTangent(layerId: string, shapeId: string, nodeIndex: number, part: 'in' | 'out'): SampledHandle;
  resolveCompoundNode(layerId: string, shapeId: string, contourIndex: number, nodeIndex: number): SampledNode;
  resolveCompoundTangent(layerId: string, shapeId: string, contourIndex: number, nodeIndex: number, part: 'in' | 'out'): SampledHandle;
  /** Copies of the unit's span path and rotation, read after the unit resolves again unchanged. */
  readRoute(unit: SampledUnit): SampledRoute;
  preparePromotion(unit: SampledUnit, change: PoseChange): SymbolDefinition;
  prepareGroupPromotion(group: SampledGroup, change: PoseChange): SymbolDefinition;
  preparePivotPosition(unit: SampledUnit, position: Point): SymbolDefinition;
  prepareGroupPivotPosition(group: SampledGroup, position: Point): SymbolDefinition;
  prepareNodePosition(node: SampledNode, position: Point): SymbolDefinition;
  prepareTangentPosition(handle: SampledHandle, position: Point, coupled?: boolean): SymbolDefinition;
  prepareCompoundNodePosition(node: SampledNode, position: Point): SymbolDefinition;
  prepareCompoundTangentPosition(handle: SampledHandle, position: Point, coupled?: boolean): SymbolDefinition;
  prepareTrajectory(unit: SampledUnit, path: MotionPath): SymbolDefinition;
  prepareGroupTrajectory(group: SampledGroup, path: MotionPath): SymbolDefinition;
  /** Several paths at once, one per unit, applied in order to one candidate. */
  prepareTrajectories(requests: readonly { unit: SampledUnit; path: MotionPath }[]): SymbolDefinition;
  prepareGroupTrajectories(requests: readonly { group: SampledGroup; path: MotionPath }[]): SymbolDefinition;
  preparePresentation(signal?: AbortSignal, validate?: () => void): Promise<SymbolDefinition[]>;
  dispose(): void;
  readonly disposed: boolean;
}

const finitePoint = (point: unknown): point is Point =>
  typeof point === 'object' && point !== null && Number.isFinite((point as Point).x) && Number.isFinite((point as Point).y);

/** What one capture holds: the source it was bound to, its working copies and the sampled motion over them. */
interface CaptureContext {
  readonly read: () => SampledSymbolSource;
  readonly stamp: string;
  readonly original: SymbolDefinition;
  readonly library: readonly SymbolDefinition[];
  readonly revision: number;
  readonly frame: number;
  /** Deep copies of the source's definition and library, the base of every prepared candidate. */
  readonly definition: SymbolDefinition;
  readonly symbols: SymbolDefinition[];
  readonly record: Project;
  readonly sampled: SampledMotionCapture;
  readonly state: { disposed: boolean; reading: boolean };
  readonly rootEntering: { on: boolean };
  readonly groupEntering: { on: boolean };
}

/** Reads and checks the source once, copies it and samples the copy at the source's frame. */
function openCaptureContext(read: () => SampledSymbolSource): CaptureContext {
  const source = read();
  const stamp = checkSampledSymbolSource(source);
  const { definition: original, symbols: library, revision, frame } = source;
  const definition = cloneJson(original);
  const symbols = cloneJson(library as SymbolDefinition[]);
  const record = { layers: symbolLayers(definition), duration: symbolDuration(definition), symbols } as unknown as Project;
  const sampled = captureSampledMotion(() => ({ project: record, revision }), frame);
  return {
    read,
    stamp,
    original,
    library,
    revision,
    frame,
    definition,
    symbols,
    record,
    sampled,
    state: { disposed: false, reading: false },
    rootEntering: { on: false },
    groupEntering: { on: false },
  };
}

/** Reads the source again and requires the very state the capture was bound to; a change or a reentrant read disposes the capture. */
function requireCurrent(context: CaptureContext): void {
  const { state } = context;
  if (state.disposed) throw new Error(CAPTURE_GONE);
  if (state.reading) {
    state.disposed = true;
    throw new Error(SOURCE_REENTERED);
  }
  state.reading = true;
  let now: SampledSymbolSource;
  try {
    now = context.read();
  } finally {
    state.reading = false;
  }
  if (
    now.definition !== context.original ||
    now.symbols !== context.library ||
    now.revision !== context.revision ||
    now.frame !== context.frame ||
    JSON.stringify([now.definition, now.symbols]) !== context.stamp
  ) {
    state.disposed = true;
    throw new Error(SOURCE_CHANGED);
  }
}

const sampledKey = (context: CaptureContext, layerId: string): Shape[] =>
  context.sampled.scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];

const layerOf = (context: CaptureContext, layerId: string): Layer => context.record.layers.find((layer) => layer.id === layerId)!;

const shapeOf = (context: CaptureContext, unit: SampledUnit) => sampledKey(context, unit.layerId).find((shape) => shape.id === unit.shapeId);

/** The key's members of an outer group in paint order, each as the JSON text of its id and ancestry. */
const groupMembers = (shapes: readonly Shape[], groupId: string) =>
  shapes.filter((shape) => shape.groups?.[0] === groupId).map((shape) => JSON.stringify([shape.id, shape.groups]));

/** The key a definition's layer holds at the capture's frame. */
const keyAtFrame = (context: CaptureContext, candidate: SymbolDefinition, layerId: string) =>
  symbolLayers(candidate).find((layer) => layer.id === layerId)?.keys.find((entry) => entry.frame === context.frame);

function resolveUnit(context: CaptureContext, layerId: string, shapeId: string): SampledUnit {
  requireCurrent(context);
  const picked = context.sampled.resolve(layerId, shapeId);
  return { definitionId: context.definition.id, layerId, shapeId, spanId: picked.spanId, start: picked.start, end: picked.end, frame: context.frame };
}

/** The picked item's complete outer group: the same members at the span's start, the frame and the span's end, all on the item's span. */
function resolveGroup(context: CaptureContext, layerId: string, shapeId: string): SampledGroup {
  const unit = resolveUnit(context, layerId, shapeId);
  const shapes = sampledKey(context, layerId);
  const groupId = shapes.find((shape) => shape.id === shapeId)?.groups?.[0];
  if (groupId === undefined) throw new Error(GROUP_INCOMPLETE);
  const members = groupMembers(shapes, groupId);
  const layer = layerOf(context, layerId);
  for (const at of [unit.start, context.frame, unit.end]) {
    const key = layer.keys.find((entry) => entry.frame === at);
    if (!key || JSON.stringify(groupMembers(key.shapes, groupId)) !== JSON.stringify(members)) throw new Error(GROUP_INCOMPLETE);
  }
  const memberIds = members.map((text) => JSON.parse(text)[0] as string);
  for (const id of memberIds) {
    let spanId: string;
    try {
      spanId = context.sampled.resolve(layerId, id).spanId;
    } catch {
      throw new Error(GROUP_RECIPES);
    }
    if (spanId !== unit.spanId) throw new Error(GROUP_RECIPES);
  }
  return { ...unit, groupId, memberIds };
}

function resolveNode(context: CaptureContext, layerId: string, shapeId: string, nodeIndex: number): SampledNode {
  const unit = resolveUnit(context, layerId, shapeId);
  const shape = shapeOf(context, unit);
  if (!shape || shape.kind !== 'bezier' || shape.contours || !Number.isSafeInteger(nodeIndex) || !shape.nodes?.[nodeIndex]) throw new Error(BEZIER_NODE);
  return { ...unit, nodeIndex };
}

function resolveTangent(context: CaptureContext, layerId: string, shapeId: string, nodeIndex: number, part: 'in' | 'out'): SampledHandle {
  const unit = resolveUnit(context, layerId, shapeId);
  const shape = shapeOf(context, unit);
  const node = shape?.kind === 'bezier' && !shape.contours && Number.isSafeInteger(nodeIndex) ? shape.nodes?.[nodeIndex] : undefined;
  if (!node || (part !== 'in' && part !== 'out') || !node[part]) throw new Error(BEZIER_HANDLE);
  return { ...unit, nodeIndex, part };
}

/** A contour of the unit's even-odd compound polygon. */
function compoundRing(context: CaptureContext, unit: SampledUnit, contourIndex: number) {
  const shape = shapeOf(context, unit);
  if (!shape || shape.kind !== 'polygon' || shape.fillRule !== 'evenodd' || !Number.isSafeInteger(contourIndex)) return undefined;
  return shape.contours?.[contourIndex];
}

function resolveCompoundNode(context: CaptureContext, layerId: string, shapeId: string, contourIndex: number, nodeIndex: number): SampledNode {
  const unit = resolveUnit(context, layerId, shapeId);
  if (!Number.isSafeInteger(nodeIndex) || !compoundRing(context, unit, contourIndex)?.[nodeIndex]) throw new Error(COMPOUND_NODE);
  return { ...unit, contourIndex, nodeIndex };
}

function resolveCompoundTangent(
  context: CaptureContext,
  layerId: string,
  shapeId: string,
  contourIndex: number,
  nodeIndex: number,
  part: 'in' | 'out',
): SampledHandle {
  const unit = resolveUnit(context, layerId, shapeId);
  const node = Number.isSafeInteger(nodeIndex) ? compoundRing(context, unit, contourIndex)?.[nodeIndex] : undefined;
  if (!node || (part !== 'in' && part !== 'out') || !node[part]) throw new Error(COMPOUND_HANDLE);
  return { ...unit, contourIndex, nodeIndex, part };
}

const unitOnly = (unit: SampledUnit): SampledUnit => ({
  definitionId: unit.definitionId,
  layerId: unit.layerId,
  shapeId: unit.shapeId,
  spanId: unit.spanId,
  start: unit.start,
  end: unit.end,
  frame: unit.frame,
});

/** Resolves the identity again and requires it unchanged. */
function requireUnit(context: CaptureContext, unit: SampledUnit): void {
  if (!unit || unit.definitionId !== context.definition.id || unit.frame !== context.frame) throw new Error(SOURCE_CHANGED);
  if (JSON.stringify(resolveUnit(context, unit.layerId, unit.shapeId)) !== JSON.stringify(unitOnly(unit))) throw new Error(SOURCE_CHANGED);
}

function requireGroup(context: CaptureContext, group: SampledGroup): void {
  requireUnit(context, group);
  const again = resolveGroup(context, group.layerId, group.shapeId);
  if (again.groupId !== group.groupId || JSON.stringify(again.memberIds) !== JSON.stringify(group.memberIds)) throw new Error(GROUP_INCOMPLETE);
}

function readRoute(context: CaptureContext, unit: SampledUnit): SampledRoute {
  requireUnit(context, unit);
  const layer = layerOf(context, unit.layerId);
  const span = (layer.motionSpans ?? []).find((entry) => entry.id === unit.spanId);
  const leader = layer.keys.find((key) => key.frame === unit.start)?.shapes[0];
  const last = layer.keys.find((key) => key.frame === unit.end)?.shapes.find((shape) => shape.id === leader?.id);
  if (!span || !leader || !last) throw new Error(SOURCE_CHANGED);
  const copies = { ...(span.path ? { path: cloneJson(span.path) } : {}), ...(span.rotation ? { rotation: cloneJson(span.rotation) } : {}) };
  return { ...copies, origin: { x: leader.x, y: leader.y }, end: { x: last.x, y: last.y } };
}

/** Promotes the unit's pose into a key at the frame (the span splits there). */
const promoted = (context: CaptureContext, unit: SampledUnit): SymbolDefinition =>
  editSymbolRememberedMotion(context.definition, [unit.layerId], unit.start, unit.end, 'promote', { library: context.symbols, interiorFrame: context.frame });

/** Re-checks the unit and the source, then answers a deep copy within the budget. */
function answer(context: CaptureContext, check: () => void, candidate: SymbolDefinition): SymbolDefinition {
  checkBudget(candidate, context.symbols);
  check();
  return cloneJson(candidate);
}

function checkChange(change: PoseChange, group: boolean): void {
  const { offset, degrees, scales, skew } = change;
  if (offset !== undefined && (!finitePoint(offset) || (offset.x === 0 && offset.y === 0))) throw new Error(OFFSET);
  if (degrees !== undefined && (typeof degrees !== 'number' || !Number.isFinite(degrees) || degrees % 360 === 0)) throw new Error(group ? GROUP_ROTATION : ROTATION);
  if (scales !== undefined && (!finitePoint(scales) || scales.x === 0 || scales.y === 0 || (scales.x === 1 && scales.y === 1))) throw new Error(group ? GROUP_SCALES : SCALES);
  if (skew !== undefined && ((skew.axis !== 'x' && skew.axis !== 'y') || typeof skew.degrees !== 'number' || !Number.isFinite(skew.degrees) || skew.degrees % 180 === 0)) {
    throw new Error(GROUP_SKEW);
  }
}

/** Moves, turns, scales and skews the items at the frame, in that order; an offset must move one item (every member of a group). */
function applyChange(context: CaptureContext, base: SymbolDefinition, layerId: string, shapeIds: string[], change: PoseChange, group: boolean): SymbolDefinition {
  const { symbols, frame } = context;
  const tracks = [{ layerId, shapeIds }];
  let out = base;
  if (change.offset) {
    const moves = (keyAtFrame(context, out, layerId)?.shapes ?? []).filter((shape) => shapeIds.includes(shape.id));
    const { x: dx, y: dy } = change.offset;
    const representable = (shape: Shape) => shape.x + dx !== shape.x || shape.y + dy !== shape.y;
    if (group ? !moves.every(representable) : !moves.some(representable)) throw new Error(group ? GROUP_OFFSET_UNREPRESENTABLE : OFFSET_UNREPRESENTABLE);
    out = moveSymbolPose(out, symbols, frame, tracks, dx, dy);
  }
  if (change.degrees !== undefined) out = rotateSymbolPose(out, symbols, frame, tracks, change.degrees);
  if (change.scales) out = scaleSymbolPose(out, symbols, frame, tracks, change.scales.x, change.scales.y);
  if (change.skew) out = skewSymbolPose(out, symbols, frame, tracks, change.skew.axis, change.skew.degrees);
  return out;
}

/** The promoted key still holds the group's members, ancestry and order. */
function requireGroupKept(context: CaptureContext, candidate: SymbolDefinition, group: SampledGroup): void {
  const members = groupMembers(keyAtFrame(context, candidate, group.layerId)?.shapes ?? [], group.groupId);
  if (JSON.stringify(members) !== JSON.stringify(groupMembers(sampledKey(context, group.layerId), group.groupId))) throw new Error(PROMOTED_GROUP);
}

/** A promoted group whose members keep their membership, ancestry and order. */
function promotedGroup(context: CaptureContext, group: SampledGroup): SymbolDefinition {
  const base = promoted(context, group);
  requireGroupKept(context, base, group);
  return base;
}

function preparePromotion(context: CaptureContext, unit: SampledUnit, change: PoseChange): SymbolDefinition {
  requireUnit(context, unit);
  checkChange(change, false);
  const candidate = applyChange(context, promoted(context, unit), unit.layerId, [unit.shapeId], change, false);
  return answer(context, () => requireUnit(context, unit), candidate);
}

function prepareGroupPromotion(context: CaptureContext, group: SampledGroup, change: PoseChange): SymbolDefinition {
  requireGroup(context, group);
  checkChange(change, true);
  const candidate = applyChange(context, promotedGroup(context, group), group.layerId, group.memberIds, change, true);
  return answer(context, () => requireGroup(context, group), candidate);
}

function preparePivotPosition(context: CaptureContext, unit: SampledUnit, position: Point): SymbolDefinition {
  requireUnit(context, unit);
  if (!finitePoint(position)) throw new Error(PIVOT);
  const request = { layerId: unit.layerId, shapeId: unit.shapeId, position: { x: position.x, y: position.y } };
  const candidate = setSymbolPivotPositions(promoted(context, unit), context.symbols, context.frame, [request]);
  return answer(context, () => requireUnit(context, unit), candidate);
}

/** Sets the pivot of every member whose pivot the position changes; at least one must change. */
function prepareGroupPivotPosition(context: CaptureContext, group: SampledGroup, position: Point): SymbolDefinition {
  requireGroup(context, group);
  if (!finitePoint(position)) throw new Error(GROUP_PIVOT);
  const base = promotedGroup(context, group);
  const moved = keyAtFrame(context, base, group.layerId)!.shapes.filter((shape) => {
    if (!group.memberIds.includes(shape.id)) return false;
    const now = currentPivot(shape);
    return now.x !== position.x || now.y !== position.y;
  });
  if (moved.length === 0) throw new Error(GROUP_PIVOT_UNCHANGED);
  const requests = moved.map((shape) => ({ layerId: group.layerId, shapeId: shape.id, position: { x: position.x, y: position.y } }));
  const candidate = setSymbolPivotPositions(base, context.symbols, context.frame, requests);
  return answer(context, () => requireGroup(context, group), candidate);
}

/** Moves a single-contour Bezier node, or with a contour index a compound contour node. */
function prepareNodePosition(context: CaptureContext, node: SampledNode, position: Point, compound: boolean): SymbolDefinition {
  requireUnit(context, node);
  if (compound) resolveCompoundNode(context, node.layerId, node.shapeId, node.contourIndex as number, node.nodeIndex);
  else resolveNode(context, node.layerId, node.shapeId, node.nodeIndex);
  if (!finitePoint(position)) throw new Error(NODE);
  const request = {
    layerId: node.layerId,
    shapeId: node.shapeId,
    ...(compound ? { contourIndex: node.contourIndex } : {}),
    nodeIndex: node.nodeIndex,
    position: { x: position.x, y: position.y },
  };
  const candidate = setSymbolNodePositions(promoted(context, node), context.symbols, context.frame, [request]);
  return answer(context, () => requireUnit(context, node), candidate);
}

/** Moves a single-contour Bezier handle, or with a contour index a compound contour handle. */
function prepareTangentPosition(context: CaptureContext, handle: SampledHandle, position: Point, coupled: boolean | undefined, compound: boolean): SymbolDefinition {
  requireUnit(context, handle);
  if (compound) resolveCompoundTangent(context, handle.layerId, handle.shapeId, handle.contourIndex as number, handle.nodeIndex, handle.part);
  else resolveTangent(context, handle.layerId, handle.shapeId, handle.nodeIndex, handle.part);
  if (!finitePoint(position)) throw new Error(TANGENT);
  if (coupled !== undefined && typeof coupled !== 'boolean') throw new Error(COUPLING);
  const request = {
    layerId: handle.layerId,
    shapeId: handle.shapeId,
    ...(compound ? { contourIndex: handle.contourIndex } : {}),
    nodeIndex: handle.nodeIndex,
    part: handle.part,
    position: { x: position.x, y: position.y },
    ...(coupled === undefined ? {} : { coupled }),
  };
  const candidate = setSymbolTangentPositions(promoted(context, handle), context.symbols, context.frame, [request]);
  return answer(context, () => requireUnit(context, handle), candidate);
}

/** Applies one path per unit's span, in order; waypoint paths keep waypoints. */
function applyTrajectories(
  context: CaptureContext,
  requests: readonly { unit: SampledUnit; path: MotionPath }[],
  kind: 'root' | 'group',
  entering: { on: boolean },
): SymbolDefinition {
  if (entering.on) throw new Error(`Symbol ${kind} trajectory preparation cannot reenter its capture.`);
  entering.on = true;
  try {
    if (!Array.isArray(requests) || requests.length === 0) throw new Error(`Choose ${kind} trajectory requests.`);
    let candidate = context.definition;
    for (const { unit, path } of requests) {
      const requested = normalizeTrajectory(path, kind);
      const span = (layerOf(context, unit.layerId).motionSpans ?? []).find((entry) => entry.id === unit.spanId);
      if ((span?.path?.waypoints?.length ?? 0) > 0 && !(requested.waypoints && requested.waypoints.length > 0)) throw new Error(WAYPOINT_EDITOR);
      candidate = editSymbolRememberedMotion(candidate, [unit.layerId], unit.start, unit.end, 'path', { library: context.symbols, path: requested });
    }
    if (!context.definition.timeline?.layers && candidate.timeline) delete candidate.timeline.layers;
    return candidate;
  } finally {
    entering.on = false;
  }
}

function prepareTrajectories(context: CaptureContext, requests: readonly { unit: SampledUnit; path: MotionPath }[]): SymbolDefinition {
  const units = Array.isArray(requests) ? requests.map((request) => request.unit) : [];
  const requireAll = () => units.forEach((unit) => requireUnit(context, unit));
  requireAll();
  const candidate = applyTrajectories(context, requests, 'root', context.rootEntering);
  return answer(context, requireAll, candidate);
}

function prepareGroupTrajectories(context: CaptureContext, requests: readonly { group: SampledGroup; path: MotionPath }[]): SymbolDefinition {
  const groups = Array.isArray(requests) ? requests.map((request) => request.group) : [];
  const requireAll = () => groups.forEach((group) => requireGroup(context, group));
  requireAll();
  const unitRequests = groups.map((group, index) => ({ unit: group, path: requests[index].path }));
  const candidate = applyTrajectories(context, unitRequests, 'group', context.groupEntering);
  return answer(context, requireAll, candidate);
}

/** The remembered animation of the captured copy, checked against the source before, during and after. */
async function preparePresentation(context: CaptureContext, signal?: AbortSignal, validate?: () => void): Promise<SymbolDefinition[]> {
  requireCurrent(context);
  const check = () => {
    requireCurrent(context);
    validate?.();
  };
  const project = toSymbolTimelineProject(context.definition, context.symbols, []);
  const captured = await captureRememberedAnimation(project, { signal, validate: check });
  check();
  return captured.symbols ?? [];
}

/** Samples the source's symbol at its frame; the capture is bound to that very source state. */
export function captureSampledSymbol(read: () => SampledSymbolSource): SampledSymbolCapture {
  const context = openCaptureContext(read);
  const { sampled } = context;
  const capture: SampledSymbolCapture = {
    frame: context.frame,
    scene: sampled.scene,
    choices: sampled.choices,
    get disposed() {
      return context.state.disposed;
    },
    resolve: (layerId, shapeId) => resolveUnit(context, layerId, shapeId),
    resolveGroup: (layerId, shapeId) => resolveGroup(context, layerId, shapeId),
    resolveNode: (layerId, shapeId, nodeIndex) => resolveNode(context, layerId, shapeId, nodeIndex),
    resolveTangent: (layerId, shapeId, nodeIndex, part) => resolveTangent(context, layerId, shapeId, nodeIndex, part),
    resolveCompoundNode: (layerId, shapeId, contourIndex, nodeIndex) => resolveCompoundNode(context, layerId, shapeId, contourIndex, nodeIndex),
    resolveCompoundTangent: (layerId, shapeId, contourIndex, nodeIndex, part) =>
      resolveCompoundTangent(context, layerId, shapeId, contourIndex, nodeIndex, part),
    readRoute: (unit) => readRoute(context, unit),
    preparePromotion: (unit, change) => preparePromotion(context, unit, change),
    prepareGroupPromotion: (group, change) => prepareGroupPromotion(context, group, change),
    preparePivotPosition: (unit, position) => preparePivotPosition(context, unit, position),
    prepareGroupPivotPosition: (group, position) => prepareGroupPivotPosition(context, group, position),
    prepareNodePosition: (node, position) => prepareNodePosition(context, node, position, false),
    prepareTangentPosition: (handle, position, coupled) => prepareTangentPosition(context, handle, position, coupled, false),
    prepareCompoundNodePosition: (node, position) => prepareNodePosition(context, node, position, true),
    prepareCompoundTangentPosition: (handle, position, coupled) => prepareTangentPosition(context, handle, position, coupled, true),
    prepareTrajectory: (unit, path) => capture.prepareTrajectories([{ unit, path }]),
    prepareGroupTrajectory: (group, path) => capture.prepareGroupTrajectories([{ group, path }]),
    prepareTrajectories: (requests) => prepareTrajectories(context, requests),
    prepareGroupTrajectories: (requests) => prepareGroupTrajectories(context, requests),
    preparePresentation: (signal, validate) => preparePresentation(context, signal, validate),
    dispose() {
      context.state.disposed = true;
      sampled.dispose();
    },
  };
  return capture;
}
