// A single frame of the animation as one file: PNG, JPG, GIF, BMP or TIFF
// drawn by the frame rasteriser, or SVG and EPS written from the frame's
// drawable shapes.
import type { Project } from '../document/records';
import { hasDrawingEffects, layerArtworkAt } from '../stage/frameArtwork';
import { encodeGif } from './gifEncoder';
import { checkExport, createFrameStepper, encodeCanvas, exportedProject, streamProjectCanvasFrames, yieldToPage } from './frameRaster';
import { encodeBmp, encodeTiff } from './rasterFiles';
import { writeEps, writeSvg, type VectorFrame } from './vectorFiles';

export type StillFormatId = 'gif' | 'png' | 'jpg' | 'bmp' | 'tiff' | 'svg' | 'eps';

export interface StillFormat {
  id: StillFormatId;
  label: string;
  transparency: boolean;
  type: string;
}

export const STILL_FORMATS: readonly StillFormat[] = [
  { id: 'gif', label: 'GIF', transparency: true, type: 'image/gif' },
  { id: 'png', label: 'PNG', transparency: true, type: 'image/png' },
  { id: 'jpg', label: 'JPG', transparency: false, type: 'image/jpeg' },
  { id: 'bmp', label: 'BMP', transparency: false, type: 'image/bmp' },
  { id: 'tiff', label: 'TIFF', transparency: true, type: 'image/tiff' },
  { id: 'svg', label: 'SVG (vector)', transparency: true, type: 'image/svg+xml' },
  { id: 'eps', label: 'EPS (vector)', transparency: true, type: 'application/postscript' },
];

/** The RGB of a #rrggbb colour (black for anything else). */
export function colourComponents(colour: string): [number, number, number] {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  return match ? [parseInt(match[1], 16), parseInt(match[2], 16), parseInt(match[3], 16)] : [0, 0, 0];
}

/** The frame's visible layers as drawable shapes, with nested clips and buttons in their played state. */
export async function vectorFrame(source: Project, frame: number, transparent: boolean, signal?: AbortSignal, validate?: () => void): Promise<VectorFrame> {
  const project = exportedProject(source);
  const step = createFrameStepper(project);
  let shown = step(0);
  for (let t = 1; t <= frame; t += 1) {
    shown = step(t);
    if (t % 32 === 0) {
      await yieldToPage();
      checkExport(signal, validate);
    }
  }
  const presented = shown.project;
  return {
    width: presented.width,
    height: presented.height,
    background: presented.background,
    transparent,
    layers: presented.layers.filter((layer) => layer.visible).map((layer) => ({ id: layer.id, name: layer.name, items: layerArtworkAt(presented, layer, frame, shown.clocks) })),
    masks: presented.layerMasks ?? [],
    assets: presented.assets,
    groupedEffects: hasDrawingEffects(presented),
  };
}

/** One frame as a file of the chosen format. */
export async function exportStill(project: Project, frame: number, formatId: string, transparent: boolean, signal?: AbortSignal, validate?: () => void): Promise<Blob> {
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Invalid still frame.');
  const format = STILL_FORMATS.find((candidate) => candidate.id === formatId);
  if (!format) throw new Error('Unknown still format.');
  const clear = transparent && format.transparency;
  checkExport(signal, validate);
  if (format.id === 'svg' || format.id === 'eps') {
    const tracks = await vectorFrame(project, frame, clear, signal, validate);
    checkExport(signal, validate);
    if (format.id === 'eps') return new Blob([writeEps(tracks)], { type: format.type });
    await document.fonts.ready;
    const measure = document.createElement('canvas').getContext('2d');
    if (!measure) throw new Error('Could not measure SVG text.');
    return new Blob([writeSvg(tracks, measure)], { type: format.type });
  }
  for await (const { canvas, context } of streamProjectCanvasFrames(project, { start: frame, end: frame }, { transparent: clear, signal, validate })) {
    if (format.id === 'png' || format.id === 'jpg') return encodeCanvas(canvas, format.type, signal);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    if (format.id === 'bmp') return new Blob([encodeBmp(pixels, canvas.width, canvas.height)], { type: format.type });
    if (format.id === 'tiff') return new Blob([encodeTiff(pixels, canvas.width, canvas.height, clear)], { type: format.type });
    const settings = {
      width: canvas.width, height: canvas.height, frameCount: 1, fps: 10, startFrame: 0,
      matte: colourComponents(project.background), transparent: clear, loop: false, dither: 'none' as const, compression: 'dictionary' as const,
    };
    return new Blob([encodeGif([pixels], settings).bytes], { type: format.type });
  }
  throw new Error('No frame was rendered.');
}
