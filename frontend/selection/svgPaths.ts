// SVG path data and the basic shapes as subpaths of anchors with Bezier
// handles: quadratic segments raised to cubics, arcs cut into cubic pieces
// of at most 90 degrees, a closing segment back onto the first point merged.
import { atan2, cos, sin, tan } from '../base/deterministicMath';
import type { ContourPoint, Point } from '../document/records';
import { MODEL_NUMBER_LIMIT } from '../document/records';
import { SvgNumberReader } from './svgValues';

export interface SvgSubpath {
  /** Anchors with absolute handles, in the element's own coordinates. */
  nodes: ContourPoint[];
  closed: boolean;
  curved: boolean;
}

export const PATH_BUDGET = 'SVG path exceeds the symbol artwork budget.';
const MALFORMED = 'Unsupported or malformed SVG path command.';
const ARC_LIMIT = 'SVG arc exceeds supported geometry limits.';
/** Segments one element may produce. */
const MAX_SEGMENTS = 100_000;

interface Segment {
  c1?: Point;
  c2?: Point;
  end: Point;
}

/** Collects subpaths; every segment is a line or a cubic. */
export class SubpathBuilder {
  readonly subpaths: SvgSubpath[] = [];
  private start: Point | undefined;
  private segments: Segment[] = [];
  private closed = false;
  private count = 0;
  current: Point = { x: 0, y: 0 };

  moveTo(point: Point): void {
    this.finish();
    this.start = point;
    this.current = point;
  }

  /** Starts a subpath at the current point when the last one was closed. */
  private ensureOpen(): void {
    if (this.start === undefined || this.closed) this.moveTo(this.current);
  }

  private push(segment: Segment): void {
    this.count += 1;
    if (this.count > MAX_SEGMENTS) throw new Error(PATH_BUDGET);
    this.segments.push(segment);
    this.current = segment.end;
  }

  lineTo(end: Point): void {
    this.ensureOpen();
    this.push({ end });
  }

  cubicTo(c1: Point, c2: Point, end: Point): void {
    this.ensureOpen();
    this.push({ c1, c2, end });
  }

  quadTo(control: Point, end: Point): void {
    const from = this.current;
    this.cubicTo(
      { x: from.x + (2 / 3) * (control.x - from.x), y: from.y + (2 / 3) * (control.y - from.y) },
      { x: end.x + (2 / 3) * (control.x - end.x), y: end.y + (2 / 3) * (control.y - end.y) },
      end,
    );
  }

  /** An elliptical arc by its endpoint parameters, in cubic pieces of at most 90°. */
  arcTo(rx: number, ry: number, rotation: number, large: boolean, sweep: boolean, end: Point): void {
    const from = this.current;
    if (from.x === end.x && from.y === end.y) return;
    let a = Math.abs(rx);
    let b = Math.abs(ry);
    if (a === 0 || b === 0) {
      this.lineTo(end);
      return;
    }
    const phi = (rotation * Math.PI) / 180;
    const cosPhi = cos(phi);
    const sinPhi = sin(phi);
    const hx = (from.x - end.x) / 2;
    const hy = (from.y - end.y) / 2;
    const x1 = cosPhi * hx + sinPhi * hy;
    const y1 = -sinPhi * hx + cosPhi * hy;
    const lambda = (x1 * x1) / (a * a) + (y1 * y1) / (b * b);
    if (lambda > 1) {
      a *= Math.sqrt(lambda);
      b *= Math.sqrt(lambda);
    }
    const numerator = a * a * b * b - a * a * y1 * y1 - b * b * x1 * x1;
    const denominator = a * a * y1 * y1 + b * b * x1 * x1;
    const root = (large !== sweep ? 1 : -1) * Math.sqrt(Math.max(0, numerator / denominator));
    const cx1 = (root * a * y1) / b;
    const cy1 = (-root * b * x1) / a;
    const cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + end.x) / 2;
    const cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + end.y) / 2;
    const theta = atan2((y1 - cy1) / b, (x1 - cx1) / a);
    let delta = atan2((-y1 - cy1) / b, (-x1 - cx1) / a) - theta;
    if (!sweep && delta > 0) delta -= 2 * Math.PI;
    if (sweep && delta < 0) delta += 2 * Math.PI;
    const pieces = Math.max(1, Math.ceil(Math.abs(delta) / (Math.PI / 2) - 1e-9));
    const step = delta / pieces;
    const k = (4 / 3) * tan(step / 4);
    const at = (t: number): Point => {
      const x = a * cos(t);
      const y = b * sin(t);
      return { x: cx + cosPhi * x - sinPhi * y, y: cy + sinPhi * x + cosPhi * y };
    };
    const tangent = (t: number): Point => {
      const x = -a * sin(t);
      const y = b * cos(t);
      return { x: cosPhi * x - sinPhi * y, y: sinPhi * x + cosPhi * y };
    };
    const values: number[] = [a, b, cx, cy, k];
    const cubics: [Point, Point, Point][] = [];
    for (let i = 0; i < pieces; i += 1) {
      const t1 = theta + i * step;
      const t2 = t1 + step;
      const p1 = i === 0 ? from : at(t1);
      const p2 = i === pieces - 1 ? end : at(t2);
      const d1 = tangent(t1);
      const d2 = tangent(t2);
      const c1 = { x: p1.x + k * d1.x, y: p1.y + k * d1.y };
      const c2 = { x: p2.x - k * d2.x, y: p2.y - k * d2.y };
      values.push(c1.x, c1.y, c2.x, c2.y, p2.x, p2.y);
      cubics.push([c1, c2, p2]);
    }
    if (values.some((value) => !Number.isFinite(value) || Math.abs(value) > MODEL_NUMBER_LIMIT)) throw new Error(ARC_LIMIT);
    for (const [c1, c2, p2] of cubics) this.cubicTo(c1, c2, p2);
  }

  close(): void {
    if (this.start === undefined) return;
    this.closed = true;
    this.current = this.start;
  }

  private finish(): void {
    const start = this.start;
    if (start !== undefined) {
      const nodes: ContourPoint[] = [{ x: start.x, y: start.y }];
      for (const segment of this.segments) {
        const previous = nodes[nodes.length - 1];
        const node: ContourPoint = { x: segment.end.x, y: segment.end.y };
        if (segment.c1 && segment.c2) {
          previous.out = segment.c1;
          node.in = segment.c2;
        }
        nodes.push(node);
      }
      if (this.closed && nodes.length > 1) {
        const last = nodes[nodes.length - 1];
        if (last.x === start.x && last.y === start.y) {
          nodes.pop();
          if (last.in) nodes[0].in = last.in;
        }
      }
      if (nodes.length >= 2) {
        const curved = nodes.some((node) => node.in !== undefined || node.out !== undefined);
        this.subpaths.push({ nodes, closed: this.closed, curved });
      }
    }
    this.start = undefined;
    this.segments = [];
    this.closed = false;
  }

  /** The subpaths, the last one finished. */
  end(): SvgSubpath[] {
    this.finish();
    return this.subpaths;
  }
}

