// The editing stage: the "drawing-stage" canvas on which the open document's
// current frame is drawn under the view, with grid, onion skins, guides,
// selection boxes, overlays handed over by tools, and rulers.
import { effect, signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { StageArtworkCache } from './artworkCache';
import { defaultCanvasThemeColors, type CanvasThemeColors } from './canvasThemeColors';
import { DragPartCache } from './dragParts';
import { createEffectRasterCache } from './effectRasters';
import { OverlayRecording } from './overlayRecording';
import { releaseCanvas } from './scratchCanvas';
import { repaintStage, type StageRepaintContext } from './stageRepaint';
import { StageShadow } from './stageShadow';
import { createStageView, type StageOverlay, type StageView } from './stageViewState';

export { DEFAULT_OUTLINE_COLOR } from './stageArtwork';
export type { CullRegion } from './cullRegion';
export {
  createStageView,
  documentWithTextDraft,
  overlayScreenSpace,
  viewMatrixOf,
  type EnclosingMask,
  type EnclosingPasses,
  type GridSettings,
  type LiveControlsPaint,
  type LiveStagePainter,
  type OverlayFrame,
  type StageOverlay,
  type StageView,
  type TextDraft,
} from './stageViewState';

export interface EditingStage {
  readonly canvas: HTMLCanvasElement;
  readonly view: StageView;
  /**
   * The canvas's CSS size (its client width and height) as last laid out.
   * A resize observer keeps it, so reading it between a change to the page
   * and the next frame does not make the browser lay the page out at once.
   */
  size(): { width: number; height: number };
  /** Repaints now. */
  repaint(): void;
  /** Repaints at the next animation frame (coalesced). */
  requestRepaint(): void;
  addOverlay(overlay: StageOverlay): () => void;
  setThemeColors(colors: CanvasThemeColors): void;
  /** The last repaint's error message, or empty. */
  readonly error: Signal<string>;
  dispose(): void;
}

export interface EditingStageOptions {
  view?: StageView;
  colors?: CanvasThemeColors;
  /** Shows a repaint failure (normally the editor's status line). */
  reportError?: (message: string) => void;
}

/** Mounts the editing stage canvas (id "drawing-stage") into `container` and keeps it painted. */
export function mountEditingStage(container: HTMLElement, store: EditorStore, options: EditingStageOptions = {}): EditingStage {
  const view = options.view ?? createStageView();
  const canvas = createStageCanvas(container);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('The stage could not create a drawing surface.');
  let pending = 0;
  /** A change is waiting for the repaint queued for it. */
  let changed = false;
  // The canvas's last laid-out size, from the resize observer; until it has
  // reported (or where there is none) the size is read from the canvas.
  let laidOut: { width: number; height: number } | null = null;
  const size = () => laidOut ?? { width: canvas.clientWidth, height: canvas.clientHeight };
  const overlays = new Set<StageOverlay>();
  const stage: StageRepaintContext = {
    view,
    state: store.state,
    canvas,
    context,
    cache: new StageArtworkCache(),
    strokeSource: new StageArtworkCache(),
    dragParts: new DragPartCache(),
    shadow: new StageShadow(),
    effects: createEffectRasterCache(),
    records: new WeakMap(),
    recording: new OverlayRecording(context),
    overlays,
    error: signal(''),
    reportError: options.reportError,
    size,
    artwork: { draw: null, area: 'all', movingScreen: null, parts: false, liveScene: false },
    bitmapReady,
    colors: options.colors ?? defaultCanvasThemeColors,
    disposed: false,
    paintKeys: { view: null, source: undefined },
    recordSource: undefined,
    failedLivePainter: undefined,
    last: undefined,
    shown: undefined,
    recorded: [],
    artworkWasWhole: false,
    movingBounds: undefined,
    frameScratch: undefined,
    rasterFrame: undefined,
    painted: undefined,
  };

  function bitmapReady(): void {
    stage.cache.clear();
    stage.strokeSource.clear();
    stage.effects.clear();
    stage.dragParts.clear();
    requestRepaint();
  }

  function repaint(): void {
    changed = false;
    if (pending) {
      cancelAnimationFrame(pending);
      pending = 0;
    }
    repaintStage(stage);
  }

  function requestRepaint(): void {
    if (pending || stage.disposed) return;
    pending = requestAnimationFrame(() => {
      pending = 0;
      repaintStage(stage);
    });
  }

  // A change repaints at once, or once per animation frame while a gesture or drag is in progress.
  const stopWatching = watchRepaintInputs(store.state, view, (coalesce) => {
    if (coalesce) {
      requestRepaint();
      return;
    }
    if (changed) return;
    changed = true;
    queueMicrotask(() => {
      if (changed) repaint();
    });
  });

  const resize =
    typeof ResizeObserver === 'undefined'
      ? undefined
      : new ResizeObserver(() => {
          // Observers run after layout: the sizes read here cost nothing.
          laidOut = { width: canvas.clientWidth, height: canvas.clientHeight };
          repaint();
        });
  resize?.observe(canvas);

  return {
    canvas,
    view,
    size,
    repaint,
    requestRepaint,
    addOverlay(overlay) {
      overlays.add(overlay);
      requestRepaint();
      return () => {
        overlays.delete(overlay);
        requestRepaint();
      };
    },
    setThemeColors(next) {
      stage.colors = next;
      requestRepaint();
    },
    error: stage.error,
    dispose() {
      stage.disposed = true;
      stopWatching();
      resize?.disconnect();
      if (pending) cancelAnimationFrame(pending);
      stage.cache.clear();
      stage.strokeSource.clear();
      stage.dragParts.clear();
      releaseCanvas(stage.frameScratch);
      stage.frameScratch = undefined;
      stage.shadow.clear();
      stage.effects.clear();
      canvas.remove();
    },
  };
}

function createStageCanvas(container: HTMLElement): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.id = 'drawing-stage';
  canvas.className = 'drawing-stage';
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', 'Drawing stage');
  canvas.style.display = 'block';
  canvas.style.width = '100%';
  canvas.style.height = '100%';
  container.append(canvas);
  return canvas;
}

/**
 * Watches everything a repaint reads; on a change calls `changed`, with
 * whether a gesture, drag or preview is in progress.
 */
function watchRepaintInputs(state: EditorStore['state'], view: StageView, changed: (coalesce: boolean) => void): () => void {
  return effect(() => {
    void state.document.value;
    void state.revision.value;
    void state.frame.value;
    void state.selection.value;
    void state.groupScope.value;
    void state.activeLayerId.value;
    void view.zoom.value;
    void view.pan.value;
    void view.rotation.value;
    void view.aspect.value;
    void view.shear.value;
    void view.grid.value;
    void view.showGuides.value;
    void view.showRulers.value;
    void view.movingGuide.value;
    void view.onion.value;
    void view.playback.value;
    void view.previews.value;
    void view.objectBoxes.value;
    void view.movingPreview.value;
    void view.textDraft.value;
    void view.livePainter.value;
    void view.liveControls.value;
    void view.sampledControls.value;
    void view.enclosingMask.value;
    void view.liveStroke.value;
    changed(view.unstable.value || state.gesture.value);
  });
}
