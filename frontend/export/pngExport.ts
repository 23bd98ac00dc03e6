// PNG exports: one frame, a ZIP of numbered frames (in memory or streamed to
// a file as ZIP64) and ZIPs of sprite sheets with a description of every
// tile. Frames come from the frame rasteriser at the chosen scale.
import type { Project } from '../document/records';
import { rasterSize } from './exportMedia';
import { checkExport, encodeCanvas, exportedProject, streamProjectCanvasFrames, yieldToPage, type FrameRange } from './frameRaster';
import { encodeInOrder, openPngEncoder } from './pngEncoding';
import { ZipArchiveWriter, type ZipSink } from './zipArchive';
import { shownKeyAt } from '../stage/liveFrames';

export const PNG_SCALES = [0.5, 1, 2, 4] as const;
export const SPRITE_PADDINGS = [0, 1, 2, 4] as const;

export interface PngOptions {
  scale: number;
  transparent: boolean;
  signal?: AbortSignal;
  validate?: () => void;
  progress?: (done: number, total: number) => void;
}

export interface SpriteOptions extends PngOptions {
  padding: number;
  extrude: boolean;
  trim: boolean;
}

export interface SpriteSheetLayout {
  capacity: number;
  columns: number;
  rows: number;
  pages: number;
  cellWidth: number;
  cellHeight: number;
}

/** The grid of sprite sheets for n frames of w × h with padding p. */
export function spriteSheetLayout(width: number, height: number, padding: number, count: number): SpriteSheetLayout {
  if (!Number.isSafeInteger(padding) || padding < 0) throw new Error('Sprite sheet padding must be a nonnegative integer.');
  if (!Number.isSafeInteger(count) || count < 1) throw new Error('Sprite sheet needs a positive frame count.');
  rasterSize({ width, height }, 1);
  const cellWidth = width + 2 * padding;
  const cellHeight = height + 2 * padding;
  rasterSize({ width: cellWidth, height: cellHeight }, 1);
  for (let capacity = Math.min(64, count); capacity >= 1; capacity -= 1) {
    const columns = Math.min(capacity, Math.max(1, Math.ceil(Math.sqrt((capacity * cellHeight) / cellWidth))));
    const rows = Math.ceil(capacity / columns);
    try {
      rasterSize({ width: cellWidth * columns, height: cellHeight * rows }, 1);
    } catch {
      continue;
    }
    const pages = Math.ceil(count / capacity);
    if (pages > 65_533) throw new Error('Sprite sheets exceed the ZIP entry limit.');
    return { capacity, columns, rows, pages, cellWidth, cellHeight };
  }
  throw new Error('Sprite sheet frame exceeds the raster budget.');
}

const sixDigits = (n: number) => String(n).padStart(6, '0');
export const frameFileName = (frame: number) => `frame-${sixDigits(frame + 1)}.png`;
const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));
const blobBytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

function checkRange(project: Project, range: FrameRange): void {
  if (!Number.isSafeInteger(range.start) || !Number.isSafeInteger(range.end) || range.start < 0 || range.start > range.end || range.end >= project.duration) {
    throw new Error('PNG range must be within the existing timeline.');
  }
}

function sequenceHeader(project: Project, range: FrameRange, scale: number) {
  const { width, height } = rasterSize(project, scale);
  return { fps: project.fps, frames: range.end - range.start + 1, width, height, documentWidth: project.width, documentHeight: project.height, scale };
}

function sequenceFooter(project: Project, range: FrameRange, transparent: boolean) {
  return { firstFrame: range.start + 1, lastFrame: range.end + 1, timelineFrames: project.duration, buttons: 'Up', background: transparent ? 'transparent' : project.background };
}

/** The key frame each visible root layer shows: equal for two frames of a plain document that draw the same. */
function exposureSignature(project: Project, frame: number): string {
  return project.layers.map((layer) => (layer.visible ? shownKeyAt(project, layer, frame).frame : -1)).join(',');
}

/** One frame as a PNG. */
export async function exportPngFrame(project: Project, frame: number, options: PngOptions): Promise<Blob> {
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Choose a frame within the existing timeline.');
  for await (const { canvas } of streamProjectCanvasFrames(project, { start: frame, end: frame }, options)) return encodeCanvas(canvas, 'image/png', options.signal);
  throw new Error('No frame was rendered.');
}

/** Each frame of the range as a PNG, in order, handed over one at a time (the next frames render and encode meanwhile). */
export async function* pngFrameBlobs(project: Project, range: FrameRange, options: PngOptions): AsyncGenerator<{ frame: number; blob: Blob }> {
  const exported = exportedProject(project);
  checkRange(exported, range);
  const { width, height } = rasterSize(exported, options.scale);
  const encoder = await openPngEncoder(width, height, options.signal);
  for await (const { item, encoded } of encodeInOrder(encoder, streamProjectCanvasFrames(project, range, options), ({ canvas }) => encoder.encode(canvas))) {
    yield { frame: item.frame, blob: new Blob([encoded!.png as Uint8Array<ArrayBuffer>], { type: 'image/png' }) };
  }
}

