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
/**
 * How a style property the walk does not read as presentation is judged:
 * the values accepted (the element's own value, and whether it is the root
 * viewport), the refusal otherwise, and whether the property is also a
 * presentation attribute, judged the same way when written as one.
 */
interface PropertyRule {
  accepts: (value: string, root: boolean) => boolean;
  refusal: string;
  attribute: boolean;
}

const MITER_REFUSAL = 'Only the default SVG miter limit is supported.';
const keyword = (value: string) => value.trim().toLowerCase();
const oneOfKeywords = (...allowed: string[]) => (value: string) => allowed.includes(keyword(value));
const anyValue = () => true;

/** Effects the walk cannot draw: only "none" draws nothing. */
const effect = (property: string, accepts: PropertyRule['accepts'] = oneOfKeywords('none')): [string, PropertyRule] => [
  property,
  { accepts, refusal: `Unsupported SVG effect: ${property}.`, attribute: true },
];
/**
 * Values that draw nothing different here, refused by the style sentence
 * otherwise. As attributes these properties are not presentation the walk
 * reads and are passed over, as they always were.
 */
const neutral = (property: string, accepts: PropertyRule['accepts'], attribute = false): [string, PropertyRule] => [
  property,
  { accepts, refusal: `Unsupported SVG style: ${property}.`, attribute },
];

/**
 * A paint order that paints the fill before the stroke, as every imported
 * shape is painted; markers are never drawn, so where they fall is moot.
 */
function fillBeforeStroke(value: string): boolean {
  const order = keyword(value);
  if (order === 'none' || order === 'normal') return true;
  const parts = order.split(/\s+/);
  if (parts.length > 3 || new Set(parts).size !== parts.length || !parts.every((part) => ['fill', 'stroke', 'markers'].includes(part))) return false;
  const stroke = parts.indexOf('stroke');
  const fill = parts.indexOf('fill');
  return stroke < 0 || (fill >= 0 && fill < stroke);
}

/**
 * Style properties that only lay out or shape text. Drawing programs write
 * them on every path; they change nothing a path draws, and a text element
 * that would use them is refused on its own.
 */
const TEXT_ONLY = [
  'font', 'font-family', 'font-size', 'font-size-adjust', 'font-stretch', 'font-style', 'font-variant',
  'font-variant-caps', 'font-variant-east-asian', 'font-variant-ligatures', 'font-variant-numeric',
  'font-variant-position', 'font-variant-alternates', 'font-weight', 'font-kerning', 'font-feature-settings',
  'font-variation-settings', 'font-synthesis', 'line-height', 'letter-spacing', 'word-spacing', 'text-anchor',
  'text-align', 'text-align-last', 'text-indent', 'text-transform', 'text-orientation', 'writing-mode',
  'direction', 'unicode-bidi', 'baseline-shift', 'dominant-baseline', 'alignment-baseline', 'white-space',
  'glyph-orientation-horizontal', 'glyph-orientation-vertical', '-inkscape-font-specification', 'kerning',
  'text-rendering', 'text-decoration', 'text-decoration-line', 'text-decoration-style', 'text-decoration-color',
  'text-overflow', 'inline-size', 'shape-inside', 'shape-padding', 'shape-margin',
];

/**
 * Every property besides the presentation the walk reads. Effects and a miter
 * limit other than 4 are refused as the walk cannot draw them; the neutral
 * values below draw exactly what the walk draws:
 * - overflow clips only at a viewport, and the only viewport walked is the
 *   root's, which a standalone drawing clips to the canvas whatever its
 *   overflow says (and the walk keeps every shape either way);
 * - clip rules matter only inside a clip path, which is refused;
 * - a dash offset matters only with a dash array, which is refused;
 * - stop, flood, lighting and solid colours paint only gradients, filters and
 *   solid colour servers, none of which the walk reads;
 * - filter colour spaces and image smoothing touch only filters and images;
 * - the hints kept are the ones that ask for smooth, exact rendering, as the
 *   stage draws; "crispEdges" and "optimizeSpeed" may drop anti-aliasing;
 * - compositing in sRGB, normal blending and no forced isolation are how the
 *   stage composites;
 * - pointer events do not draw; the drawing program's stroke style "none" is
 *   its plain stroke of the given width (its other value is a hairline).
 */
