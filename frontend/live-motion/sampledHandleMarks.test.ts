import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { movingPath, movingPolygon } from './fixtures/sampledPaths';
import { pointMarks, poseHandleMarks, routeMarkerMarks, type ChosenPoint, type HandleMark } from './sampledHandleMarks';
import type { SampledPointTwin } from './sampledNodes';
import type { SavedRouteMarker } from './sampledRouteCommands';

const BLUE = '#007eaa';
const WHITE = '#ffffff';
const ORANGE = '#ffbf66';

/** The first key's shape of a fixture: the path's anchors (0, 0), (10, 0), (20, 0); the polygon's two rings, at x 0. */
const path: Shape = movingPath().layers[0].keys[0].shapes[0];
const polygon: Shape = movingPolygon().layers[0].keys[0].shapes[0];

const circle = (x: number, y: number, radius: number, fill: string): HandleMark => ({ mark: 'circle', at: { x, y }, radius, fill });
const line = (x1: number, y1: number, x2: number, y2: number): HandleMark => ({ mark: 'line', from: { x: x1, y: y1 }, to: { x: x2, y: y2 } });

describe('the anchors and handles of the picked path', () => {
  const cases: [string, Shape, SampledPointTwin, ChosenPoint | null, boolean, HandleMark[]][] = [
    ['every Bezier node, the selected second one filled', path, 'node', { node: 1 }, false, [circle(0, 0, 4, WHITE), circle(10, 0, 4, BLUE), circle(20, 0, 4, WHITE)]],
    ['every Bezier node plain while none is chosen', path, 'node', null, false, [circle(0, 0, 4, WHITE), circle(10, 0, 4, WHITE), circle(20, 0, 4, WHITE)]],
    [
      'both handles of the selected node, lines from its anchor, the chosen part filled',
      path,
      'tangent',
      { node: 1, part: 'out' },
      false,
      [line(10, 0, 5, -5), circle(5, -5, 4, WHITE), line(10, 0, 15, 5), circle(15, 5, 4, BLUE)],
    ],
    ['the one handle a node has', path, 'tangent', { node: 0 }, false, [line(0, 0, 2, 0), circle(2, 0, 4, WHITE)]],
    ['no handles of a one-handed node while coupled', path, 'tangent', { node: 0 }, true, []],
    [
      'every node of every ring of a compound polygon, the chosen one of the second ring filled',
      polygon,
      'compound-anchor',
      { contour: 1, node: 0 },
      false,
      [
        circle(0, 0, 4, WHITE), circle(40, 0, 4, WHITE), circle(40, 40, 4, WHITE), circle(0, 40, 4, WHITE),
        circle(10, 10, 4, BLUE), circle(30, 10, 4, WHITE), circle(30, 30, 4, WHITE),
      ],
    ],
    [
      'the compound handles of the chosen ring node',
      polygon,
      'compound',
      { contour: 1, node: 0, part: 'in' },
      false,
      [line(10, 10, 10, 5), circle(10, 5, 4, BLUE), line(10, 10, 10, 15), circle(10, 15, 4, WHITE)],
    ],
    ['nothing for a shape the twin does not edit', polygon, 'node', null, false, []],
  ];
  it.each(cases)('%s', (_name, shape, twin, chosen, coupled, expected) => {
    expect(pointMarks(shape, twin, chosen, coupled)).toEqual(expected);
  });
});

describe('route and pivot markers', () => {
  const control: SavedRouteMarker = { saved: { x: 4, y: -6 }, at: { x: 14, y: 14 }, origin: { x: 10, y: 20 }, anchor: { x: 10, y: 20 }, control: 'start', selection: {} };
  const waypoint: SavedRouteMarker = { saved: { x: 30, y: 0 }, at: { x: 40, y: 20 }, origin: { x: 10, y: 20 }, anchor: null, control: null, selection: {} };
  const pivot: SavedRouteMarker = { saved: { x: 50, y: 60 }, at: { x: 50, y: 60 }, origin: { x: 0, y: 0 }, anchor: null, control: null, selection: {} };
  const cases: [string, SavedRouteMarker, { x: number; y: number } | null, HandleMark[]][] = [
    ['a cubic control hangs from the route anchor, its proposal at the anchor plus the offsets', control, { x: 8, y: 2 }, [line(10, 20, 14, 14), circle(14, 14, 5, WHITE), circle(18, 22, 3, ORANGE)]],
    ['a waypoint without a proposal shows it at the saved position', waypoint, null, [circle(40, 20, 5, WHITE), circle(40, 20, 3, ORANGE)]],
    ['a waypoint proposal is an offset from the route origin', waypoint, { x: 35, y: -5 }, [circle(40, 20, 5, WHITE), circle(45, 15, 3, ORANGE)]],
    ['a pivot proposal is a document point', pivot, { x: 52, y: 61 }, [circle(50, 60, 5, WHITE), circle(52, 61, 3, ORANGE)]],
  ];
  it.each(cases)('%s', (_name, marker, proposed, expected) => {
    expect(routeMarkerMarks(marker, proposed)).toEqual(expected);
  });
});

describe('pose handles', () => {
  it('draws the skew box with diamonds, scale squares and the rotation knob at their sizes', () => {
    const outline = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }];
    expect(poseHandleMarks({ skew: { outline, handles: [{ id: 'skew-n', point: { x: 5, y: 0 } }] } })).toEqual([
      { mark: 'outline', points: outline },
      { mark: 'diamond', at: { x: 5, y: 0 }, half: 5, fill: WHITE },
    ]);
    expect(poseHandleMarks({ scale: [{ id: 'nw', point: { x: 1, y: 2 } }, { id: 'scale-e', point: { x: 9, y: 5 } }] })).toEqual([
      { mark: 'square', at: { x: 1, y: 2 }, side: 8, fill: WHITE },
      { mark: 'square', at: { x: 9, y: 5 }, side: 8, fill: WHITE },
    ]);
    expect(poseHandleMarks({ rotation: { center: { x: 5, y: 5 }, knob: { x: 5, y: -20 } } })).toEqual([line(5, 5, 5, -20), circle(5, -20, 6, WHITE)]);
    expect(poseHandleMarks({})).toEqual([]);
  });
});
