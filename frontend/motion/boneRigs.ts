// Two-bone rigs: two straight lines on an object layer joined at one end,
// posed by placing the lower bone's tip (two-bone inverse kinematics with a
// chosen elbow side), with other artwork attached to either bone following
// it. The rig lives in the lines' `bone` and the attached artwork's
// `boneAttachment` fields; poses are ordinary keys.
import { hypot } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { BoneBinding, Layer, LayerKey, Matrix, Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { applyMatrix, multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';

const EPSILON = Number.EPSILON;
const FRAME_LIMIT = 100_000;
const WRITE_LIMIT = 33_554_432;

const LAYER_RULE = 'Bone edits require a visible, unlocked object layer outside a tween.';
const RIG_CHANGED = 'The bound endpoints or lengths changed. Remove the bindings and rebind.';
const PRECISION = 'Bone pose exceeds supported precision.';
const MOVED = 'The attached artwork changed position. Detach and reattach it before posing.';

/** Two points are the same within 64 ε of their largest magnitude. */
export function samePoint(a: Point, b: Point): boolean {
  return hypot(a.x - b.x, a.y - b.y) <= 64 * EPSILON * Math.max(1, Math.abs(a.x), Math.abs(a.y), Math.abs(b.x), Math.abs(b.y));
}

const relativelyEqual = (a: number, b: number, k: number) => Math.abs(a - b) <= k * EPSILON * Math.max(Math.abs(a), Math.abs(b));

/** The two document points of an ungrouped two-point line, or none. */
function linePoints(shape: Shape): [Point, Point] | undefined {
  if (shape.kind !== 'line' || (shape.groups?.length ?? 0) > 0 || !Array.isArray(shape.points) || shape.points.length !== 2) return undefined;
  const m = shapeMatrix(shape);
  return [applyMatrix(m, shape.points[0]), applyMatrix(m, shape.points[1])];
}

export interface Bone {
  shape: Shape;
  binding: BoneBinding;
  root: Point;
  tip: Point;
  length: number;
}

function boneOf(shape: Shape): Bone {
  const points = linePoints(shape);
  if (!points || !shape.bone) throw new Error(RIG_CHANGED);
  const root = points[shape.bone.start];
  const tip = points[1 - shape.bone.start];
  return { shape, binding: shape.bone, root, tip, length: hypot(tip.x - root.x, tip.y - root.y) };
}

/** The bone's frame [u, v, −v, u, root]: its x axis runs from root to tip. */
export function boneFrame(root: Point, tip: Point): Matrix {
  const length = hypot(tip.x - root.x, tip.y - root.y);
  const u = (tip.x - root.x) / length;
  const v = (tip.y - root.y) / length;
  return [u, v, -v, u, root.x, root.y];
}

function inverseFrame([u, v, , , x, y]: Matrix): Matrix {
  return [u, -v, v, u, -u * x - v * y, v * x - u * y];
}

/** The matrix an item takes from its attachment to a bone. */
function attachedMatrix(bone: Pick<Bone, 'root' | 'tip'>, local: Matrix): Matrix {
  return multiplyMatrix(boneFrame(bone.root, bone.tip), local);
}

/** Writes a matrix as the item's placement: `x`, `y`, `rotation` 0 and a `transform`. */
function place(shape: Shape, m: Matrix): Shape {
  const [a, b, c, d, e, f] = m.map((value) => (Object.is(value, -0) ? 0 : value)) as Matrix;
  return { ...shape, x: e, y: f, rotation: 0, transform: [a, b, c, d] };
}

/** The item's matrix re-derived from its attachment must reproduce its matrix (positions scaled by the root's size). */
function checkAttachment(shape: Shape, bone: Pick<Bone, 'root' | 'tip'>, local: Matrix, message: string): void {
  const expected = attachedMatrix(bone, local);
  const actual = shapeMatrix(shape);
  const scale = Math.max(1, Math.abs(bone.root.x), Math.abs(bone.root.y));
  const ok = actual.every((value, index) => {
    const tolerance = 256 * EPSILON * Math.max(Math.abs(value), Math.abs(expected[index]), index >= 4 ? scale : 1);
    return Number.isFinite(expected[index]) && Math.abs(value - expected[index]) <= tolerance;
  });
  if (!ok) throw new Error(message);
}

/** The rig check: the two shapes are the upper and lower bone of one rig, joined, at their bound lengths. */
function checkRig(a: Shape, b: Shape): [Bone, Bone] {
  if (!a.bone || !b.bone || a.bone.rigId !== b.bone.rigId || a.bone.role === b.bone.role) throw new Error('Select both members of the same two-bone rig.');
  const upper = boneOf(a.bone.role === 'upper' ? a : b);
  const lower = boneOf(a.bone.role === 'upper' ? b : a);
  if (!samePoint(upper.tip, lower.root)) throw new Error(RIG_CHANGED);
  for (const bone of [upper, lower]) if (!relativelyEqual(bone.length, bone.binding.length, 128)) throw new Error(RIG_CHANGED);
  return [upper, lower];
}

// ------------------------------------------------------------ the key a command acts on

export interface RigContext {
  layer: Layer;
  frame: number;
  /** A copy of the key shown at the frame. */
  key: LayerKey;
  selected: Shape[];
}

const coveredByTween = (layer: Layer, from: number, to: number) =>
  [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])].some((span) => span.start <= to && span.end >= from);

