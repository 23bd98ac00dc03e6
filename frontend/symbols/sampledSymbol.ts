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

/** Samples the source's symbol at its frame; the capture is bound to that very source state. */
export function captureSampledSymbol(read: () => SampledSymbolSource): SampledSymbolCapture {
  const source = read();
  const stamp = checkSampledSymbolSource(source);
  const { definition: original, symbols: library, revision, frame } = source;
  const definition = cloneJson(original);
  const symbols = cloneJson(library as SymbolDefinition[]);
  const record = { layers: symbolLayers(definition), duration: symbolDuration(definition), symbols } as unknown as Project;
  let disposed = false;
  let reading = false;
  const current = () => {
    if (disposed) throw new Error(CAPTURE_GONE);
    if (reading) {
      disposed = true;
      throw new Error(SOURCE_REENTERED);
    }
    reading = true;
    let now: SampledSymbolSource;
    try {
      now = read();
    } finally {
      reading = false;
    }
    if (
      now.definition !== original ||
      now.symbols !== library ||
      now.revision !== revision ||
      now.frame !== frame ||
      JSON.stringify([now.definition, now.symbols]) !== stamp
    ) {
      disposed = true;
      throw new Error(SOURCE_CHANGED);
    }
  };
  const sampled: SampledMotionCapture = captureSampledMotion(() => ({ project: record, revision }), frame);
  const sampledKey = (layerId: string): Shape[] => sampled.scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
  const layerOf = (layerId: string): Layer => record.layers.find((layer) => layer.id === layerId)!;

  const resolve = (layerId: string, shapeId: string): SampledUnit => {
    current();
    const picked = sampled.resolve(layerId, shapeId);
    return { definitionId: definition.id, layerId, shapeId, spanId: picked.spanId, start: picked.start, end: picked.end, frame };
  };

  const groupMembers = (shapes: readonly Shape[], groupId: string) =>
    shapes.filter((shape) => shape.groups?.[0] === groupId).map((shape) => JSON.stringify([shape.id, shape.groups]));

  const resolveGroup = (layerId: string, shapeId: string): SampledGroup => {
    const unit = resolve(layerId, shapeId);
    const shapes = sampledKey(layerId);
    const groupId = shapes.find((shape) => shape.id === shapeId)?.groups?.[0];
    if (groupId === undefined) throw new Error(GROUP_INCOMPLETE);
    const members = groupMembers(shapes, groupId);
    const layer = layerOf(layerId);
    for (const at of [unit.start, frame, unit.end]) {
      const key = layer.keys.find((entry) => entry.frame === at);
      if (!key || JSON.stringify(groupMembers(key.shapes, groupId)) !== JSON.stringify(members)) throw new Error(GROUP_INCOMPLETE);
    }
    const memberIds = members.map((text) => JSON.parse(text)[0] as string);
    for (const id of memberIds) {
      let spanId: string;
      try {
        spanId = sampled.resolve(layerId, id).spanId;
      } catch {
        throw new Error(GROUP_RECIPES);
      }
      if (spanId !== unit.spanId) throw new Error(GROUP_RECIPES);
    }
    return { ...unit, groupId, memberIds };
  };

  const shapeOf = (unit: SampledUnit) => sampledKey(unit.layerId).find((shape) => shape.id === unit.shapeId);

  const resolveNode = (layerId: string, shapeId: string, nodeIndex: number): SampledNode => {
    const unit = resolve(layerId, shapeId);
    const shape = shapeOf(unit);
    if (!shape || shape.kind !== 'bezier' || shape.contours || !Number.isSafeInteger(nodeIndex) || !shape.nodes?.[nodeIndex]) throw new Error(BEZIER_NODE);
    return { ...unit, nodeIndex };
  };

  const resolveTangent = (layerId: string, shapeId: string, nodeIndex: number, part: 'in' | 'out'): SampledHandle => {
    const unit = resolve(layerId, shapeId);
    const shape = shapeOf(unit);
    const node = shape?.kind === 'bezier' && !shape.contours && Number.isSafeInteger(nodeIndex) ? shape.nodes?.[nodeIndex] : undefined;
    if (!node || (part !== 'in' && part !== 'out') || !node[part]) throw new Error(BEZIER_HANDLE);
    return { ...unit, nodeIndex, part };
  };

  const compoundRing = (unit: SampledUnit, contourIndex: number) => {
    const shape = shapeOf(unit);
    if (!shape || shape.kind !== 'polygon' || shape.fillRule !== 'evenodd' || !Number.isSafeInteger(contourIndex)) return undefined;
    return shape.contours?.[contourIndex];
  };

  const resolveCompoundNode = (layerId: string, shapeId: string, contourIndex: number, nodeIndex: number): SampledNode => {
    const unit = resolve(layerId, shapeId);
    if (!Number.isSafeInteger(nodeIndex) || !compoundRing(unit, contourIndex)?.[nodeIndex]) throw new Error(COMPOUND_NODE);
    return { ...unit, contourIndex, nodeIndex };
  };

  const resolveCompoundTangent = (layerId: string, shapeId: string, contourIndex: number, nodeIndex: number, part: 'in' | 'out'): SampledHandle => {
    const unit = resolve(layerId, shapeId);
    const node = Number.isSafeInteger(nodeIndex) ? compoundRing(unit, contourIndex)?.[nodeIndex] : undefined;
    if (!node || (part !== 'in' && part !== 'out') || !node[part]) throw new Error(COMPOUND_HANDLE);
    return { ...unit, contourIndex, nodeIndex, part };
  };

  const readRoute = (unit: SampledUnit): SampledRoute => {
    requireUnit(unit);
    const layer = layerOf(unit.layerId);
    const span = (layer.motionSpans ?? []).find((entry) => entry.id === unit.spanId);
    const leader = layer.keys.find((key) => key.frame === unit.start)?.shapes[0];
    const last = layer.keys.find((key) => key.frame === unit.end)?.shapes.find((shape) => shape.id === leader?.id);
    if (!span || !leader || !last) throw new Error(SOURCE_CHANGED);
    const copies = { ...(span.path ? { path: cloneJson(span.path) } : {}), ...(span.rotation ? { rotation: cloneJson(span.rotation) } : {}) };
    return { ...copies, origin: { x: leader.x, y: leader.y }, end: { x: last.x, y: last.y } };
  };

  /** Promotes the unit's pose into a key at the frame (the span splits there). */
  const promoted = (unit: SampledUnit): SymbolDefinition =>
    editSymbolRememberedMotion(definition, [unit.layerId], unit.start, unit.end, 'promote', { library: symbols, interiorFrame: frame });

  /** Re-checks the unit and the source, then answers a deep copy within the budget. */
  const answer = (check: () => void, candidate: SymbolDefinition): SymbolDefinition => {
    checkBudget(candidate, symbols);
    check();
    return cloneJson(candidate);
  };

  const same = (a: SampledUnit, b: SampledUnit) => JSON.stringify(a) === JSON.stringify(b);

  const checkChange = (change: PoseChange, group: boolean) => {
    const { offset, degrees, scales, skew } = change;
    if (offset !== undefined && (!finitePoint(offset) || (offset.x === 0 && offset.y === 0))) throw new Error(OFFSET);
    if (degrees !== undefined && (typeof degrees !== 'number' || !Number.isFinite(degrees) || degrees % 360 === 0)) throw new Error(group ? GROUP_ROTATION : ROTATION);
    if (scales !== undefined && (!finitePoint(scales) || scales.x === 0 || scales.y === 0 || (scales.x === 1 && scales.y === 1))) throw new Error(group ? GROUP_SCALES : SCALES);
    if (skew !== undefined && ((skew.axis !== 'x' && skew.axis !== 'y') || typeof skew.degrees !== 'number' || !Number.isFinite(skew.degrees) || skew.degrees % 180 === 0)) {
      throw new Error(GROUP_SKEW);
    }
  };

  const applyChange = (base: SymbolDefinition, layerId: string, shapeIds: string[], change: PoseChange, group: boolean): SymbolDefinition => {
    const tracks = [{ layerId, shapeIds }];
    let out = base;
    if (change.offset) {
      const key = symbolLayers(out).find((layer) => layer.id === layerId)?.keys.find((entry) => entry.frame === frame);
      const moves = (key?.shapes ?? []).filter((shape) => shapeIds.includes(shape.id));
      const { x: dx, y: dy } = change.offset;
      const representable = (shape: Shape) => shape.x + dx !== shape.x || shape.y + dy !== shape.y;
      if (group ? !moves.every(representable) : !moves.some(representable)) throw new Error(group ? GROUP_OFFSET_UNREPRESENTABLE : OFFSET_UNREPRESENTABLE);
      out = moveSymbolPose(out, symbols, frame, tracks, dx, dy);
    }
    if (change.degrees !== undefined) out = rotateSymbolPose(out, symbols, frame, tracks, change.degrees);
    if (change.scales) out = scaleSymbolPose(out, symbols, frame, tracks, change.scales.x, change.scales.y);
    if (change.skew) out = skewSymbolPose(out, symbols, frame, tracks, change.skew.axis, change.skew.degrees);
    return out;
  };

  /** The promoted key still holds the group's members, ancestry and order. */
  const groupKept = (candidate: SymbolDefinition, group: SampledGroup) => {
    const key = symbolLayers(candidate).find((layer) => layer.id === group.layerId)?.keys.find((entry) => entry.frame === frame);
    const members = groupMembers(key?.shapes ?? [], group.groupId);
    if (JSON.stringify(members) !== JSON.stringify(groupMembers(sampledKey(group.layerId), group.groupId))) throw new Error(PROMOTED_GROUP);
  };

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
  const requireUnit = (unit: SampledUnit) => {
    if (!unit || unit.definitionId !== definition.id || unit.frame !== frame) throw new Error(SOURCE_CHANGED);
    if (!same(resolve(unit.layerId, unit.shapeId), unitOnly(unit))) throw new Error(SOURCE_CHANGED);
  };
  const requireGroup = (group: SampledGroup) => {
    requireUnit(group);
    const again = resolveGroup(group.layerId, group.shapeId);
    if (again.groupId !== group.groupId || JSON.stringify(again.memberIds) !== JSON.stringify(group.memberIds)) throw new Error(GROUP_INCOMPLETE);
  };

  /** Applies one path per unit's span, in order; waypoint paths keep waypoints. */
  const trajectories = (requests: readonly { unit: SampledUnit; path: MotionPath }[], kind: 'root' | 'group', entering: { on: boolean }): SymbolDefinition => {
    if (entering.on) throw new Error(`Symbol ${kind} trajectory preparation cannot reenter its capture.`);
    entering.on = true;
    try {
      if (!Array.isArray(requests) || requests.length === 0) throw new Error(`Choose ${kind} trajectory requests.`);
      let candidate = definition;
      for (const { unit, path } of requests) {
        const requested = normalizeTrajectory(path, kind);
        const span = (layerOf(unit.layerId).motionSpans ?? []).find((entry) => entry.id === unit.spanId);
        if ((span?.path?.waypoints?.length ?? 0) > 0 && !(requested.waypoints && requested.waypoints.length > 0)) throw new Error(WAYPOINT_EDITOR);
        candidate = editSymbolRememberedMotion(candidate, [unit.layerId], unit.start, unit.end, 'path', { library: symbols, path: requested });
      }
      if (!definition.timeline?.layers && candidate.timeline) delete candidate.timeline.layers;
      return candidate;
    } finally {
      entering.on = false;
    }
  };
  const rootEntering = { on: false };
  const groupEntering = { on: false };

  const capture: SampledSymbolCapture = {
    frame,
    scene: sampled.scene,
    choices: sampled.choices,
    get disposed() {
      return disposed;
    },
    resolve,
    resolveGroup,
    resolveNode,
    resolveTangent,
    resolveCompoundNode,
    resolveCompoundTangent,
    readRoute,
    preparePromotion(unit, change) {
      requireUnit(unit);
      checkChange(change, false);
      const candidate = applyChange(promoted(unit), unit.layerId, [unit.shapeId], change, false);
      return answer(() => requireUnit(unit), candidate);
    },
    prepareGroupPromotion(group, change) {
      requireGroup(group);
      checkChange(change, true);
      const base = promoted(group);
      groupKept(base, group);
      const candidate = applyChange(base, group.layerId, group.memberIds, change, true);
      return answer(() => requireGroup(group), candidate);
    },
    preparePivotPosition(unit, position) {
      requireUnit(unit);
      if (!finitePoint(position)) throw new Error(PIVOT);
      const candidate = setSymbolPivotPositions(promoted(unit), symbols, frame, [{ layerId: unit.layerId, shapeId: unit.shapeId, position: { x: position.x, y: position.y } }]);
      return answer(() => requireUnit(unit), candidate);
    },
    prepareGroupPivotPosition(group, position) {
      requireGroup(group);
      if (!finitePoint(position)) throw new Error(GROUP_PIVOT);
      const base = promoted(group);
      groupKept(base, group);
      const key = symbolLayers(base).find((layer) => layer.id === group.layerId)!.keys.find((entry) => entry.frame === frame)!;
      const moved = key.shapes.filter((shape) => {
        if (!group.memberIds.includes(shape.id)) return false;
        const now = currentPivot(shape);
        return now.x !== position.x || now.y !== position.y;
      });
      if (moved.length === 0) throw new Error(GROUP_PIVOT_UNCHANGED);
      const requests = moved.map((shape) => ({ layerId: group.layerId, shapeId: shape.id, position: { x: position.x, y: position.y } }));
      const candidate = setSymbolPivotPositions(base, symbols, frame, requests);
      return answer(() => requireGroup(group), candidate);
    },
    prepareNodePosition(node, position) {
      requireUnit(node);
      resolveNode(node.layerId, node.shapeId, node.nodeIndex);
      if (!finitePoint(position)) throw new Error(NODE);
      const candidate = setSymbolNodePositions(promoted(node), symbols, frame, [{ layerId: node.layerId, shapeId: node.shapeId, nodeIndex: node.nodeIndex, position: { x: position.x, y: position.y } }]);
      return answer(() => requireUnit(node), candidate);
    },
    prepareTangentPosition(handle, position, coupled) {
      requireUnit(handle);
      resolveTangent(handle.layerId, handle.shapeId, handle.nodeIndex, handle.part);
      if (!finitePoint(position)) throw new Error(TANGENT);
      if (coupled !== undefined && typeof coupled !== 'boolean') throw new Error(COUPLING);
      const request = { layerId: handle.layerId, shapeId: handle.shapeId, nodeIndex: handle.nodeIndex, part: handle.part, position: { x: position.x, y: position.y }, ...(coupled === undefined ? {} : { coupled }) };
      const candidate = setSymbolTangentPositions(promoted(handle), symbols, frame, [request]);
      return answer(() => requireUnit(handle), candidate);
    },
    prepareCompoundNodePosition(node, position) {
      requireUnit(node);
      resolveCompoundNode(node.layerId, node.shapeId, node.contourIndex as number, node.nodeIndex);
      if (!finitePoint(position)) throw new Error(NODE);
      const request = { layerId: node.layerId, shapeId: node.shapeId, contourIndex: node.contourIndex, nodeIndex: node.nodeIndex, position: { x: position.x, y: position.y } };
      const candidate = setSymbolNodePositions(promoted(node), symbols, frame, [request]);
      return answer(() => requireUnit(node), candidate);
    },
    prepareCompoundTangentPosition(handle, position, coupled) {
      requireUnit(handle);
      resolveCompoundTangent(handle.layerId, handle.shapeId, handle.contourIndex as number, handle.nodeIndex, handle.part);
      if (!finitePoint(position)) throw new Error(TANGENT);
      if (coupled !== undefined && typeof coupled !== 'boolean') throw new Error(COUPLING);
      const request = {
        layerId: handle.layerId,
        shapeId: handle.shapeId,
        contourIndex: handle.contourIndex,
        nodeIndex: handle.nodeIndex,
        part: handle.part,
        position: { x: position.x, y: position.y },
        ...(coupled === undefined ? {} : { coupled }),
      };
      const candidate = setSymbolTangentPositions(promoted(handle), symbols, frame, [request]);
      return answer(() => requireUnit(handle), candidate);
    },
    prepareTrajectory(unit, path) {
      return capture.prepareTrajectories([{ unit, path }]);
    },
    prepareGroupTrajectory(group, path) {
      return capture.prepareGroupTrajectories([{ group, path }]);
    },
    prepareTrajectories(requests) {
      const units = Array.isArray(requests) ? requests.map((request) => request.unit) : [];
      units.forEach(requireUnit);
      const candidate = trajectories(requests, 'root', rootEntering);
      return answer(() => units.forEach(requireUnit), candidate);
    },
    prepareGroupTrajectories(requests) {
      const groups = Array.isArray(requests) ? requests.map((request) => request.group) : [];
      groups.forEach(requireGroup);
      const candidate = trajectories(
        groups.map((group, index) => ({ unit: group, path: requests[index].path })),
        'group',
        groupEntering,
      );
      return answer(() => groups.forEach(requireGroup), candidate);
    },
    async preparePresentation(signal, validate) {
      current();
      const check = () => {
        current();
        validate?.();
      };
      const project = toSymbolTimelineProject(definition, symbols, []);
      const captured = await captureRememberedAnimation(project, { signal, validate: check });
      check();
      return captured.symbols ?? [];
    },
    dispose() {
      disposed = true;
      sampled.dispose();
    },
  };
  return capture;
}
