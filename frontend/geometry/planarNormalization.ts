// Planar normalisation of merged paint: which shapes of a key take part, their arrangement into
// fill and stroke pieces, and the splice of the pieces back into the key's stacking order.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { ContourPoint, Point, Shape } from '../document/records';
import { assertFiniteBox, boundsIndex, boxesBox, pointsBox } from './boundsIndex';
import { BoxGrid } from './boxGrid';
import type { Box } from './geometryTypes';
import type { PathCommand } from './pathCommandList';
import { arrangePlanarPaint, EDGE_LIMIT, sureEdgeCount, type ArrangementItem, type PlanarArrangement } from './planarArrangement';
import { flattenCommands } from './flattening';
import { pathExtent, type PathExtent } from './pathExtent';
import { boundedByContours, contourBounds, contourExtent } from './contourExtent';
import { normalizeShapeBounds } from './shapeBounds';
import { isFilledShape, paddedStageBounds } from './shapeFillRegions';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { shapePathCommands } from './shapePath';
import { applyInverseMatrix, applyMatrix, shapeMatrix } from './shapeMatrix';

export interface PlanarOptions {
  eligible?: ReadonlySet<number>;
  all?: boolean;
  reach?: Box[];
  keepCoveredLines?: boolean;
  simpleSeeds?: boolean;
  copy?: boolean;
  /** A seed that meets no other paint stays as it is, as it does in a whole-key normalisation. */
  isolatedSeedsStay?: boolean;
}

export interface PlanarNormalization {
  shapes: Shape[];
  taken: number[];
  pieces: Shape[];
  at: number;
  sources: number[];
  contributors: number[][];
  origins: (number | undefined)[];
  /**
   * Where each output shape stands in the input's order: an input index for a shape kept at its
   * place (or its copy), and a quarter before or after an input index for pieces put before or
   * after that input shape; a caller that resolved part of a key places the answer back by these.
   */
  places: number[];
}

const MARGIN = 2 / 1024;

export function hasPaintStroke(shape: Shape): boolean {
  return shape.kind !== 'brush' && Number.isFinite(shape.strokeWidth) && shape.strokeWidth > 0;
}

/** Whether a shape can take part in the planar arrangement of merged paint. */
export function isPlanarPaint(shape: Shape): boolean {
  if (shape.drawingMode === 'object' || !isVectorDrawing(shape)) return false;
  if (shape.blendMode !== undefined || shape.tint !== undefined || shape.blurRadius !== undefined || shape.groupBlur !== undefined) return false;
  if (shape.brush?.opacityProfile || shape.bone !== undefined || shape.boneAttachment !== undefined || shape.groups !== undefined) return false;
  const m = shapeMatrix(shape);
  if (!m.every(Number.isFinite) || !(Math.abs(m[0] * m[3] - m[1] * m[2]) >= 1e-12)) return false;
  return isFilledShape(shape) || hasPaintStroke(shape);
}

const round9 = (v: number) => Math.round(v * 1e9) / 1e9;

export function fillKey(shape: Shape): string {
  const m = shapeMatrix(shape).map(round9);
  return JSON.stringify([
    shape.fill,
    shape.opacity ?? 1,
    shape.paintBrightness ?? 0,
    shape.gradient ? [shape.gradient, m] : 0,
    shape.bitmap ? [shape.bitmap, m] : 0,
  ]);
}

export function strokeKey(shape: Shape): string {
  const m = shapeMatrix(shape).map(round9);
  return JSON.stringify([
    shape.stroke,
    shape.strokeWidth,
    shape.strokeCap ?? '',
    shape.strokeJoin ?? '',
    shape.opacity ?? 1,
    shape.paintBrightness ?? 0,
    m[0],
    m[1],
    m[2],
    m[3],
  ]);
}

export function fillRuleOf(shape: Shape): 'evenodd' | 'nonzero' {
  return shape.fillRule === 'evenodd' && (shape.contours !== undefined || shape.kind !== 'brush') ? 'evenodd' : 'nonzero';
}

