// A recovered-project fixture of a motion tween of a graphic symbol instance,
// as "Convert to motion tween" leaves it (the instance keeps its clock through
// the tween), with a single-cubic path and an open path on another layer that
// can serve as its guide.
import { minimalDocument as minimal } from './recoveredEditor.mjs';

const instance = (x, firstFrame) => ({
  id: 'ball', kind: 'symbol', symbolId: 'dot', x, y: 300, width: 40, height: 40, rotation: 0, strokeWidth: 0,
  fill: '#000000', stroke: '#000000', points: [], symbolPlayback: { mode: 'loop', firstFrame },
});

/**
 * "Ball" tweens the graphic "Dot" (a red square) from (100, 300) to (500, 300)
 * over frames 0–8 along a route 100 units up; "Rail" holds an open path from
 * (100, 300) down to (300, 400) and up to (500, 300).
 */
export function graphicTweenProject() {
  const ball = {
    id: 'ink', name: 'Ball', visible: true, locked: false, drawingMode: 'object',
    keys: [{ frame: 0, shapes: [instance(100, 0)] }, { frame: 8, shapes: [instance(500, 0)] }],
    liveMotionSpans: [{ id: 'walk', start: 0, end: 8, ease: 'linear', symbolContinuity: 'graphics', path: { startX: 0, startY: -100, endX: 0, endY: -100 } }],
  };
  const rail = {
    id: 'rail', name: 'Rail', visible: true, locked: false, drawingMode: 'object',
    keys: [{ frame: 0, shapes: [{ id: 'line', kind: 'path', x: 0, y: 0, width: 400, height: 100, rotation: 0, strokeWidth: 2, fill: '#000000', stroke: '#999999', fillEnabled: false, points: [{ x: 100, y: 300 }, { x: 300, y: 400 }, { x: 500, y: 300 }] }] }],
  };
  const dot = { id: 'dot', name: 'Dot', width: 40, height: 40, shapes: [{ ...minimal.layers[0].keys[0].shapes[0], id: 'face', x: 0, y: 0, width: 40, height: 40 }] };
  return { ...minimal, duration: 12, layers: [rail, ball], symbols: [dot] };
}
