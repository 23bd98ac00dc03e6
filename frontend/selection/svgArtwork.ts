// The editable subset of SVG: a parsed document walked depth-first into
// shapes of the document model, with presentation inherited from groups,
// transforms accumulated onto each shape and every unsupported feature
// refused with the sentence the user reads.
import { newId } from '../document/project';
import type { ContourPoint, Matrix, Shape } from '../document/records';
import { MODEL_NUMBER_LIMIT } from '../document/records';
import { applyMatrix, multiplyMatrix } from '../geometry/shapeMatrix';
import { parseSvgPaint, type SvgColor, type SvgPaint } from './svgColors';
import { parsePathData, SubpathBuilder, type SvgSubpath } from './svgPaths';
import { INVALID_NUMBER, parseLength, parseNumber, parseNumberList, parseTransform, svgViewport } from './svgValues';

export const SVG_NAMESPACE = 'http://www.w3.org/2000/svg';

/**
 * An element of the parsed document: its name, the qualified names of its
 * attributes as written, their values read one by one by name, and its
 * element children.
 */
export interface SvgNode {
  namespaceURI: string | null;
  localName: string;
  attributeNames: readonly string[];
  attribute(name: string): string | null;
  children: readonly SvgNode[];
}

export interface SvgArtwork {
  width: number;
  height: number;
  shapes: Shape[];
}

const MAX_UNITS = 100_000;
const MAX_GROUP_DEPTH = 32;
/** Far above what drawing programs write on one element; bounds the name checks of each element. */
export const MAX_SVG_ATTRIBUTES = 256;
const SETTINGS = 'Unsupported SVG fill or stroke settings.';
const SKIPPED = new Set(['title', 'desc', 'metadata', 'defs']);
const DESCRIPTIVE = new Set(['title', 'desc', 'metadata']);
const DRAWN = new Set(['path', 'line', 'polygon', 'polyline', 'rect', 'circle', 'ellipse']);
const PRESENTATION = new Set([
  'fill', 'stroke', 'color', 'fill-rule', 'fill-opacity', 'stroke-opacity', 'opacity', 'stroke-width',
  'stroke-linecap', 'stroke-linejoin', 'display', 'visibility',
]);
const EFFECTS = [
  'clip-path', 'mask', 'filter', 'marker', 'marker-start', 'marker-mid', 'marker-end', 'stroke-dasharray',
  'stroke-dashoffset', 'vector-effect', 'paint-order',
];
const EFFECT_SET = new Set(EFFECTS);
const MITER_LIMIT = 'stroke-miterlimit';
const MITER_REFUSAL = 'Only the default SVG miter limit is supported.';
/**
 * Style properties that only lay out or shape text. Drawing programs write
 * them on every path; they change nothing a path draws, and a text element
 * that would use them is refused on its own.
 */
const TEXT_ONLY = new Set([
  'font', 'font-family', 'font-size', 'font-size-adjust', 'font-stretch', 'font-style', 'font-variant',
  'font-variant-caps', 'font-variant-east-asian', 'font-variant-ligatures', 'font-variant-numeric',
  'font-variant-position', 'font-variant-alternates', 'font-weight', 'font-kerning', 'font-feature-settings',
  'font-variation-settings', 'font-synthesis', 'line-height', 'letter-spacing', 'word-spacing', 'text-anchor',
  'text-align', 'text-align-last', 'text-indent', 'text-transform', 'text-orientation', 'writing-mode',
  'direction', 'unicode-bidi', 'baseline-shift', 'dominant-baseline', 'alignment-baseline', 'white-space',
  'glyph-orientation-horizontal', 'glyph-orientation-vertical', '-inkscape-font-specification',
]);

interface Presentation {
  fill: SvgPaint;
  stroke: SvgPaint;
  color: SvgPaint;
  fillRule: 'nonzero' | 'evenodd';
  fillOpacity: number;
  strokeOpacity: number;
  opacity: number;
  strokeWidth: number;
  cap: 'butt' | 'round' | 'square';
  join: 'miter' | 'round' | 'bevel';
  display: string;
  visibility: string;
}