/** The shape's path in document coordinates; cubics whose controls sit on their ends become lines. */
export function documentPath(shape: Shape): PathCommand[] {
  const [a, b, c, d, e, f] = shapeMatrix(shape);
  // One pass: each command mapped as it is read, the cursor kept in numbers.
  const path: PathCommand[] = [];
  let cursorX = 0;
  let cursorY = 0;
  let startX = 0;
  let startY = 0;
  for (const command of shapePathCommands(shape)) {
    if (command[0] === 'M' || command[0] === 'L') {
      const x = a * command[1] + c * command[2] + e;
      const y = b * command[1] + d * command[2] + f;
      path.push([command[0], x, y]);
      cursorX = x;
      cursorY = y;
      if (command[0] === 'M') {
        startX = x;
        startY = y;
      }
    } else if (command[0] === 'C') {
      const x1 = a * command[1] + c * command[2] + e;
      const y1 = b * command[1] + d * command[2] + f;
      const x2 = a * command[3] + c * command[4] + e;
      const y2 = b * command[3] + d * command[4] + f;
      const x = a * command[5] + c * command[6] + e;
      const y = b * command[5] + d * command[6] + f;
      // A cubic whose handles lie on its ends is the straight line it draws.
      const straight = x1 === cursorX && y1 === cursorY && x2 === x && y2 === y;
      path.push(straight ? ['L', x, y] : ['C', x1, y1, x2, y2, x, y]);
      cursorX = x;
      cursorY = y;
    } else {
      path.push(['Z']);
      cursorX = startX;
      cursorY = startY;
    }
  }
  return path;
}

function overlaps(a: Box, b: Box, margin: number): boolean {
  return a.right + margin >= b.left && b.right + margin >= a.left && a.bottom + margin >= b.top && b.bottom + margin >= a.top;
}

/** Contours of nodes from path commands; a "Z" drops a last node that repeats the first. */
export function pathContours(path: PathCommand[]): { nodes: ContourPoint[]; closed: boolean }[] {
  const contours: { nodes: ContourPoint[]; closed: boolean }[] = [];
  let current: { nodes: ContourPoint[]; closed: boolean } | undefined;
  for (const command of path) {
    if (command[0] === 'M') {
      current = { nodes: [{ x: command[1], y: command[2] }], closed: false };
      contours.push(current);
    } else if (!current) {
      continue;
    } else if (command[0] === 'L') {
      current.nodes.push({ x: command[1], y: command[2] });
    } else if (command[0] === 'C') {
      current.nodes[current.nodes.length - 1].out = { x: command[1], y: command[2] };
      current.nodes.push({ x: command[5], y: command[6], in: { x: command[3], y: command[4] } });
    } else {
      const nodes = current.nodes;
      const first = nodes[0];
      const last = nodes[nodes.length - 1];
      if (nodes.length > 1 && Math.abs(last.x - first.x) <= 1e-9 && Math.abs(last.y - first.y) <= 1e-9) {
        nodes.pop();
        if (last.in) first.in = last.in;
        else delete first.in;
      }
      current.closed = true;
    }
  }
  return contours;
}

function mapNode(node: ContourPoint, map: (p: Point) => Point): ContourPoint {
  const mapped: ContourPoint = map(node);
  if (node.in) mapped.in = map(node.in);
  if (node.out) mapped.out = map(node.out);
  return mapped;
}

function halveCurved(contour: ContourPoint[]): ContourPoint[] | undefined {
  const [a, b] = contour;
  const curvedFirst = a.out !== undefined || b.in !== undefined;
  const curvedSecond = b.out !== undefined || a.in !== undefined;
  if (!curvedFirst && !curvedSecond) return undefined;
  const [p, q] = curvedFirst ? [a, b] : [b, a];
  const c: [Point, Point, Point, Point] = [p, p.out ?? p, q.in ?? q, q];
  const lerp = (u: Point, v: Point): Point => ({ x: (u.x + v.x) / 2, y: (u.y + v.y) / 2 });
  const ab = lerp(c[0], c[1]);
  const bc = lerp(c[1], c[2]);
  const cd = lerp(c[2], c[3]);
  const abc = lerp(ab, bc);
  const bcd = lerp(bc, cd);
  const mid: ContourPoint = { ...lerp(abc, bcd), in: abc, out: bcd };
  const first: ContourPoint = { ...p, out: ab };
  const last: ContourPoint = { ...q, in: cd };
  return [first, mid, last];
}

/**
 * A copy of the shape whose points, nodes and contours are emptied in place (every piece replaces
 * them): the source's geometry, thousands of nodes on a merged piece, is not copied to be thrown away.
 */
