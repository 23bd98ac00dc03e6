// The captures behind route and pivot edits of one sampled root or complete
// outer group: the root trajectory capture (roots that a single-root recipe
// only translates, with their paths replaced and the span regenerated) and
// the pivot captures (the unit promoted at the frame with a new saved pivot
// on the shared key). Each reads its source once, works on its own copy and
// re-reads the source before and after every step.
import { cloneJson } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { endpointEditPivot, setEndpointPivots } from '../motion/sharedEndpoints';
import {
  captureSampledGroups,
  captureSampledRoots,
  checkedSourceText,
  ownCopyReader,
  watchSource,
  type SampledChoice,
  type SampledGroupCapture,
  type SampledSceneItem,
  type SampledSelectionOptions,
  type SampledSourceReader,
} from '../motion/sampledCapture';
import { sampledGroupMembers, type SampledOwner } from '../motion/sampledUnits';
import { keyShapesAt, promoteSampledPose } from '../motion/sampledPosePromotion';
import { admitRoute, prepareRouteTrajectories, ROUTE_TRAJECTORY_SENTENCES } from '../motion/sampledRoutePaths';

export const ROUTE_SOURCE_INVALID = 'Invalid sampled root trajectory source, revision or frame.';
export const ROUTE_SOURCE_NONFINITE = 'Sampled trajectory source contains nonfinite original values.';
export const ROUTE_CAPTURE_GONE = 'Sampled root trajectory capture is disposed or invalidated.';
export const ROUTE_SOURCE_REENTERED = 'Sampled trajectory source cannot reenter.';
export const ROUTE_SOURCE_CHANGED = 'Sampled trajectory source changed. Sample the frame again.';
export const ROOT_PIVOT_NONFINITE = 'Enter finite document pivot coordinates.';
export const GROUP_PIVOT_NONFINITE = 'Enter finite document group pivot coordinates.';
export const GROUP_PIVOT_UNCHANGED = 'Group pivot position does not change any original member.';

export interface SampledRootRouteCapture {
  readonly scene: SampledSceneItem[];
  /** Roots on tracks whose sampled key holds exactly one shape, which is ungrouped. */
  readonly choices: SampledChoice[];
  /** The root's owner, admitted for a path edit of its span. */
  resolve(layerId: string, shapeId: string): SampledOwner;
  prepareTrajectories(requests: unknown, options?: SampledSelectionOptions): Project;
  prepareTrajectory(layerId: string, shapeId: string, path: unknown, options?: SampledSelectionOptions): Project;
  dispose(): void;
}

export interface SampledRootPivotCapture {
  readonly scene: SampledSceneItem[];
  resolve(layerId: string, shapeId: string): SampledOwner;
  /** The root promoted at the frame with its pivot saved at the document point. */
  preparePivotPosition(layerId: string, shapeId: string, point: Point, options?: SampledSelectionOptions): Project;
  dispose(): void;
}

export interface SampledGroupPivotCapture extends SampledGroupCapture {
  /** The group promoted at the frame with every member not already turning about the point given it as pivot. */
  prepareGroupPivotPosition(layerId: string, shapeId: string, point: Point, options?: SampledSelectionOptions): Project;
}

/** The document point an item turns about: its saved pivot, else the centre of its bounds. */
export const ownPivot = (shape: Shape): Point => endpointEditPivot([shape]);

const near = (a: Point, b: Point) => Math.abs(a.x - b.x) <= 0.00001 && Math.abs(a.y - b.y) <= 0.00001;

/** The pivot of a unit's items in a key: their joint pivot and whether each item's own saved pivot is that point. */
export function unitPivot(shapes: readonly Shape[]): { point: Point; shared: boolean } {
  const point = endpointEditPivot(shapes);
  return { point, shared: shapes.every((shape) => shape.pivot !== undefined && near(applyMatrix(shapeMatrix(shape), shape.pivot), point)) };
}

const finitePoint = (point: unknown): point is Point =>
  typeof point === 'object' && point !== null && Number.isFinite((point as Point).x) && Number.isFinite((point as Point).y);

function runValidate(options: SampledSelectionOptions | undefined): void {
  options?.validate?.();
}