const INITIAL: Presentation = {
  fill: { hex: '#000000', alpha: 1 },
  stroke: 'none',
  color: { hex: '#000000', alpha: 1 },
  fillRule: 'nonzero',
  fillOpacity: 1,
  strokeOpacity: 1,
  opacity: 1,
  strokeWidth: 1,
  cap: 'butt',
  join: 'miter',
  display: 'inline',
  visibility: 'visible',
};

const clampUnit = (value: number) => Math.min(1, Math.max(0, value));

function opacityValue(text: string): number {
  const trimmed = text.trim();
  return clampUnit(trimmed.endsWith('%') ? parseNumber(trimmed.slice(0, -1)) / 100 : parseNumber(trimmed));
}

function oneOf<T extends string>(text: string, allowed: readonly T[]): T {
  const value = text.trim() as T;
  if (!allowed.includes(value)) throw new Error(SETTINGS);
  return value;
}

/** Applies one declared property (from an attribute or the style attribute). */
function declare(state: Presentation, property: string, text: string): void {
  if (text.trim() === 'inherit') return;
  switch (property) {
    case 'fill':
      state.fill = parseSvgPaint(text);
      break;
    case 'stroke':
      state.stroke = parseSvgPaint(text);
      break;
    case 'color':
      state.color = parseSvgPaint(text);
      break;
    case 'fill-rule':
      state.fillRule = oneOf(text, ['nonzero', 'evenodd']);
      break;
    case 'fill-opacity':
      state.fillOpacity = opacityValue(text);
      break;
    case 'stroke-opacity':
      state.strokeOpacity = opacityValue(text);
      break;
    case 'opacity':
      state.opacity = opacityValue(text);
      break;
    case 'stroke-width': {
      const width = parseLength(text);
      if (width < 0 || width > 200) throw new Error(SETTINGS);
      state.strokeWidth = width;
      break;
    }
    case 'stroke-linecap':
      state.cap = oneOf(text, ['butt', 'round', 'square']);
      break;
    case 'stroke-linejoin':
      state.join = oneOf(text, ['miter', 'round', 'bevel']);
      break;
    case 'display':
      state.display = text.trim();
      break;
    default:
      state.visibility = text.trim();
  }
}

/** Refuses an effect other than "none" and a miter limit other than 4, written as an attribute or in the style attribute. */
function checkEffect(property: string, value: string): void {
  if (property === MITER_LIMIT) {
    if (parseNumber(value) !== 4) throw new Error(MITER_REFUSAL);
  } else if (value.trim() !== 'none') {
    throw new Error(`Unsupported SVG effect: ${property}.`);
  }
}

/**
 * The style attribute's presentation declarations. Effects at "none", a miter
 * limit of 4 and text-only properties draw nothing different and are passed
 * over, as the same values are as attributes.
 */
function styleDeclarations(style: string): [string, string][] {
  const declarations: [string, string][] = [];
  for (const part of style.split(';')) {
    const declaration = part.trim();
    if (declaration === '') continue;
    if (/!\s*important/i.test(declaration)) throw new Error(`Unsupported SVG style: ${declaration}.`);
    const colon = declaration.indexOf(':');
    if (colon < 0) throw new Error(`Unsupported SVG style: ${declaration}.`);
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).trim();
    if (EFFECT_SET.has(property) || property === MITER_LIMIT) checkEffect(property, value);
    else if (PRESENTATION.has(property)) declarations.push([property, value]);
    else if (!TEXT_ONLY.has(property)) throw new Error(`Unsupported SVG style: ${property}.`);
  }
  return declarations;
}

/** The element's own checks and presentation, and its transform. */
function readElement(node: SvgNode, inherited: Presentation): { state: Presentation; transform?: Matrix; attribute: (name: string) => string | null } {
  if (node.attributeNames.length > MAX_SVG_ATTRIBUTES) throw new Error(`SVG elements exceed the limit of ${MAX_SVG_ATTRIBUTES} attributes.`);
  for (const qualified of node.attributeNames) {
    const name = qualified.toLowerCase();
    const localName = qualified.slice(qualified.indexOf(':') + 1);
    if (name.startsWith('on') || localName === 'href' || name === 'xml:base') {
      throw new Error('SVG event handlers and resource references are unsupported.');
    }
  }
  const attribute = (name: string) => node.attribute(name);
  for (const effect of [...EFFECTS, MITER_LIMIT]) {
    const value = attribute(effect);
    if (value !== null) checkEffect(effect, value);
  }
  const state = { ...inherited, opacity: 1, display: 'inline' };
  for (const property of PRESENTATION) {
    const value = attribute(property);
    if (value !== null) declare(state, property, value);
  }
  const style = attribute('style');
  if (style !== null) for (const [property, value] of styleDeclarations(style)) declare(state, property, value);
  const transformText = attribute('transform');
  return { state, transform: transformText === null ? undefined : parseTransform(transformText), attribute };
}

