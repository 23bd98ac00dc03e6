// Polygon resolution of merged paint at the fixed paint precision: the fallback normalisation of a
// key when the curve-exact arrangement declines. Fills are resolved by painter's subtraction:
// upper paint cuts lower paint away and the visible parts of one paint are united.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { CURVE_REFUSAL, hasCurves, verifyCurvedSeams } from './curvedSeams';
import { subCurve } from './curveIntersections';
import { anyCurvedFill, restorePaintCurves } from './paintCurveRestoration';
import { shapePathCommands } from './shapePath';
import { boundsIndex, connectedGroups } from './boundsIndex';
import { clipsNearSubject } from './clipWindows';
import { buildArrangement, bucketRegion, collectSegments, cutSegments, ringContainsPoint, type ArrangementEdge } from './bucketArrangement';
import type { Box, Cubic } from './geometryTypes';
import { clipperPaintBoolean, fixedPrecisionBoolean, unionPaintChunks } from './paintBooleans';
import { flattenShape } from './flattening';
import { polygonContact } from './polygonContact';
import { cutInkStroke } from './inkCuts';
import { BASE_SCALE, CONNECTIVITY_MARGIN, pairRingArea, paintRingsBox, type PaintMultiPolygon, type PaintPair, type PaintPolygon, type PaintRing } from './paintPrecision';
import { arrangePlanarPaint, type ArrangementItem } from './planarArrangement';
import type { PathCommand } from './pathCommandList';
import { documentPath, fillKey, fillRuleOf, hasPaintStroke, isPlanarPaint, makeFillPiece, makeStrokePiece, strokeKey } from './planarNormalization';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape, paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { applyInverseMatrix, inverseMatrixMapping, shapeMatrix } from './shapeMatrix';

/** Refuses shapes that merged paint cannot hold, with the first applicable sentence. */
export function checkMergedPaintConversion(shapes: Shape[]): void {
  const checks: [(shape: Shape) => boolean, string][] = [
    [(s) => s.blendMode !== undefined, 'Restore Normal blending before converting the object to merged paint.'],
    [(s) => s.tint !== undefined, 'Remove drawing tint before converting the object to merged paint.'],
    [(s) => s.blurRadius !== undefined || s.groupBlur !== undefined, 'Remove drawing blur before converting the object to merged paint.'],
    [(s) => s.brush?.opacityProfile !== undefined, 'Stroke opacity profiles require separate Brush objects.'],
  ];
  for (const [test, message] of checks) if (shapes.some(test)) throw new Error(message);
}

function resolutionFillKey(shape: Shape): string {
  const matrix = shapeMatrix(shape);
  return JSON.stringify([
    shape.fill,
    shape.opacity ?? 1,
    shape.paintBrightness ?? 0,
    shape.bitmap ? { paint: shape.bitmap, matrix } : null,
    shape.gradient ? { paint: shape.gradient, matrix } : null,
  ]);
}

/** One merged fill piece per polygon of the shape's paint; the first keeps the shape's id. */
export function makePolygonPieces(shape: Shape, polygons: PaintMultiPolygon, local: boolean): Shape[] {
  if (shape.kind === 'brush' && shape.brush?.opacityProfile) throw new Error('The remaining paint cannot be flattened with a pressure-opacity profile.');
  const m = shapeMatrix(shape);
  const toLocal = local ? inverseMatrixMapping(m) : undefined;
  // The template's own geometry is not copied into every piece.
  const template: Shape = { ...shape, points: [], contours: undefined, nodes: undefined };
  return polygons.map((polygon, index) => {
    const piece = cloneJson(template);
    const contours: ContourPoint[][] = polygon.map((ring) => {
      // A ring repeats its first point last; a contour does not.
      const contour: ContourPoint[] = [];
      for (let k = 0; k < ring.length - 1; k += 1) contour.push(toLocal ? toLocal({ x: ring[k][0], y: ring[k][1] }) : { x: ring[k][0], y: ring[k][1] });
      return contour;
    });
    Object.assign(piece, { kind: 'polygon', fillRule: 'evenodd', strokeWidth: 0, closed: true, fillEnabled: true, points: [], contours });
    delete piece.nodes;
    delete piece.brush;
    delete piece.cornerRadius;
    if (!local) {
      piece.x = 0;
      piece.y = 0;
      piece.rotation = 0;
      delete piece.transform;
    }
    if (index > 0) piece.id = newId();
    normalizeShapeBounds(piece);
    return piece;
  });
}

/** The box of a region's outer rings. */
function polygonBox(region: PaintMultiPolygon): Box {
  return paintRingsBox(region.map((polygon) => polygon[0]));
}

/**
 * Rings of an even-odd combination can come back as slivers thinner than the paint precision;
 * they hold no visible paint and would collapse in the fixed-precision union, so they are dropped.
 */
function withoutSlivers(region: PaintMultiPolygon): PaintMultiPolygon {
  return region
    .map((polygon) => polygon.filter((ring) => Math.abs(pairRingArea(ring)) > SLIVER_AREA))
    .filter((polygon) => polygon.length > 0 && Math.abs(pairRingArea(polygon[0])) > SLIVER_AREA);
}

const SLIVER_AREA = 1e-4;

