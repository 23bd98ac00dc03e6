// The PNG a selection copies to the system clipboard: the selected shapes
// alone on a transparent raster of the stage's size, drawn by the painter of
// frame exports with their bitmaps decoded first.
import { Canvas2DStage } from '../stage/frameArtwork';
import type { DrawableImage } from '../stage/renderShape';
import { createScratchCanvas, releaseCanvas, type ScratchCanvas } from '../stage/scratchCanvas';
import { pngDocument, type PngRenderer } from './systemClipboard';

/** Rasters of the stage's size larger than this are refused. */
const MAX_SIDE = 16_384;

async function decodedImage(dataUrl: string): Promise<DrawableImage> {
  const image = new Image();
  image.src = dataUrl;
  await image.decode();
  return image;
}

function encodePng(canvas: ScratchCanvas): Promise<Blob> {
  if ('convertToBlob' in canvas) return canvas.convertToBlob({ type: 'image/png' });
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('The selection could not be encoded as PNG.'))), 'image/png'),
  );
}

export const renderSelectionPng: PngRenderer = async (project, shapes) => {
  if (project.width > MAX_SIDE || project.height > MAX_SIDE) throw new Error('The stage is too large to copy as PNG.');
  const document = pngDocument(project, shapes);
  const images = new Map<string, DrawableImage>();
  for (const asset of document.assets) if (asset.bitmap?.dataUrl) images.set(asset.id, await decodedImage(asset.bitmap.dataUrl));
  const canvas = createScratchCanvas(Math.ceil(project.width), Math.ceil(project.height));
  try {
    new Canvas2DStage(canvas, { transparent: true, images }).render(document, 0);
    return await encodePng(canvas);
  } finally {
    releaseCanvas(canvas);
  }
};
