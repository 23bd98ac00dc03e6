// One frame of a document as a PNG image of the document's size: live spans
// presented first when the document has any, bitmaps and fonts leased before
// the frame is drawn on an opaque background, the encoding done by the
// browser off the page's thread.
import { freezeSnapshot } from '../base/plainData';
import type { Project } from '../document/records';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import { prepareLivePresentation } from '../presentation/livePresentation';
import { yieldToEventLoop } from '../motion/rememberedCapture';
import { Canvas2DStage, frameLayerArtwork } from './frameArtwork';
import { disposeLayerScene, prepareLayerScene } from './layerScenes';
import { acquireMaskResources, createMaskResourceBank } from './maskResources';
import { createScratchCanvas, PIXEL_BUDGET, releaseCanvas, type ScratchCanvas } from './scratchCanvas';

async function encodePng(canvas: ScratchCanvas): Promise<Blob> {
  if ('convertToBlob' in canvas) return canvas.convertToBlob({ type: 'image/png' });
  return new Promise<Blob>((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('Live frame image could not be encoded.'))), 'image/png'));
}

/** Renders the frame to a PNG image; each awaited step checks the signal first. */
export async function renderLivePngFrame(project: Project, frame: number, signal: AbortSignal): Promise<Blob> {
  signal.throwIfAborted();
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Choose an exact live frame.');
  if (!Number.isSafeInteger(project.width * project.height) || 4 * project.width * project.height > PIXEL_BUDGET) {
    throw new Error('Live frame exceeds the 64-megapixel working budget.');
  }
  let shown = project;
  if (hasLiveMotionSpans(project)) {
    const source = freezeSnapshot(structuredClone(project));
    shown = await prepareLivePresentation(() => ({ project: source, revision: 0 }), frame, { signal });
  }
  if (shown !== project) await yieldToEventLoop();
  signal.throwIfAborted();
  const bank = createMaskResourceBank(shown);
  const scene = prepareLayerScene(shown, frame, [], (snapshot, at) => frameLayerArtwork(snapshot, at));
  let canvas: ScratchCanvas | undefined;
  try {
    const lease = await acquireMaskResources(bank, scene, signal);
    try {
      signal.throwIfAborted();
      // The drawing is the frame's one long step: it starts on a fresh task.
      await yieldToEventLoop();
      signal.throwIfAborted();
      lease.check();
      canvas = createScratchCanvas(shown.width, shown.height);
      new Canvas2DStage(canvas, { images: lease.images }).render(shown, frame);
      const image = await encodePng(canvas);
      signal.throwIfAborted();
      return image;
    } finally {
      lease.release();
    }
  } finally {
    releaseCanvas(canvas);
    disposeLayerScene(scene);
    bank.dispose();
  }
}