/**
 * A shape's fill as polygons for the painter's subtraction. Even-odd fills of many rings are
 * combined by Clipper's even-odd rule in one pass (the sweep-line xor of every ring is far too
 * slow for a key of a thousand pieces); every other fill is the shape's fill region.
 */
function resolutionFillPolygons(shape: Shape): PaintMultiPolygon {
  const evenOdd = shape.fillRule === 'evenodd' && (shape.contours !== undefined || shape.kind !== 'brush');
  if (!evenOdd || !isFilledShape(shape)) return shapeFillPolygons(shape);
  const rings = flattenShape(shape, 0.25)
    .map((line) => {
      const ring: PaintRing = line.map((p): PaintPair => [p.x, p.y]);
      const [fx, fy] = ring[0] ?? [0, 0];
      const last = ring[ring.length - 1];
      if (last && (last[0] !== fx || last[1] !== fy)) ring.push([fx, fy]);
      return ring;
    })
    .filter((ring) => ring.length >= 4 && Math.abs(pairRingArea(ring)) > 1e-7);
  if (rings.length === 0) return [];
  return clipperPaintBoolean('union', rings.map((ring) => [ring]), [], false, BASE_SCALE, 0, 0, true);
}

/**
 * The union of many polygons, component by component: polygons whose boxes do not come within the
 * connectivity margin of each other share no paint, so each connected set is united alone.
 */
function unionByComponents(polygons: PaintPolygon[]): PaintMultiPolygon {
  const components = connectedGroups(polygons.map((polygon) => polygonBox([polygon])), CONNECTIVITY_MARGIN);
  return components.flatMap((members) => (members.length === 1 ? [polygons[members[0]]] : unionPaintChunks(members.map((m) => polygons[m]))));
}

/**
 * The polygon without the higher paint, in one Clipper pass: the clips are filled non-zero, so the
 * higher paint is united as it is cut away. With `windowed`, long clip outlines are handed over as
 * their part near the polygon: the same paint, though Clipper's order of work can show in the order
 * of the pieces or in a crossing of nearly parallel edges; should that pass fail, the cut is made with
 * the clips whole, retries included.
 */
function cutAway(polygon: PaintPolygon, box: Box, higher: PaintPolygon[], windowed: boolean): PaintMultiPolygon {
  const near = windowed ? clipsNearSubject(higher, box) : higher;
  if (near.some((clip, k) => clip !== higher[k])) {
    try {
      return clipperPaintBoolean('difference', [polygon], [near], true);
    } catch {
      // The whole clips below.
    }
  }
  return fixedPrecisionBoolean('difference', [polygon], [higher]);
}

/** Painter's subtraction of the fills of a key, top to bottom; with `windowed`, see cutAway. */
function resolveFills(shapes: Shape[], selection?: PaintSelection, windowed = false): Shape[] {
  const fills = shapes.filter(isFilledShape);
  const keys = fills.map(resolutionFillKey);
  const groups: { key: string; template: Shape; region: PaintMultiPolygon; box: Box; selected: PaintMultiPolygon[] }[] = [];
  for (let i = fills.length - 1; i >= 0; ) {
    const key = keys[i];
    const members: Shape[] = [];
    while (i >= 0 && keys[i] === key) members.push(fills[i--]);
    // A single shape's fill polygons are already one union; several are united in chunks.
    const own = members.map((shape) => withoutSlivers(resolutionFillPolygons(shape)));
    const polygons = own.flat();
    const region = members.length === 1 ? polygons : unionByComponents(polygons);
    const selected = selection ? own.filter((_, k) => selection.original.has(members[k].id)) : [];
    if (region.length > 0) groups.push({ key, template: members[0], region, box: polygonBox(region), selected });
  }
  // Each group is cut by the union of the groups above it. The group's region is a union, so its
  // polygons are disjoint and each is cut alone by the higher polygons that reach it (their outlines
  // come near its outline, or one holds the other): the same region, without handing Clipper every
  // ring of the key at once, nor higher paint whose box meets the polygon's box but not the polygon.
  const all: { polygon: PaintPolygon; group: number }[] = [];
  groups.forEach((group, g) => group.region.forEach((polygon) => all.push({ polygon, group: g })));
  const boxes = all.map(({ polygon }) => polygonBox([polygon]));
  const index = boundsIndex(boxes);
  const visible: PaintMultiPolygon[] = groups.map(() => []);
  all.forEach(({ polygon, group: g }, own) => {
    const meets = polygonContact(polygon, CONNECTIVITY_MARGIN);
    const higher = index(boxes[own])
      .filter((k) => all[k].group < g)
      .sort((a, b) => a - b)
      .filter((k) => meets(all[k].polygon, boxes[k]))
      .map((k) => all[k].polygon);
    const pieces = higher.length === 0 ? [polygon] : cutAway(polygon, boxes[own], higher, windowed);
    for (const piece of pieces) visible[g].push(piece);
  });
  // The visible part of every selected source: its own fill within its group's visible region.
  const selectedVisible = new Map<string, PaintMultiPolygon[]>();
  groups.forEach((group, g) => {
    for (const own of group.selected) {
      if (own.length === 0 || visible[g].length === 0) continue;
      const shown = fixedPrecisionBoolean('intersection', own, [visible[g]]);
      if (shown.length > 0) selectedVisible.set(group.key, [...(selectedVisible.get(group.key) ?? []), shown]);
    }
  });
  const byKey = new Map<string, { template: Shape; parts: PaintMultiPolygon[]; order: number; key: string }>();
  groups.forEach((group, g) => {
    const entry = byKey.get(group.key);
    if (entry) entry.parts.push(visible[g]);
    else byKey.set(group.key, { template: group.template, parts: [visible[g]], order: g, key: group.key });
  });
  // Lowest paint first, so the answer keeps the key's stacking from bottom to top. The visible parts
  // of one paint are united per connected set, as parts far apart share no paint.
  return [...byKey.values()]
    .sort((a, b) => b.order - a.order)
    .flatMap(({ template, parts, key }) => {
      const region = parts.length === 1 ? parts[0] : unionByComponents(parts.flat());
      const pieces = makePolygonPieces(template, region, true);
      const shown = selectedVisible.get(key) ?? [];
      pieces.forEach((piece, k) => {
        piece.id = newId();
        piece.drawingMode = 'merge';
        // A piece is rebuilt from a selected source only where that source still shows in it.
        if (selection && shown.some((part) => fixedPrecisionBoolean('intersection', [region[k]], [part]).length > 0)) selection.rebuilt.add(piece.id);
      });
      return pieces;
    });
}

