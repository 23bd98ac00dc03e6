// Bundled into one script for the HTML export tests: every pixel of a frame as
// the stage's Canvas 2D painter draws it, once the document's bitmaps and
// embedded fonts are loaded into this page.
import type { Project } from '../../frontend/document/records';
import { createPlayedFrames } from '../../frontend/presentation/playedFrames';
import { applyStageOpacityBindings } from '../../frontend/motion/stageOpacity';
import { Canvas2DStage } from '../../frontend/stage/frameArtwork';
import { installStageTextPainter } from '../../frontend/text/stageTextPainter';

async function loadMedia(project: Project): Promise<Map<string, HTMLImageElement>> {
  const images = new Map<string, HTMLImageElement>();
  for (const asset of project.assets) {
    if (asset.bitmap?.dataUrl) {
      const image = new Image();
      image.src = asset.bitmap.dataUrl;
      await image.decode();
      images.set(asset.id, image);
    }
    if (asset.font?.dataUrl) {
      const bytes = Uint8Array.from(atob(asset.font.dataUrl.slice(asset.font.dataUrl.indexOf(',') + 1)), (char) => char.charCodeAt(0));
      document.fonts.add(await new FontFace(asset.font.family, bytes).load());
    }
  }
  return images;
}

/**
 * The RGBA bytes of each frame as the stage presents it in played order,
 * movie clips on their own clocks at the seconds given, bound opacities at
 * their frames, as arrays of numbers; with `hovered`, the root button of that
 * instance id shows Over.
 */
export async function stageFrames(project: Project, frames: [frame: number, seconds: number][], hovered?: string): Promise<number[][]> {
  installStageTextPainter();
  const images = await loadMedia(project);
  const played = createPlayedFrames();
  const bound = applyStageOpacityBindings(project);
  return frames.map(([frame, seconds]) => {
    const canvas = document.createElement('canvas');
    canvas.width = project.width;
    canvas.height = project.height;
    const drawn = bound(frame);
    const request = { project, frame, position: frame, seconds, frameProject: drawn === project ? undefined : drawn };
    let shown = played.present(request);
    const hover = shown.buttons.find((entry) => entry.shape.id === hovered)?.token;
    if (hover !== undefined) shown = played.present({ ...request, pointer: { hover, pressed: null, entrySeconds: seconds } });
    new Canvas2DStage(canvas, { images }).render(shown.project, shown.frame, shown.clocks);
    return Array.from(canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data);
  });
}