function copyWithoutGeometry(shape: Shape): Shape {
  const template = { ...shape };
  if (template.points !== undefined) template.points = [];
  if (template.nodes !== undefined) template.nodes = [];
  if (template.contours !== undefined) template.contours = [];
  return cloneJson(template);
}

function stripCopiedFields(piece: Shape): void {
  piece.points = [];
  delete piece.nodes;
  delete piece.brush;
  delete piece.cornerRadius;
  delete piece.controlBounds;
  delete piece.text;
}

function toDocument(piece: Shape, shape: Shape): void {
  const m = shapeMatrix(shape);
  if (shape.pivot) piece.pivot = applyMatrix(m, shape.pivot);
  piece.x = 0;
  piece.y = 0;
  piece.rotation = 0;
  delete piece.transform;
  piece.controlBounds = true;
}

/** One fill piece of the shape's paint along a traced path; nothing when no contour remains. */
export function makeFillPiece(shape: Shape, path: PathCommand[]): Shape | undefined {
  const piece = copyWithoutGeometry(shape);
  stripCopiedFields(piece);
  const local = shape.gradient !== undefined || shape.bitmap !== undefined;
  const m = shapeMatrix(shape);
  const map = local ? (p: Point) => applyInverseMatrix(m, p) : (p: Point) => ({ x: p.x, y: p.y });
  const contours: ContourPoint[][] = [];
  for (const { nodes } of pathContours(path)) {
    if (nodes.length === 1) continue;
    const mapped = nodes.map((node) => mapNode(node, map));
    if (mapped.length === 2) {
      const halved = halveCurved(mapped);
      if (halved) contours.push(halved);
      continue;
    }
    contours.push(mapped);
  }
  if (contours.length === 0) return undefined;
  if (!local) toDocument(piece, shape);
  Object.assign(piece, { kind: 'polygon', closed: true, fillEnabled: true, strokeWidth: 0, fillRule: 'evenodd', drawingMode: 'merge', contours });
  normalizeShapeBounds(piece);
  return piece;
}

/** One stroke piece of the shape's stroke along a traced path (its first contour). */
export function makeStrokePiece(shape: Shape, path: PathCommand[]): Shape | undefined {
  const [first] = pathContours(path);
  if (!first || first.nodes.length < (first.closed ? 2 : 2)) return undefined;
  const piece = copyWithoutGeometry(shape);
  stripCopiedFields(piece);
  const m = shapeMatrix(shape);
  const document = m[0] === 1 && m[1] === 0 && m[2] === 0 && m[3] === 1;
  const map = document ? (p: Point) => ({ x: p.x, y: p.y }) : (p: Point) => applyInverseMatrix(m, p);
  const nodes = first.nodes.map((node) => mapNode(node, map));
  const curved = nodes.some((node) => node.in || node.out);
  delete piece.gradient;
  delete piece.bitmap;
  delete piece.contours;
  delete piece.fillRule;
  if (document) toDocument(piece, shape);
  piece.fillEnabled = false;
  piece.drawingMode = 'merge';
  if (first.closed) piece.closed = true;
  else delete piece.closed;
  if (curved) {
    piece.kind = 'bezier';
    piece.nodes = nodes;
  } else {
    piece.kind = 'path';
    piece.points = nodes.map((node) => ({ x: node.x, y: node.y }));
  }
  normalizeShapeBounds(piece);
  return piece;
}

interface ItemSource {
  shape: number;
  part: 'both' | 'fill' | 'stroke';
}

interface ChosenRun {
  arrangement: PlanarArrangement;
  itemSources: ItemSource[];
  rebuilt: boolean[];
  keptWhole: Set<number>;
  replacedShapes: Set<number>;
}