export interface BucketRequest {
  paint: Shape;
  point: { x: number; y: number };
  gap: number;
}

/** Which originally selected shapes' pieces were rebuilt: every piece made from one is added to `rebuilt`. */
export interface PaintSelection {
  original: ReadonlySet<string>;
  rebuilt: Set<string>;
}

/** Re-cutting moved ink: only strokes connected to moved ones are rebuilt; `replaced` receives the shapes involved. */
export interface InkRecut {
  moved: ReadonlySet<Shape>;
  replaced: Set<Shape>;
}

function checkBucketRequest(request: BucketRequest): void {
  const { paint, point, gap } = request;
  if (typeof gap !== 'number' || !Number.isFinite(gap) || gap < 0 || gap > 40) throw new Error('Bucket gap must be between 0 and 40 stage units.');
  if (typeof point?.x !== 'number' || typeof point?.y !== 'number' || !Number.isFinite(point.x) || !Number.isFinite(point.y)) {
    throw new Error('Bucket point must have finite coordinates.');
  }
  if (typeof paint !== 'object' || paint === null || Array.isArray(paint) || typeof paint.id !== 'string') {
    throw new Error('Bucket paint must be a fill shape.');
  }
}

const KEPT_MARGIN = 1e-7;

function hasCurveHandles(shape: Shape): boolean {
  const curved = (node: { in?: unknown; out?: unknown }) => node.in !== undefined || node.out !== undefined;
  return (shape.contours ?? []).some((contour) => contour.some(curved)) || (shape.nodes ?? []).some(curved);
}

/** Whether every point of the path, control points included, runs one way along x or along y. */
function monotonePath(path: PathCommand[]): boolean {
  const points: [number, number][] = [];
  for (const command of path) {
    if (command[0] === 'M' && points.length > 0) return false;
    if (command[0] === 'M' || command[0] === 'L') points.push([command[1], command[2]]);
    else if (command[0] === 'C') points.push([command[1], command[2]], [command[3], command[4]], [command[5], command[6]]);
    else return false;
  }
  const oneWay = (axis: 0 | 1) => {
    let sign = 0;
    for (let i = 1; i < points.length; i += 1) {
      const d = Math.sign(points[i][axis] - points[i - 1][axis]);
      if (d === 0) continue;
      if (sign !== 0 && d !== sign) return false;
      sign = d;
    }
    return true;
  };
  return points.length >= 2 && (oneWay(0) || oneWay(1));
}

function invertibleFiniteMatrix(shape: Shape): boolean {
  const m = shapeMatrix(shape);
  const det = m[0] * m[3] - m[1] * m[2];
  return m.every(Number.isFinite) && det !== 0 && Number.isFinite(det);
}

/**
 * Shapes a resolution would give back unchanged: a straight merged stroke (open, one-way along an
 * axis, so it cannot cross itself) or an unstroked even-odd contour fill that is a merged polygon or
 * has curve handles.
 */
function keptAsIs(shape: Shape): boolean {
  if (!invertibleFiniteMatrix(shape)) return false;
  if ((shape.kind === 'path' || shape.kind === 'bezier' || shape.kind === 'line') && shape.drawingMode === 'merge') {
    if (!(shape.strokeWidth > 0) || shape.closed === true || isFilledShape(shape) || (shape.groups?.length ?? 0) > 0) return false;
    try {
      return monotonePath(shapePathCommands(shape));
    } catch {
      return false;
    }
  }
  return (
    !(shape.strokeWidth > 0) &&
    shape.fillRule === 'evenodd' &&
    shape.contours !== undefined &&
    isFilledShape(shape) &&
    ((shape.kind === 'polygon' && shape.drawingMode === 'merge') || hasCurveHandles(shape))
  );
}

