// Snapping of stage points: to guides, to the stage's and other artwork's
// bounds (and anchors during node and gradient gestures), and to the grid,
// each axis on its own within the snap distance in screen pixels; and the
// angle increments of Shift constraints. The rule itself is a pure function
// over candidate lines; `createStageSnapper` binds it to the editor's
// settings and keeps the snap indicator the stage draws.
import { signal, type Signal } from '@preact/signals';
import { atan2, cos, hypot, radians, sin } from '../base/deterministicMath';
import type { Guide, Layer, Point, Project, Shape } from '../document/records';
import type { Box } from '../geometry/geometryTypes';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { stageBounds } from '../geometry/shapeBounds';
import type { StageOverlay } from '../stage/editingStage';
import { invertMatrix, transformPoint } from '../stage/stageView';

export interface SnapSettings {
  snapGrid: boolean;
  snapObjects: boolean;
  snapGuides: boolean;
  guidesVisible: boolean;
  gridWidth: number;
  gridHeight: number;
  /** Screen pixels. */
  snapDistance: number;
}

/** Candidate lines per axis: x values of vertical lines, y values of horizontal ones. */
export interface SnapLines {
  x: number[];
  y: number[];
}

/** The target lines the last snap used; the stage draws them. */
export interface SnapIndicator {
  x?: number;
  y?: number;
}

export interface SnapOutcome {
  point: Point;
  indicator: SnapIndicator | null;
}

const emptyLines = (): SnapLines => ({ x: [], y: [] });

/** The nearest candidate (a line or, with a grid, the grid line) of one axis within the threshold; first found on ties. */
function axisSnap(values: readonly number[], lines: readonly number[], grid: number | undefined, threshold: number): { delta: number; target: number } | undefined {
  let best: { delta: number; target: number } | undefined;
  let bestDistance = Infinity;
  const consider = (value: number, target: number) => {
    const distance = Math.abs(target - value);
    if (distance <= threshold && distance < bestDistance) {
      bestDistance = distance;
      best = { delta: target - value, target };
    }
  };
  for (const value of values) {
    for (const line of lines) consider(value, line);
    if (grid !== undefined) consider(value, Math.round(value / grid) * grid);
  }
  return best;
}

/**
 * The snap rule over given candidate lines. `moving` is the bounds of a set
 * being moved, at its press position: then `point` is the set's offset and the
 * set's left, centre and right (top, middle, bottom) are tested instead.
 */
export function snapToLines(point: Point, bypass: boolean, settings: SnapSettings, zoom: number, lines: SnapLines, moving?: Box): SnapOutcome {
  if (bypass || !(zoom > 0) || !Number.isFinite(point.x) || !Number.isFinite(point.y)) return { point, indicator: null };
  const threshold = settings.snapDistance / zoom;
  const xs = moving ? [moving.left, (moving.left + moving.right) / 2, moving.right].map((v) => v + point.x) : [point.x];
  const ys = moving ? [moving.top, (moving.top + moving.bottom) / 2, moving.bottom].map((v) => v + point.y) : [point.y];
  const onX = axisSnap(xs, lines.x, settings.snapGrid ? settings.gridWidth : undefined, threshold);
  const onY = axisSnap(ys, lines.y, settings.snapGrid ? settings.gridHeight : undefined, threshold);
  if (!onX && !onY) return { point, indicator: null };
  const indicator: SnapIndicator = {};
  if (onX) indicator.x = onX.target;
  if (onY) indicator.y = onY.target;
  return { point: { ...point, x: point.x + (onX?.delta ?? 0), y: point.y + (onY?.delta ?? 0) }, indicator };
}

/** Guide positions on their axes, while guides are shown and snapped to. */
export function guideSnapLines(guides: readonly Guide[] | undefined, settings: SnapSettings): SnapLines {
  const lines = emptyLines();
  if (!settings.snapGuides || !settings.guidesVisible) return lines;
  for (const guide of guides ?? []) lines[guide.axis].push(guide.position);
  return lines;
}

/** The current frame lies strictly inside one of the layer's live motion spans. */
export function showsLiveSampledArtwork(layer: Layer, frame: number): boolean {
  return (layer.liveMotionSpans ?? []).some((span) => frame > span.start && frame < span.end);
}

