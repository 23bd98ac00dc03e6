// Anchors and handles of sampled Bezier paths and even-odd compound polygons:
// a capture of one frame strictly inside remembered spans that resolves one
// anchor or one handle of a picked root's generated pose, and prepares its
// move on a detached copy: the span is promoted at the frame, the point is
// moved on the new shared key (which refreshes both spans) and the copy is
// answered for publication. The four kinds of point ("twins") share one
// resolution and one preparation; their differences are the table below.
import { cloneJson, isThenable } from '../base/plainData';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { promoteMotionPose } from '../motion/rememberedSplit';
import { sampledDocumentPoint, sampledPointRings, sampledRingPoints, type SampledRingPoint } from '../motion/sampledPointRings';
import { moveSharedEndpointNodes, moveSharedEndpointTangents } from '../motion/sharedEndpointCurves';
import {
  captureSampledRoots,
  checkedSourceText,
  ownCopyReader,
  watchSource,
  type SampledChoice,
  type SampledSceneItem,
  type SampledSourceReader,
} from '../motion/sampledCapture';
import type { SampledOwner } from '../motion/sampledUnits';

/** Bezier anchor, Bezier handle, compound-contour anchor, compound-contour handle. */
export type SampledPointTwin = 'node' | 'tangent' | 'compound-anchor' | 'compound';

export type HandlePart = 'in' | 'out';

/** What tells the twins apart: where the point lives, its sentences and its labels. */
export interface SampledPointTwinTraits {
  /** The point lies on a ring of `contours` (else on `nodes`). */
  compound: boolean;
  /** The point is a handle (else an anchor). */
  handle: boolean;
  /** The refusal of a resolution whose shape or point does not exist. */
  unresolved: string;
  /** The refusal of a non-finite point. */
  nonfinite: string;
  commitLabel: string;
  /** The undo label of a release; handle twins name a coupled release with `pairedReleaseLabel`. */
  releaseLabel: string;
  pairedReleaseLabel?: string;
  /** A release that no longer belongs to the drag's stage, options, selection or drafts. */
  releaseChanged: string;
  /** A drag preview request that is not a finite point. */
  invalidPreview: string;
  /** Compound numbers outside the rings or nodes; a Bezier node number beyond the count selects nothing silently. */
  outOfRange?: string;
  /** A fresh resolution no longer matches the chosen numbers. */
  selectionChanged: string;
  /** Missing selection or drafts that are not finite or do not differ from the point. */
  unusable: string;
  /** Selection, drafts, revision, input counter or coupling moved after preparation started. */
  stale: string;
  /** The snapshot's resolution has another node or ring count or another span. */
  topology: string;
  /** A drag's press finds other node or ring counts on a fresh resolution. */
  pressTopology: string;
  /** A drag no longer holds what its press recorded. */
  capture: string;
  /** A drag's view or canvas box moved. */
  view: string;
  /** A drag's pointer maps to no finite document point. */
  pointer: string;
  /** A drag's document text changed under it. */
  gesture: string;
  /** Other artwork lies on top of the point; anchors of plain Bezier paths stay draggable under artwork. */
  foreground?: string;
}

