import { describe, expect, it } from 'vitest';
import type { Project, Shape } from '../document/records';
import { movingPath, movingPolygon, POLYGON_RINGS } from './fixtures/sampledPaths';
import { shapesAt } from './fixtures/promotionTracks';
import { captureSampledNodes, type SampledPointTarget, type SampledPointTwin } from './sampledNodes';

/** Runs one step on the node capture of the project at frame 4. */
function atFrame4<T>(project: Project, step: (capture: ReturnType<typeof captureSampledNodes>) => T): T {
  const capture = captureSampledNodes(() => ({ project, revision: 0, frame: 4 }));
  try {
    return step(capture);
  } finally {
    capture.dispose();
  }
}

const geometry = (shape: Shape) => ({ x: shape.x, nodes: shape.nodes, contours: shape.contours });
const path: SampledPointTarget = { layerId: 'track', shapeId: 'p', node: 1 };
const polygon: SampledPointTarget = { layerId: 'track', shapeId: 'c', contour: 1, node: 0 };

describe('resolving a sampled point', () => {
  it('answers the point in document coordinates with its topology', () => {
    expect(atFrame4(movingPath(), (capture) => capture.resolveTangent('track', 'p', 1, 'out'))).toMatchObject({
      twin: 'tangent', layerId: 'track', shapeId: 'p', start: 0, end: 10, frame: 4, nodeIndex: 1, nodeCount: 3, part: 'out', point: { x: 55, y: 5 },
    });
    expect(atFrame4(movingPolygon(), (capture) => capture.resolveCompoundNode('track', 'c', 1, 2))).toMatchObject({
      twin: 'compound-anchor', contourIndex: 1, contourCount: 2, nodeIndex: 2, nodeCount: 3, point: { x: 70, y: 30 },
    });
  });

  it('maps a rotated shape through its matrix', () => {
    const owner = atFrame4(movingPath({ rotation: 90 }), (capture) => capture.resolveNode('track', 'p', 2));
    expect(owner.point.x).toBeCloseTo(40, 12);
    expect(owner.point.y).toBeCloseTo(20, 12);
  });

  const refusals: [string, () => Project, SampledPointTwin, SampledPointTarget, string][] = [
    ['a node past the count', movingPath, 'node', { ...path, node: 3 }, 'Choose an original sampled Bezier node.'],
    ['a node of a polygon', movingPolygon, 'node', { layerId: 'track', shapeId: 'c', node: 0 }, 'Choose an original sampled Bezier node.'],
    ['a missing handle', movingPath, 'tangent', { ...path, node: 2, part: 'in' }, 'Choose an existing original single-contour Bezier handle.'],
    ['a part that is no handle', movingPath, 'tangent', { ...path, part: 'middle' as 'in' }, 'Choose an existing original single-contour Bezier handle.'],
    ['a ring past the count', movingPolygon, 'compound-anchor', { ...polygon, contour: 2 }, 'Choose an original sampled compound contour node.'],
    ['a non-zero fill rule', () => movingPolygon({ fillRule: 'nonzero' }, [POLYGON_RINGS[0], [{ x: 10, y: 10 }, { x: 30, y: 10 }, { x: 30, y: 30 }]]), 'compound-anchor', polygon, 'Choose an original sampled compound contour node.'],
    ['a compound handle that is absent', movingPolygon, 'compound', { ...polygon, node: 1, part: 'out' }, 'Choose an existing original compound contour and Bezier handle.'],
  ];
  it.each(refusals)('refuses %s', (_name, make, twin, target, message) => {
    expect(() => atFrame4(make(), (capture) => capture.resolvePoint(twin, target))).toThrow(message);
  });
});