/**
 * A ZIP of numbered PNG frames with "sequence.json": in memory (512 MiB
 * limit), or streamed to the sink as ZIP64 when one is given; a frame whose
 * artwork is known to equal the previous one reuses its PNG and CRC there.
 * Frames are encoded while the next ones render, and filed in order as they
 * arrive.
 */
export async function exportPngSequence(source: Project, range: FrameRange, options: PngOptions, sink?: ZipSink): Promise<Blob | null> {
  const { signal, validate, scale, transparent } = options;
  checkExport(signal, validate);
  const project = exportedProject(source);
  checkRange(project, range);
  const writer = sink ? new ZipArchiveWriter(Number.MAX_SAFE_INTEGER, sink, true) : new ZipArchiveWriter();
  const header = sequenceHeader(project, range, scale);
  await writer.add('sequence.json', json({ ...header, ...sequenceFooter(project, range, transparent), pattern: frameFileName(range.start) }), signal);
  const plain = (project.symbols?.length ?? 0) === 0 && (project.opacityBindings?.length ?? 0) === 0 && (project.layerMasks?.length ?? 0) === 0;
  const encoder = await openPngEncoder(header.width, header.height, signal);
  // The exposure of the last frame drawn, to know at drawing time whether a frame repeats the one before.
  let drawnExposure: string | null = null;
  const frames = encodeInOrder(encoder, streamProjectCanvasFrames(project, range, options), ({ frame, canvas }) => {
    const exposure = sink && plain ? exposureSignature(project, frame) : null;
    const repeats = exposure !== null && exposure === drawnExposure;
    drawnExposure = exposure;
    return repeats ? null : encoder.encode(canvas);
  });
  let previous = null as { png: Uint8Array; crc?: number } | null;
  for await (const { item, encoded } of frames) {
    const reuse = encoded === null;
    const png = reuse ? previous!.png : encoded.png;
    await writer.add(frameFileName(item.frame), png, signal, reuse, reuse ? undefined : encoded.crc);
    previous = reuse ? previous : encoded;
    options.progress?.(item.frame - range.start + 1, header.frames);
  }
  if (sink) {
    await writer.finishToSink(signal);
    return null;
  }
  return writer.finish();
}

interface Tile {
  frame: number;
  sheet: string;
  x: number;
  y: number;
  width: number;
  height: number;
  sourceX: number;
  sourceY: number;
  sourceWidth: number;
  sourceHeight: number;
  empty: boolean;
}

