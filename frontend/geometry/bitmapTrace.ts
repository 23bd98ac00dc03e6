// The worker side of Trace bitmap: pixels sorted into colour classes, and the
// outline of every same-class area walked along the pixel edges.
import type { TracedPaint } from './bitmapTraceAnswer';

export interface TraceRaster {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
}

/** The largest raster side the tracer accepts. */
export const MAX_TRACE_SIDE = 512;
const MAX_CONTOURS = 10_000;
const MAX_POINTS = 100_000;

// Side flags of a pixel, and the walking directions 0 east, 1 south, 2 west, 3 north.
const TOP = 1;
const RIGHT = 2;
const BOTTOM = 4;
const LEFT = 8;
const STEP_X = [1, 0, -1, 0];
const STEP_Y = [0, 1, 0, -1];
// The side walked in each direction from a corner with the area on its right: the
// pixel's offset from that corner and which of its sides it is.
const SIDE_OF = [TOP, RIGHT, BOTTOM, LEFT];
const PIXEL_X = [0, -1, -1, 0];
const PIXEL_Y = [0, 0, -1, -1];
// Turn right, go straight, turn left, turn back.
const TURNS = [1, 0, 3, 2];

function untraceable(): Error {
  return new Error('Bitmap boundary could not be traced.');
}

/** The colour class of one pixel: 3 bits each of red, green and blue and 2 of alpha; 0 when fully transparent. */
export function colourClass(red: number, green: number, blue: number, alpha: number): number {
  if (alpha === 0) return 0;
  return 1 + (((red >> 5) << 8) | ((green >> 5) << 5) | ((blue >> 5) << 2) | (alpha >> 6));
}

function checkRaster(raster: unknown): asserts raster is TraceRaster {
  const record = raster as Partial<TraceRaster> | null;
  const side = (value: unknown) => Number.isSafeInteger(value) && (value as number) >= 1 && (value as number) <= MAX_TRACE_SIDE;
  if (
    typeof record !== 'object' ||
    record === null ||
    !side(record.width) ||
    !side(record.height) ||
    !(record.rgba instanceof Uint8ClampedArray) ||
    record.rgba.length !== record.width! * record.height! * 4
  ) {
    throw new Error('Invalid bitmap trace raster.');
  }
}

function hex(channel: number): string {
  return channel.toString(16).padStart(2, '0');
}

/** Traces a raster of at most 512 × 512 pixels into one paint per colour class, in the order the scan first meets them. */
export function traceBitmapRaster(raster: unknown): TracedPaint[] {
  checkRaster(raster);
  const { width, height, rgba } = raster;
  const count = width * height;

  // Classify, keeping the classes in the order the row-major scan first meets them.
  const classes = new Uint16Array(count);
  const order = new Int16Array(2049).fill(-1);
  const totals: number[][] = [];
  for (let pixel = 0, byte = 0; pixel < count; pixel += 1, byte += 4) {
    const alpha = rgba[byte + 3];
    if (alpha === 0) continue;
    const colour = colourClass(rgba[byte], rgba[byte + 1], rgba[byte + 2], alpha);
    classes[pixel] = colour;
    if (order[colour] < 0) {
      order[colour] = totals.length;
      totals.push([0, 0, 0, 0, 0]);
    }
    const total = totals[order[colour]];
    total[0] += rgba[byte];
    total[1] += rgba[byte + 1];
    total[2] += rgba[byte + 2];
    total[3] += alpha;
    total[4] += 1;
  }
  if (totals.length === 0) throw new Error('This bitmap has no visible paint to trace.');

  // Flag every side whose neighbour lies off the raster or has another class.
  const sides = new Uint8Array(count);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const pixel = y * width + x;
      const colour = classes[pixel];
      if (colour === 0) continue;
      let flags = 0;
      if (y === 0 || classes[pixel - width] !== colour) flags |= TOP;
      if (x === width - 1 || classes[pixel + 1] !== colour) flags |= RIGHT;
      if (y === height - 1 || classes[pixel + width] !== colour) flags |= BOTTOM;
      if (x === 0 || classes[pixel - 1] !== colour) flags |= LEFT;
      sides[pixel] = flags;
    }
  }

  const outlines: { x: number; y: number }[][][] = totals.map(() => []);
  const visited = new Uint8Array(count);
  let points = 0;
  for (let startY = 0; startY < height; startY += 1) {
    for (let startX = 0; startX < width; startX += 1) {
      const startPixel = startY * width + startX;
      for (let startDirection = 0; startDirection < 4; startDirection += 1) {
        const startSide = SIDE_OF[startDirection];
        if ((sides[startPixel] & startSide) === 0 || (visited[startPixel] & startSide) !== 0) continue;
        const colour = classes[startPixel];
        const outline: { x: number; y: number }[] = [];
        let pixel = startPixel;
        let side = startSide;
        let direction = startDirection;
        // The walk's corner: where the side in `direction` starts.
        let cornerX = startX - PIXEL_X[direction];
        let cornerY = startY - PIXEL_Y[direction];
        for (;;) {
          if ((visited[pixel] & side) !== 0) throw untraceable();
          visited[pixel] |= side;
          cornerX += STEP_X[direction];
          cornerY += STEP_Y[direction];
          let next = -1;
          for (let turn = 0; turn < 4; turn += 1) {
            const candidate = (direction + TURNS[turn]) & 3;
            const px = cornerX + PIXEL_X[candidate];
            const py = cornerY + PIXEL_Y[candidate];
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const at = py * width + px;
            if (classes[at] === colour && (sides[at] & SIDE_OF[candidate]) !== 0) {
              next = candidate;
              pixel = at;
              break;
            }
          }
          if (next < 0) throw untraceable();
          if (next !== direction) {
            points += 1;
            if (points > MAX_POINTS) throw new Error('The trace is too complex. Choose lower detail.');
            outline.push({ x: cornerX, y: cornerY });
          }
          direction = next;
          side = SIDE_OF[next];
          if (pixel === startPixel && side === startSide) break;
        }
        const classOutlines = outlines[order[colour]];
        if (classOutlines.length >= MAX_CONTOURS) throw new Error('The trace has too many contours. Choose lower detail.');
        classOutlines.push(outline);
      }
    }
  }

  return totals.map(([red, green, blue, alpha, pixels], index) => ({
    fill: `#${hex(Math.round(red / pixels))}${hex(Math.round(green / pixels))}${hex(Math.round(blue / pixels))}`,
    opacity: alpha / pixels / 255,
    contours: outlines[index],
  }));
}
