import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionSpanOptions } from '../document/motionRecords';
import type { ContourPoint, LayerKey, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { createRememberedMotion } from './rememberedMotion';
import { moveSharedEndpointNodes, moveSharedEndpointTangents, setSharedEndpointPivots } from './sharedEndpointCurves';
import {
  endpointEditPivot,
  rotateSharedEndpoint,
  scaleSharedEndpoint,
  skewSharedEndpoint,
  translateSharedEndpoint,
  type EndpointTrack,
} from './sharedEndpoints';

const key = (frame: number, shapes: Shape[]): LayerKey => ({ frame, shapes });

/** Layer "track": item "a" at x = 0, 100, 200 on frames 0, 10, 20, with remembered spans over 0–10 and 10–20 (unless `spans` says otherwise). */
function chain(
  shapeAt: (frame: number) => Shape[] = (frame) => [rectangle('a', { x: frame * 10 })],
  spans: [number, number][] = [[0, 10], [10, 20]],
  options: MotionSpanOptions = { affine: true, nodes: true },
): Project {
  const document = minimalProject();
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [0, 10, 20].map((frame) => key(frame, shapeAt(frame))) };
  for (const [start, end] of spans) createRememberedMotion(document, ['track'], start, end, 'linear', { options });
  return document;
}

const track = (document: Project) => document.layers[1];
const xs = (document: Project) => track(document).keys.map((entry) => entry.shapes[0].x);
const one: EndpointTrack[] = [{ layerId: 'track', shapeIds: ['a'] }];