/** Indices of qualifying shapes whose bounds come near no other shape's bounds. */
function keptShapes(shapes: Shape[]): Set<number> {
  const kept = new Set<number>();
  const boxes = shapes.map((shape) => {
    try {
      const box = paddedStageBounds(shape);
      return [box.left, box.top, box.right, box.bottom].every(Number.isFinite) ? box : undefined;
    } catch {
      return undefined;
    }
  });
  if (boxes.some((box) => !box)) return kept;
  const query = boundsIndex(boxes as Box[]);
  shapes.forEach((shape, i) => {
    if (keptAsIs(shape) && query(boxes[i]!, KEPT_MARGIN).every((k) => k === i)) kept.add(i);
  });
  return kept;
}

/**
 * Resolves merged paint on the straight-line arrangement: fills by painter's subtraction, or, with
 * strokes, by faces of fill outlines and stroke centre lines; with a bucket request the enclosed
 * region under the click. Shapes that touch nothing and would come back unchanged are kept as they
 * are, after the resolved rest. With `windowedCuts`, fills are cut by the part of long higher
 * outlines near them (see cutAway).
 */
export function resolveMergedPaint(
  shapes: Shape[],
  bucket?: BucketRequest,
  preserveStrokeCurves = false,
  selection?: PaintSelection,
  over?: ReadonlySet<Shape>,
  ink?: InkRecut,
  windowedCuts = false,
): Shape[] {
  checkMergedPaintConversion(shapes);
  if (bucket) {
    checkBucketRequest(bucket);
    return bucketPieces(shapes.filter((shape) => shape.kind !== 'text'), bucket);
  }
  const kept = ink || shapes.some((shape) => shape.kind === 'text') ? new Set<number>() : keptShapes(shapes);
  const rest = shapes.filter((_, i) => !kept.has(i));
  if (rest.some((shape) => shape.kind === 'text')) throw new Error('Text must stay on an object-drawing layer.');
  const copies = shapes
    .filter((_, i) => kept.has(i))
    .map((shape) => {
      const copy = cloneJson(shape);
      copy.drawingMode = 'merge';
      if (selection?.original.has(shape.id)) selection.rebuilt.add(copy.id);
      return copy;
    });
  const stroked = rest.some((shape) => shape.kind !== 'brush' && shape.strokeWidth > 0);
  const resolved = stroked ? resolveStrokedPaint(rest, { over, preserveStrokeCurves, selection, ink }) : resolveFills(rest, selection, windowedCuts);
  return [...resolved, ...copies];
}

/** The bucket's pieces under the click, their curves given back where the artwork has curves. */
function bucketPieces(shapes: Shape[], request: BucketRequest): Shape[] {
  const { paint, point, gap } = request;
  const region = bucketRegion(shapes, paint, point, gap);
  let pieces = makePolygonPieces(paint, region, true);
  for (const piece of pieces) {
    piece.id = newId();
    piece.drawingMode = 'merge';
  }
  const curved = shapes.some((shape) => hasCurves(shape) || shape.kind === 'bezier');
  if (curved && pieces.length > 0) pieces = restorePaintCurves(pieces, shapes, undefined, false, undefined, true);
  return pieces;
}

/**
 * The normalisation answered when the planar arrangement declines: a line of ink on top is first cut
 * into the paint below it with exact curves; otherwise the polygon resolution, with curves given back
 * and every new straight boundary proved to lie on an original one. `windowedCuts` as in
 * resolveMergedPaint.
 */
export function normalizeMergedPaint(
  shapes: Shape[],
  bucket?: BucketRequest,
  preserveStrokeCurves = true,
  selection?: PaintSelection,
  over?: ReadonlySet<Shape>,
  ink?: InkRecut,
  windowedCuts = false,
): Shape[] {
  checkMergedPaintConversion(shapes);
  if (!bucket && shapes.some((shape) => shape.kind === 'text')) throw new Error('Text must stay on an object-drawing layer.');
  const top = shapes[shapes.length - 1];
  if (!bucket && top && !isFilledShape(top)) {
    const cut = cutInkStroke(shapes.slice(0, -1), top);
    if (cut) {
      return shapes.flatMap((shape) => {
        const pieces = shape === top ? cut.strokes : (cut.background.get(shape) ?? [cloneJson(shape)]);
        if (selection?.original.has(shape.id)) for (const piece of pieces) selection.rebuilt.add(piece.id);
        return pieces;
      });
    }
    if (ink && shapes.some((shape) => shape.controlBounds === true && (shape === top || boxesMeet(shape, top)))) throw new Error(CURVE_REFUSAL);
  }
  let resolved = resolveMergedPaint(shapes, bucket, preserveStrokeCurves, selection, over, ink, windowedCuts);
  if (anyCurvedFill(shapes)) resolved = restorePaintCurves(resolved, shapes);
  verifyCurvedSeams(shapes, resolved);
  return resolved;
}

function boxesMeet(a: Shape, b: Shape): boolean {
  const x = paddedStageBounds(a);
  const y = paddedStageBounds(b);
  return x.left <= y.right && y.left <= x.right && x.top <= y.bottom && y.top <= x.bottom;
}

/**
 * The Paint bucket: the curve-exact planar bucket when every shape is planar paint, otherwise the
 * enclosed region under the click on the straight-line arrangement, with open ends bridged across
 * the gap, as new fill pieces of the bucket paint. An empty answer means the click is not enclosed.
 */
