// "Tavrin Artwork JSON": the editor's own text format for vector artwork on
// the system clipboard. A text is read only when it has exactly the listed
// keys at every level, only vector kinds, and the shapes then pass the
// document gate as the artwork of a fresh document's first key on an object
// layer, which fixes every value's range.
import { isPlainRecord } from '../base/plainData';
import { createProject } from './project';
import type { Project, Shape } from './records';
import { validateProject } from './validateProject';

export const ARTWORK_FORMAT = 'tavrin-artwork-1';
/** Largest clipboard text of the editor's formats, in characters. */
export const CLIPBOARD_TEXT_LIMIT = 16_777_216;

export const ARTWORK_MESSAGES = {
  tooLarge: 'Tavrin Artwork JSON exceeds the clipboard size limit.',
  notJson: 'Copy valid Tavrin Artwork JSON to the system clipboard.',
  wrongFormat: 'Clipboard text is not Tavrin Artwork JSON version 1.',
  unknownField: 'Unsupported field in Tavrin Artwork JSON.',
  badList: 'Invalid Tavrin Artwork JSON shape list.',
  notVector: 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.',
  badPoints: 'Invalid clipboard artwork points or contours.',
  badNodes: 'Invalid clipboard artwork nodes.',
  badContour: 'Invalid clipboard artwork contour.',
  badStops: 'Invalid clipboard gradient stops.',
} as const;

const VECTOR_KINDS = new Set(['rectangle', 'ellipse', 'line', 'path', 'brush', 'bezier', 'polygon']);
/** Fields a shape of the document may carry but clipboard artwork may not. */
const NON_VECTOR_FIELDS = new Set(['bitmap', 'text', 'symbolId', 'symbolPlayback', 'instanceName']);
const SHAPE_FIELDS = new Set([
  'id', 'kind', 'x', 'y', 'width', 'height', 'rotation', 'transform', 'pivot', 'fill', 'stroke', 'strokeWidth', 'strokeCap',
  'strokeJoin', 'points', 'nodes', 'contours', 'closed', 'cornerRadius', 'brush', 'fillEnabled', 'fillRule', 'drawingMode',
  'opacity', 'groups', 'gradient',
  // Merged paint pieces carry it; without it the editor could not read back its own copy of merge paint.
  'controlBounds',
]);
const POINT_FIELDS = new Set(['x', 'y', 'pressure', 'tiltX', 'tiltY', 'twist']);
const NODE_FIELDS = new Set([...POINT_FIELDS, 'in', 'out']);
const GRADIENT_FIELDS = new Set(['kind', 'from', 'to', 'transform', 'stops']);
const STOP_FIELDS = new Set(['offset', 'color', 'opacity']);
const BRUSH_FIELDS = new Set(['pressure', 'minimum', 'response', 'opacityProfile', 'tilt', 'twist', 'aspect', 'angle']);
const PROFILE_FIELDS = new Set(['minimum', 'response']);

function onlyFields(value: unknown, allowed: ReadonlySet<string>): boolean {
  return !isPlainRecord(value) || Object.keys(value).every((key) => allowed.has(key));
}

function eachRecord(value: unknown, check: (entry: unknown) => boolean): boolean {
  return !Array.isArray(value) || value.every(check);
}

const pointFieldsKnown = (point: unknown) => onlyFields(point, POINT_FIELDS);
const nodeFieldsKnown = (node: unknown) =>
  onlyFields(node, NODE_FIELDS) && (!isPlainRecord(node) || (pointFieldsKnown(node.in) && pointFieldsKnown(node.out)));

/** Whether every key of the shape and of its nested records is one the format lists. */
function shapeFieldsKnown(shape: unknown): boolean {
  if (!isPlainRecord(shape)) return true;
  if (!Object.keys(shape).every((key) => SHAPE_FIELDS.has(key) || NON_VECTOR_FIELDS.has(key))) return false;
  const gradient = shape.gradient;
  const brush = shape.brush;
  return (
    eachRecord(shape.points, pointFieldsKnown) &&
    pointFieldsKnown(shape.pivot) &&
    eachRecord(shape.nodes, nodeFieldsKnown) &&
    eachRecord(shape.contours, (contour) => eachRecord(contour, nodeFieldsKnown)) &&
    onlyFields(gradient, GRADIENT_FIELDS) &&
    (!isPlainRecord(gradient) ||
      (pointFieldsKnown(gradient.from) && pointFieldsKnown(gradient.to) && eachRecord(gradient.stops, (stop) => onlyFields(stop, STOP_FIELDS)))) &&
    onlyFields(brush, BRUSH_FIELDS) &&
    (!isPlainRecord(brush) || onlyFields(brush.opacityProfile, PROFILE_FIELDS))
  );
}