function checkLayer(layer: Layer | undefined, from: number, to: number): Layer {
  if (!layer || !layer.visible || layer.locked || layer.drawingMode === 'merge' || layer.guideLayer === true || coveredByTween(layer, from, to)) throw new Error(LAYER_RULE);
  return layer;
}

function shownKey(layer: Layer, frame: number): LayerKey | undefined {
  let shown: LayerKey | undefined;
  for (const key of layer.keys) if (key.frame <= frame) shown = key;
  return shown;
}

/** The active layer's shown key at the frame with the selected items, checked for a single-frame command. */
export function rigContext(document: Project, layerId: string, frame: number, selectedIds: readonly string[]): RigContext {
  const layer = checkLayer(document.layers.find((candidate) => candidate.id === layerId), frame, frame);
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= FRAME_LIMIT || frame >= document.duration) throw new Error('Choose a valid bone pose frame.');
  const shown = shownKey(layer, frame);
  if (!shown || shown.openMotionTween !== undefined) throw new Error('Select exactly two lines on an ordinary exposure.');
  const key = cloneJson(shown);
  const selected = selectedIds.map((id) => {
    const matches = key.shapes.filter((shape) => shape.id === id);
    if (matches.length !== 1) throw new Error('The selected bone artwork has changed.');
    return matches[0];
  });
  const probe = cloneJson(document);
  probe.layers = probe.layers.map((candidate) => (candidate.id === layerId ? { ...candidate, keys: [{ frame: 0, shapes: key.shapes }], motionSpans: undefined, liveMotionSpans: undefined } : candidate));
  try {
    validateProject(probe);
  } catch {
    throw new Error('The selected bone artwork has changed.');
  }
  return { layer, frame, key, selected };
}

/** Writes the edited key at the frame (creating it there from the shown key) unless nothing changed; answers whether it wrote. */
export function writeRigKey(context: RigContext, shapes: Shape[]): boolean {
  const { layer, frame, key } = context;
  if (JSON.stringify(shapes) === JSON.stringify(key.shapes)) return false;
  const next: LayerKey = { ...key, frame, shapes };
  const index = layer.keys.findIndex((candidate) => candidate.frame === frame);
  if (index >= 0) layer.keys[index] = next;
  else layer.keys = [...layer.keys, next].sort((a, b) => a.frame - b.frame);
  return true;
}

const replaceAll = (shapes: Shape[], changed: readonly Shape[]) => {
  const byId = new Map(changed.map((shape) => [shape.id, shape]));
  return shapes.map((shape) => byId.get(shape.id) ?? shape);
};