export function bucketFill(shapes: Shape[], request: BucketRequest): Shape[] {
  checkMergedPaintConversion(shapes);
  checkBucketRequest(request);
  const planar = planarBucketFill(shapes, request.paint, request.point);
  if (planar) return [planar];
  return resolveMergedPaint(shapes, request);
}

const EDGE_TOLERANCE = 1e-7;

function polygonContains(polygon: PaintPolygon, x: number, y: number): boolean {
  return ringContainsPoint(polygon[0], x, y) && polygon.slice(1).every((hole) => !ringContainsPoint(hole, x, y));
}

/**
 * Merged paint with strokes, on the straight-line arrangement of fill outlines and stroke centre
 * lines: every face takes the topmost fill that covers it, faces of one paint not parted by a
 * stroke merge into fill pieces, and the stroke edges are chained, per style, into stroke pieces.
 */
function resolveStrokedPaint(
  shapes: Shape[],
  options: { over?: ReadonlySet<Shape>; preserveStrokeCurves: boolean; selection?: PaintSelection; ink?: InkRecut },
): Shape[] {
  const { over, preserveStrokeCurves, selection, ink } = options;
  // Each fill region is read once: outlines, covered strokes and the fill lookup share it (a
  // self-touching even-odd piece costs a sweep over its triangle fans).
  const fillsRead = new Map<Shape, PaintMultiPolygon>();
  const fillsOf = (shape: Shape): PaintMultiPolygon => {
    let fills = fillsRead.get(shape);
    if (fills === undefined) {
      fills = shapeFillPolygons(shape);
      fillsRead.set(shape, fills);
    }
    return fills;
  };
  const segments = collectSegments(shapes, undefined, preserveStrokeCurves, fillsOf);
  if (segments.length === 0) return [];
  cutSegments(segments);
  const { vertices, edges, faces, faceOf } = buildArrangement(segments);
  if (ink && !markReplacedInk(shapes, vertices, edges, ink)) return [];
  if (over && over.size > 0) hideCoveredStrokes(shapes, vertices, edges, over, fillsOf);

  // Fill lookup: the topmost shape whose fill polygons hold a face's sample.
  const fillPolygons: { polygon: PaintPolygon; order: number }[] = [];
  shapes.forEach((shape, order) => {
    if (isFilledShape(shape)) for (const polygon of fillsOf(shape)) fillPolygons.push({ polygon, order });
  });
  const fillIndex = boundsIndex(fillPolygons.map(({ polygon }) => polygonBox([polygon])));
  const keys = shapes.map((shape) => (isFilledShape(shape) ? resolutionFillKey(shape) : ''));
  const paintOf = faces.map((face) => {
    const [x, y] = face.sample!;
    let top = -1;
    for (const k of fillIndex({ left: x, top: y, right: x, bottom: y })) {
      if (fillPolygons[k].order > top && polygonContains(fillPolygons[k].polygon, x, y)) top = fillPolygons[k].order;
    }
    return top;
  });

  // A painted face of negative area bounds a component from outside: it belongs to the smallest
  // positive face of the same paint around it.
  const positive = faces.map((_, f) => f).filter((f) => faces[f].area > 0);
  const positiveIndex = boundsIndex(positive.map((f) => faces[f].box));
  const owner = faces.map((_, f) => f);
  faces.forEach((face, f) => {
    if (face.area > 0 || paintOf[f] < 0) return;
    const [x, y] = face.sample!;
    let parent = -1;
    for (const k of positiveIndex({ left: x, top: y, right: x, bottom: y }).sort((a, b) => a - b)) {
      const p = positive[k];
      if (paintOf[p] < 0 || keys[paintOf[p]] !== keys[paintOf[f]] || !ringContainsPoint(faces[p].ring, x, y)) continue;
      if (parent < 0 || faces[p].area < faces[parent].area) parent = p;
    }
    owner[f] = parent;
  });

  // Faces on both sides of an unstroked edge merge when their paints are equal.
  const root = faces.map((_, f) => f);
  const find = (f: number): number => (root[f] === f ? f : (root[f] = find(root[f])));
  edges.forEach((edge, e) => {
    if (edge.stroke) return;
    const a = faceOf[2 * e] < 0 ? -1 : owner[faceOf[2 * e]];
    const b = faceOf[2 * e + 1] < 0 ? -1 : owner[faceOf[2 * e + 1]];
    if (a < 0 || b < 0 || paintOf[a] < 0 || paintOf[b] < 0 || keys[paintOf[a]] !== keys[paintOf[b]]) return;
    const [ra, rb] = [find(a), find(b)];
    if (ra !== rb) root[Math.max(ra, rb)] = Math.min(ra, rb);
  });
  const groups = new Map<number, { paint: number; paints: Set<number>; polygons: PaintPolygon[]; holes: Map<number, PaintRing[]> }>();
  positive.forEach((f) => {
    if (paintOf[f] < 0) return;
    const r = find(f);
    const group = groups.get(r) ?? { paint: paintOf[f], paints: new Set<number>(), polygons: [], holes: new Map() };
    group.paint = Math.max(group.paint, paintOf[f]);
    group.paints.add(paintOf[f]);
    groups.set(r, group);
  });
  faces.forEach((face, f) => {
    if (face.area > 0 || owner[f] < 0 || owner[f] === f) return;
    const group = groups.get(find(owner[f]));
    const list = group?.holes.get(owner[f]) ?? [];
    list.push(face.ring);
    group?.holes.set(owner[f], list);
  });
  positive.forEach((f) => {
    if (paintOf[f] >= 0) {
      const group = groups.get(find(f))!;
      group.polygons.push([faces[f].ring, ...(group.holes.get(f) ?? [])]);
    }
  });
  const fillPieces = [...groups.values()]
    .sort((a, b) => a.paint - b.paint)
    .flatMap((group) => {
      const region = unionByComponents(group.polygons);
      const pieces = makePolygonPieces(shapes[group.paint], region, true);
      const selected = selection !== undefined && [...group.paints].some((paint) => selection.original.has(shapes[paint].id));
      for (const piece of pieces) {
        piece.id = newId();
        piece.drawingMode = 'merge';
        if (selected) selection!.rebuilt.add(piece.id);
      }
      return pieces;
    });
  const strokePieces = chainStrokes(vertices, edges, ink?.replaced, ink !== undefined);
  if (selection) for (const { source, piece } of strokePieces) if (selection.original.has(source.id)) selection.rebuilt.add(piece.id);
  return [...fillPieces, ...strokePieces.map(({ piece }) => piece)];
}