/** Steps 5 to 7 on the chosen shapes (sorted): the items, their arrangement and what is rebuilt. */
function arrangeChosen(shapes: Shape[], seeds: ReadonlySet<number>, order: number[], pathOf: (i: number) => PathCommand[], options: PlanarOptions): ChosenRun | 'declined' {
  const fillIds = new Map<string, number>();
  const strokeIds = new Map<string, number>();
  const idOf = (map: Map<string, number>, key: string) => {
    if (!map.has(key)) map.set(key, map.size);
    return map.get(key)!;
  };
  const seedStroke = [...seeds].some((i) => hasPaintStroke(shapes[i]));
  const items: ArrangementItem[] = [];
  const itemSources: ItemSource[] = [];
  const lateStrokes: { item: ArrangementItem; source: ItemSource }[] = [];
  // A choice with more edges than the arrangement takes is declined before its items are built.
  let edges = 0;
  for (const i of order) {
    const shape = shapes[i];
    const path = pathOf(i);
    edges += sureEdgeCount(path);
    if (edges > EDGE_LIMIT) return 'declined';
    const filled = isFilledShape(shape);
    const stroked = hasPaintStroke(shape);
    const base = {
      path,
      fillRule: fillRuleOf(shape),
      seed: seeds.has(i),
      over: false,
      seeThrough: filled && ((shape.opacity ?? 1) < 1 || shape.gradient !== undefined || shape.bitmap !== undefined),
    };
    if (options.keepCoveredLines && stroked) {
      if (filled) {
        items.push({ ...base, fill: idOf(fillIds, fillKey(shape)) });
        itemSources.push({ shape: i, part: 'fill' });
      }
      lateStrokes.push({
        item: { ...base, seeThrough: false, stroke: idOf(strokeIds, strokeKey(shape)), over: !seedStroke && !seeds.has(i) },
        source: { shape: i, part: 'stroke' },
      });
      continue;
    }
    items.push({
      ...base,
      fill: filled ? idOf(fillIds, fillKey(shape)) : undefined,
      stroke: stroked ? idOf(strokeIds, strokeKey(shape)) : undefined,
    });
    itemSources.push({ shape: i, part: 'both' });
  }
  for (const late of lateStrokes) {
    items.push(late.item);
    itemSources.push(late.source);
  }

  const arrangement = arrangePlanarPaint(items);
  if (!arrangement) return 'declined';
  if (options.simpleSeeds && items.some((item, k) => item.seed && arrangement.selfCrossing[k])) return 'declined';

  // Step 7: what is rebuilt.
  const rebuilt = items.map((item, k) => item.seed || !arrangement.untouched[k]);
  const keptWhole = new Set<number>();
  items.forEach((item, k) => {
    const shape = shapes[itemSources[k].shape];
    if (item.seed && arrangement.isolated[k] && options.isolatedSeedsStay) {
      rebuilt[k] = false;
    } else if (item.seed && arrangement.isolated[k] && !(isFilledShape(shape) && hasPaintStroke(shape))) {
      keptWhole.add(itemSources[k].shape);
      rebuilt[k] = false;
    }
  });
  const replacedShapes = new Set<number>();
  items.forEach((_, k) => rebuilt[k] && replacedShapes.add(itemSources[k].shape));
  return { arrangement, itemSources, rebuilt, keptWhole, replacedShapes };
}

/** The boxes of a path's segments (with each subpath's closing segment) and its subpath starts. */
function pathGeometry(path: PathCommand[]): { boxes: Box[]; starts: Point[] } {
  const boxes: Box[] = [];
  const starts: Point[] = [];
  // The cursor and the subpath's start in numbers (NaN before the first move); each box is read
  // from its points in order, as pointsBox reads them, without a list of points per segment.
  let startX = NaN;
  let startY = NaN;
  let x = NaN;
  let y = NaN;
  let started = false;
  // The box being read; a segment's points widen it in order and it is pushed as a new object.
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  const widen = (px: number, py: number) => {
    if (px < left) left = px;
    if (py < top) top = py;
    if (px > right) right = px;
    if (py > bottom) bottom = py;
  };
  const push = () => {
    boxes.push({ left, top, right, bottom });
    left = Infinity;
    top = Infinity;
    right = -Infinity;
    bottom = -Infinity;
  };
  const addLine = (x0: number, y0: number, x1: number, y1: number) => {
    widen(x0, y0);
    widen(x1, y1);
    push();
  };
  const close = () => {
    if (started && (startX !== x || startY !== y)) addLine(x, y, startX, startY);
  };
  for (const command of path) {
    if (command[0] === 'M') {
      close();
      startX = x = command[1];
      startY = y = command[2];
      started = true;
      starts.push({ x: startX, y: startY });
    } else if (command[0] === 'L' && started) {
      addLine(x, y, command[1], command[2]);
      x = command[1];
      y = command[2];
    } else if (command[0] === 'C' && started) {
      widen(x, y);
      widen(command[1], command[2]);
      widen(command[3], command[4]);
      widen(command[5], command[6]);
      push();
      x = command[5];
      y = command[6];
    } else if (command[0] === 'Z') {
      close();
      x = startX;
      y = startY;
    }
  }
  close();
  return { boxes, starts };
}