// ------------------------------------------------------------ commands

/** "Bind two-bone rig": the first selected line becomes the upper bone, rooted at its free end. */
export function bindRig(context: RigContext, rigId: string = newId()): Shape[] {
  const { selected } = context;
  if (selected.length !== 2 || selected[0].id === selected[1].id) throw new Error('Select exactly two bones.');
  if (selected.some((shape) => shape.bone || shape.boneAttachment)) throw new Error('Remove the existing bone bindings first.');
  const lines = selected.map((shape) => {
    const points = linePoints(shape);
    if (!points) throw new Error('Choose two ungrouped, two-point lines on an object layer.');
    if (!points.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)) || samePoint(points[0], points[1])) throw new Error('Each bone needs two distinct, finite endpoints.');
    return points;
  });
  const shared: [number, number][] = [];
  for (const i of [0, 1]) for (const j of [0, 1]) if (samePoint(lines[0][i], lines[1][j])) shared.push([i, j]);
  if (shared.length !== 1) throw new Error('The two lines must share exactly one endpoint.');
  const [joinUpper, joinLower] = shared[0];
  const length = (points: [Point, Point]) => hypot(points[1].x - points[0].x, points[1].y - points[0].y);
  const upper: Shape = { ...selected[0], bone: { rigId, role: 'upper', start: (1 - joinUpper) as 0 | 1, length: length(lines[0]) } };
  const lower: Shape = { ...selected[1], bone: { rigId, role: 'lower', start: joinLower as 0 | 1, length: length(lines[1]) } };
  return replaceAll(context.key.shapes, [upper, lower]);
}

/** "Remove bone bindings": both bones lose their binding and their attached artwork its attachment. */
export function removeRig(context: RigContext): Shape[] {
  const [a, b] = twoSelected(context);
  const [upper, lower] = checkRig(a, b);
  const rigId = upper.binding.rigId;
  const boneIds = new Set([upper.shape.id, lower.shape.id]);
  return context.key.shapes.map((shape) => {
    if (boneIds.has(shape.id)) {
      const { bone: _bone, ...rest } = shape;
      return rest;
    }
    if (shape.boneAttachment && shape.boneAttachment.rigId === rigId && boneIds.has(shape.boneAttachment.boneId)) {
      const { boneAttachment: _attachment, ...rest } = shape;
      return rest;
    }
    return shape;
  });
}

function twoSelected(context: RigContext): [Shape, Shape] {
  if (context.selected.length !== 2) throw new Error('Select both members of the same two-bone rig.');
  return [context.selected[0], context.selected[1]];
}

/** The bone and the other item of an attach or detach selection. */
function boneAndArtwork(context: RigContext): [Shape, Shape] {
  if (context.selected.length !== 2) throw new Error('Select artwork to attach or detach.');
  const bones = context.selected.filter((shape) => shape.bone);
  if (bones.length !== 1) throw new Error('Select one bound bone and one piece of artwork.');
  return [bones[0], context.selected.find((shape) => shape !== bones[0])!];
}

/** "Attach artwork to bone": the item keeps its place, expressed in the bone's frame. */
export function attachToBone(context: RigContext): Shape[] {
  const [boneShape, item] = boneAndArtwork(context);
  const partners = context.key.shapes.filter((shape) => shape.bone && shape.bone.rigId === boneShape.bone!.rigId && shape.bone.role !== boneShape.bone!.role);
  if (partners.length !== 1) throw new Error('The selected bone needs exactly one connected partner.');
  const [upper, lower] = checkRig(boneShape, partners[0]);
  if ((item.groups?.length ?? 0) > 0 || item.kind === 'symbol' || item.bone || item.drawingMode === 'merge') throw new Error('Choose ungrouped object artwork to attach to a bone.');
  if (item.boneAttachment) throw new Error('Detach the artwork before choosing another bone.');
  const bone = boneShape.bone!.role === 'upper' ? upper : lower;
  const local = multiplyMatrix(inverseFrame(boneFrame(bone.root, bone.tip)), shapeMatrix(item)).map((value) => (Object.is(value, -0) ? 0 : value)) as Matrix;
  checkAttachment(item, bone, local, MOVED);
  return replaceAll(context.key.shapes, [{ ...item, boneAttachment: { rigId: boneShape.bone!.rigId, boneId: boneShape.id, local } }]);
}