const resolve = (paint: SvgPaint, state: Presentation): SvgColor | undefined => {
  const value = paint === 'currentColor' ? state.color : paint;
  return value === 'none' || value === 'currentColor' ? undefined : value;
};

function length(attribute: (name: string) => string | null, name: string): number {
  const text = attribute(name);
  return text === null ? 0 : parseLength(text);
}

/** The subpaths an element draws, in its own coordinates. */
function elementSubpaths(name: string, attribute: (name: string) => string | null): SvgSubpath[] {
  const path = new SubpathBuilder();
  switch (name) {
    case 'path':
      return parsePathData(attribute('d') ?? '');
    case 'line':
      path.moveTo({ x: length(attribute, 'x1'), y: length(attribute, 'y1') });
      path.lineTo({ x: length(attribute, 'x2'), y: length(attribute, 'y2') });
      break;
    case 'polygon':
    case 'polyline': {
      const numbers = parseNumberList(attribute('points') ?? '');
      if (numbers.length > 2 * MAX_UNITS) throw new Error('SVG points exceed the symbol artwork budget.');
      if (numbers.length % 2 !== 0) throw new Error('Invalid SVG point list.');
      for (let i = 0; i < numbers.length; i += 2) {
        const point = { x: numbers[i], y: numbers[i + 1] };
        if (i === 0) path.moveTo(point);
        else path.lineTo(point);
      }
      if (name === 'polygon') path.close();
      break;
    }
    case 'rect': {
      const x = length(attribute, 'x');
      const y = length(attribute, 'y');
      const width = length(attribute, 'width');
      const height = length(attribute, 'height');
      if (!(width > 0) || !(height > 0)) return [];
      const rxText = attribute('rx');
      const ryText = attribute('ry');
      const rxGiven = rxText === null ? undefined : parseLength(rxText);
      const ryGiven = ryText === null ? undefined : parseLength(ryText);
      const rx = Math.min(Math.max(0, rxGiven ?? ryGiven ?? 0), width / 2);
      const ry = Math.min(Math.max(0, ryGiven ?? rxGiven ?? 0), height / 2);
      if (rx === 0 || ry === 0) {
        path.moveTo({ x, y });
        path.lineTo({ x: x + width, y });
        path.lineTo({ x: x + width, y: y + height });
        path.lineTo({ x, y: y + height });
      } else {
        // Sides as long as both corners leave no straight run between them.
        const side = (end: { x: number; y: number }) => {
          if (end.x !== path.current.x || end.y !== path.current.y) path.lineTo(end);
        };
        path.moveTo({ x: x + rx, y });
        side({ x: x + width - rx, y });
        path.arcTo(rx, ry, 0, false, true, { x: x + width, y: y + ry });
        side({ x: x + width, y: y + height - ry });
        path.arcTo(rx, ry, 0, false, true, { x: x + width - rx, y: y + height });
        side({ x: x + rx, y: y + height });
        path.arcTo(rx, ry, 0, false, true, { x, y: y + height - ry });
        side({ x, y: y + ry });
        path.arcTo(rx, ry, 0, false, true, { x: x + rx, y });
      }
      path.close();
      break;
    }
    default: {
      const cx = length(attribute, 'cx');
      const cy = length(attribute, 'cy');
      const rx = name === 'circle' ? length(attribute, 'r') : length(attribute, 'rx');
      const ry = name === 'circle' ? rx : length(attribute, 'ry');
      if (!(rx > 0) || !(ry > 0)) return [];
      path.moveTo({ x: cx + rx, y: cy });
      path.arcTo(rx, ry, 0, false, true, { x: cx - rx, y: cy });
      path.arcTo(rx, ry, 0, false, true, { x: cx + rx, y: cy });
      path.close();
    }
  }
  return path.end();
}

