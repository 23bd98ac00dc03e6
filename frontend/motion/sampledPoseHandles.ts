// The pose handles of a sampled stage's picked unit or complete group, placed
// and hit the same way on every sampled stage: the rotation knob turned by an
// angle, the scale squares at factors and the skew diamonds with the sheared
// box at a shear, all in canvas-box pixels; skew handles hide the other two.
// A press takes a skew diamond, else the nearest scale handle (an edge over a
// coinciding corner), else the knob. Which values a stage shows its handles
// at, how it paints them and what a drag of one writes stay the stage's own.
import { nearestHandle, preferEdgeHandle, rotationKnob, scaleHandles, shearedCorners, skewHandles, type Box, type PlacedHandle, type Point, type ScaleHandleId, type SkewHandleId } from './sampledHandleGeometry';
import type { StageView } from './sampledStageView';
import { canvasPointOf } from './selectionSetHandles';

/** The picked artwork's joint box and pivot in document units. */
export interface PoseFrame {
  box: Box;
  pivot: Point;
}

/** Which pose handles are shown. */
export interface PoseHandleKinds {
  rotation: boolean;
  scale: boolean;
  skew: boolean;
}

/** The values the handles are placed at: the knob's angle, the scale factors, the shear axis and angle. */
export interface PoseHandleValues {
  degrees: number;
  factors: Point;
  skewAxis: 'x' | 'y';
  skewDegrees: number;
}

/** The placed pose handles in canvas-box pixels; a kind that is not shown is absent. */
export interface PoseHandles {
  rotation?: { center: Point; knob: Point };
  scale?: PlacedHandle<ScaleHandleId>[];
  skew?: { handles: PlacedHandle<SkewHandleId>[]; outline: Point[] };
}

/** The handle a press takes. */
export type PoseHandleHit = { kind: 'skew'; handle: PlacedHandle<SkewHandleId> } | { kind: 'scale'; handle: PlacedHandle<ScaleHandleId> } | { kind: 'rotation'; knob: Point };

/** Places the shown handles of a frame at the values; with skew shown, only the skew diamonds and the sheared outline. */
export function placePoseHandles(frame: PoseFrame, view: StageView, kinds: PoseHandleKinds, values: PoseHandleValues): PoseHandles {
  const toCanvas = (point: Point) => canvasPointOf(view, point);
  const placed = <Id extends string>(handles: { id: Id; point: Point }[]) => handles.map((handle) => ({ id: handle.id, point: toCanvas(handle.point) }));
  const { box, pivot } = frame;
  if (kinds.skew) {
    return {
      skew: {
        handles: placed(skewHandles(box, pivot, values.skewAxis, values.skewDegrees)),
        outline: shearedCorners(box, pivot, values.skewAxis, values.skewDegrees).map(toCanvas),
      },
    };
  }
  const handles: PoseHandles = {};
  if (kinds.scale) handles.scale = placed(scaleHandles(box, pivot, values.factors));
  if (kinds.rotation) {
    const center = toCanvas(pivot);
    handles.rotation = { center, knob: rotationKnob(center, { width: view.cssWidth, height: view.cssHeight }, values.degrees) };
  }
  return handles;
}

/** The handle a press (canvas-box pixels) takes: a skew diamond, else the nearest scale handle, else the knob; null when it misses them all. */
export function poseHandleAt(handles: PoseHandles, press: Point): PoseHandleHit | null {
  const skew = nearestHandle(handles.skew?.handles ?? [], press);
  if (skew !== null) return { kind: 'skew', handle: skew };
  const scale = nearestHandle(handles.scale ?? [], press, preferEdgeHandle);
  if (scale !== null) return { kind: 'scale', handle: scale };
  const knob = handles.rotation?.knob;
  return knob !== undefined && nearestHandle([{ id: 'knob', point: knob }], press) !== null ? { kind: 'rotation', knob } : null;
}