/**
 * Strokes that share a vertex form one group; a group holding both moved and unmoved strokes is
 * re-cut, and its shapes are added to `replaced`. Whether any group is re-cut.
 */
function markReplacedInk(shapes: Shape[], vertices: { out: number[] }[], edges: ArrangementEdge[], ink: InkRecut): boolean {
  const root = shapes.map((_, i) => i);
  const find = (i: number): number => (root[i] === i ? i : (root[i] = find(root[i])));
  for (const vertex of vertices) {
    let first = -1;
    for (const h of vertex.out) {
      const edge = edges[h >> 1];
      if (!edge.stroke) continue;
      if (first < 0) first = edge.order;
      else {
        const [a, b] = [find(first), find(edge.order)];
        if (a !== b) root[Math.max(a, b)] = Math.min(a, b);
      }
    }
  }
  const stroked = new Set(edges.flatMap((edge) => (edge.stroke ? [edge.order] : [])));
  const moved = new Map<number, boolean>();
  const still = new Map<number, boolean>();
  for (const order of stroked) {
    const group = find(order);
    if (ink.moved.has(shapes[order])) moved.set(group, true);
    else still.set(group, true);
  }
  let any = false;
  for (const order of stroked) {
    const group = find(order);
    if (moved.get(group) && still.get(group)) {
      ink.replaced.add(shapes[order]);
      any = true;
    }
  }
  return any;
}

const OVER_MARGIN = 1e-7;

function distanceToSegment(x: number, y: number, [ax, ay]: PaintPair, [bx, by]: PaintPair): number {
  const dx = bx - ax;
  const dy = by - ay;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / length));
  const ex = x - (ax + t * dx);
  const ey = y - (ay + t * dy);
  return Math.sqrt(ex * ex + ey * ey);
}

/** Whether a point lies inside the polygon and farther than the margin from every ring. */
function strictlyInside(polygon: PaintPolygon, x: number, y: number): boolean {
  if (!polygonContains(polygon, x, y)) return false;
  return polygon.every((ring) => ring.every((point, i) => i === 0 || distanceToSegment(x, y, ring[i - 1], point) > OVER_MARGIN));
}

/**
 * Drops the stroke of every edge whose middle lies strictly inside an `over` fill higher in the
 * stacking order and in the same groups; shapes in object mode keep their strokes. A dropped edge
 * no longer parts the faces beside it, so paint on both sides joins.
 */
function hideCoveredStrokes(
  shapes: Shape[],
  vertices: { x: number; y: number }[],
  edges: ArrangementEdge[],
  over: ReadonlySet<Shape>,
  fillsOf: (shape: Shape) => PaintMultiPolygon,
): void {
  const groupsKey = (shape: Shape) => JSON.stringify(shape.groups ?? []);
  const covers: { polygon: PaintPolygon; order: number; groups: string }[] = [];
  shapes.forEach((shape, order) => {
    if (!over.has(shape) || !isFilledShape(shape)) return;
    for (const polygon of fillsOf(shape)) covers.push({ polygon, order, groups: groupsKey(shape) });
  });
  if (covers.length === 0) return;
  const index = boundsIndex(covers.map(({ polygon }) => polygonBox([polygon])));
  for (const edge of edges) {
    const stroke = edge.stroke;
    if (!stroke || stroke.drawingMode === 'object') continue;
    const x = (vertices[edge.u].x + vertices[edge.v].x) / 2;
    const y = (vertices[edge.u].y + vertices[edge.v].y) / 2;
    const groups = groupsKey(stroke);
    const hidden = index({ left: x, top: y, right: x, bottom: y }).some((k) => {
      const cover = covers[k];
      return cover.order > edge.order && cover.groups === groups && strictlyInside(cover.polygon, x, y);
    });
    if (hidden) delete edge.stroke;
  }
}