export const SAMPLED_POINT_TWINS: Record<SampledPointTwin, SampledPointTwinTraits> = {
  node: {
    compound: false,
    handle: false,
    unresolved: 'Choose an original sampled Bezier node.',
    nonfinite: 'Enter finite document node coordinates.',
    commitLabel: 'Promote and position sampled Bezier node',
    releaseLabel: 'Promote and position sampled node on release',
    releaseChanged: 'The sampled node release changed. Pick it again before authoring.',
    invalidPreview: 'Invalid anchor preview request.',
    selectionChanged: 'The sampled node selection changed.',
    unusable: 'Choose an original sampled node and a changed finite position.',
    stale: 'The sampled node or target changed.',
    topology: 'The original sampled node topology changed.',
    pressTopology: 'The original node topology changed.',
    capture: 'The sampled node capture changed.',
    view: 'The sampled node view changed.',
    pointer: 'Invalid anchor pointer coordinates.',
    gesture: 'The original anchor gesture changed.',
  },
  tangent: {
    compound: false,
    handle: true,
    unresolved: 'Choose an existing original single-contour Bezier handle.',
    nonfinite: 'Enter finite document tangent coordinates.',
    commitLabel: 'Promote and position sampled Bezier tangent',
    releaseLabel: 'Promote and position sampled tangent on release',
    pairedReleaseLabel: 'Promote and position paired sampled tangent on release',
    releaseChanged: 'The sampled tangent release changed. Pick it again before authoring.',
    invalidPreview: 'Invalid tangent preview request.',
    selectionChanged: 'The sampled tangent selection changed.',
    unusable: 'Choose an existing original tangent and a changed finite position.',
    stale: 'The sampled tangent or target changed.',
    topology: 'The original sampled tangent topology changed.',
    pressTopology: 'The original tangent topology changed.',
    capture: 'The sampled tangent capture changed.',
    view: 'The sampled tangent view changed.',
    pointer: 'Invalid tangent pointer coordinates.',
    gesture: 'The original tangent gesture changed.',
    foreground: 'Foreground artwork owns this tangent position.',
  },
  'compound-anchor': {
    compound: true,
    handle: false,
    unresolved: 'Choose an original sampled compound contour node.',
    nonfinite: 'Enter finite document node coordinates.',
    commitLabel: 'Promote and position sampled compound anchor',
    releaseLabel: 'Promote and position sampled compound anchor on release',
    releaseChanged: 'The sampled compound anchor release changed. Pick it again before authoring.',
    invalidPreview: 'Invalid compound anchor preview request.',
    outOfRange: 'Choose an original compound contour and anchor.',
    selectionChanged: 'The sampled node selection changed.',
    unusable: 'Choose an original compound anchor and changed finite position.',
    stale: 'The compound anchor or target changed.',
    topology: 'The original compound anchor topology changed.',
    pressTopology: 'The original compound anchor topology changed.',
    capture: 'The sampled compound anchor capture changed.',
    view: 'The sampled compound anchor view changed.',
    pointer: 'Invalid compound anchor pointer coordinates.',
    gesture: 'The original compound anchor gesture changed.',
    foreground: 'Foreground artwork owns this compound anchor position.',
  },
  compound: {
    compound: true,
    handle: true,
    unresolved: 'Choose an existing original compound contour and Bezier handle.',
    nonfinite: 'Enter finite document tangent coordinates.',
    commitLabel: 'Promote and position sampled compound tangent',
    releaseLabel: 'Promote and position sampled compound tangent on release',
    releaseChanged: 'The sampled compound tangent release changed. Pick it again before authoring.',
    invalidPreview: 'Invalid compound tangent preview request.',
    outOfRange: 'Choose an original compound contour and node.',
    selectionChanged: 'The compound tangent selection changed.',
    unusable: 'Choose an existing compound tangent and a changed finite position.',
    stale: 'The compound tangent or target changed.',
    topology: 'The original compound topology changed.',
    pressTopology: 'The original compound topology changed.',
    capture: 'The sampled compound tangent capture changed.',
    view: 'The sampled compound view changed.',
    pointer: 'Invalid compound tangent pointer coordinates.',
    gesture: 'The original compound tangent gesture changed.',
    foreground: 'Foreground artwork owns this compound tangent position.',
  },
};

export const NODE_SOURCE_INVALID = 'Invalid sampled node source, revision or frame.';
export const NODE_SOURCE_NONFINITE = 'Sampled node source contains nonfinite original values.';
export const NODE_SOURCE_CHANGED = 'Sampled node source changed. Sample the frame again.';
export const NODE_SOURCE_REENTERED = 'Sampled node source cannot reenter.';
export const NODE_CAPTURE_GONE = 'Sampled node capture is disposed or invalidated.';
export const NODE_VALIDATE_SYNCHRONOUS = 'Sampled node validation must be synchronous.';
export const EXPLICIT_COUPLING = 'Choose an explicit boolean tangent coupling mode.';

/** One point of a sampled shape: a ring (compound twins only), a node and, for handles, its part. */
export interface SampledPointTarget {
  layerId: string;
  shapeId: string;
  contour?: number;
  node: number;
  part?: HandlePart;
}

/** A resolved point: the owner of the span, where the point lies, its topology and its document position. */
export interface SampledPointOwner extends SampledOwner {
  twin: SampledPointTwin;
  nodeIndex: number;
  nodeCount: number;
  contourIndex?: number;
  contourCount?: number;
  part?: HandlePart;
  /** The anchor, or the handle, in document coordinates. */
  point: Point;
}

export interface SampledPointOptions {
  /** Called synchronously before and after the resolutions of a preparation. */
  validate?: () => void;
  /** A handle edit turns the node's opposite handle to point away, keeping its document-space length. */
  coupled?: boolean;
}

