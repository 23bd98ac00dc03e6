import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { RememberedMotionSpan } from '../document/motionRecords';
import type { Layer, LayerKey } from '../document/records';
import { checkSelectionTrajectory, normalizeTrajectory, readTrajectoryRequests } from './trajectoryRequests';

const p = (x: number, y: number) => ({ x, y });
const cubic = { startX: 1, startY: 2, endX: 3, endY: 4 };

describe('reading a requested path', () => {
  it('copies the fields in record order and every control as exactly {x, y}', () => {
    const read = normalizeTrajectory({ distance: true, waypoints: [{ x: 1, y: 2, pressure: 1 }], headingOffset: undefined, ...cubic }, 'root');
    expect(Object.keys(read)).toEqual(['startX', 'startY', 'endX', 'endY', 'waypoints', 'distance']);
    expect(read.waypoints).toEqual([p(1, 2)]);
  });

  const refusals: [string, unknown, 'root' | 'group' | 'selection', string][] = [
    ['a missing path', null, 'root', 'Choose an explicit motion path.'],
    ['an unknown field', { ...cubic, bend: 1 }, 'group', 'Unsupported group trajectory field.'],
    ['waypoints that are not a list', { ...cubic, waypoints: { x: 1, y: 2 } }, 'group', 'Group trajectory controls require arrays.'],
    ['an empty waypoint list', { ...cubic, waypoints: [] }, 'selection', 'Selection trajectory controls require finite points.'],
    ['a missing control', { ...cubic, waypoints: [null] }, 'root', 'Missing root trajectory control.'],
    ['a control beyond the number range', { ...cubic, waypoints: [p(Infinity, 0)] }, 'root', 'Root trajectory controls must be finite.'],
    ['a tangent path', { ...cubic, tangent: true }, 'selection', 'Selection tangent trajectories require separate orbit admission.'],
    ['an invalid path', { ...cubic, curvedWaypoints: true }, 'root', 'Curved waypoint mode requires waypoints.'],
  ];
  it.each(refusals)('refuses %s', (_name, path, kind, message) => {
    expect(() => normalizeTrajectory(path, kind)).toThrow(message);
  });
});

describe('reading trajectory requests', () => {
  it('answers one exact path per track and the validator', () => {
    const validate = () => undefined;
    const read = readTrajectoryRequests([{ layerId: 'l1', shapeId: 's', path: { ...cubic } }], 2, { validate }, 'group');
    expect(read).toEqual({ input: [{ layerId: 'l1', shapeId: 's', path: cubic }], validate });
  });

  const request = (layerId: string) => ({ layerId, shapeId: 's', path: cubic });
  const refusals: [string, unknown, unknown, 'root' | 'group' | 'selection', string][] = [
    ['requests that are not a list', request('l1'), undefined, 'selection', 'Choose selection trajectory requests.'],
    ['no request', [], undefined, 'root', 'Choose one root trajectory per original track.'],
    ['more requests than tracks', [request('l1'), request('l2'), request('l3')], undefined, 'root', 'Choose one root trajectory per original track.'],
    ['a validator that is not a function', [request('l1')], { validate: true }, 'group', 'Choose a synchronous group trajectory validator.'],
    ['a missing request', [null], undefined, 'root', 'Missing root trajectory request.'],
    ['two requests on one layer', [request('l1'), request('l1')], undefined, 'group', 'Choose one original complete group per track.'],
    ['a request without artwork', [{ layerId: 'l1', shapeId: '', path: cubic }], undefined, 'selection', 'Choose one original recipe leader per track.'],
  ];
  it.each(refusals)('refuses %s', (_name, requests, options, kind, message) => {
    expect(() => readTrajectoryRequests(requests, 2, options as never, kind)).toThrow(message);
  });
});

describe('a shared selection path', () => {
  /** Shapes a and b translated by (8, 0) from frame 0 to frame 4 by remembered span m, with its interior keys. */
  function selectionLayer(span: Partial<RememberedMotionSpan> = {}, change?: (keys: LayerKey[]) => void): Layer {
    const key = (frame: number): LayerKey => ({
      frame,
      shapes: [rectangle('a', { x: 2 * frame, groups: ['g'] }), rectangle('b', { x: 20 + 2 * frame, y: 5, groups: ['g'] })],
    });
    const keys = [0, 1, 2, 3, 4].map(key);
    change?.(keys);
    return {
      id: 'layer',
      name: 'Layer',
      visible: true,
      locked: false,
      keys,
      motionSpans: [{ id: 'm', start: 0, end: 4, baseline: '[]', ease: 'linear', path: { ...cubic }, ...span }],
    };
  }
  const recipe = { spanId: 'm', start: 0, end: 4, shapeIds: ['a', 'b'] };

  it('admits a changed path and the recipe without one', () => {
    expect(() => checkSelectionTrajectory(selectionLayer(), recipe, { startX: 0, startY: -10, endX: 0, endY: -10 })).not.toThrow();
    expect(() => checkSelectionTrajectory(selectionLayer(), recipe)).not.toThrow();
  });

  const refusals: [string, Layer, typeof recipe, unknown, string][] = [
    ['another range', selectionLayer(), { ...recipe, end: 3 }, undefined, 'Choose the complete original selection recipe.'],
    ['a tangent span path', selectionLayer({ path: { ...cubic, tangent: true } }), recipe, undefined, 'Selection tangent or custom-pivot trajectories require separate orbit admission.'],
    [
      'a custom pivot',
      selectionLayer({ rotation: { direction: 'shortest', turns: 0, rigidGroups: true, rigidPivot: p(1, 1) } }),
      recipe,
      undefined,
      'Selection tangent or custom-pivot trajectories require separate orbit admission.',
    ],
    [
      'an interior key without b',
      selectionLayer({}, (keys) => keys[2].shapes.pop()),
      recipe,
      undefined,
      'Shared trajectory requires complete original artwork order and ancestry at every key.',
    ],
    [
      'an interior key with other ancestry',
      selectionLayer({}, (keys) => (keys[1].shapes[1].groups = ['h'])),
      recipe,
      undefined,
      'Shared trajectory requires complete original artwork order and ancestry at every key.',
    ],
    [
      'b moving further than a',
      selectionLayer({}, (keys) => (keys[4].shapes[1].x += 1)),
      recipe,
      undefined,
      'Selection translation trajectories require equal endpoint displacement and no orbit rotation.',
    ],
    [
      'a clockwise full turn',
      selectionLayer({ rotation: { direction: 'clockwise', turns: 1 } }),
      recipe,
      undefined,
      'Selection translation trajectories require equal endpoint displacement and no orbit rotation.',
    ],
    ['the same path again', selectionLayer(), recipe, { ...cubic }, 'Selection trajectory does not change the original recipe.'],
  ];
  it.each(refusals)('refuses %s', (_name, layer, request, path, message) => {
    expect(() => checkSelectionTrajectory(layer, request, path)).toThrow(message);
  });
});