/** "Detach artwork from bone". */
export function detachFromBone(context: RigContext): Shape[] {
  const [, item] = boneAndArtwork(context);
  if (!item.boneAttachment) throw new Error('The selected artwork is not attached.');
  const { boneAttachment: _attachment, ...rest } = item;
  return replaceAll(context.key.shapes, [rest]);
}

export interface Pose {
  root: Point;
  elbow: Point;
  tip: Point;
}

/** Where the elbow and tip go for a target T and elbow side s (1 right of the target axis, −1 left). */
export function solvePose(root: Point, upperTip: Point, l1: number, l2: number, target: Point, side: number): Pose {
  if (!Number.isFinite(target.x) || !Number.isFinite(target.y) || (side !== 1 && side !== -1)) throw new Error('Enter finite tip coordinates and a valid elbow side.');
  const sum = l1 + l2;
  if (!Number.isFinite(sum)) throw new Error('Bone lengths exceed supported precision.');
  const d = { x: target.x - root.x, y: target.y - root.y };
  const h = hypot(d.x, d.y);
  const difference = Math.abs(l1 - l2);
  const r = Math.min(sum, Math.max(difference, h));
  let w: Point;
  if (h === 0) {
    const current = hypot(upperTip.x - root.x, upperTip.y - root.y);
    w = { x: (upperTip.x - root.x) / current, y: (upperTip.y - root.y) / current };
  } else w = { x: d.x / h, y: d.y / h };
  const tip = { x: root.x + w.x * r, y: root.y + w.y * r };
  let elbow = { x: root.x + w.x * l1, y: root.y + w.y * l1 };
  if (r === difference && r > 0 && l1 < l2) elbow = { x: root.x - w.x * l1, y: root.y - w.y * l1 };
  else if (difference < r && r < sum) {
    const E = l1 / sum;
    const M = l2 / sum;
    const I = r / sum;
    const c = Math.min(1, Math.max(-1, (I * I + (E - M) * (E + M)) / (2 * E * I)));
    const n = side * Math.sqrt((1 - c) * (1 + c));
    elbow = { x: root.x + l1 * (w.x * c - w.y * n), y: root.y + l1 * (w.y * c + w.x * n) };
  }
  return { root, elbow, tip };
}

/** The bone line moved rigidly so that its root and tip land on the given points. */
function moveBone(bone: Bone, root: Point, tip: Point): Shape {
  const dx = tip.x - root.x;
  const dy = tip.y - root.y;
  const length = hypot(dx, dy);
  if (length === 0 || !Number.isFinite(length)) throw new Error(PRECISION);
  const oldAngle = { x: (bone.tip.x - bone.root.x) / bone.length, y: (bone.tip.y - bone.root.y) / bone.length };
  const newAngle = { x: dx / length, y: dy / length };
  // The rotation from the old direction to the new one.
  const cos = oldAngle.x * newAngle.x + oldAngle.y * newAngle.y;
  const sin = oldAngle.x * newAngle.y - oldAngle.y * newAngle.x;
  const turn: Matrix = [cos, sin, -sin, cos, 0, 0];
  const turned = applyMatrix(turn, bone.root);
  const rigid: Matrix = [cos, sin, -sin, cos, root.x - turned.x, root.y - turned.y];
  return place(bone.shape, multiplyMatrix(rigid, shapeMatrix(bone.shape)));
}