/** Crossing parity of a point against one closed polyline. */
function insidePolyline(ring: Point[], p: Point): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const a = ring[i];
    const b = ring[j];
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

const NARROWING_PASSES = 6;

/**
 * Where a list of paths can meet another shape: its segments' boxes and the box around them, its
 * subpath starts, and (made when first asked for) a grid of the segments' boxes and the flattened subpaths.
 */
class PaintReach {
  readonly boxes: Box[];
  readonly box: Box;
  readonly starts: Point[];
  private grid?: BoxGrid;
  private flat?: Point[][];

  constructor(private paths: PathCommand[][]) {
    const geometry = paths.map(pathGeometry);
    this.boxes = geometry.flatMap((g) => g.boxes);
    this.starts = geometry.flatMap((g) => g.starts);
    this.box = boxesBox(this.boxes);
  }

  /**
   * Whether a segment box comes within the margin of the query box. The grid is filed in one pass
   * (most reaches answer a handful of queries, where a sorted tree of thousands of segments would
   * cost more than the queries); it is visited over the query widened by twice the margin, so that
   * the exact test below decides every box the margin lets in.
   */
  reaches(query: Box, margin: number): boolean {
    const boxes = this.boxes;
    const grid = (this.grid ??= segmentGrid(boxes));
    const widen = 2 * margin;
    const around = { left: query.left - widen, top: query.top - widen, right: query.right + widen, bottom: query.bottom + widen };
    return grid.some(around, (k) => overlaps(boxes[k], query, margin));
  }

  get rings(): Point[][] {
    return (this.flat ??= this.paths.flatMap((path) => flattenCommands(path, 0.25)).filter((ring) => ring.length >= 3));
  }
}

/** A grid of a reach's segment boxes, which must be finite. */
function segmentGrid(boxes: Box[]): BoxGrid {
  for (const box of boxes) assertFiniteBox(box);
  const grid = new BoxGrid(boxes);
  boxes.forEach((box, k) => grid.add(k, box));
  return grid;
}

/**
 * Whether two shapes' paints can share an edge, vertex, crossing or covered region: a segment box of
 * one within the margin of a segment box of the other, or a subpath of either starting inside a subpath
 * of the other. Otherwise no edge of one comes near an edge of the other, and each subpath start lies
 * outside the other's segment boxes, where its flattened subpaths tell inside from outside as the curves do.
 */
function paintsMeet(a: PaintReach, b: PaintReach, aBox: Box): boolean {
  return segmentsMeet(a, b, aBox) || startsInside(a, b);
}

/** Whether a segment box of one comes within the margin of a segment box of the other. */
function segmentsMeet(a: PaintReach, b: PaintReach, aBox: Box): boolean {
  for (const box of b.boxes) if (overlaps(box, aBox, MARGIN) && a.reaches(box, MARGIN)) return true;
  return false;
}

/** Whether a subpath of either starts inside a subpath of the other. */
function startsInside(a: PaintReach, b: PaintReach): boolean {
  return a.starts.some((p) => insideReach(p, b)) || b.starts.some((p) => insideReach(p, a));
}

function insideReach(p: Point, reach: PaintReach): boolean {
  return p.x >= reach.box.left && p.x <= reach.box.right && p.y >= reach.box.top && p.y <= reach.box.bottom && reach.rings.some((ring) => insidePolyline(ring, p));
}

/**
 * Whether a path's segments can come within the margin of the reach's, read from the box around the
 * path's coordinates (which holds every segment box of the path): false only where segmentsMeet is.
 */
function segmentsMayMeet(a: PaintReach, extent: PathExtent, aBox: Box): boolean {
  return overlaps(extent.box, aBox, MARGIN) && a.reaches(extent.box, MARGIN);
}

/** Whether a path's paint can meet the reach's: false only where paintsMeet is, without the path's own reach. */
function paintsMayMeet(a: PaintReach, extent: PathExtent, aBox: Box): boolean {
  const { box } = extent;
  return (
    segmentsMayMeet(a, extent, aBox) ||
    a.starts.some((p) => p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom) ||
    extent.starts.some((p) => insideReach(p, a))
  );
}

