import { describe, expect, it } from 'vitest';
import { trackProject } from '../document/fixtures/fixtures';
import type { PathPoint, Shape } from '../document/records';
import { commitBrushStroke } from '../geometry/brushCommits';
import { commitPencilStroke, commitShapeDrawing } from '../geometry/drawingCommits';
import { documentPath } from '../geometry/planarNormalization';
import { makeShape } from '../geometry/testShapes';
import { createShapeToolOptions, provisionalShape, shapeDragGeometry, type ShapeToolId } from './shapeTools';
import type { ToolState } from './toolState';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { convertTimelineTween } from '../motion/timelineTweens';

type Box = { left: number; top: number; right: number; bottom: number };
const tools = { noStroke: { value: false }, shapeStrokeWidth: { value: 2 }, fill: { value: '#6d5efc' }, stroke: { value: '#292444' } } as unknown as ToolState;

/** What a drag from one corner of the box to the other draws with a shape tool, committed as the tool commits it. */
function shapeTool(tool: ShapeToolId, merge: boolean, box: Box): Shape[] {
  const shape = provisionalShape(tool, { x: box.left, y: box.top }, tools, createShapeToolOptions());
  Object.assign(shape, shapeDragGeometry(shape.kind, { x: box.left, y: box.top }, { x: box.right, y: box.bottom }, false, 45, { points: 5, innerRatio: 0.45 }));
  return commitShapeDrawing([], { shape, merge, removeCoveredStrokes: true }).shapes;
}

/** A wavy freehand stroke across the box, with pen pressure on every point. */
const freehand = (box: Box): PathPoint[] =>
  Array.from({ length: 9 }, (_, i) => ({ x: box.left + ((box.right - box.left) * i) / 8, y: i % 2 ? box.top : box.bottom, pressure: 0.5 }));

function pencil(merge: boolean, box: Box): Shape[] {
  const stroke = makeShape({ id: `pencil-${box.left}`, kind: 'path', width: 0, height: 0, strokeWidth: 2, stroke: '#292444', points: freehand(box) });
  const answer = commitPencilStroke([], { stroke, mode: 'smooth', merge });
  return 'shapes' in answer ? answer.shapes.concat(merge ? [] : [answer.shape]) : [answer.shape];
}

function brush(merge: boolean, box: Box): Shape[] {
  const stroke = makeShape({
    id: `brush-${box.left}`,
    kind: 'brush',
    width: 0,
    height: 0,
    strokeWidth: 10,
    fill: '#aa0000',
    stroke: '#aa0000',
    points: freehand(box),
    brush: { pressure: true, tilt: false, minimum: 1, aspect: 1, angle: 0 },
  });
  return commitBrushStroke([], { brush: stroke, amount: 0, merge, mode: 'normal' }).shapes;
}

function pen(_merge: boolean, box: Box): Shape[] {
  const { left, top, right, bottom } = box;
  const middle = (left + right) / 2;
  const nodes = [
    { x: left, y: bottom },
    { x: middle, y: top, in: { x: left, y: top }, out: { x: right, y: top } },
    { x: right, y: bottom },
  ];
  return [makeShape({ id: `pen-${left}`, kind: 'bezier', width: 0, height: 0, strokeWidth: 2, fillEnabled: false, nodes, controlBounds: true })];
}

const drawers: Record<string, (merge: boolean, box: Box) => Shape[]> = {
  line: (merge, box) => shapeTool('line', merge, box),
  rectangle: (merge, box) => shapeTool('rectangle', merge, box),
  'rounded rectangle': (merge, box) => shapeTool('rounded', merge, box),
  oval: (merge, box) => shapeTool('ellipse', merge, box),
  star: (merge, box) => shapeTool('star', merge, box),
  pencil,
  brush,
  pen,
};

const START: Box = { left: 100, top: 100, right: 260, bottom: 220 };
const END: Box = { left: 300, top: 160, right: 500, bottom: 300 };

/** Frame 5 of a shape tween converted between keys 0 and 10 holding the two drawings. */
function middleFrame(start: Shape[], end: Shape[], merge: boolean): Shape[] {
  const document = trackProject(
    [
      { frame: 0, shapes: start },
      { frame: 10, shapes: end },
    ],
    { drawingMode: merge ? 'merge' : 'object' },
  );
  const converted = convertTimelineTween(document, 'track', { start: 0, end: 10, kind: 'shape', affine: false, createEndpoints: true, ease: 'linear' });
  const layer = converted.layers.find((candidate) => candidate.id === 'track')!;
  return createLiveMotionSampler(converted, 'track', layer.liveMotionSpans![0]).sample(5);
}

/** The box of every point of the outlines the shapes draw, in stage coordinates. */
function unionBounds(shapes: Shape[]): Box {
  const xs: number[] = [];
  const ys: number[] = [];
  for (const command of shapes.flatMap(documentPath)) {
    const numbers = command.slice(1) as number[];
    numbers.forEach((value, i) => (i % 2 ? ys : xs).push(value));
  }
  return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) };
}

describe('shape tweens of what the drawing tools draw', () => {
  const cases = Object.keys(drawers).flatMap((tool) => [
    [tool, 'object drawing', false],
    [tool, 'merge drawing', true],
  ]) as [string, string, boolean][];

  it.each(cases)('a %s in %s morphs into a larger one drawn elsewhere', (tool, _mode, merge) => {
    const start = drawers[tool](merge, START);
    const end = drawers[tool](merge, END);
    const middle = middleFrame(start, end, merge);
    // Every drawn part pairs with its counterpart: halfway, the artwork lies halfway between both drawings.
    expect(middle).toHaveLength(start.length);
    expect(new Set(middle.map((shape) => shape.id)).size).toBe(middle.length);
    const [from, to, seen] = [unionBounds(start), unionBounds(end), unionBounds(middle)];
    for (const side of ['left', 'top', 'right', 'bottom'] as const) expect(seen[side]).toBeCloseTo((from[side] + to[side]) / 2, 0);
  });

  it.each([
    ['an oval', 'rectangle', 'oval'],
    ['a star', 'oval', 'star'],
    ['a line', 'pen', 'line'],
  ])('%s drawn at the end key morphs out of a %s', (_, from, to) => {
    for (const merge of [false, true]) {
      const middle = middleFrame(drawers[from](merge, START), drawers[to](merge, END), merge);
      expect(middle.length).toBeGreaterThan(0);
      expect(middle.every((shape) => shape.kind === 'bezier' || shape.kind === 'polygon')).toBe(true);
    }
  });

  it('keeps a moved copy of a merged oval with its new pivot as one oval', () => {
    const start = drawers.oval(true, START);
    const end = start.map((shape) => ({
      ...structuredClone(shape),
      pivot: { x: 300, y: 300 },
      contours: shape.contours?.map((ring) => ring.map((node) => ({ ...node, x: node.x + 100, in: { x: node.in!.x + 100, y: node.in!.y }, out: { x: node.out!.x + 100, y: node.out!.y } }))),
      nodes: shape.nodes?.map((node) => ({ ...node, x: node.x + 100, in: { x: node.in!.x + 100, y: node.in!.y }, out: { x: node.out!.x + 100, y: node.out!.y } })),
    }));
    const middle = middleFrame(start, end, true);
    expect(middle.map((shape) => shape.id)).toEqual(start.map((shape) => shape.id));
    expect(unionBounds(middle).left).toBeCloseTo(unionBounds(start).left + 50, 6);
  });
});