const shifted = (point: ContourPoint, dx: number, dy: number): ContourPoint => {
  const moved: ContourPoint = { x: point.x - dx, y: point.y - dy };
  if (point.in) moved.in = { x: point.in.x - dx, y: point.in.y - dy };
  if (point.out) moved.out = { x: point.out.x - dx, y: point.out.y - dy };
  return moved;
};

/** A shape placed by the element's matrix, its geometry relative to the top-left of its points' bounds. */
function placedShape(contours: ContourPoint[][], matrix: Matrix, fields: Partial<Shape> & Pick<Shape, 'kind' | 'fill' | 'stroke' | 'strokeWidth'>): Shape {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  const extend = (p: { x: number; y: number } | undefined) => {
    if (!p) return;
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || Math.abs(p.x) > MODEL_NUMBER_LIMIT || Math.abs(p.y) > MODEL_NUMBER_LIMIT) throw new Error(INVALID_NUMBER);
    if (p.x < left) left = p.x;
    if (p.x > right) right = p.x;
    if (p.y < top) top = p.y;
    if (p.y > bottom) bottom = p.y;
  };
  for (const contour of contours) {
    for (const point of contour) {
      extend(point);
      extend(point.in);
      extend(point.out);
    }
  }
  const corner = applyMatrix(matrix, { x: left, y: top });
  if (!Number.isFinite(corner.x) || !Number.isFinite(corner.y) || Math.abs(corner.x) > MODEL_NUMBER_LIMIT || Math.abs(corner.y) > MODEL_NUMBER_LIMIT) throw new Error(INVALID_NUMBER);
  const relative = contours.map((contour) => contour.map((point) => shifted(point, left, top)));
  const shape: Shape = {
    id: newId(),
    x: corner.x,
    y: corner.y,
    width: right - left,
    height: bottom - top,
    rotation: 0,
    points: [],
    drawingMode: 'object',
    ...fields,
  };
  if (fields.kind === 'polygon') shape.contours = relative;
  else shape.nodes = relative[0];
  const [a, b, c, d] = matrix;
  if (a !== 1 || b !== 0 || c !== 0 || d !== 1) shape.transform = [a, b, c, d];
  return shape;
}

/** The shapes one drawn element becomes. */
function elementShapes(subpaths: SvgSubpath[], state: Presentation, matrix: Matrix, groups: readonly string[]): Shape[] {
  const opacity = clampUnit(state.opacity);
  if (opacity === 0 || subpaths.length === 0) return [];
  const fill = resolve(state.fill, state);
  const stroke = resolve(state.stroke, state);
  const fillAlpha = fill ? clampUnit(fill.alpha * state.fillOpacity) : 0;
  const strokeAlpha = stroke && state.strokeWidth > 0 ? clampUnit(stroke.alpha * state.strokeOpacity) : 0;
  const common: Partial<Shape> = groups.length > 0 ? { groups: [...groups] } : {};
  const fillHex = fill?.hex ?? '#000000';
  const strokeHex = stroke?.hex ?? '#000000';
  const strokeFields = { strokeWidth: state.strokeWidth, strokeCap: state.cap, strokeJoin: state.join };
  if (subpaths.length === 1 && subpaths[0].closed && fillAlpha === strokeAlpha && fillAlpha > 0) {
    return [
      placedShape([subpaths[0].nodes], matrix, {
        ...common, kind: 'bezier', closed: true, fill: fillHex, stroke: strokeHex, ...strokeFields, fillRule: state.fillRule, opacity: opacity * fillAlpha,
      }),
    ];
  }
  const shapes: Shape[] = [];
  if (fillAlpha > 0) {
    const fillable = subpaths.filter((subpath) => subpath.nodes.length >= 3 || subpath.curved);
    if (fillable.length === 1) {
      shapes.push(placedShape([fillable[0].nodes], matrix, {
        ...common, kind: 'bezier', closed: true, fill: fillHex, stroke: strokeHex, strokeWidth: 0, fillRule: state.fillRule, opacity: opacity * fillAlpha,
      }));
    } else if (fillable.length > 1) {
      const short = fillable.some((subpath) => subpath.nodes.length < 3);
      if ((short || fillable.some((subpath) => subpath.curved)) && state.fillRule !== 'evenodd') {
        throw new Error('Curved SVG compound paths require the even-odd fill rule.');
      }
      if (short) throw new Error('An SVG compound contour needs at least three anchors.');
      shapes.push(placedShape(fillable.map((subpath) => subpath.nodes), matrix, {
        ...common, kind: 'polygon', closed: true, fill: fillHex, stroke: strokeHex, strokeWidth: 0, fillRule: state.fillRule, opacity: opacity * fillAlpha,
      }));
    }
  }
  if (strokeAlpha > 0) {
    for (const subpath of subpaths) {
      shapes.push(placedShape([subpath.nodes], matrix, {
        ...common, kind: 'bezier', closed: subpath.closed, fillEnabled: false, fill: fillHex, stroke: strokeHex, ...strokeFields, opacity: opacity * strokeAlpha,
      }));
    }
  }
  return shapes;
}

