import { describe, expect, it } from 'vitest';
import type { MotionPath } from '../document/motionPath';
import type { NodePairPreview } from '../motion/motionControls';
import { draggedSymbolPath, symbolStagePress, type SymbolStageTarget } from './symbolStageEditing';

// The source side's anchor 1 at (10, 10) and its first anchor at (0, 0); the target's anchor 2 at (50, 50).
const preview: NodePairPreview = {
  contours: 1,
  source: {
    outline: 'M0 0',
    anchors: [
      { index: 0, x: 0, y: 0, interior: false },
      { index: 1, x: 10, y: 10, interior: true },
    ],
  },
  target: { outline: 'M0 0', anchors: [{ index: 2, x: 50, y: 50, interior: true }] },
};
// Handles at (0, -100) and (100, -100).
const path: MotionPath = { startX: 0, startY: -100, endX: 0, endY: -100 };
const onPath = (capturing = false): Partial<SymbolStageTarget> => ({ overlay: 'path', path: { path, start: { x: 0, y: 0 }, end: { x: 100, y: 0 }, capturing } });
const onHints = (side: 'source' | 'target'): Partial<SymbolStageTarget> => ({ overlay: 'hints', hints: { preview, side }, path: onPath().path });

describe('presses over the symbol preview', () => {
  it.each([
    ['a source anchor under the pointer is picked', onHints('source'), 1, { x: 14, y: 13 }, { owner: 'hints', anchor: 1 }],
    ['hint mode takes a press that misses, so the artwork tools get nothing', onHints('source'), 1, { x: 40, y: 40 }, { owner: 'hints' }],
    ['only the chosen side is picked', onHints('target'), 1, { x: 10, y: 10 }, { owner: 'hints' }],
    ['the first anchor of a contour cannot be paired', onHints('source'), 1, { x: 0, y: 0 }, { owner: 'hints' }],
    ['hint mode comes before a path handle under the pointer', onHints('source'), 1, { x: 100, y: -100 }, { owner: 'hints' }],
    ['a press beside the preview scale’s handle radius goes to the tools', onPath(), 1, { x: 100, y: -110 }, { owner: 'tools' }],
    ['a preview shown at half size widens the radius in symbol units', onPath(), 0.5, { x: 100, y: -110 }, { owner: 'handle', role: 'end' }],
    ['freehand capture takes every press, handles included', onPath(true), 1, { x: 100, y: -100 }, { owner: 'capture' }],
    ['no overlay leaves every press to the tools', { overlay: undefined }, 1, { x: 10, y: 10 }, { owner: 'tools' }],
  ] as const)('%s', (_name, target, stageScale, point, expected) => {
    const press = symbolStagePress({ stageScale, ...(target as Partial<SymbolStageTarget>) } as SymbolStageTarget, point);
    if ('role' in expected) expect(press.owner === 'handle' && [press.owner, press.handle.role]).toEqual([expected.owner, expected.role]);
    else expect(press).toEqual(expected);
  });
});

describe('dragging a path handle over the symbol preview', () => {
  const handleOf = (role: 'start' | 'end' | 'waypoint', target: MotionPath, start = { x: 0, y: 0 }, end = { x: 100, y: 0 }) => {
    const press = symbolStagePress({ overlay: 'path', stageScale: 1, path: { path: target, start, end, capturing: false } }, role === 'start' ? { x: 0, y: -100 } : role === 'end' ? { x: 100, y: -100 } : { x: 50, y: 20 });
    if (press.owner !== 'handle') throw new Error('no handle');
    return press.handle;
  };
  const withWaypoint: MotionPath = { ...path, waypoints: [{ x: 50, y: 20 }] };
  it.each([
    ['the end control moves by the pointer’s offset', 'end', path, { x: 130, y: -90 }, { ...path, endX: 30, endY: -90 }],
    ['the start control moves by the offset from where it was grabbed', 'start', path, { x: -5, y: -95 }, { ...path, startX: -5, startY: -95 }],
    ['a waypoint moves relative to the start', 'waypoint', withWaypoint, { x: 60, y: 10 }, { ...withWaypoint, waypoints: [{ x: 60, y: 10 }] }],
  ] as const)('%s', (_name, role, held, to, expected) => {
    const handle = handleOf(role, held);
    expect(draggedSymbolPath({ handle, from: handle.point, held }, to)).toEqual(expected);
  });

  it('an unresolved pointer position ends the drag for the held path to be restored', () => {
    const handle = handleOf('end', path);
    expect(draggedSymbolPath({ handle, from: handle.point, held: path }, { x: Number.NaN, y: 0 })).toBeNull();
  });
});