function keyAt(layer: Layer, frame: number) {
  let key = layer.keys[0];
  for (const candidate of layer.keys) if (candidate.frame <= frame) key = candidate;
  return key;
}

function inScope(shape: Shape, scope: readonly string[]): boolean {
  const groups = shape.groups ?? [];
  return scope.every((group, index) => groups[index] === group);
}

/** Anchor points of a shape in stage space: contour points, Bezier nodes or points (handles left out). */
export function stageAnchors(shape: Shape): Point[] {
  const local: Point[] = shape.contours ? shape.contours.flat() : shape.nodes ? shape.nodes : (shape.points ?? []);
  const matrix = shapeMatrix(shape);
  return local.map((point) => applyMatrix(matrix, point));
}

export interface ObjectSnapOptions {
  frame: number;
  /** The current group scope. */
  scope: readonly string[];
  /** Shapes left out: the selected set while it is moved, resized or node-edited. */
  skip?: ReadonlySet<string>;
  /** Node and gradient gestures: every shape's anchors too. */
  anchors?: boolean;
  /** Node gestures: the edited shape's anchors as they were at the press, less the dragged ones. */
  extraAnchors?: readonly Point[];
}

/** The stage's edges and centre, then the bounds (and anchors) of every shape in scope on visible layers. */
export function objectSnapLines(project: Project, options: ObjectSnapOptions): SnapLines {
  const lines: SnapLines = { x: [0, project.width / 2, project.width], y: [0, project.height / 2, project.height] };
  const addBox = (box: Box) => {
    if (![box.left, box.top, box.right, box.bottom].every(Number.isFinite)) return;
    lines.x.push(box.left, (box.left + box.right) / 2, box.right);
    lines.y.push(box.top, (box.top + box.bottom) / 2, box.bottom);
  };
  const addAnchor = (point: Point) => {
    if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return;
    lines.x.push(point.x);
    lines.y.push(point.y);
  };
  for (const layer of project.layers) {
    if (!layer.visible || layer.keys.length === 0 || showsLiveSampledArtwork(layer, options.frame)) continue;
    for (const shape of keyAt(layer, options.frame).shapes) {
      if (!inScope(shape, options.scope) || options.skip?.has(shape.id)) continue;
      addBox(stageBounds(shape));
      if (options.anchors && shape.kind !== 'brush' && shape.kind !== 'text') stageAnchors(shape).forEach(addAnchor);
    }
  }
  options.extraAnchors?.forEach(addAnchor);
  return lines;
}

/** Joins candidate line lists, in order. */
export function joinSnapLines(...lists: SnapLines[]): SnapLines {
  return { x: lists.flatMap((lines) => lines.x), y: lists.flatMap((lines) => lines.y) };
}

/** The angle rounded to a multiple of the increment (degrees) when the increment is finite and in (0, 180]; else unchanged. */
export function snapAngle(angle: number, degrees: number): number {
  if (!Number.isFinite(degrees) || !(degrees > 0 && degrees <= 180)) return angle;
  const step = radians(degrees);
  return Math.round(angle / step) * step;
}

/** Keeps the distance from origin to point and rounds the direction; nothing for a zero or non-finite distance or an increment outside (0, 180]. */
export function snapDirection(origin: Point, point: Point, degrees: number): { point: Point; angle: number } | undefined {
  if (!Number.isFinite(degrees) || !(degrees > 0 && degrees <= 180)) return undefined;
  const dx = point.x - origin.x;
  const dy = point.y - origin.y;
  const distance = hypot(dx, dy);
  if (!Number.isFinite(distance) || distance === 0) return undefined;
  const angle = snapAngle(atan2(dy, dx), degrees);
  return { point: { x: origin.x + distance * cos(angle), y: origin.y + distance * sin(angle) }, angle };
}

/**
 * The increment of a Shift constraint: the View menu's angle increment, or
 * with "Tool defaults" (0) 45° for drawing (lines, Pen, handles, the selection
 * box's rotation) and 15° for skews and cross-layer or multi-frame transforms.
 */