/**
 * Whether an element of another namespace holds elements of the document's
 * own namespace that could draw. Editor settings and RDF metadata hold none
 * and draw nothing; anything else stays refused.
 */
function holdsSvgContent(node: SvgNode, namespace: string | null): boolean {
  return node.children.some((child) => (child.namespaceURI === namespace ? !SKIPPED.has(child.localName) : holdsSvgContent(child, namespace)));
}

const isSingular = (m: Matrix) => Math.abs(m[0] * m[3] - m[1] * m[2]) < 1e-10;

/** Maps a parsed SVG document's root element onto editable shapes. */
export function svgArtwork(root: SvgNode): SvgArtwork {
  const namespace = root.namespaceURI;
  if (root.localName !== 'svg' || (namespace !== SVG_NAMESPACE && namespace !== null)) throw new Error('Choose a valid SVG document.');
  const rootElement = readElement(root, INITIAL);
  const viewport = svgViewport(rootElement.attribute);
  const shapes: Shape[] = [];
  let units = 0;
  const add = (made: Shape[]) => {
    for (const shape of made) {
      units += 1 + (shape.nodes?.length ?? 0) + (shape.contours ?? []).reduce((sum, contour) => sum + contour.length, 0);
      if (units > MAX_UNITS) throw new Error('SVG artwork exceeds the symbol artwork budget.');
      shapes.push(shape);
    }
  };
  const walkChildren = (node: SvgNode, state: Presentation, matrix: Matrix, groups: readonly string[]) => {
    for (const child of node.children) walk(child, state, matrix, groups);
  };
  const walk = (node: SvgNode, inherited: Presentation, outer: Matrix, groups: readonly string[]) => {
    if (node.namespaceURI !== namespace) {
      if (holdsSvgContent(node, namespace)) throw new Error('Foreign SVG content is unsupported.');
      return;
    }
    if (SKIPPED.has(node.localName)) return;
    const { state, transform, attribute } = readElement(node, inherited);
    const matrix = transform ? multiplyMatrix(outer, transform) : outer;
    if (state.display === 'none') return;
    if (node.localName === 'g') {
      if (state.opacity !== 1) throw new Error('SVG group opacity is unsupported for editable import.');
      if (groups.length >= MAX_GROUP_DEPTH) throw new Error('SVG groups exceed the document nesting limit.');
      walkChildren(node, state, matrix, [...groups, newId()]);
      return;
    }
    if (state.visibility === 'hidden' || state.visibility === 'collapse') return;
    const drawsNothing = (child: SvgNode) => (child.namespaceURI === namespace ? DESCRIPTIVE.has(child.localName) : !holdsSvgContent(child, namespace));
    if (!node.children.every(drawsNothing)) {
      throw new Error('Unsupported child element in SVG artwork.');
    }
    if (!DRAWN.has(node.localName)) throw new Error(`SVG element <${node.localName}> is not supported for editable import.`);
    const subpaths = elementSubpaths(node.localName, attribute);
    if (isSingular(matrix)) return;
    add(elementShapes(subpaths, state, matrix, groups));
  };
  const rootState = rootElement.state;
  if (rootState.display !== 'none') {
    if (rootState.opacity !== 1) throw new Error('SVG group opacity is unsupported for editable import.');
    const matrix = rootElement.transform ? multiplyMatrix(rootElement.transform, viewport.matrix) : viewport.matrix;
    walkChildren(root, rootState, matrix, []);
  }
  if (shapes.length === 0) throw new Error('SVG has no supported visible artwork.');
  return { width: viewport.width, height: viewport.height, shapes };
}