/**
 * Stroke edges of one style joined into chains through vertices where exactly two edges meet; with
 * `only`, just the chains of those strokes. A chain that follows remembered curves becomes a Bézier
 * stroke whose nodes are rebuilt from the original curve spans.
 */
/**
 * Strokes chain only through equal styles. Re-cut ink compares caps and joins with their round
 * default and only the linear part of the matrix; otherwise the whole matrix must be equal.
 */
function chainStyle(shape: Shape, inkMode: boolean): string {
  const m = shapeMatrix(shape);
  return JSON.stringify([
    shape.stroke,
    shape.strokeWidth,
    shape.opacity ?? 1,
    shape.paintBrightness ?? 0,
    inkMode ? (shape.strokeCap ?? 'round') : (shape.strokeCap ?? null),
    inkMode ? (shape.strokeJoin ?? 'round') : (shape.strokeJoin ?? null),
    inkMode ? m.slice(0, 4) : m,
  ]);
}

function chainStrokes(
  vertices: { x: number; y: number; out: number[] }[],
  edges: ArrangementEdge[],
  only?: ReadonlySet<Shape>,
  inkMode = false,
): { source: Shape; piece: Shape }[] {
  const styles = new Map<Shape, string>();
  const styleOf = edges.map((edge) => {
    if (!edge.stroke) return '';
    let style = styles.get(edge.stroke);
    if (style === undefined) styles.set(edge.stroke, (style = chainStyle(edge.stroke, inkMode)));
    return style;
  });
  const used = new Uint8Array(edges.length);
  const pieces: { order: number; source: Shape; piece: Shape }[] = [];
  const other = (h: number) => (h & 1 ? edges[h >> 1].u : edges[h >> 1].v);
  // The half-edge that continues a chain through vertex v after arriving along edge e.
  const continuation = (v: number, e: number): number | undefined => {
    const out = vertices[v].out;
    if (out.length !== 2) return undefined;
    const h = out[0] >> 1 === e ? out[1] : out[0];
    const next = h >> 1;
    return next !== e && !used[next] && styleOf[next] === styleOf[e] ? h : undefined;
  };
  edges.forEach((edge, start) => {
    if (!edge.stroke || used[start]) return;
    used[start] = 1;
    const chain = [edge.u, edge.v];
    const chainEdges = [start];
    // Backwards from the first vertex, then forwards from the last.
    for (let v = edge.u, e = start, h = continuation(v, e); h !== undefined; h = continuation(v, e)) {
      e = h >> 1;
      used[e] = 1;
      v = other(h);
      chain.unshift(v);
      chainEdges.unshift(e);
      if (v === chain[chain.length - 1]) break;
    }
    for (let v = edge.v, e = start, h = continuation(v, e); h !== undefined; h = continuation(v, e)) {
      e = h >> 1;
      used[e] = 1;
      v = other(h);
      chain.push(v);
      chainEdges.push(e);
      if (v === chain[0]) break;
    }
    const stroke = edge.stroke;
    if (only && !only.has(stroke)) return;
    const curved = curvedChainPiece(stroke, vertices, edges, chain, chainEdges);
    if (curved) {
      pieces.push({ order: edge.order, source: stroke, piece: curved });
      return;
    }
    const m = shapeMatrix(stroke);
    const stage = chain.map((v) => vertices[v]);
    const first = stage[0];
    const last = stage[stage.length - 1];
    const closed = Math.abs(first.x - last.x) <= EDGE_TOLERANCE && Math.abs(first.y - last.y) <= EDGE_TOLERANCE;
    const points = (closed ? stage.slice(0, -1) : stage).map((p) => applyInverseMatrix(m, { x: p.x, y: p.y }));
    if (!points.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error('Merged stroke curve exceeds finite geometry.');
    const piece: Shape = { ...cloneJson({ ...stroke, points: [], contours: undefined, nodes: undefined }), kind: 'path', points, closed, fillEnabled: false };
    delete piece.contours;
    delete piece.nodes;
    delete piece.cornerRadius;
    piece.id = newId();
    piece.drawingMode = 'merge';
    normalizeShapeBounds(piece);
    pieces.push({ order: edge.order, source: stroke, piece });
  });
  return pieces.sort((a, b) => a.order - b.order).map(({ source, piece }) => ({ source, piece }));
}

/**
 * A chain with remembered curve spans as a Bézier stroke: consecutive edges along one original curve
 * become one exact piece of it; the other edges stay straight. Undefined when no edge has a span.
 */
function curvedChainPiece(stroke: Shape, vertices: { x: number; y: number }[], edges: ArrangementEdge[], chain: number[], chainEdges: number[]): Shape | undefined {
  const spans = chainEdges.map((e, k) => {
    const span = edges[e].span;
    if (!span) return undefined;
    // Orient the span along the chain.
    return edges[e].u === chain[k] ? span : { curve: span.curve, t0: span.t1, t1: span.t0 };
  });
  if (!spans.some((span) => span)) return undefined;
  const parts: ({ curve: Cubic } | { to: Point })[] = [];
  for (let k = 0; k < chainEdges.length; k += 1) {
    const span = spans[k];
    if (!span) {
      parts.push({ to: { x: vertices[chain[k + 1]].x, y: vertices[chain[k + 1]].y } });
      continue;
    }
    let t1 = span.t1;
    while (k + 1 < chainEdges.length && spans[k + 1]?.curve === span.curve && spans[k + 1]!.t0 === t1) t1 = spans[++k]!.t1;
    parts.push({ curve: subCurve(span.curve, span.t0, t1) });
  }
  const start = 'curve' in parts[0] ? parts[0].curve[0] : { x: vertices[chain[0]].x, y: vertices[chain[0]].y };
  const path: PathCommand[] = [['M', start.x, start.y]];
  for (const part of parts) {
    if ('to' in part) path.push(['L', part.to.x, part.to.y]);
    else path.push(['C', part.curve[1].x, part.curve[1].y, part.curve[2].x, part.curve[2].y, part.curve[3].x, part.curve[3].y]);
  }
  const first = vertices[chain[0]];
  const last = vertices[chain[chain.length - 1]];
  const closed = Math.abs(first.x - last.x) <= EDGE_TOLERANCE && Math.abs(first.y - last.y) <= EDGE_TOLERANCE;
  if (closed) path.push(['Z']);
  const finite = path.every((command) => command.slice(1).every((value) => Number.isFinite(value as number)));
  if (!finite) throw new Error('Merged stroke curve exceeds finite geometry.');
  const piece = makeStrokePiece({ ...stroke, closed: false, fillEnabled: false }, path);
  if (!piece) return undefined;
  if (![...(piece.nodes ?? []), ...piece.points].every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error('Merged stroke curve exceeds finite geometry.');
  piece.id = newId();
  piece.drawingMode = 'merge';
  return piece;
}

/** Even-odd test of a point against a path whose curves are sampled in 24 steps. */
function pathContainsPoint(path: PathCommand[], x: number, y: number): boolean {
  const rings: PaintPair[][] = [];
  let ring: PaintPair[] = [];
  let cursor: PaintPair = [0, 0];
  for (const command of path) {
    if (command[0] === 'M') {
      if (ring.length > 0) rings.push(ring);
      ring = [(cursor = [command[1], command[2]])];
    } else if (command[0] === 'L') ring.push((cursor = [command[1], command[2]]));
    else if (command[0] === 'C') {
      const [x0, y0] = cursor;
      for (let k = 1; k <= 24; k += 1) {
        const t = k / 24;
        const u = 1 - t;
        const [a, b, c, d] = [u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t];
        ring.push([a * x0 + b * command[1] + c * command[3] + d * command[5], a * y0 + b * command[2] + c * command[4] + d * command[6]]);
      }
      cursor = [command[5], command[6]];
    }
  }
  if (ring.length > 0) rings.push(ring);
  return rings.filter((r) => ringContainsPoint(r, x, y)).length % 2 === 1;
}

/**
 * The curve-exact bucket on the planar arrangement: a sheet beneath all shapes shows wherever no
 * fill covers it; the sheet region under the click is the new fill unless it also reaches the
 * sheet's corner (the click is not enclosed). Undefined when the arrangement cannot answer.
 */
export function planarBucketFill(shapes: Shape[], paint: Shape, point: { x: number; y: number }): Shape | undefined {
  if (shapes.length === 0 || !shapes.every(isPlanarPaint)) return undefined;
  const union = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  for (const shape of shapes) {
    const box = paddedStageBounds(shape);
    if (![box.left, box.top, box.right, box.bottom].every(Number.isFinite)) return undefined;
    union.left = Math.min(union.left, box.left);
    union.top = Math.min(union.top, box.top);
    union.right = Math.max(union.right, box.right);
    union.bottom = Math.max(union.bottom, box.bottom);
  }
  if (!(point.x > union.left && point.x < union.right && point.y > union.top && point.y < union.bottom)) return undefined;
  const [l, t, r, b] = [union.left - 8, union.top - 8, union.right + 8, union.bottom + 8];
  const fillIds = new Map<string, number>();
  const strokeIds = new Map<string, number>();
  const idOf = (map: Map<string, number>, key: string) => {
    if (!map.has(key)) map.set(key, map.size + 1);
    return map.get(key)!;
  };
  // Fill id 0 is the sheet's own.
  const items: ArrangementItem[] = [
    { path: [['M', l, t], ['L', r, t], ['L', r, b], ['L', l, b], ['Z']], fill: 0, fillRule: 'nonzero', seed: false, over: false, seeThrough: false },
  ];
  for (const shape of shapes) {
    items.push({
      path: documentPath(shape),
      fillRule: fillRuleOf(shape),
      fill: isFilledShape(shape) ? idOf(fillIds, fillKey(shape)) : undefined,
      stroke: hasPaintStroke(shape) ? idOf(strokeIds, strokeKey(shape)) : undefined,
      seed: false,
      over: false,
      seeThrough: false,
    });
  }
  const arrangement = arrangePlanarPaint(items);
  if (!arrangement) return undefined;
  const region = arrangement.fills.find((fill) => fill.style === 0 && pathContainsPoint(fill.path, point.x, point.y));
  if (!region || pathContainsPoint(region.path, l + 4, t + 4)) return undefined;
  const piece = makeFillPiece({ ...paint, x: 0, y: 0, rotation: 0 }, region.path);
  if (!piece) return undefined;
  piece.id = paint.id;
  return piece;
}