/**
 * The arrangement of the part of the choice that can reach the seeds, grown until nothing outside it
 * comes near a rebuilt shape. A shape of the choice is left out only when its paint keeps clear of the
 * seeds' and of every rebuilt shape's (paintsMeet): such a shape shares no edge, vertex, crossing or
 * covered region with anything that is rebuilt, so an arrangement of the whole choice leaves it
 * untouched and rebuilds the rest alike. Nothing when it would not be smaller than the choice or does not settle.
 */
function arrangeNear(
  shapes: Shape[],
  seeds: ReadonlySet<number>,
  order: number[],
  bounds: Box[],
  pathOf: (i: number) => PathCommand[],
  options: PlanarOptions,
  arrange: (list: number[]) => ChosenRun | 'declined',
): ChosenRun | 'declined' | undefined {
  const others = order.filter((i) => !seeds.has(i));
  if (others.length < 16) return undefined;
  // Each shape's reach is made once over the passes.
  const reaches: PaintReach[] = [];
  const reachOf = (i: number) => (reaches[i] ??= new PaintReach([pathOf(i)]));
  // Most shapes near a rebuilt one keep clear of it; the box around a path's coordinates tells so without its reach.
  const extents: PathExtent[] = [];
  const extentOf = (i: number) => (extents[i] ??= boundedByContours(shapes[i]) ? contourExtent(shapes[i], bounds[i]) : pathExtent(pathOf(i)));
  const meets = (a: PaintReach, j: number, aBox: Box) => paintsMayMeet(a, extentOf(j), aBox) && paintsMeet(a, reachOf(j), aBox);
  const seedReach = new PaintReach([...seeds].map(pathOf));
  const seedBox = boxesBox([...seeds].map((i) => bounds[i]));
  const reach = options.reach ?? [];
  const chosen = new Set(seeds);
  for (const i of others) {
    if (reach.some((r) => overlaps(bounds[i], r, MARGIN))) chosen.add(i);
    else if (overlaps(bounds[i], seedBox, MARGIN) && meets(seedReach, i, seedBox)) chosen.add(i);
  }
  // The shapes whose edges the seeds meet are mostly rebuilt: a first try takes the shapes their paint
  // meets along, so that it usually settles in one arrangement; when it declines the plain choice is tried.
  const guess = new Set(chosen);
  const othersQuery = boundsIndex(others.map((i) => bounds[i]));
  for (const i of chosen) {
    if (seeds.has(i) || !segmentsMayMeet(seedReach, extentOf(i), seedBox) || !segmentsMeet(seedReach, reachOf(i), seedBox)) continue;
    for (const k of othersQuery(bounds[i], MARGIN)) {
      const j = others[k];
      if (!guess.has(j) && meets(reachOf(i), j, bounds[i])) guess.add(j);
    }
  }
  let guessing = guess.size > chosen.size && guess.size < order.length;
  for (let pass = 0; pass < NARROWING_PASSES; pass += 1) {
    if (chosen.size >= order.length) return undefined;
    let run: ChosenRun | 'declined' | undefined;
    if (guessing) {
      guessing = false;
      const tried = arrange(order.filter((i) => guess.has(i)));
      if (tried !== 'declined') {
        run = tried;
        for (const i of guess) chosen.add(i);
      }
    }
    if (!run) {
      run = arrange(order.filter((i) => chosen.has(i)));
    }
    if (run === 'declined') return undefined;
    const rest = order.filter((i) => !chosen.has(i));
    const restQuery = boundsIndex(rest.map((i) => bounds[i]));
    let grown = false;
    for (const i of run.replacedShapes) {
      if (seeds.has(i)) continue;
      for (const k of restQuery(bounds[i], MARGIN)) {
        const j = rest[k];
        if (chosen.has(j)) continue;
        if (!meets(reachOf(i), j, bounds[i])) continue;
        chosen.add(j);
        grown = true;
      }
    }
    if (!grown) return run;
  }
  return undefined;
}