export interface SampledNodeCapture {
  readonly scene: SampledSceneItem[];
  readonly choices: SampledChoice[];
  resolveNode(layerId: string, shapeId: string, nodeIndex: number): SampledPointOwner;
  resolveTangent(layerId: string, shapeId: string, nodeIndex: number, part: HandlePart): SampledPointOwner;
  resolveCompoundNode(layerId: string, shapeId: string, contour: number, node: number): SampledPointOwner;
  resolveCompoundTangent(layerId: string, shapeId: string, contour: number, node: number, part: HandlePart): SampledPointOwner;
  /** Resolves a target of the given twin. */
  resolvePoint(twin: SampledPointTwin, target: SampledPointTarget): SampledPointOwner;
  prepareNodePosition(target: SampledPointTarget, point: Point, options?: SampledPointOptions): Project;
  prepareTangentPosition(target: SampledPointTarget, point: Point, options?: SampledPointOptions): Project;
  prepareCompoundNodePosition(target: SampledPointTarget, point: Point, options?: SampledPointOptions): Project;
  prepareCompoundTangentPosition(target: SampledPointTarget, point: Point, options?: SampledPointOptions): Project;
  /** Prepares a target of the given twin. */
  preparePointPosition(twin: SampledPointTwin, target: SampledPointTarget, point: Point, options?: SampledPointOptions): Project;
  dispose(): void;
}

const index = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** Whether the shape is one a twin can address at all. */
export function sampledPointShape(shape: Shape | undefined, twin: SampledPointTwin): boolean {
  return sampledPointRings(shape, SAMPLED_POINT_TWINS[twin].compound) !== undefined;
}

/** The anchor or handle of a shape in document coordinates, with the ring and node counts; throws the twin's sentence when it does not exist. */
export function locateSampledPoint(shape: Shape | undefined, twin: SampledPointTwin, target: Pick<SampledPointTarget, 'contour' | 'node' | 'part'>) {
  const traits = SAMPLED_POINT_TWINS[twin];
  const rings = sampledPointRings(shape, traits.compound);
  const contour = traits.compound ? target.contour : 0;
  if (rings === undefined || !index(contour) || !index(target.node)) throw new Error(traits.unresolved);
  if (traits.handle && target.part !== 'in' && target.part !== 'out') throw new Error(traits.unresolved);
  const ring = rings[contour];
  const node = ring?.[target.node];
  const local = traits.handle ? node?.[target.part!] : node;
  if (local === undefined) throw new Error(traits.unresolved);
  return { point: sampledDocumentPoint(shape!, local), nodeCount: ring.length, contourCount: rings.length, contour };
}

/** A point a press on the stage can hit: its numbers and its document position. */
/** A point of a twin a press can hit; a handle carries the anchor it hangs from. */
export type SampledPointSpot = SampledRingPoint;

/**
 * The points of a twin a press can hit, in the order that breaks equal distances: for anchors every node of every
 * ring (lower ring, then lower node first); for handles the existing "in" and "out" handles of the chosen node, and
 * with coupling only when both exist.
 */
export function sampledPointSpots(shape: Shape | undefined, twin: SampledPointTwin, chosen: { contour?: number; node: number } | null, coupled = false): SampledPointSpot[] {
  const traits = SAMPLED_POINT_TWINS[twin];
  const points = sampledRingPoints(shape, traits.compound, traits.handle);
  if (!traits.handle) return points;
  if (chosen === null) return [];
  const contour = traits.compound ? (chosen.contour ?? -1) : 0;
  const own = points.filter((spot) => spot.contour === contour && spot.node === chosen.node);
  return coupled && own.length < 2 ? [] : own;
}

/** The node's index counted across every ring of the shape, as subselection addresses it. */
export function flatNodeIndex(shape: Shape, contour: number | undefined, node: number): number {
  if (contour === undefined || !shape.contours) return node;
  return shape.contours.slice(0, contour).reduce((sum, ring) => sum + ring.length, node);
}

/** Calls a caller's validator, which must answer synchronously. */
function runValidate(validate: (() => void) | undefined): void {
  if (validate === undefined) return;
  const answer: unknown = validate();
  if (isThenable(answer)) {
    (answer as PromiseLike<unknown>).then(undefined, () => undefined);
    throw new Error(NODE_VALIDATE_SYNCHRONOUS);
  }
}