/** Places every item attached to either bone at the bone's new frame; answers the changed items. */
function followBones(shapes: readonly Shape[], before: readonly Bone[], after: readonly Bone[]): Shape[] {
  const moved: Shape[] = [];
  for (const shape of shapes) {
    const attachment = shape.boneAttachment;
    if (!attachment || !before.some((bone) => bone.binding.rigId === attachment.rigId)) continue;
    const index = before.findIndex((bone) => bone.shape.id === attachment.boneId);
    if (index < 0 || attachment.rigId !== before[index].binding.rigId) throw new Error('An attached artwork item lost its bone. Detach and reattach it.');
    checkAttachment(shape, before[index], attachment.local, MOVED);
    moved.push(place(shape, attachedMatrix(after[index], attachment.local)));
  }
  return moved;
}

/** The key's items with the rig posed so that the lower bone's tip reaches towards the target. */
function posedShapes(shapes: readonly Shape[], a: Shape, b: Shape, target: Point, side: number): Shape[] {
  const [upper, lower] = checkRig(a, b);
  const pose = solvePose(upper.root, upper.tip, upper.length, lower.length, target, side);
  const newUpper = moveBone(upper, pose.root, pose.elbow);
  const newLower = moveBone(lower, pose.elbow, pose.tip);
  const [checkUpper, checkLower] = (() => {
    try {
      return checkRig(newUpper, newLower);
    } catch {
      throw new Error(PRECISION);
    }
  })();
  if (!samePoint(checkUpper.root, pose.root) || !samePoint(checkUpper.tip, pose.elbow) || !samePoint(checkLower.tip, pose.tip)) throw new Error(PRECISION);
  const attached = followBones(shapes, [upper, lower], [checkUpper, checkLower]);
  // An item whose placement is already where the pose puts it keeps its record, so a pose in place changes nothing.
  const moved = [newUpper, newLower, ...attached].filter((shape) => {
    const old = shapes.find((candidate) => candidate.id === shape.id)!;
    const [a, b] = [shapeMatrix(old), shapeMatrix(shape)];
    return a.some((value, index) => value !== b[index]);
  });
  return replaceAll([...shapes], moved);
}

/** "Set bone pose": the lower bone's tip placed at the target with the elbow on the chosen side. */
export function poseRig(context: RigContext, target: Point, side: number): Shape[] {
  const [a, b] = twoSelected(context);
  return posedShapes(context.key.shapes, a, b, target, side);
}

/** The elbow side of a pose: the sign of (elbow − root) × (tip − root), 0 when within 128 ε. */
function elbowSide(upper: Bone, lower: Bone): number {
  const e = { x: upper.tip.x - upper.root.x, y: upper.tip.y - upper.root.y };
  const t = { x: lower.tip.x - upper.root.x, y: lower.tip.y - upper.root.y };
  const cross = e.x * t.y - e.y * t.x;
  const scale = hypot(e.x, e.y) * hypot(t.x, t.y);
  if (Math.abs(cross) <= 128 * EPSILON * Math.max(1, scale)) return 0;
  return Math.sign(cross);
}

/** An item without its placement fields, for comparing local geometry and paint. */
function unplaced(shape: Shape): string {
  const { x: _x, y: _y, rotation: _rotation, transform: _transform, boneAttachment: _attachment, ...rest } = shape;
  return JSON.stringify(rest);
}

/**
 * "Generate in-between bone poses" between keys at frames a and b (document
 * frames): the tip moves in a straight line and each frame between gets a
 * key with the rig posed and its attachments placed.
 */