export function angleIncrement(setting: number, use: 'drawing' | 'rotation'): number {
  if (setting > 0) return setting;
  return use === 'drawing' ? 45 : 15;
}

/** What the snapper reads from the editor at each snap. */
export interface SnapSource {
  settings: SnapSettings;
  zoom: number;
  project: Project;
  frame: number;
  scope: readonly string[];
}

export interface SnapRequest {
  /** Shapes being moved (their bounds are tested, they are no candidates). */
  moving?: readonly Shape[];
  /** Shapes left out of the candidates without being moved (resized or node-edited). */
  skip?: ReadonlySet<string>;
  anchors?: boolean;
  extraAnchors?: readonly Point[];
  /** Candidate lines kept for a whole gesture (a running selection preview). */
  lines?: SnapLines;
}

export interface StageSnapper {
  /** The target lines of the last snap; null when it found none or was cleared. */
  readonly indicator: Signal<SnapIndicator | null>;
  /** The candidate lines the settings give now (for a gesture that keeps them). */
  candidateLines(request?: SnapRequest): SnapLines;
  snapStagePoint(point: Point, bypass: boolean, request?: SnapRequest): Point;
  /** Clears the indicator (on zoom, pan, leaving the stage). */
  clear(): void;
}

function boundsOf(shapes: readonly Shape[]): Box | undefined {
  let box: Box | undefined;
  for (const shape of shapes) {
    const b = stageBounds(shape);
    box = box ? { left: Math.min(box.left, b.left), top: Math.min(box.top, b.top), right: Math.max(box.right, b.right), bottom: Math.max(box.bottom, b.bottom) } : b;
  }
  return box;
}

export function createStageSnapper(source: () => SnapSource): StageSnapper {
  const indicator = signal<SnapIndicator | null>(null);
  const candidateLines = (request: SnapRequest = {}): SnapLines => {
    const { settings, project, frame, scope } = source();
    const guides = guideSnapLines(project.guides, settings);
    if (!settings.snapObjects) return guides;
    const skip = new Set(request.skip ?? []);
    for (const shape of request.moving ?? []) skip.add(shape.id);
    return joinSnapLines(guides, objectSnapLines(project, { frame, scope, skip, anchors: request.anchors, extraAnchors: request.extraAnchors }));
  };
  return {
    indicator,
    candidateLines,
    snapStagePoint(point, bypass, request = {}) {
      indicator.value = null;
      if (bypass) return point;
      const { settings, zoom } = source();
      const moving = request.moving && request.moving.length > 0 ? boundsOf(request.moving) : undefined;
      const outcome = snapToLines(point, false, settings, zoom, request.lines ?? candidateLines(request), moving);
      indicator.value = outcome.indicator;
      return outcome.point;
    },
    clear() {
      indicator.value = null;
    },
  };
}

/** Snap lines across the visible stage in the snapping colour. */
export function snapIndicatorOverlay(indicator: Signal<SnapIndicator | null>, order = 900): StageOverlay {
  return {
    order,
    draw(frame) {
      const shown = indicator.value;
      if (!shown || (shown.x === undefined && shown.y === undefined)) return;
      const { context } = frame;
      const width = context.canvas.width / frame.devicePixelRatio;
      const height = context.canvas.height / frame.devicePixelRatio;
      const inverse = invertMatrix(frame.matrix as never);
      const corners = [
        transformPoint(inverse, { x: 0, y: 0 }),
        transformPoint(inverse, { x: width, y: 0 }),
        transformPoint(inverse, { x: 0, y: height }),
        transformPoint(inverse, { x: width, y: height }),
      ];
      const left = Math.min(...corners.map((p) => p.x));
      const right = Math.max(...corners.map((p) => p.x));
      const top = Math.min(...corners.map((p) => p.y));
      const bottom = Math.max(...corners.map((p) => p.y));
      context.strokeStyle = '#ed428b';
      context.lineWidth = frame.pixelSize;
      context.beginPath();
      if (shown.x !== undefined) {
        context.moveTo(shown.x, top);
        context.lineTo(shown.x, bottom);
      }
      if (shown.y !== undefined) {
        context.moveTo(left, shown.y);
        context.lineTo(right, shown.y);
      }
      context.stroke();
    },
  };
}