const finitePoint = (point: unknown): point is Point =>
  typeof point === 'object' && point !== null && Number.isFinite((point as Point).x) && Number.isFinite((point as Point).y);

/** The node capture of the source's frame, built on the root capture over a structured copy. */
export function captureSampledNodes(reader: SampledSourceReader): SampledNodeCapture {
  const first = reader();
  const text = checkedSourceText(first, NODE_SOURCE_INVALID, NODE_SOURCE_NONFINITE);
  const { project: source, revision, frame } = first;
  const watch = watchSource(reader, first, text, { gone: NODE_CAPTURE_GONE, reentered: NODE_SOURCE_REENTERED, changed: NODE_SOURCE_CHANGED });
  validateProject(source);
  const project = structuredClone(source);
  const roots = captureSampledRoots(ownCopyReader(watch, project, revision, NODE_CAPTURE_GONE), frame);
  const scene = structuredClone(roots.scene);
  watch.check();

  const sampledShape = (layerId: string, shapeId: string) => scene.find((entry) => entry.layerId === layerId)?.key.shapes.find((shape) => shape.id === shapeId);

  function resolvePoint(twin: SampledPointTwin, target: SampledPointTarget): SampledPointOwner {
    watch.check();
    const traits = SAMPLED_POINT_TWINS[twin];
    const { layerId, shapeId } = target ?? ({} as SampledPointTarget);
    const owner = roots.resolve(layerId, shapeId);
    const located = locateSampledPoint(sampledShape(layerId, shapeId), twin, target);
    const resolved: SampledPointOwner = { ...owner, twin, nodeIndex: target.node, nodeCount: located.nodeCount, point: located.point };
    if (traits.compound) {
      resolved.contourIndex = located.contour;
      resolved.contourCount = located.contourCount;
    }
    if (traits.handle) resolved.part = target.part;
    watch.check();
    return resolved;
  }

  function preparePointPosition(twin: SampledPointTwin, target: SampledPointTarget, point: Point, options: SampledPointOptions = {}): Project {
    const traits = SAMPLED_POINT_TWINS[twin];
    const owner = resolvePoint(twin, target);
    runValidate(options.validate);
    const again = () => JSON.stringify(resolvePoint(twin, target)) === JSON.stringify(owner);
    if (!again()) throw new Error(traits.selectionChanged);
    if (!finitePoint(point)) throw new Error(traits.nonfinite);
    if (options.coupled !== undefined && typeof options.coupled !== 'boolean') throw new Error(EXPLICIT_COUPLING);
    const copy = cloneJson(project);
    promoteMotionPose(copy, [owner.layerId], owner.start, owner.end, owner.frame);
    const request = { layerId: owner.layerId, shapeId: owner.shapeId, nodeIndex: owner.nodeIndex, position: { x: point.x, y: point.y }, ...(traits.compound ? { contourIndex: owner.contourIndex } : {}) };
    if (traits.handle) moveSharedEndpointTangents(copy, owner.frame, [{ ...request, part: owner.part!, ...(options.coupled === undefined ? {} : { coupled: options.coupled }) }]);
    else moveSharedEndpointNodes(copy, owner.frame, [request]);
    validateProject(copy);
    runValidate(options.validate);
    if (!again()) throw new Error(traits.selectionChanged);
    return copy;
  }

  return {
    scene,
    choices: roots.choices,
    resolvePoint,
    resolveNode: (layerId, shapeId, node) => resolvePoint('node', { layerId, shapeId, node }),
    resolveTangent: (layerId, shapeId, node, part) => resolvePoint('tangent', { layerId, shapeId, node, part }),
    resolveCompoundNode: (layerId, shapeId, contour, node) => resolvePoint('compound-anchor', { layerId, shapeId, contour, node }),
    resolveCompoundTangent: (layerId, shapeId, contour, node, part) => resolvePoint('compound', { layerId, shapeId, contour, node, part }),
    preparePointPosition,
    prepareNodePosition: (target, point, options) => preparePointPosition('node', target, point, options),
    prepareTangentPosition: (target, point, options) => preparePointPosition('tangent', target, point, options),
    prepareCompoundNodePosition: (target, point, options) => preparePointPosition('compound-anchor', target, point, options),
    prepareCompoundTangentPosition: (target, point, options) => preparePointPosition('compound', target, point, options),
    dispose() {
      watch.invalidate();
      roots.dispose();
    },
  };
}
