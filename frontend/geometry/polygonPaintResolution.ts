// Polygon resolution of merged paint at the fixed paint precision: the fallback normalisation of a
// key when the curve-exact arrangement declines. Fills are resolved by painter's subtraction:
// upper paint cuts lower paint away and the visible parts of one paint are united.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Shape } from '../document/records';
import { boundsIndex, pointsBox } from './boundsIndex';
import { buildArrangement, bucketRegion, collectSegments, cutSegments, ringContainsPoint, type ArrangementEdge } from './bucketArrangement';
import type { Box } from './geometryTypes';
import { clipperPaintBoolean, connectedGroups, fixedPrecisionBoolean, unionPaintChunks } from './paintBooleans';
import { flattenShape } from './flattening';
import { cutInkStroke } from './inkCuts';
import { BASE_SCALE, pairRingArea, type PaintMultiPolygon, type PaintPair, type PaintPolygon, type PaintRing } from './paintPrecision';
import { arrangePlanarPaint, type ArrangementItem } from './planarArrangement';
import type { PathCommand } from './pathCommandList';
import { documentPath, fillKey, fillRuleOf, hasPaintStroke, isPlanarPaint, makeFillPiece, strokeKey } from './planarNormalization';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape, paddedStageBounds, shapeFillPolygons } from './shapeFillRegions';
import { applyInverseMatrix, shapeMatrix } from './shapeMatrix';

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
  // The template's own geometry is not copied into every piece.
  const template: Shape = { ...shape, points: [], contours: undefined, nodes: undefined };
  return polygons.map((polygon, index) => {
    const piece = cloneJson(template);
    const contours: ContourPoint[][] = polygon.map((ring) =>
      ring.slice(0, -1).map(([x, y]) => (local ? applyInverseMatrix(m, { x, y }) : { x, y })),
    );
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

function polygonBox(region: PaintMultiPolygon): Box {
  return pointsBox(region.flatMap((polygon: PaintPolygon) => polygon[0].map(([x, y]) => ({ x, y }))));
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
  const components = connectedGroups(polygons.map((polygon) => polygonBox([polygon])));
  return components.flatMap((members) => (members.length === 1 ? [polygons[members[0]]] : unionPaintChunks(members.map((m) => polygons[m]))));
}

/** Painter's subtraction of the fills of a key, top to bottom. */
function resolveFills(shapes: Shape[]): Shape[] {
  const fills = shapes.filter(isFilledShape);
  const groups: { key: string; template: Shape; region: PaintMultiPolygon; box: Box }[] = [];
  for (let i = fills.length - 1; i >= 0; ) {
    const key = resolutionFillKey(fills[i]);
    const members: Shape[] = [];
    while (i >= 0 && resolutionFillKey(fills[i]) === key) members.push(fills[i--]);
    // A single shape's fill polygons are already one union; several are united in chunks.
    const polygons = members.flatMap((shape) => withoutSlivers(resolutionFillPolygons(shape)));
    const region = members.length === 1 ? polygons : unionByComponents(polygons);
    if (region.length > 0) groups.push({ key, template: members[0], region, box: polygonBox(region) });
  }
  // Each group is cut by the union of the groups above it. The group's region is a union, so its
  // polygons are disjoint and each is cut alone by the higher polygons that reach its box: the same
  // region, without handing Clipper every ring of the key at once.
  const all: { polygon: PaintPolygon; group: number }[] = [];
  groups.forEach((group, g) => group.region.forEach((polygon) => all.push({ polygon, group: g })));
  const boxes = all.map(({ polygon }) => polygonBox([polygon]));
  const index = boundsIndex(boxes);
  const visible = groups.map((group, g) =>
    group.region.flatMap((polygon) => {
      const higher = index(polygonBox([polygon]))
        .filter((k) => all[k].group < g)
        .sort((a, b) => a - b)
        .map((k) => all[k].polygon);
      if (higher.length === 0) return [polygon];
      // One Clipper pass: the clips are filled non-zero, so the higher paint is united as it is cut away.
      return fixedPrecisionBoolean('difference', [polygon], [higher]);
    }),
  );
  const byKey = new Map<string, { template: Shape; parts: PaintMultiPolygon[]; order: number }>();
  groups.forEach((group, g) => {
    const entry = byKey.get(group.key);
    if (entry) entry.parts.push(visible[g]);
    else byKey.set(group.key, { template: group.template, parts: [visible[g]], order: g });
  });
  // Lowest paint first, so the answer keeps the key's stacking from bottom to top.
  return [...byKey.values()]
    .sort((a, b) => b.order - a.order)
    .flatMap(({ template, parts }) => {
      const region = parts.length === 1 ? parts[0] : fixedPrecisionBoolean('union', parts.flat(), []);
      const pieces = makePolygonPieces(template, region, true);
      for (const piece of pieces) {
        piece.id = newId();
        piece.drawingMode = 'merge';
      }
      return pieces;
    });
}

/**
 * The normalisation answered when the planar arrangement declines. The `over` shapes' opaque fills
 * hide the strokes of lower shapes that lie inside them.
 */
export function normalizeMergedPaint(shapes: Shape[], over?: ReadonlySet<Shape>): Shape[] {
  checkMergedPaintConversion(shapes);
  if (shapes.some((shape) => shape.kind === 'text')) throw new Error('Text must stay on an object-drawing layer.');
  // A line of ink lying on top of the key is first cut into the paint below it, curves exact.
  const top = shapes[shapes.length - 1];
  if (top && !isFilledShape(top)) {
    const cut = cutInkStroke(shapes.slice(0, -1), top);
    if (cut) return shapes.flatMap((shape) => (shape === top ? cut.strokes : (cut.background.get(shape) ?? [cloneJson(shape)])));
  }
  const stroked = shapes.some((shape) => shape.kind !== 'brush' && shape.strokeWidth > 0);
  return stroked ? resolveStrokedPaint(shapes, over) : resolveFills(shapes);
}

export interface BucketRequest {
  paint: Shape;
  point: { x: number; y: number };
  gap: number;
}

/**
 * The Paint bucket: the enclosed region under the click, bounded by fill outlines and stroke centre
 * lines, with open ends bridged across the gap, as new fill pieces of the bucket paint (the piece
 * under the click first). An empty answer means the click is not enclosed.
 */
export function bucketFill(shapes: Shape[], request: BucketRequest): Shape[] {
  checkMergedPaintConversion(shapes);
  const { paint, point, gap } = request;
  if (typeof gap !== 'number' || !Number.isFinite(gap) || gap < 0 || gap > 40) throw new Error('Bucket gap must be between 0 and 40 stage units.');
  if (typeof point?.x !== 'number' || typeof point?.y !== 'number' || !Number.isFinite(point.x) || !Number.isFinite(point.y)) {
    throw new Error('Bucket point must have finite coordinates.');
  }
  if (typeof paint !== 'object' || paint === null || Array.isArray(paint) || typeof paint.id !== 'string') {
    throw new Error('Bucket paint must be a fill shape.');
  }
  const planar = planarBucketFill(shapes, paint, point);
  if (planar) return [planar];
  const region = bucketRegion(shapes, paint, point, gap);
  const pieces = makePolygonPieces(paint, region, true);
  for (const piece of pieces) {
    piece.id = newId();
    piece.drawingMode = 'merge';
  }
  return pieces;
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
function resolveStrokedPaint(shapes: Shape[], over?: ReadonlySet<Shape>): Shape[] {
  const segments = collectSegments(shapes);
  if (segments.length === 0) return [];
  cutSegments(segments);
  const { vertices, edges, faces, faceOf } = buildArrangement(segments);
  if (over && over.size > 0) hideCoveredStrokes(shapes, vertices, edges, over);

  // Fill lookup: the topmost shape whose fill polygons hold a face's sample.
  const fillPolygons: { polygon: PaintPolygon; order: number }[] = [];
  shapes.forEach((shape, order) => {
    if (isFilledShape(shape)) for (const polygon of shapeFillPolygons(shape)) fillPolygons.push({ polygon, order });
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
  const groups = new Map<number, { paint: number; polygons: PaintPolygon[]; holes: Map<number, PaintRing[]> }>();
  positive.forEach((f) => {
    if (paintOf[f] < 0) return;
    const r = find(f);
    const group = groups.get(r) ?? { paint: paintOf[f], polygons: [], holes: new Map() };
    group.paint = Math.max(group.paint, paintOf[f]);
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
      for (const piece of pieces) {
        piece.id = newId();
        piece.drawingMode = 'merge';
      }
      return pieces;
    });
  return [...fillPieces, ...chainStrokes(vertices, edges)];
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
function hideCoveredStrokes(shapes: Shape[], vertices: { x: number; y: number }[], edges: ArrangementEdge[], over: ReadonlySet<Shape>): void {
  const groupsKey = (shape: Shape) => JSON.stringify(shape.groups ?? []);
  const covers: { polygon: PaintPolygon; order: number; groups: string }[] = [];
  shapes.forEach((shape, order) => {
    if (!over.has(shape) || !isFilledShape(shape)) return;
    for (const polygon of shapeFillPolygons(shape)) covers.push({ polygon, order, groups: groupsKey(shape) });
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

/** Stroke edges of one style joined into chains through vertices where exactly two edges meet. */
function chainStrokes(vertices: { x: number; y: number; out: number[] }[], edges: ArrangementEdge[]): Shape[] {
  const styleOf = edges.map((edge) => (edge.stroke ? strokeKey(edge.stroke) : ''));
  const used = new Uint8Array(edges.length);
  const pieces: { order: number; piece: Shape }[] = [];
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
    // Backwards from the first vertex, then forwards from the last.
    for (let v = edge.u, e = start, h = continuation(v, e); h !== undefined; h = continuation(v, e)) {
      e = h >> 1;
      used[e] = 1;
      v = other(h);
      chain.unshift(v);
      if (v === chain[chain.length - 1]) break;
    }
    for (let v = edge.v, e = start, h = continuation(v, e); h !== undefined; h = continuation(v, e)) {
      e = h >> 1;
      used[e] = 1;
      v = other(h);
      chain.push(v);
      if (v === chain[0]) break;
    }
    const stroke = edge.stroke;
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
    pieces.push({ order: edge.order, piece });
  });
  return pieces.sort((a, b) => a.order - b.order).map(({ piece }) => piece);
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