describe('moving a shared endpoint', () => {
  it('moves the shared key and regenerates both spans in one write', () => {
    const document = chain();
    translateSharedEndpoint(document, 10, one, 5, 0);
    // 0 → 105 over ten frames, then 105 → 200 over ten frames.
    expect(xs(document)).toEqual([0, 10.5, 21, 31.5, 42, 52.5, 63, 73.5, 84, 94.5, 105, 114.5, 124, 133.5, 143, 152.5, 162, 171.5, 181, 190.5, 200]);
    const spans = track(document).motionSpans!;
    expect(spans[0].baseline).toBe(JSON.stringify(track(document).keys.slice(1, 10)));
    expect(spans[1].baseline).toBe(JSON.stringify(track(document).keys.slice(11, 20)));
    expect(() => validateProject(document)).not.toThrow();
  });

  const refusals: [string, (document: Project) => void, string, ((document: Project) => void)?][] = [
    ['the last frame of the document', (d) => translateSharedEndpoint(d, 48, one, 5, 0), 'Choose a shared endpoint.'],
    ['frame 0', (d) => translateSharedEndpoint(d, 0, one, 5, 0), 'Choose a shared endpoint.'],
    ['no tracks', (d) => translateSharedEndpoint(d, 10, [], 5, 0), 'Select endpoint artwork.'],
    ['the same layer twice', (d) => translateSharedEndpoint(d, 10, [...one, ...one], 5, 0), 'Choose distinct visible, unlocked motion tracks.'],
    ['a hidden layer', (d) => translateSharedEndpoint(d, 10, one, 5, 0), 'Choose distinct visible, unlocked motion tracks.', (d) => void (track(d).visible = false)],
    ['a repeated id', (d) => translateSharedEndpoint(d, 10, [{ layerId: 'track', shapeIds: ['a', 'a'] }], 5, 0), 'Select distinct artwork on the shared key.'],
    ['an id not on the key', (d) => translateSharedEndpoint(d, 10, [{ layerId: 'track', shapeIds: ['b'] }], 5, 0), 'Selected endpoint artwork changed.'],
    ['an id twice on the key', (d) => translateSharedEndpoint(d, 10, one, 5, 0), 'Endpoint artwork identity is ambiguous.', (d) => void track(d).keys[10].shapes.push(rectangle('a'))],
    ['a zero move', (d) => translateSharedEndpoint(d, 10, one, 0, 0), 'Choose a shared endpoint and a finite, nonzero translation.'],
    ['a missing interior key', (d) => translateSharedEndpoint(d, 10, one, 5, 0), 'Remembered interval has missing or ambiguous keys.', (d) => void track(d).keys.splice(3, 1)],
    ['an edited generated key', (d) => translateSharedEndpoint(d, 10, one, 5, 0), 'Generated keys changed; detach the span to preserve those edits.', (d) => void (track(d).keys[12].shapes[0].y = 3)],
    ['a full turn', (d) => rotateSharedEndpoint(d, 10, one, 360), 'Enter a finite rotation that changes the endpoint.'],
    ['an unchanging scale', (d) => scaleSharedEndpoint(d, 10, one, 1, 1), 'Enter finite nonzero scales that change the endpoint.'],
    ['a zero scale', (d) => scaleSharedEndpoint(d, 10, one, 0, 2), 'Enter finite nonzero scales that change the endpoint.'],
    ['a half-turn skew', (d) => skewSharedEndpoint(d, 10, one, 'x', 180), 'Choose a skew axis and a finite angle that changes the endpoint.'],
    ['a right-angle skew', (d) => skewSharedEndpoint(d, 10, one, 'y', 90), 'Skew cannot reach 90 degrees.'],
    ['a non-finite rotation pivot', (d) => rotateSharedEndpoint(d, 10, one, 45, { x: NaN, y: 0 }), 'Choose a finite document rotation pivot.'],
    ['a non-finite scaling pivot', (d) => scaleSharedEndpoint(d, 10, one, 2, 2, { x: 0, y: Infinity }), 'Choose a finite document scaling pivot.'],
    ['a non-finite shearing pivot', (d) => skewSharedEndpoint(d, 10, one, 'x', 30, { x: NaN, y: 0 }), 'Choose a finite document shearing pivot.'],
    ['an empty rotation track list', (d) => rotateSharedEndpoint(d, 10, [], 45, { x: 0, y: 0 }), 'Choose original distinct rotation tracks.'],
    ['too many scaling items', (d) => scaleSharedEndpoint(d, 10, [{ layerId: 'track', shapeIds: ['a', 'b'] }], 2, 2, { x: 0, y: 0 }), 'Choose original endpoint artwork for scaling.'],
    ['an empty artwork id', (d) => skewSharedEndpoint(d, 10, [{ layerId: 'track', shapeIds: [''] }], 'x', 30, { x: 0, y: 0 }), 'Choose original artwork identities.'],
    ['a layer that cannot be written', (d) => rotateSharedEndpoint(d, 10, one, 45, { x: 0, y: 0 }), 'Rotation tracks must permit atomic endpoint publication.', (d) => void Object.defineProperty(track(d), 'keys', { value: track(d).keys, writable: false })],
  ];
  it.each(refusals)('refuses %s and changes nothing', (_name, run, message, setup) => {
    const document = chain();
    setup?.(document);
    const before = JSON.stringify(document);
    expect(() => run(document)).toThrow(message);
    expect(JSON.stringify(document)).toBe(before);
  });

  it('refuses a frame that only one span touches, and a third span overlapping the chain', () => {
    const single = chain(undefined, [[0, 10]]);
    expect(() => translateSharedEndpoint(single, 10, one, 5, 0)).toThrow('Choose an endpoint shared by two adjacent remembered spans.');
    const overlapped = chain();
    track(overlapped).motionSpans!.push({ ...track(overlapped).motionSpans![1], id: 'other', start: 12, end: 18 });
    expect(() => translateSharedEndpoint(overlapped, 10, one, 5, 0)).toThrow('Choose an endpoint shared by two adjacent remembered spans.');
  });
});