const isNode = (node: unknown) =>
  isPlainRecord(node) && (node.in === undefined || isPlainRecord(node.in)) && (node.out === undefined || isPlainRecord(node.out));

/** The structural checks of one shape, in the format's order of messages. */
function checkShapeStructure(shape: Record<string, unknown>): void {
  if (!Array.isArray(shape.points) || !shape.points.every(isPlainRecord) || (shape.pivot !== undefined && !isPlainRecord(shape.pivot))) {
    throw new Error(ARTWORK_MESSAGES.badPoints);
  }
  if (shape.contours !== undefined && !Array.isArray(shape.contours)) throw new Error(ARTWORK_MESSAGES.badPoints);
  if (shape.nodes !== undefined && (!Array.isArray(shape.nodes) || !shape.nodes.every(isNode))) throw new Error(ARTWORK_MESSAGES.badNodes);
  if (Array.isArray(shape.contours) && !shape.contours.every((contour) => Array.isArray(contour) && contour.every(isNode))) {
    throw new Error(ARTWORK_MESSAGES.badContour);
  }
  const gradient = shape.gradient;
  if (gradient !== undefined && (!isPlainRecord(gradient) || !Array.isArray(gradient.stops) || !gradient.stops.every(isPlainRecord))) {
    throw new Error(ARTWORK_MESSAGES.badStops);
  }
}

/** A fresh document whose first layer draws objects and holds the artwork at frame 0. */
export function artworkGateDocument(shapes: unknown[]): Project {
  const project = createProject('Clipboard');
  project.layers[0].drawingMode = 'object';
  project.layers[0].keys[0].shapes = shapes as Shape[];
  return project;
}

/** Whether every key of every shape of a list, nested records included, is one the format lists. */
export function artworkFieldsKnown(artwork: unknown): boolean {
  return !Array.isArray(artwork) || artwork.every(shapeFieldsKnown);
}

/**
 * The kind and structure checks of an artwork list after its fields are
 * known: vector kinds only, then points, nodes, contours and gradient stops.
 */
export function checkArtworkShapes(artwork: readonly Record<string, unknown>[]): void {
  for (const shape of artwork) {
    if (!VECTOR_KINDS.has(shape.kind as string) || Object.keys(shape).some((key) => NON_VECTOR_FIELDS.has(key))) {
      throw new Error(ARTWORK_MESSAGES.notVector);
    }
  }
  for (const shape of artwork) checkShapeStructure(shape);
}

/** Checks a parsed artwork record; answers its shapes as a deep copy. */
function checkArtworkRecord(value: unknown): Shape[] {
  if (!isPlainRecord(value) || value.format !== ARTWORK_FORMAT) throw new Error(ARTWORK_MESSAGES.wrongFormat);
  const artwork = value.artwork;
  if (!Object.keys(value).every((key) => key === 'format' || key === 'artwork') || !artworkFieldsKnown(artwork)) {
    throw new Error(ARTWORK_MESSAGES.unknownField);
  }
  if (!Array.isArray(artwork) || artwork.length === 0 || !artwork.every(isPlainRecord)) throw new Error(ARTWORK_MESSAGES.badList);
  checkArtworkShapes(artwork);
  return validateProject(artworkGateDocument(artwork)).layers[0].keys[0].shapes;
}

/** The shapes of a "Tavrin Artwork JSON" text, or the first rule it breaks. */
export function decodeArtworkClipboard(text: string): Shape[] {
  if (text.length > CLIPBOARD_TEXT_LIMIT) throw new Error(ARTWORK_MESSAGES.tooLarge);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(ARTWORK_MESSAGES.notJson);
  }
  return checkArtworkRecord(value);
}

/** The "Tavrin Artwork JSON" text of shapes, which must pass the same checks as a text read back. */
export function encodeArtworkClipboard(shapes: readonly Shape[]): string {
  const text = JSON.stringify({ format: ARTWORK_FORMAT, artwork: shapes });
  if (text.length > CLIPBOARD_TEXT_LIMIT) throw new Error(ARTWORK_MESSAGES.tooLarge);
  checkArtworkRecord(JSON.parse(text));
  return text;
}