/** The bounding box of pixels with alpha above 0, scanned in bands of 32 rows; null when the frame is empty. */
async function opaqueBounds(context: CanvasRenderingContext2D, width: number, height: number): Promise<{ x: number; y: number; width: number; height: number } | null> {
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let band = 0; band < height; band += 32) {
    const rows = Math.min(32, height - band);
    const data = context.getImageData(0, band, width, rows).data;
    for (let y = 0; y < rows; y += 1) {
      for (let x = 0; x < width; x += 1) {
        if (data[(y * width + x) * 4 + 3] === 0) continue;
        if (x < left) left = x;
        if (x > right) right = x;
        if (band + y < top) top = band + y;
        bottom = band + y;
      }
    }
    await yieldToPage();
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

/** Copies the tile's outermost rows and columns outwards over the padding, corners included. */
function extrude(sheet: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, p: number): void {
  const canvas = sheet.canvas;
  sheet.imageSmoothingEnabled = false;
  sheet.drawImage(canvas, x, y, w, 1, x, y - p, w, p);
  sheet.drawImage(canvas, x, y + h - 1, w, 1, x, y + h, w, p);
  sheet.drawImage(canvas, x, y, 1, h, x - p, y, p, h);
  sheet.drawImage(canvas, x + w - 1, y, 1, h, x + w, y, p, h);
  sheet.drawImage(canvas, x, y, 1, 1, x - p, y - p, p, p);
  sheet.drawImage(canvas, x + w - 1, y, 1, 1, x + w, y - p, p, p);
  sheet.drawImage(canvas, x, y + h - 1, 1, 1, x - p, y + h, p, p);
  sheet.drawImage(canvas, x + w - 1, y + h - 1, 1, 1, x + w, y + h, p, p);
}

/** A ZIP of sprite sheets (at most one page held at a time) with "sequence.json" describing every tile. */
export async function exportSpriteSheets(source: Project, range: FrameRange, options: SpriteOptions, sink?: ZipSink): Promise<Blob | null> {
  const { signal, validate, scale, transparent, padding, trim } = options;
  const extruded = options.extrude && padding > 0;
  checkExport(signal, validate);
  const project = exportedProject(source);
  checkRange(project, range);
  const header = sequenceHeader(project, range, scale);
  const layout = spriteSheetLayout(header.width, header.height, padding, header.frames);
  const pageName = (page: number) => (layout.pages === 1 ? 'sheet.png' : `sheet-${sixDigits(page + 1)}.png`);
  const fullWidth = layout.cellWidth * layout.columns;
  const fullHeight = layout.cellHeight * layout.rows;
  const writer = sink ? new ZipArchiveWriter(Number.MAX_SAFE_INTEGER, sink, true) : new ZipArchiveWriter();
  const description = (sheets: unknown[], tiles: Tile[], sheetWidth: number, sheetHeight: number) => ({
    ...header,
    trimmed: trim,
    padding,
    extrude: extruded,
    ...(layout.pages === 1 ? { sheet: 'sheet.png' } : {}),
    sheetWidth,
    sheetHeight,
    columns: layout.columns,
    rows: layout.rows,
    sheets,
    tiles,
    ...sequenceFooter(project, range, transparent),
  });
  const sheets: { file: string; width: number; height: number; firstFrame: number; frames: number }[] = [];
  const tiles: Tile[] = [];
  if (!trim) {
    for (let page = 0; page < layout.pages; page += 1) {
      const frames = Math.min(layout.capacity, header.frames - page * layout.capacity);
      sheets.push({ file: pageName(page), width: fullWidth, height: fullHeight, firstFrame: range.start + page * layout.capacity + 1, frames });
    }
    for (let i = 0; i < header.frames; i += 1) {
      const cell = i % layout.capacity;
      const x = (cell % layout.columns) * layout.cellWidth + padding;
      const y = Math.floor(cell / layout.columns) * layout.cellHeight + padding;
      tiles.push({ frame: range.start + i + 1, sheet: pageName(Math.floor(i / layout.capacity)), x, y, width: header.width, height: header.height, sourceX: 0, sourceY: 0, sourceWidth: header.width, sourceHeight: header.height, empty: false });
    }
    await writer.add('sequence.json', json(description(sheets, tiles, fullWidth, fullHeight)), signal);
  }
  const sheetCanvas = document.createElement('canvas');
  sheetCanvas.width = fullWidth;
  sheetCanvas.height = fullHeight;
  const sheet = sheetCanvas.getContext('2d');
  if (!sheet) throw new Error('Sprite sheet canvas could not be allocated.');
  let usedWidth = 0;
  let usedHeight = 0;
  let cursorX = 0;
  let rowTop = 0;
  let rowHeight = 0;
  let largestWidth = 0;
  let largestHeight = 0;
  const finishPage = async (page: number, first: number, frames: number) => {
    let output: HTMLCanvasElement = sheetCanvas;
    let width = fullWidth;
    let height = fullHeight;
    if (trim) {
      width = Math.max(1, usedWidth);
      height = Math.max(1, usedHeight);
      output = document.createElement('canvas');
      output.width = width;
      output.height = height;
      output.getContext('2d')!.drawImage(sheetCanvas, 0, 0);
      largestWidth = Math.max(largestWidth, width);
      largestHeight = Math.max(largestHeight, height);
      sheets.push({ file: pageName(page), width, height, firstFrame: first + 1, frames });
    }
    const png = await blobBytes(await encodeCanvas(output, 'image/png', signal));
    if (output !== sheetCanvas) output.width = output.height = 0;
    await writer.add(pageName(page), png, signal);
    sheet.clearRect(0, 0, fullWidth, fullHeight);
    usedWidth = usedHeight = cursorX = rowTop = rowHeight = 0;
  };
  try {
    let i = 0;
    for await (const { frame, canvas, context } of streamProjectCanvasFrames(project, range, options)) {
      const page = Math.floor(i / layout.capacity);
      const cell = i % layout.capacity;
      if (!trim) {
        const tile = tiles[i];
        sheet.drawImage(canvas, tile.x, tile.y);
        if (extruded) extrude(sheet, tile.x, tile.y, tile.width, tile.height, padding);
      } else {
        const bounds = await opaqueBounds(context, canvas.width, canvas.height);
        checkExport(signal, validate);
        if (cell % layout.columns === 0 && cell !== 0) {
          rowTop += rowHeight;
          cursorX = 0;
          rowHeight = 0;
        }
        const source = bounds ?? { x: 0, y: 0, width: 1, height: 1 };
        const x = cursorX + padding;
        const y = rowTop + padding;
        if (bounds) {
          sheet.drawImage(canvas, source.x, source.y, source.width, source.height, x, y, source.width, source.height);
          if (extruded) extrude(sheet, x, y, source.width, source.height, padding);
        }
        cursorX += source.width + 2 * padding;
        rowHeight = Math.max(rowHeight, source.height + 2 * padding);
        usedWidth = Math.max(usedWidth, cursorX);
        usedHeight = Math.max(usedHeight, rowTop + rowHeight);
        tiles.push({ frame: frame + 1, sheet: pageName(page), x, y, width: source.width, height: source.height, sourceX: source.x, sourceY: source.y, sourceWidth: source.width, sourceHeight: source.height, empty: bounds === null });
      }
      i += 1;
      options.progress?.(i, header.frames);
      if (cell === layout.capacity - 1 || i === header.frames) await finishPage(page, range.start + page * layout.capacity, cell + 1);
    }
  } finally {
    sheetCanvas.width = sheetCanvas.height = 0;
  }
  if (trim) await writer.add('sequence.json', json(description(sheets, tiles, largestWidth, largestHeight)), signal);
  if (sink) {
    await writer.finishToSink(signal);
    return null;
  }
  return writer.finish();
}
