// Timing of the connected-paint, simplification, conversion and paint-drop operations on generated
// drawings: a sheet of 500 tiles of two colours and a web of 300 touching strokes.
import { cos, sin } from '../base/deterministicMath';
import { seededRandom } from '../base/seededRandom';
import type { Shape } from '../document/records';
import { medianMilliseconds } from './bucketProbe';
import { pickStrokeNetwork, selectConnectedPaint } from './connectedPaint';
import { healVacatedInk } from './inkCuts';
import { resolveEditedPieces } from './droppedPieces';
import { simplifySelection } from './selectionSimplification';
import { convertStrokesToFill } from './strokeConversion';

const base = { rotation: 0, stroke: '#000000', strokeWidth: 0, points: [], drawingMode: 'merge' as const };

/** 25 × 20 tiles of 20 units, red and blue by a fixed seed, planar. */
export function tileSheet(): Shape[] {
  const random = seededRandom(31);
  const tiles: Shape[] = [];
  for (let row = 0; row < 20; row += 1) {
    for (let column = 0; column < 25; column += 1) {
      tiles.push({ ...base, id: `t${row}-${column}`, kind: 'rectangle', x: column * 20, y: row * 20, width: 20, height: 20, fill: random() < 0.5 ? '#cc0000' : '#0000cc' });
    }
  }
  return tiles;
}

/** 300 straight strokes, each starting where the previous one ended. */
export function strokeWeb(): Shape[] {
  const random = seededRandom(32);
  let x = 0;
  let y = 0;
  return Array.from({ length: 300 }, (_, k): Shape => {
    const dx = 5 + random() * 10;
    const dy = random() * 10 - 5;
    const stroke: Shape = {
      ...base,
      id: `s${k}`,
      kind: 'path',
      x,
      y,
      width: dx,
      height: Math.abs(dy),
      strokeWidth: 1,
      fill: '#000000',
      fillEnabled: false,
      points: [
        { x: 0, y: 0 },
        { x: dx, y: dy },
      ],
    };
    x += dx;
    y += dy;
    return stroke;
  });
}

/** Median milliseconds of each operation. */
export function measureDrops(runs: number): Record<string, number> {
  const sheet = tileSheet();
  const ids = sheet.map((shape) => shape.id);
  const web = strokeWeb();
  const dropped: Shape = { ...base, id: 'dropped', kind: 'ellipse', x: 205, y: 165, width: 50, height: 50, fill: '#cc0000' };
  const wave: Shape = {
    ...base,
    id: 'wave',
    kind: 'path',
    x: 0,
    y: 0,
    width: 2000,
    height: 80,
    strokeWidth: 1,
    fill: '#000000',
    fillEnabled: false,
    points: Array.from({ length: 2000 }, (_, k) => ({ x: k, y: 40 + 30 * sin(k / 40) + 8 * cos(k / 9) })),
  };
  const divider: Shape = { ...web[0], id: 'divider', x: 200, y: 0, width: 0, height: 400, points: [{ x: 0, y: 0 }, { x: 0, y: 400 }] };
  return {
    connected: medianMilliseconds(() => selectConnectedPaint(sheet, ids[0]), runs),
    strokeSelection: medianMilliseconds(() => pickStrokeNetwork(web, 's0', { x: 1, y: 0 }, 2), runs),
    smoothSelection: medianMilliseconds(() => simplifySelection([wave], { selected: ['wave'], simplify: true }), runs),
    convert: medianMilliseconds(() => convertStrokesToFill(web.slice(0, 100), web.slice(0, 100).map((shape) => shape.id)), runs),
    editedPieces: medianMilliseconds(() => resolveEditedPieces([...sheet, dropped], { edited: ['dropped'], dropEligible: ids }), runs),
    vacatedInk: medianMilliseconds(() => healVacatedInk(sheet, [divider], ids), runs),
  };
}