/** The root capture over its own copy of a checked source, with the source re-read around every step. */
function rootSource(reader: SampledSourceReader) {
  const first = reader();
  const text = checkedSourceText(first, ROUTE_SOURCE_INVALID, ROUTE_SOURCE_NONFINITE);
  const watch = watchSource(reader, first, text, { gone: ROUTE_CAPTURE_GONE, reentered: ROUTE_SOURCE_REENTERED, changed: ROUTE_SOURCE_CHANGED });
  validateProject(first.project);
  const project = structuredClone(first.project);
  const roots = captureSampledRoots(ownCopyReader(watch, project, first.revision, ROUTE_CAPTURE_GONE), first.frame);
  const scene = structuredClone(roots.scene);
  watch.check();
  const sampledKey = (layerId: string): Shape[] => scene.find((entry) => entry.layerId === layerId)?.key.shapes ?? [];
  /** Runs a step between two reads of the source. */
  const checked = <T>(run: () => T): T => {
    watch.check();
    const answer = run();
    watch.check();
    return answer;
  };
  const dispose = () => {
    watch.invalidate();
    roots.dispose();
  };
  return { project, roots, scene, sampledKey, checked, dispose };
}

/** The root trajectory capture of the source's frame. */
export function captureSampledRootRoutes(reader: SampledSourceReader): SampledRootRouteCapture {
  const { project, roots, scene, sampledKey, checked, dispose } = rootSource(reader);
  const choices = roots.choices.filter((choice) => {
    const key = sampledKey(choice.layerId);
    return key.length === 1 && key[0].id === choice.shapeId && (key[0].groups ?? []).length === 0;
  });
  const admitted = (layerId: string, shapeId: string) => {
    const owner = roots.resolve(layerId, shapeId);
    const route = { layerId, spanId: owner.spanId, start: owner.start, end: owner.end, shapeIds: [shapeId] };
    return { owner, route };
  };
  const resolve = (layerId: string, shapeId: string) =>
    checked(() => {
      const { owner, route } = admitted(layerId, shapeId);
      admitRoute('root', project, route);
      return owner;
    });
  const guarded = reentryGuard(ROUTE_TRAJECTORY_SENTENCES.root.reentered);
  const prepareTrajectories = (requests: unknown, options?: SampledSelectionOptions) =>
    guarded(() => checked(() => prepareRouteTrajectories('root', project, requests, options, (request) => admitted(request.layerId, request.shapeId).route)));
  return {
    scene,
    choices,
    resolve,
    prepareTrajectories,
    prepareTrajectory: (layerId, shapeId, path, options) => prepareTrajectories([{ layerId, shapeId, path }], options),
    dispose,
  };
}

/** The root pivot capture of the source's frame. */
export function captureSampledRootPivot(reader: SampledSourceReader): SampledRootPivotCapture {
  const { project, roots, scene, checked, dispose } = rootSource(reader);
  const resolve = (layerId: string, shapeId: string) => checked(() => roots.resolve(layerId, shapeId));
  return {
    scene,
    resolve,
    preparePivotPosition(layerId, shapeId, point, options) {
      if (!finitePoint(point)) throw new Error(ROOT_PIVOT_NONFINITE);
      return checked(() => {
        runValidate(options);
        const owner = roots.resolve(layerId, shapeId);
        const copy = promoteSampledPose(project, owner);
        setEndpointPivots(copy, owner.frame, [{ layerId, shapeId, point: { x: point.x, y: point.y } }]);
        validateProject(cloneJson(copy));
        runValidate(options);
        return copy;
      });
    },
    dispose,
  };
}

/** The group capture with the group pivot preparation. */
export function captureSampledGroupPivot(reader: SampledSourceReader): SampledGroupPivotCapture {
  const capture = captureSampledGroups(reader);
  return {
    get scene() {
      return capture.scene;
    },
    get choices() {
      return capture.choices;
    },
    resolveGroup: capture.resolveGroup,
    prepareGroupPromotion: capture.prepareGroupPromotion,
    prepareGroupTrajectories: capture.prepareGroupTrajectories,
    prepareGroupTrajectory: capture.prepareGroupTrajectory,
    prepareGroupPivotPosition(layerId, shapeId, point, options) {
      if (!finitePoint(point)) throw new Error(GROUP_PIVOT_NONFINITE);
      runValidate(options);
      const owner = capture.resolveGroup(layerId, shapeId);
      const copy = capture.prepareGroupPromotion(layerId, shapeId);
      const members = sampledGroupMembers(keyShapesAt(copy, layerId, owner.frame), owner.groupId);
      const changing = members.filter((member) => !near(ownPivot(member), point));
      if (changing.length === 0) throw new Error(GROUP_PIVOT_UNCHANGED);
      setEndpointPivots(
        copy,
        owner.frame,
        changing.map((member) => ({ layerId, shapeId: member.id, point: { x: point.x, y: point.y } })),
      );
      validateProject(cloneJson(copy));
      runValidate(options);
      capture.resolveGroup(layerId, shapeId);
      return copy;
    },
    dispose: capture.dispose,
  };
}