const COMMANDS = 'MmLlHhVvCcSsQqTtAaZz';

/** Path data as subpaths; empty data draws nothing. */
export function parsePathData(data: string): SvgSubpath[] {
  const reader = new SvgNumberReader(data);
  const path = new SubpathBuilder();
  if (reader.done()) return [];
  if (reader.peek() !== 'M' && reader.peek() !== 'm') throw new Error('An SVG path must begin with a move command.');
  let command = '';
  let lastCubic: Point | undefined;
  let lastQuad: Point | undefined;
  const pointFrom = (origin: Point, relative: boolean): Point => {
    const x = reader.number();
    reader.skip(true);
    const y = reader.number();
    return relative ? { x: origin.x + x, y: origin.y + y } : { x, y };
  };
  /** A control point and the separator after it. */
  const controlFrom = (origin: Point, relative: boolean): Point => {
    const control = pointFrom(origin, relative);
    reader.skip(true);
    return control;
  };
  /** The previous control point reflected through the current point; the current point without one. */
  const reflected = (origin: Point, last: Point | undefined): Point => (last ? { x: 2 * origin.x - last.x, y: 2 * origin.y - last.y } : origin);
  let first = true;
  while (!reader.done()) {
    const next = reader.peek();
    if (/[A-Za-z]/.test(next)) {
      if (!COMMANDS.includes(next)) throw new Error(MALFORMED);
      command = reader.take();
    } else if (first || command === 'Z' || command === 'z' || command === '') {
      throw new Error(MALFORMED);
    } else if (command === 'M') command = 'L';
    else if (command === 'm') command = 'l';
    first = false;
    const relative = command === command.toLowerCase();
    const origin = path.current;
    let cubicControl: Point | undefined;
    let quadControl: Point | undefined;
    const upper = command.toUpperCase();
    switch (upper) {
      case 'M':
        path.moveTo(pointFrom(origin, relative));
        break;
      case 'L':
        path.lineTo(pointFrom(origin, relative));
        break;
      case 'H': {
        const x = reader.number();
        path.lineTo({ x: relative ? origin.x + x : x, y: origin.y });
        break;
      }
      case 'V': {
        const y = reader.number();
        path.lineTo({ x: origin.x, y: relative ? origin.y + y : y });
        break;
      }
      case 'C':
      case 'S': {
        const c1 = upper === 'C' ? controlFrom(origin, relative) : reflected(origin, lastCubic);
        const c2 = controlFrom(origin, relative);
        const end = pointFrom(origin, relative);
        path.cubicTo(c1, c2, end);
        cubicControl = c2;
        break;
      }
      case 'Q':
      case 'T': {
        const control = upper === 'Q' ? controlFrom(origin, relative) : reflected(origin, lastQuad);
        const end = pointFrom(origin, relative);
        path.quadTo(control, end);
        quadControl = control;
        break;
      }
      case 'A': {
        const rx = reader.number();
        reader.skip(true);
        const ry = reader.number();
        reader.skip(true);
        const rotation = reader.number();
        reader.skip(true);
        const large = reader.flag();
        reader.skip(true);
        const sweep = reader.flag();
        reader.skip(true);
        path.arcTo(rx, ry, rotation, large, sweep, pointFrom(origin, relative));
        break;
      }
      default:
        path.close();
    }
    lastCubic = cubicControl;
    lastQuad = quadControl;
    if (command !== 'Z' && command !== 'z' && !reader.done() && reader.peek() === ',') reader.skip(true);
  }
  return path.end();
}