export function generateBonePoses(document: Project, layerId: string, selectedIds: readonly string[], a: number, b: number): boolean {
  const duration = document.duration;
  if (!Number.isSafeInteger(a) || !Number.isSafeInteger(b) || a < 0 || b >= duration || duration > FRAME_LIMIT || b - a < 2) {
    throw new Error('Choose two pose keyframes with at least one frame between them.');
  }
  const layer = checkLayer(document.layers.find((candidate) => candidate.id === layerId), a, b);
  const first = layer.keys.find((key) => key.frame === a);
  const last = layer.keys.find((key) => key.frame === b);
  if (!first || !last || first.openMotionTween !== undefined || last.openMotionTween !== undefined) throw new Error('Both pose endpoints must be ordinary authored keys.');
  if (layer.keys.some((key) => key.frame > a && key.frame < b)) throw new Error('Remove intermediate keys before generating bone poses.');
  const bonesOf = (key: LayerKey) => {
    const shapes = selectedIds.map((id) => key.shapes.find((shape) => shape.id === id));
    if (selectedIds.length !== 2 || shapes.some((shape) => !shape)) throw new Error('Both pose keys must include the selected bones.');
    return checkRig(shapes[0]!, shapes[1]!);
  };
  const [upperA, lowerA] = bonesOf(first);
  const [upperB, lowerB] = bonesOf(last);
  if (!samePoint(upperA.root, upperB.root)) throw new Error('Both pose keys must use the same root position.');
  const members = (key: LayerKey, upper: Bone, lower: Bone) =>
    key.shapes.every(
      (shape) =>
        shape.id === upper.shape.id ||
        shape.id === lower.shape.id ||
        (shape.boneAttachment?.rigId === upper.binding.rigId && (shape.boneAttachment.boneId === upper.shape.id || shape.boneAttachment.boneId === lower.shape.id)),
    );
  if (!members(first, upperA, lowerA) || !members(last, upperB, lowerB)) throw new Error('Both pose keys must contain only the two selected bones and their attachments.');
  for (const [x, y] of [[upperA, upperB], [lowerA, lowerB]] as const) {
    if (JSON.stringify(x.binding) !== JSON.stringify(y.binding) || unplaced(x.shape) !== unplaced(y.shape) || !relativelyEqual(x.length, y.length, 128)) {
      throw new Error('Bone endpoints must preserve the same bindings, local geometry and paint.');
    }
  }
  const layout = (key: LayerKey) => JSON.stringify(key.shapes.map((shape) => [shape.id, shape.boneAttachment ?? null, shape.bone ? null : unplaced(shape)]));
  if (layout(first) !== layout(last)) throw new Error('Both pose keys must preserve the artwork attachments, paint and stacking order.');
  const root = upperA.root;
  const from = lowerA.tip;
  const to = lowerB.tip;
  // The tip path must not pass through the root: the distance from the root to the segment must stay positive.
  const seg = { x: to.x - from.x, y: to.y - from.y };
  const segLength2 = seg.x * seg.x + seg.y * seg.y;
  const t = segLength2 === 0 ? 0 : Math.min(1, Math.max(0, ((root.x - from.x) * seg.x + (root.y - from.y) * seg.y) / segLength2));
  const nearest = { x: from.x + seg.x * t, y: from.y + seg.y * t };
  if (samePoint(nearest, root)) throw new Error('The tip path crosses the root and has no continuous elbow direction.');
  const sides = [elbowSide(upperA, lowerA), elbowSide(upperB, lowerB)];
  if (sides[0] !== 0 && sides[1] !== 0 && sides[0] !== sides[1]) throw new Error('The endpoint poses use different elbow sides.');
  if (samePoint(from, to)) return false;
  const side = sides[0] !== 0 ? sides[0] : sides[1] !== 0 ? sides[1] : 1;
  const attachments = first.shapes.some((shape) => shape.boneAttachment);
  const generated: LayerKey[] = [];
  let bytes = 0;
  const encoder = new TextEncoder();
  for (let frame = a + 1; frame < b; frame += 1) {
    const progress = (frame - a) / (b - a);
    const target = { x: from.x + (to.x - from.x) * progress, y: from.y + (to.y - from.y) * progress };
    const shapes = posedShapes(first.shapes, upperA.shape, lowerA.shape, target, side);
    const key: LayerKey = { frame, shapes };
    if (attachments) {
      bytes += encoder.encode(JSON.stringify(key)).length;
      if (bytes > WRITE_LIMIT) throw new Error('Generated bone artwork exceeds the browser write limit. Shorten the pose range.');
    }
    generated.push(key);
  }
  layer.keys = [...layer.keys, ...generated].sort((x, y) => x.frame - y.frame);
  return true;
}