describe('preparing a sampled point position', () => {
  it('promotes the frame and moves the anchor with both handles on the new key', () => {
    const project = movingPath();
    const prepared = atFrame4(project, (capture) => capture.prepareNodePosition(path, { x: 50, y: 4 }));
    expect(prepared.layers[0].motionSpans!.map((span) => [span.start, span.end])).toEqual([[0, 4], [4, 10]]);
    // The key at 4 stands at x 40: anchor 1 moves from (10, 0) to (10, 4), its handles along with it.
    expect(geometry(shapesAt(prepared, 'track', 4)[0]).nodes).toEqual([
      { x: 0, y: 0, out: { x: 2, y: 0 } },
      { x: 10, y: 4, in: { x: 5, y: -1 }, out: { x: 15, y: 9 } },
      { x: 20, y: 0 },
    ]);
    // Both spans regenerate towards the edited key: halfway on each side the anchor is halfway there.
    expect([2, 7].map((frame) => shapesAt(prepared, 'track', frame)[0].nodes![1].y)).toEqual([2, 2]);
    expect(shapesAt(prepared, 'track', 10)[0].nodes).toEqual(shapesAt(project, 'track', 10)[0].nodes);
    expect(shapesAt(project, 'track', 4)[0].nodes![1]).toEqual({ x: 10, y: 0, in: { x: 5, y: -5 }, out: { x: 15, y: 5 } });
  });

  it('moves one compound anchor and leaves the other ring alone', () => {
    const prepared = atFrame4(movingPolygon(), (capture) => capture.prepareCompoundNodePosition(polygon, { x: 53, y: 8 }));
    const [outer, inner] = shapesAt(prepared, 'track', 4)[0].contours!;
    expect(outer).toEqual(movingPolygon().layers[0].keys[0].shapes[0].contours![0]);
    expect(inner[0]).toEqual({ x: 13, y: 8, in: { x: 13, y: 3 }, out: { x: 13, y: 13 } });
  });

  it('moves one handle, or both when coupled keeping the opposite length', () => {
    const loose = atFrame4(movingPolygon(), (capture) => capture.prepareCompoundTangentPosition({ ...polygon, part: 'out' }, { x: 60, y: 10 }));
    expect(shapesAt(loose, 'track', 4)[0].contours![1][0]).toEqual({ x: 10, y: 10, in: { x: 10, y: 5 }, out: { x: 20, y: 10 } });
    const coupled = atFrame4(movingPolygon(), (capture) => capture.prepareCompoundTangentPosition({ ...polygon, part: 'out' }, { x: 60, y: 10 }, { coupled: true }));
    expect(shapesAt(coupled, 'track', 4)[0].contours![1][0]).toEqual({ x: 10, y: 10, in: { x: 5, y: 10 }, out: { x: 20, y: 10 } });
  });

  it('stores shape-space coordinates for a document point on a turned shape', () => {
    const prepared = atFrame4(movingPath({ rotation: 90 }), (capture) => capture.prepareNodePosition({ ...path, node: 2 }, { x: 40, y: 25 }));
    const node = shapesAt(prepared, 'track', 4)[0].nodes![2];
    expect(node.x).toBeCloseTo(25, 12);
    expect(node.y).toBeCloseTo(0, 12);
  });

  const refusals: [string, () => Project, SampledPointTwin, SampledPointTarget, unknown, object, string][] = [
    ['a non-finite anchor', movingPath, 'node', path, { x: NaN, y: 0 }, {}, 'Enter finite document node coordinates.'],
    ['a non-finite compound anchor', movingPolygon, 'compound-anchor', polygon, { x: 1, y: Infinity }, {}, 'Enter finite document node coordinates.'],
    ['a non-finite handle', movingPath, 'tangent', { ...path, part: 'in' }, { x: NaN, y: 0 }, {}, 'Enter finite document tangent coordinates.'],
    ['a coupling that is not a boolean', movingPath, 'tangent', { ...path, part: 'in' }, { x: 1, y: 0 }, { coupled: 'yes' }, 'Choose an explicit boolean tangent coupling mode.'],
    ['a coupled handle with no opposite', movingPath, 'tangent', { ...path, node: 0, part: 'out' }, { x: 1, y: 9 }, { coupled: true }, 'Coupled tangent editing requires both original handles.'],
    ['an anchor left where it is', movingPath, 'node', path, { x: 50, y: 0 }, {}, 'Node position is nonfinite or does not change the anchor.'],
    ['a handle left where it is', movingPath, 'tangent', { ...path, part: 'out' }, { x: 55, y: 5 }, {}, 'Tangent position is nonfinite or does not change the handle.'],
    ['a merge-mode layer', () => ((project) => ((project.layers[0].drawingMode = 'merge'), project))(movingPath()), 'node', path, { x: 1, y: 2 }, {}, 'Editing a remembered node requires object-mode artwork.'],
  ];
  it.each(refusals)('refuses %s', (_name, make, twin, target, point, options, message) => {
    const project = make();
    const before = JSON.stringify(project);
    expect(() => atFrame4(project, (capture) => capture.preparePointPosition(twin, target, point as { x: number; y: number }, options))).toThrow(message);
    expect(JSON.stringify(project)).toBe(before);
  });

  it('refuses once the source moved and stays invalid', () => {
    let project = movingPath();
    const capture = captureSampledNodes(() => ({ project, revision: 0, frame: 4 }));
    project = movingPath();
    expect(() => capture.prepareNodePosition(path, { x: 50, y: 4 })).toThrow('Sampled node source changed. Sample the frame again.');
    expect(() => capture.resolveNode('track', 'p', 0)).toThrow('Sampled node capture is disposed or invalidated.');
  });
});
