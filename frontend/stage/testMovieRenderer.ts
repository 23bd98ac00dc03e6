// Test Movie's choice of renderer: the GPU stage where the document needs
// nothing that only Canvas 2D compositing can do and the page lets it start,
// else the Canvas 2D stage.
import type { Project } from '../document/records';
import { Canvas2DStage, hasDrawingEffects, hasShapeEffects, type StageRenderer } from './frameArtwork';

export const CANVAS_FALLBACK_LABEL = 'Canvas2D fallback';

/** True when the document needs Canvas 2D compositing: effects or layer masks anywhere. */
export function needsCanvasCompositing(project: Project): boolean {
  if (hasDrawingEffects(project)) return true;
  if ((project.layerMasks?.length ?? 0) > 0) return true;
  if ((project.symbols ?? []).some((symbol) => (symbol.timeline?.layerMasks?.length ?? 0) > 0)) return true;
  return hasShapeEffects(project);
}

/**
 * The GPU stage's library builds parts of its renderer with `new Function`
 * and refuses to start where the page's policy forbids compiling code from
 * text, as the editor's own policy does. Asked first, so that such a page
 * neither loads the library nor creates a WebGL context only to drop them.
 */
function compilesCode(): boolean {
  try {
    return new Function('return true')() === true;
  } catch {
    return false;
  }
}

type GpuModule = typeof import('./gpuStage');
let gpuModule: Promise<GpuModule> | undefined;

export interface RendererChoice {
  renderer: StageRenderer;
  label: string;
  /** The canvas drawn on: a fresh copy of the given one when a failed GPU start left it with a WebGL context. */
  canvas: HTMLCanvasElement;
}

/**
 * Chooses and creates the renderer for one Test Movie. `current` answers
 * false once that Test Movie was closed or reopened: a renderer that arrives
 * late is destroyed at once and the choice answers null.
 */
export async function chooseTestMovieRenderer(canvas: HTMLCanvasElement, project: Project, current: () => boolean = () => true): Promise<RendererChoice | null> {
  let choice: RendererChoice | undefined;
  if (!needsCanvasCompositing(project) && compilesCode()) {
    try {
      gpuModule ??= import('./gpuStage');
      const gpu = await (await gpuModule).createGpuStage(canvas, project.width, project.height);
      choice = { renderer: gpu, label: gpu.label, canvas };
    } catch {
      gpuModule = undefined;
      choice = undefined;
    }
  }
  if (!choice) {
    let target = canvas;
    if (!target.getContext('2d')) {
      target = canvas.cloneNode(false) as HTMLCanvasElement;
      canvas.replaceWith(target);
    }
    target.width = project.width;
    target.height = project.height;
    choice = { renderer: new Canvas2DStage(target, { retained: true }), label: CANVAS_FALLBACK_LABEL, canvas: target };
  }
  if (!current()) {
    choice.renderer.destroy();
    return null;
  }
  return choice;
}