const PROPERTY_RULES = new Map<string, PropertyRule>([
  ...['clip-path', 'mask', 'filter', 'marker', 'marker-start', 'marker-mid', 'marker-end', 'stroke-dasharray', 'vector-effect'].map((property) => effect(property)),
  effect('stroke-dashoffset', anyValue),
  effect('paint-order', fillBeforeStroke),
  ['stroke-miterlimit', { accepts: (value) => parseNumber(value) === 4, refusal: MITER_REFUSAL, attribute: true }],
  ...TEXT_ONLY.map((property) => neutral(property, anyValue)),
  neutral('overflow', oneOfKeywords('visible', 'auto', 'hidden', 'scroll', 'clip')),
  neutral('clip', oneOfKeywords('auto')),
  neutral('clip-rule', oneOfKeywords('nonzero', 'evenodd')),
  neutral('enable-background', (value) => /^(?:accumulate|new(?:\s.*)?)$/.test(keyword(value))),
  ...['stop-color', 'stop-opacity', 'flood-color', 'flood-opacity', 'lighting-color', 'solid-color', 'solid-opacity'].map((property) => neutral(property, anyValue)),
  neutral('color-interpolation-filters', oneOfKeywords('auto', 'srgb', 'linearrgb')),
  neutral('image-rendering', oneOfKeywords('auto', 'optimizespeed', 'optimizequality', 'pixelated', 'crisp-edges', 'smooth', 'high-quality')),
  neutral('color-interpolation', oneOfKeywords('auto', 'srgb')),
  neutral('color-rendering', oneOfKeywords('auto', 'optimizequality')),
  neutral('shape-rendering', oneOfKeywords('auto', 'geometricprecision')),
  neutral('pointer-events', oneOfKeywords('auto', 'none', 'visiblepainted', 'visiblefill', 'visiblestroke', 'visible', 'painted', 'fill', 'stroke', 'all', 'bounding-box')),
  neutral('mix-blend-mode', oneOfKeywords('normal'), false),
  neutral('isolation', oneOfKeywords('auto'), false),
  neutral('-inkscape-stroke', oneOfKeywords('none'), false),
]);
/** The rules judged on attributes too, read by name once per element. */
const ATTRIBUTE_RULES = [...PROPERTY_RULES].filter(([, rule]) => rule.attribute && rule.accepts !== anyValue);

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

/** Refuses a value of a judged property that would draw differently, written as an attribute or in the style attribute. */
function judge(rule: PropertyRule, value: string, root: boolean): void {
  if (!rule.accepts(value, root)) throw new Error(rule.refusal);
}

/**
 * The style attribute's presentation declarations. The other properties are
 * judged by their rules and passed over when they draw nothing different, as
 * the same values are as attributes.
 */
function styleDeclarations(style: string, root: boolean): [string, string][] {
  const declarations: [string, string][] = [];
  for (const part of style.split(';')) {
    const declaration = part.trim();
    if (declaration === '') continue;
    if (/!\s*important/i.test(declaration)) throw new Error(`Unsupported SVG style: ${declaration}.`);
    const colon = declaration.indexOf(':');
    if (colon < 0) throw new Error(`Unsupported SVG style: ${declaration}.`);
    const property = declaration.slice(0, colon).trim().toLowerCase();
    const value = declaration.slice(colon + 1).trim();
    const rule = PROPERTY_RULES.get(property);
    if (rule) judge(rule, value, root);
    else if (PRESENTATION.has(property)) declarations.push([property, value]);
    else throw new Error(`Unsupported SVG style: ${property}.`);
  }
  return declarations;
}

/** The element's own checks and presentation, and its transform. */
function readElement(node: SvgNode, inherited: Presentation, root = false): { state: Presentation; transform?: Matrix; attribute: (name: string) => string | null } {
  if (node.attributeNames.length > MAX_SVG_ATTRIBUTES) throw new Error(`SVG elements exceed the limit of ${MAX_SVG_ATTRIBUTES} attributes.`);
  for (const qualified of node.attributeNames) {
    const name = qualified.toLowerCase();
    const localName = qualified.slice(qualified.indexOf(':') + 1);
    if (name.startsWith('on') || localName === 'href' || name === 'xml:base') {
      throw new Error('SVG event handlers and resource references are unsupported.');
    }
  }
  const attribute = (name: string) => node.attribute(name);
  for (const [property, rule] of ATTRIBUTE_RULES) {
    const value = attribute(property);
    if (value !== null) judge(rule, value, root);
  }
  const state = { ...inherited, opacity: 1, display: 'inline' };
  for (const property of PRESENTATION) {
    const value = attribute(property);
    if (value !== null) declare(state, property, value);
  }
  const style = attribute('style');
  if (style !== null) for (const [property, value] of styleDeclarations(style, root)) declare(state, property, value);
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
  const rootElement = readElement(root, INITIAL, true);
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