/** The finite bounds the choice of the planar normalisation files a shape by; nothing when it has none. */
export function planarBounds(shape: Shape): Box | undefined {
  try {
    const box = contourBounds(shape) ?? paddedStageBounds(shape);
    return Number.isFinite(box.left) && Number.isFinite(box.top) && Number.isFinite(box.right) && Number.isFinite(box.bottom) ? box : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Steps 1 to 4: the indices of the shapes that take part (sorted), with the bounds of every eligible
 * shape; nothing when a seed is not eligible or has no bounds, or nothing is chosen. `boundsOf` gives
 * `planarBounds` (a caller may hand in the bounds it keeps).
 */
export function choosePlanarShapes(
  shapes: Shape[],
  seeds: ReadonlySet<number>,
  options: PlanarOptions = {},
  boundsOf: (shape: Shape) => Box | undefined = planarBounds,
): { order: number[]; bounds: (Box | undefined)[] } | undefined {
  // Steps 1 to 4: what takes part.
  const eligible = shapes.map((shape, i) => isPlanarPaint(shape) && (!options.eligible || seeds.has(i) || options.eligible.has(i)));
  for (const seed of seeds) if (!eligible[seed]) return undefined;
  const bounds: (Box | undefined)[] = shapes.map((shape, i) => (eligible[i] ? boundsOf(shape) : undefined));
  for (const seed of seeds) if (!bounds[seed]) return undefined;
  shapes.forEach((_, i) => {
    if (!bounds[i]) eligible[i] = false;
  });
  const chosen = new Set<number>();
  if (options.all) {
    shapes.forEach((_, i) => eligible[i] && chosen.add(i));
  } else {
    // A grid over the key's boxes: filed in one pass, where a tree of them would sort the whole key.
    const candidates = shapes.map((_, i) => i).filter((i) => eligible[i]);
    const grid = new BoxGrid(candidates.map((i) => bounds[i]!));
    candidates.forEach((i, k) => {
      const box = bounds[i]!;
      // An inverted box (a negative stroke outset) meets nothing, as in the tree.
      if (box.left <= box.right && box.top <= box.bottom) grid.add(k, box);
    });
    const near = (box: Box) => {
      const found: number[] = [];
      grid.visit({ left: box.left - MARGIN, top: box.top - MARGIN, right: box.right + MARGIN, bottom: box.bottom + MARGIN }, (k) => {
        if (overlaps(bounds[candidates[k]]!, box, MARGIN)) found.push(candidates[k]);
      });
      return found;
    };
    for (const seed of seeds) {
      chosen.add(seed);
      for (const i of near(bounds[seed]!)) chosen.add(i);
    }
    for (const box of options.reach ?? []) for (const i of near(box)) chosen.add(i);
    const keys: (string | undefined)[] = [];
    const keyOf = (i: number) => (keys[i] ??= fillKey(shapes[i]));
    const firstFills = [...chosen].filter((i) => isFilledShape(shapes[i]));
    const queue = [...firstFills];
    while (queue.length > 0) {
      const i = queue.pop()!;
      const key = keyOf(i);
      for (const j of near(bounds[i]!)) {
        if (chosen.has(j) || !isFilledShape(shapes[j]) || keyOf(j) !== key) continue;
        chosen.add(j);
        queue.push(j);
      }
    }
    for (const i of firstFills) for (const j of near(bounds[i]!)) if (hasPaintStroke(shapes[j])) chosen.add(j);
  }
  if (chosen.size === 0) return undefined;
  return { order: [...chosen].sort((a, b) => a - b), bounds };
}

/**
 * Resolves the merged paint around the seeds (or over the whole key with `all`); nothing when
 * the arrangement declines or nothing takes part.
 */
export function normalizePlanarArtwork(shapes: Shape[], seeds: ReadonlySet<number>, options: PlanarOptions = {}): PlanarNormalization | undefined {
  const choice = choosePlanarShapes(shapes, seeds, options);
  if (!choice) return undefined;
  const { order, bounds } = choice;
  // Each shape's document path is made once, however often the narrowing arranges it.
  const paths: PathCommand[][] = [];
  const pathOf = (i: number) => (paths[i] ??= documentPath(shapes[i]));
  const arrange = (list: number[]) => arrangeChosen(shapes, seeds, list, pathOf, options);
  // The arrangement runs on the part of the choice that can reach the seeds; the rest stays in place
  // as it would in an arrangement of the whole choice.
  const narrowed = options.all ? undefined : arrangeNear(shapes, seeds, order, bounds as Box[], pathOf, options, arrange);
  const run = narrowed ?? arrange(order);
  if (run === 'declined') return undefined;
  const { arrangement, rebuilt, keptWhole, replacedShapes, itemSources } = run;

  // Step 8: pieces.
  const fillPieces: { piece: Shape; source: number; contributors: number[] }[] = [];
  const strokePieces: { piece: Shape; source: number; contributors: number[] }[] = [];
  const seedIdsUsed = new Set<number>();
  for (const fill of arrangement.fills) {
    if (!rebuilt[fill.item]) continue;
    const sourceShape = itemSources[fill.item].shape;
    const piece = makeFillPiece(shapes[sourceShape], fill.path);
    if (!piece) continue;
    if (seeds.has(sourceShape) && !seedIdsUsed.has(sourceShape)) {
      seedIdsUsed.add(sourceShape);
      piece.id = shapes[sourceShape].id;
    } else {
      piece.id = newId();
    }
    fillPieces.push({ piece, source: sourceShape, contributors: [...new Set(fill.sources.map((k) => itemSources[k].shape))].sort((a, b) => a - b) });
  }
  for (const stroke of arrangement.strokes) {
    if (!rebuilt[stroke.item]) continue;
    const sourceShape = itemSources[stroke.item].shape;
    const piece = makeStrokePiece(shapes[sourceShape], stroke.path);
    if (!piece) continue;
    piece.id = newId();
    strokePieces.push({ piece, source: sourceShape, contributors: [...new Set(stroke.sources.map((k) => itemSources[k].shape))].sort((a, b) => a - b) });
  }
  const taken = [...replacedShapes].sort((a, b) => a - b);
  if (taken.length === 0 && keptWhole.size === 0) {
    const origins = shapes.map((_, i) => i);
    return { shapes: shapes.map((shape) => (options.copy ? cloneJson(shape) : shape)), taken: [], pieces: [], at: shapes.length, sources: [], contributors: [], origins, places: origins };
  }

  // Step 9: splice.
  const insertion = taken.length > 0 ? taken[0] : -1;
  const untouchedFillAbove = order.filter((i) => i > insertion && !replacedShapes.has(i) && isFilledShape(shapes[i]));
  const strokesLater = untouchedFillAbove.length > 0;
  const highestUntouchedFill = strokesLater ? untouchedFillAbove[untouchedFillAbove.length - 1] : -1;
  // Separated stroke-only shapes of the choice that stay untouched below the insertion move up.
  const movedUp = new Set<number>();
  if (options.keepCoveredLines && insertion >= 0) {
    for (const i of order) if (i < insertion && hasPaintStroke(shapes[i]) && !isFilledShape(shapes[i]) && !replacedShapes.has(i)) movedUp.add(i);
  }
  const out: Shape[] = [];
  const origins: (number | undefined)[] = [];
  const places: number[] = [];
  const pieceList = [...fillPieces, ...strokePieces];
  let at = -1;
  const pushPieces = (list: typeof fillPieces, place: number) => {
    for (const entry of list) {
      out.push(entry.piece);
      origins.push(undefined);
      places.push(place);
    }
  };
  shapes.forEach((shape, i) => {
    if (i === insertion) {
      at = out.length;
      pushPieces(fillPieces, i - 0.25);
      if (!strokesLater) pushPieces(strokePieces, i - 0.25);
      for (const j of [...movedUp].sort((a, b) => a - b)) {
        out.push(options.copy ? cloneJson(shapes[j]) : shapes[j]);
        origins.push(j);
        places.push(i - 0.25);
      }
    }
    if (!replacedShapes.has(i) && !movedUp.has(i)) {
      if (keptWhole.has(i)) {
        const copy = cloneJson(shape);
        copy.drawingMode = 'merge';
        out.push(copy);
      } else {
        out.push(options.copy ? cloneJson(shape) : shape);
      }
      origins.push(i);
      places.push(i);
    }
    if (strokesLater && i === highestUntouchedFill) pushPieces(strokePieces, i + 0.25);
  });
  return {
    shapes: out,
    taken,
    pieces: pieceList.map((entry) => entry.piece),
    at: at < 0 ? out.length : at,
    sources: pieceList.map((entry) => entry.source),
    contributors: pieceList.map((entry) => entry.contributors),
    origins,
    places,
  };
}