describe('turning, scaling and shearing a shared endpoint', () => {
  it('keeps a merge-mode layer apart from merge-mode items on an object layer', () => {
    const merged = chain();
    track(merged).drawingMode = 'merge';
    expect(() => rotateSharedEndpoint(merged, 10, one, 45)).toThrow('Rotating an endpoint requires object-mode artwork.');
    expect(() => scaleSharedEndpoint(merged, 10, one, 2, 2)).toThrow('Scaling an endpoint requires object-mode artwork.');
    expect(() => skewSharedEndpoint(merged, 10, one, 'x', 30)).toThrow('Skewing an endpoint requires object-mode artwork.');
    expect(() => skewSharedEndpoint(merged, 10, one, 'x', 30, { x: 0, y: 0 })).toThrow('Shearing an endpoint requires object-mode artwork.');
    translateSharedEndpoint(merged, 10, one, 5, 0);
    expect(track(merged).keys[10].shapes[0].x).toBe(105);
    const mergeItems = chain((frame) => [rectangle('a', { x: frame * 10, drawingMode: 'merge', strokeWidth: 0 })]);
    rotateSharedEndpoint(mergeItems, 10, one, 90);
    expect(track(mergeItems).keys[10].shapes[0].rotation).toBe(90);
  });

  it('turns the items about the edit pivot and adds the angle to each rotation', () => {
    const document = chain();
    rotateSharedEndpoint(document, 10, one, 90);
    const turned = track(document).keys[10].shapes[0];
    // The 10 × 10 box at (100, 0) turns about its centre (105, 5): its origin goes to (110, 0).
    expect(turned.x).toBeCloseTo(110, 12);
    expect(turned.y).toBeCloseTo(0, 12);
    expect(turned.rotation).toBe(90);
    expect(track(document).keys[5].shapes[0].rotation).toBe(45);
  });

  it('scales and shears the placement about a given document pivot', () => {
    const document = chain();
    scaleSharedEndpoint(document, 10, one, 2, 3, { x: 0, y: 0 });
    expect(shapeMatrix(track(document).keys[10].shapes[0])).toEqual([2, 0, 0, 3, 200, 0]);
    skewSharedEndpoint(document, 10, one, 'y', 45, { x: 100, y: 0 });
    const sheared = shapeMatrix(track(document).keys[10].shapes[0]);
    expect(sheared.map((v) => Math.round(v * 1e9) / 1e9)).toEqual([2, 2, 0, 3, 200, 100]);
  });

  it('refuses a second shared-pivot operation of the same kind while one runs, and fails the first', () => {
    const document = chain();
    const sneaky = {
      layerId: 'track',
      get shapeIds() {
        expect(() => rotateSharedEndpoint(document, 10, one, 30, { x: 0, y: 0 })).toThrow('Shared-pivot rotation cannot reenter its original source.');
        expect(() => rotateSharedEndpoint(document, 10, one, 30)).toThrow('Shared-pivot rotation cannot reenter its original source.');
        return ['a'];
      },
    };
    const before = JSON.stringify(document);
    expect(() => rotateSharedEndpoint(document, 10, [sneaky], 30, { x: 0, y: 0 })).toThrow('Shared-pivot rotation cannot reenter its original source.');
    expect(JSON.stringify(document)).toBe(before);
  });
});

describe('the edit pivot of a selection', () => {
  // a spans 0–10 with its pivot at (5, 5); b starts at 5 + gap with its pivot on its left edge, at (5 + gap, 5).
  it.each([
    ['0.000005 apart turn about the first pivot', 0.000005, { x: 5, y: 5 }],
    ['0.001 apart turn about the centre of their joint bounds', 0.001, { x: 7.5005, y: 5 }],
  ])('saved pivots %s', (_name, gap, expected) => {
    const shapes = [rectangle('a', { pivot: { x: 5, y: 5 } }), rectangle('b', { x: 5 + gap, pivot: { x: 0, y: 5 } })];
    const pivot = endpointEditPivot(shapes);
    expect(pivot.x).toBeCloseTo(expected.x, 12);
    expect(pivot.y).toBe(expected.y);
  });

  it('refuses an empty selection', () => {
    expect(() => endpointEditPivot([])).toThrow('Choose endpoint artwork for a pivot.');
  });
});

