// Fixed eraser passes answered as JSON text (piece ids left out, as new ones are random), so that
// two JavaScript engines can be compared byte for byte, and the timing of an eraser trail across a
// generated drawing of many fills.
import type { Point, Shape } from '../document/records';
import { seededRandom } from '../base/seededRandom';
import { eraseVectorPaint, type EraseRequest } from './vectorEraser';

function fill(id: string, kind: Shape['kind'], x: number, y: number, size: number, colour: string, fields: Partial<Shape> = {}): Shape {
  return { id, kind, x, y, width: size, height: size, rotation: 0, fill: colour, stroke: '#000000', strokeWidth: 0, points: [], ...fields };
}

/** `count` fills on a grid of 20 columns, rectangles and ellipses in turn, slightly jittered and turned. */
export function fillDrawing(count: number, seed: number): Shape[] {
  const random = seededRandom(seed);
  const shapes: Shape[] = [];
  for (let i = 0; i < count; i += 1) {
    const column = i % 20;
    const row = Math.floor(i / 20);
    const colour = ['#aa3300', '#3366aa', '#229944'][i % 3];
    const x = column * 50 + random() * 6;
    const y = row * 50 + random() * 6;
    shapes.push(fill(`f${i}`, i % 2 ? 'ellipse' : 'rectangle', x, y, 40, colour, { rotation: random() * 20 - 10 }));
  }
  return shapes;
}

/** A serpentine trail through the middle of every grid row, a point every 25 units. */
export function serpentineTrail(rows: number): Point[] {
  const trail: Point[] = [];
  for (let row = 0; row < rows; row += 1) {
    const y = row * 50 + 23;
    for (let k = 0; k <= 40; k += 1) trail.push({ x: row % 2 ? 1000 - k * 25 : k * 25, y });
  }
  return trail;
}

function eraseText(shapes: Shape[], request: Omit<EraseRequest, 'merge'>): string {
  const answer = eraseVectorPaint(shapes, { ...request, merge: false });
  return JSON.stringify({ ...answer, artwork: answer.artwork.map(({ id: _id, ...rest }) => rest) });
}

/** Named eraser answers as JSON text. */
export function runEraserProbe(): [string, string][] {
  const ink: Shape = fill('ink', 'path', 0, 0, 0, '#000000', { stroke: '#aa0000', strokeWidth: 3, points: [{ x: -10, y: 60 }, { x: 120, y: 75 }], fillEnabled: false });
  const circles = [fill('a', 'ellipse', 0, 0, 60, '#3366aa'), fill('b', 'ellipse', 35, 10, 60, '#aa3300', { strokeWidth: 2, stroke: '#112233' }), ink];
  const trail = [{ x: -5, y: 30 }, { x: 40, y: 45 }, { x: 70, y: 20 }, { x: 110, y: 70 }];
  return [
    ['two circles and a stroke, mode all', eraseText(circles, { trail, radius: 6, mode: 'all' })],
    ['two circles and a stroke, mode strokes', eraseText(circles, { trail, radius: 6, mode: 'strokes' })],
    ['40 fills along a serpentine trail', eraseText(fillDrawing(40, 5), { trail: serpentineTrail(2), radius: 7, mode: 'fills' })],
  ];
}

/** Median milliseconds of an eraser trail across 200 generated fills. */
export function measureEraser(runs: number): { medianMs: number; runs: number; pieces: number } {
  const drawing = fillDrawing(200, 18);
  const trail = serpentineTrail(10);
  const times: number[] = [];
  let pieces = 0;
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    pieces = eraseVectorPaint(drawing, { trail, radius: 6, mode: 'all', merge: false }).artwork.length;
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { medianMs: times[Math.floor(times.length / 2)], runs, pieces };
}
