// The signature of an endpoint shape: what must be identical at both ends of a
// motion once the position, rotation, opacity, instance properties and every
// enabled option are blanked. Two shapes match when their texts are equal.
import { cloneJson, isRegisteredSnapshot } from '../base/plainData';
import type { MotionSpanOptions } from '../document/motionRecords';
import type { ContourPoint, Shape } from '../document/records';
import { morphForm } from '../geometry/morphForms';
import { outlineFromBox } from '../geometry/shapeKinds/shapeKindTable';

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

function blankNodes(nodes: ContourPoint[]): void {
  for (const node of nodes) {
    node.x = 0;
    node.y = 0;
    if (node.in) node.in = { x: 0, y: 0 };
    if (node.out) node.out = { x: 0, y: 0 };
  }
}

/** JSON text with the keys of every record sorted. */
function sortedJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(sortedJson).join(',')}]`;
  if (typeof value === 'object' && value !== null) {
    const record = value as Record<string, unknown>;
    const keys = Object.keys(record)
      .filter((key) => record[key] !== undefined)
      .sort();
    return `{${keys.map((key) => `${JSON.stringify(key)}:${sortedJson(record[key])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

/** The options a signature reads, as one text. */
const SIGNATURE_OPTIONS = ['strokeColor', 'strokeWidth', 'nodes', 'primitives', 'gradientGeometry', 'gradientBasis', 'affine', 'pivots', 'paint'] as const;

/** Signatures of frozen snapshot shapes by the options they were taken with. */
const remembered = new WeakMap<object, Map<string, string>>();

export function motionSignature(source: Shape, options: MotionSpanOptions): string {
  if (!isRegisteredSnapshot(source)) return signatureOf(source, options);
  const flags = SIGNATURE_OPTIONS.map((name) => (options[name] ? '1' : '0')).join('');
  let known = remembered.get(source);
  if (!known) {
    known = new Map();
    remembered.set(source, known);
  }
  let signature = known.get(flags);
  if (signature === undefined) {
    signature = signatureOf(source, options);
    known.set(flags, signature);
  }
  return signature;
}

function signatureOf(source: Shape, options: MotionSpanOptions): string {
  const shape = cloneJson(source) as Shape & Record<string, unknown>;
  shape.x = 0;
  shape.y = 0;
  shape.rotation = 0;
  delete shape.opacity;
  if (isInstance(shape)) {
    delete shape.symbolPlayback;
    delete shape.instanceName;
    delete shape.instanceTint;
    delete shape.instanceBlur;
    delete shape.instanceBlend;
  }
  if (options.strokeColor) shape.stroke = '#000000';
  if (options.strokeWidth) shape.strokeWidth = 0;
  if (options.nodes) {
    if (shape.nodes) blankNodes(shape.nodes);
    for (const contour of shape.contours ?? []) blankNodes(contour);
  }
  if (options.primitives && outlineFromBox(shape)) {
    shape.width = 0;
    shape.height = 0;
    delete shape.cornerRadius;
  }
  const gradient = shape.gradient;
  if (gradient) {
    if (options.gradientGeometry) {
      gradient.from = { x: 0, y: 0 };
      gradient.to = { x: 0, y: 0 };
      for (const stop of gradient.stops) stop.offset = 0;
    }
    if (options.gradientBasis) delete gradient.transform;
  }
  if (options.affine) delete shape.transform;
  if (options.pivots) delete shape.pivot;
  if (options.paint) {
    shape.fill = '#000000';
    shape.stroke = '#000000';
    for (const stop of gradient?.stops ?? []) {
      stop.color = '#000000';
      delete stop.opacity;
    }
  }
  return sortedJson(shape);
}

/**
 * What a shape tween compares to pair a start item with an end item: the signature of their node forms with the nodes
 * themselves left out (their contour count and closure stay), and so are the item's identity, box and pivot. So two
 * drawn outlines of the same kind of paint and closure pair whatever their node counts.
 */
export function morphPairingSignature(shape: Shape, options: MotionSpanOptions): string {
  const form = cloneJson(morphForm(shape)) as Shape;
  form.id = '';
  delete form.pivot;
  delete form.controlBounds;
  form.width = 0;
  form.height = 0;
  if (form.nodes) form.nodes = [];
  if (form.contours) form.contours = form.contours.map(() => []);
  return motionSignature(form, options);
}