describe('pivots, nodes and tangents of a shared endpoint', () => {
  const curve = (frame: number): Shape[] => [
    {
      ...rectangle('c', { x: frame * 10, kind: 'bezier', width: 20, height: 0 }),
      nodes: [
        { x: 0, y: 0, out: { x: 5, y: 0 } },
        { x: 10, y: 0, in: { x: 0, y: 0 }, out: { x: 20, y: 0 } },
        { x: 20, y: 0, in: { x: 15, y: 0 } },
      ],
    },
  ];
  const nodesAt = (document: Project, frame: number): ContourPoint[] => track(document).keys[frame].shapes[0].nodes!;

  it('saves a pivot in the item coordinates and regenerates both spans', () => {
    const document = chain(undefined, undefined, { affine: true, pivots: true, defaultPivots: true });
    setSharedEndpointPivots(document, 10, [{ layerId: 'track', shapeId: 'a', position: { x: 102, y: 3 } }]);
    expect(track(document).keys[10].shapes[0].pivot).toEqual({ x: 2, y: 3 });
    expect(() => setSharedEndpointPivots(document, 10, [{ layerId: 'track', shapeId: 'a', position: { x: 102, y: 3 } }])).toThrow('Pivot position does not change the saved pivot.');
    expect(() => setSharedEndpointPivots(document, 10, [{ layerId: 'track', shapeId: 'a', position: { x: 1, y: 1 } }, { layerId: 'track', shapeId: 'a', position: { x: 2, y: 1 } }])).toThrow('Choose one pivot per distinct artwork item.');
  });

  it('moves an anchor with its handles', () => {
    const document = chain(curve);
    moveSharedEndpointNodes(document, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 1, position: { x: 110, y: 4 } }]);
    expect(nodesAt(document, 10)[1]).toEqual({ x: 10, y: 4, in: { x: 0, y: 4 }, out: { x: 20, y: 4 } });
    expect(nodesAt(document, 5)[1].y).toBe(2);
  });

  it('turns the other handle of a coupled drag away from the edited one, keeping its length', () => {
    const document = chain(curve);
    // Node 1's "in" handle is 10 units long; its "out" handle is dragged straight up.
    moveSharedEndpointTangents(document, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 1, part: 'out', coupled: true, position: { x: 110, y: -7 } }]);
    expect(nodesAt(document, 10)[1]).toEqual({ x: 10, y: 0, in: { x: 10, y: 10 }, out: { x: 10, y: -7 } });
    const loose = chain(curve);
    moveSharedEndpointTangents(loose, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 1, part: 'out', position: { x: 110, y: -7 } }]);
    expect(nodesAt(loose, 10)[1]).toEqual({ x: 10, y: 0, in: { x: 0, y: 0 }, out: { x: 10, y: -7 } });
  });

  const curveRefusals: [string, (document: Project) => void, string][] = [
    ['a coupled drag without the other handle', (d) => moveSharedEndpointTangents(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, part: 'out', coupled: true, position: { x: 100, y: 9 } }]), 'Coupled tangent editing requires both original handles.'],
    ['a missing handle', (d) => moveSharedEndpointTangents(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, part: 'in', position: { x: 100, y: 9 } }]), 'The original single-contour Bezier handle no longer exists.'],
    ['a contour on a path without contours', (d) => moveSharedEndpointTangents(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, contourIndex: 0, part: 'out', position: { x: 100, y: 9 } }]), 'The original compound contour handle no longer exists.'],
    ['an unknown part', (d) => moveSharedEndpointTangents(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, part: 'middle' as 'in', position: { x: 100, y: 9 } }]), 'Choose an original Bezier handle and finite document position.'],
    ['a handle left where it is', (d) => moveSharedEndpointTangents(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, part: 'out', position: { x: 105, y: 0 } }]), 'Tangent position is nonfinite or does not change the handle.'],
    ['two tangents of one item', (d) => moveSharedEndpointTangents(d, 10, [0, 1].map((nodeIndex) => ({ layerId: 'track', shapeId: 'c', nodeIndex, part: 'out' as const, position: { x: 100, y: 9 } }))), 'Choose one tangent per distinct artwork item.'],
    ['a node past the end', (d) => moveSharedEndpointNodes(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 3, position: { x: 100, y: 9 } }]), 'The original Bezier node no longer exists.'],
    ['a node left where it is', (d) => moveSharedEndpointNodes(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, position: { x: 100, y: 0 } }]), 'Node position is nonfinite or does not change the anchor.'],
    ['a fractional node number', (d) => moveSharedEndpointNodes(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0.5, position: { x: 100, y: 9 } }]), 'Choose an original Bezier node and finite document position.'],
    ['a merge-mode layer', (d) => ((track(d).drawingMode = 'merge'), moveSharedEndpointNodes(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, position: { x: 100, y: 9 } }])), 'Editing a remembered node requires object-mode artwork.'],
    ['a non-finite value in the document', (d) => ((d.layers[0].keys[0].shapes[0].opacity = NaN), moveSharedEndpointNodes(d, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, position: { x: 100, y: 9 } }])), 'Endpoint artwork contains nonfinite original values.'],
  ];
  it.each(curveRefusals)('refuses %s', (_name, run, message) => {
    const document = chain(curve);
    expect(() => run(document)).toThrow(message);
  });

  it('reshapes a merge-mode fill whose edge runs along the moved line without sharing its anchors', () => {
    const lineAndFill = (frame: number): Shape[] => [
      { ...rectangle('l', { x: frame * 10, kind: 'bezier', drawingMode: 'merge' }), nodes: [{ x: 0, y: 0 }, { x: 100, y: 0 }] },
      { ...rectangle('f', { x: frame * 10, kind: 'bezier', closed: true, drawingMode: 'merge', strokeWidth: 0 }), nodes: [{ x: 20, y: 0 }, { x: 60, y: 0 }, { x: 60, y: 50 }] },
    ];
    const document = chain(lineAndFill);
    moveSharedEndpointNodes(document, 10, [{ layerId: 'track', shapeId: 'l', nodeIndex: 1, position: { x: 200, y: -20 } }]);
    const fill = track(document).keys[10].shapes[1];
    expect(fill.nodes).toEqual([{ x: 20, y: -4 }, { x: 60, y: -12 }, { x: 60, y: 50 }]);
    expect(track(document).keys[5].shapes[1].nodes![1].y).toBe(-6);
    expect(() => validateProject(document)).not.toThrow();
  });

  it('moves both coinciding ends of a closed merge-mode contour', () => {
    const ring = (frame: number): Shape[] => [
      {
        ...rectangle('c', { x: frame * 10, kind: 'bezier', closed: true, drawingMode: 'merge', strokeWidth: 0 }),
        nodes: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 0 }],
      },
    ];
    const document = chain(ring);
    moveSharedEndpointNodes(document, 10, [{ layerId: 'track', shapeId: 'c', nodeIndex: 0, position: { x: 99, y: -1 } }]);
    const nodes = nodesAt(document, 10);
    expect([nodes[0], nodes[3]]).toEqual([{ x: -1, y: -1 }, { x: -1, y: -1 }]);
    expect(applyMatrix(shapeMatrix(track(document).keys[10].shapes[0]), nodes[0])).toEqual({ x: 99, y: -1 });
  });

  it('reshapes a merge-mode fill along an edited merge-mode line, and both spans regenerate with it', () => {
    const pair = (frame: number): Shape[] => [
      { ...rectangle('line', { x: frame * 10, kind: 'bezier', drawingMode: 'merge', fillEnabled: false, width: 100, height: 0 }), nodes: [{ x: 0, y: 0 }, { x: 100, y: 0 }] },
      {
        ...rectangle('fill', { x: frame * 10, kind: 'bezier', closed: true, drawingMode: 'merge', strokeWidth: 0, width: 100, height: 50 }),
        nodes: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 50 }, { x: 0, y: 50 }],
      },
    ];
    const document = chain(pair);
    moveSharedEndpointNodes(document, 10, [{ layerId: 'track', shapeId: 'line', nodeIndex: 1, position: { x: 200, y: 20 } }]);
    const fillAt = (frame: number) => track(document).keys[frame].shapes[1].nodes!;
    expect(fillAt(10)).toEqual([{ x: 0, y: 0 }, { x: 100, y: 20 }, { x: 100, y: 50 }, { x: 0, y: 50 }]);
    expect(fillAt(5)[1]).toEqual({ x: 100, y: 10 });
    expect(fillAt(15)[1]).toEqual({ x: 100, y: 10 });
  });
});
