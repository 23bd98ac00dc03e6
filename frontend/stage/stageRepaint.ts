// One repaint of the editing stage: the artwork through the raster cache (or
// the drag parts, or the scene of open live controls), the overlays and
// rulers recorded over it, and the composition of only the area where the
// picture can differ from the last repaint.
import type { Signal } from '@preact/signals';
import type { Project } from '../document/records';
import type { CanvasThemeColors } from './canvasThemeColors';
import { changedOverlayArea, unitedBoxes, type OverlayRecording, type PixelBox, type RecordedDraw } from './overlayRecording';
import { copyDeviceRect, createScratchCanvas, releaseCanvas, scratchContext, type Context2D, type ScratchCanvas } from './scratchCanvas';
import { showsLiveFrame } from './stageArtwork';
import { prepareStageArtwork, type ShownArtwork, type StageRasterContext } from './stageArtworkPaint';
import { paintGuides, paintRulers, paintSelectionBoxes, selectionBoxCorners } from './stageOverlayPainters';
import { visibleStageRect } from './stageView';
import { stageSourceKey, stageViewKey, symbolTimelineFrame } from './stageViewKey';
import { documentWithTextDraft, viewMatrixOf, type LiveControlsPaint, type OverlayFrame, type StageOverlay } from './stageViewState';

/** What the canvas shows from a repaint: its recorded overlays and the artwork drawn under them. */
export interface ShownRepaint extends ShownArtwork {
  /** Null when the overlays were drawn straight onto the canvas, unrecorded. */
  draws: readonly RecordedDraw[] | null;
}

/** What one repaint shares with the next and with the stage that runs it. */
export interface StageRepaintContext extends StageRasterContext {
  readonly recording: OverlayRecording;
  readonly overlays: ReadonlySet<StageOverlay>;
  /** The last repaint's error message, or empty. */
  readonly error: Signal<string>;
  readonly reportError: ((message: string) => void) | undefined;
  /** The canvas's CSS size as last laid out. */
  readonly size: () => { width: number; height: number };
  colors: CanvasThemeColors;
  disposed: boolean;
  /** What the canvas shows from the last repaint. */
  shown: ShownRepaint | undefined;
  /** The drawing calls of the overlays the repaint in progress recorded (null: drawn unrecorded). */
  recorded: readonly RecordedDraw[] | null;
  /** Whether the artwork alone made the last repaint whole. */
  artworkWasWhole: boolean;
  frameScratch: ScratchCanvas | undefined;
}

/**
 * One repaint: artwork through the raster cache (or the drag parts),
 * overlays, rulers. The overlays are recorded first; when the artwork
 * stayed the same or changed only in a known box, only the area where the
 * picture can differ from the last repaint is painted again (on a scratch
 * frame, unclipped, then copied), so the page repaints only that part of
 * the canvas. Either way the pixels are those of a whole repaint. While the
 * artwork alone repaints the whole canvas frame after frame (a drag of a
 * large selection), the overlays are drawn straight onto it, unrecorded.
 */
export function repaintStage(stage: StageRepaintContext): void {
  if (stage.disposed) return;
  const { canvas, context, view, state, error } = stage;
  const d = window.devicePixelRatio || 1;
  const { width: cssWidth, height: cssHeight } = stage.size();
  const width = Math.round(cssWidth * d);
  const height = Math.round(cssHeight * d);
  let resized = false;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    resized = true;
  }
  if (width === 0 || height === 0) return;
  const frame = state.frame.value;
  const project = documentWithTextDraft(state.document.value, frame, state.activeLayerId.value, view.textDraft.value);
  const matrix = viewMatrixOf(view, { width: cssWidth, height: cssHeight }, project).matrix;
  const zoom = view.zoom.value;
  const pixel = 1 / zoom;
  const liveFrame = view.playback.value === null && showsLiveFrame(project, frame);
  const live = view.playback.value === null ? (view.liveControls.value ?? view.sampledControls.value) : null;
  // What the canvas shows from the last repaint; unknown after a resize, a failure or live controls.
  const before = resized || live !== null ? undefined : stage.shown;
  stage.shown = undefined;
  let composed = false;
  try {
    if (live) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, width, height);
      composed = true;
      context.setTransform(d, 0, 0, d, 0, 0);
      context.save();
      context.transform(...(matrix as [number, number, number, number, number, number]));
    }
    const keyInputs = {
      width,
      height,
      matrix,
      frame,
      activeLayerId: state.activeLayerId.value,
      selection: state.selection.value,
      groupScope: state.groupScope.value,
      grid: view.grid.value,
      onion: view.onion.value,
      playing: view.playback.value !== null,
      previews: liveFrame ? [view.previews.value, view.livePainter.value?.generation ?? null] : view.previews.value,
      masks: project.layerMasks,
      symbolFrame: symbolTimelineFrame(project, frame),
      devicePixelRatio: d,
      fitPreview: null,
      enclosingMask: view.enclosingMask.value?.key ?? null,
      unstable: view.unstable.value || state.gesture.value || view.playback.value !== null,
    };
    const strokeInside = view.enclosingMask.value !== null && view.liveStroke.value !== null;
    const viewKey = stageViewKey({ ...keyInputs, unstable: keyInputs.unstable || strokeInside });
    const sourceKey = view.playback.value ?? stageSourceKey(project, state.revision.value);
    stage.paintKeys = { view: strokeInside ? stageViewKey({ ...keyInputs, unstable: false }) : null, source: sourceKey };
    if (!strokeInside) stage.strokeSource.clear();
    if (sourceKey !== stage.recordSource) stage.effects.clear();
    stage.recordSource = sourceKey;
    const linear = stageViewKey({ ...keyInputs, matrix: [matrix[0], matrix[1], matrix[2], matrix[3], 0, 0] });
    const artwork = stage.artwork;
    prepareStageArtwork(stage, keyInputs, viewKey, sourceKey, linear, project, liveFrame, live, before);
    if (artwork.liveScene) {
      stage.painted = undefined;
      stage.last = undefined;
    } else {
      if (!artwork.parts) stage.painted = view.playback.value === null ? { project, sourceKey, base: state.document.value, draft: view.textDraft.value } : undefined;
      stage.last = { linear, matrix, viewKey };
    }
    if (live) {
      paintOverLiveControls(stage, live, project, matrix, d, cssWidth, cssHeight);
      if (error.value !== '') error.value = '';
      return;
    }
    const artworkArea = paintedArea(artwork.area, width, height);
    // Whole twice in a row by the artwork alone: the next repaint most likely is too, and would not
    // use a recording of the overlays; they are drawn straight onto the canvas after the artwork.
    const direct = artworkArea === 'all' && stage.artworkWasWhole;
    stage.artworkWasWhole = artworkArea === 'all';
    if (direct) {
      composed = true;
      paintWhole(stage, artwork.draw);
    }
    // The overlays and rulers, recorded; a failing overlay still shows what it drew before failing.
    const failure = recordOverlays(stage, project, frame, matrix, d, cssWidth, cssHeight, direct);
    const draws = stage.recorded;
    if (!direct) {
      const overlayArea = before?.draws && draws && failure === undefined ? changedOverlayArea(before.draws, draws) : 'all';
      const area = artworkArea === 'all' || overlayArea === 'all' ? 'all' : paintedArea(unitedBoxes(artworkArea, overlayArea), width, height);
      composed = true;
      if (area === 'all') {
        paintWhole(stage, artwork.draw);
        stage.recording.replay(context);
      } else if (area !== null) composeArea(stage, area, artwork.draw);
    }
    if (failure !== undefined) throw failure;
    stage.shown = { draws, artwork: artwork.parts ? 'parts' : 'raster', movingScreen: artwork.movingScreen };
    if (error.value !== '') error.value = '';
  } catch (failure) {
    stage.shown = undefined;
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (!composed) context.clearRect(0, 0, width, height);
    const message = failure instanceof Error ? failure.message : String(failure);
    error.value = message;
    stage.reportError?.(message);
  }
}

/** With open live controls: the artwork (unless their scene replaced it), their handles in CSS pixels and the rulers. */
function paintOverLiveControls(stage: StageRepaintContext, live: LiveControlsPaint, project: Project, matrix: readonly number[], d: number, cssWidth: number, cssHeight: number): void {
  const { context, view } = stage;
  stage.artwork.draw?.(context);
  context.restore();
  context.setTransform(d, 0, 0, d, 0, 0);
  context.save();
  live.handles?.(context);
  context.restore();
  if (view.showRulers.value) paintRulers(context, matrix, cssWidth, cssHeight, project, view.rotation.value, stage.colors);
}

/** The area to paint again; a large one is painted whole, since the copy through the scratch frame would cost more than it saves. */
function paintedArea(area: PixelBox | null | 'all', width: number, height: number): PixelBox | null | 'all' {
  return area !== 'all' && area !== null && (area[2] - area[0]) * (area[3] - area[1]) > 0.5 * width * height ? 'all' : area;
}

/** Clears the whole canvas and draws the artwork on it. */
function paintWhole(stage: StageRepaintContext, artwork: ((target: Context2D) => void) | null): void {
  const { context, canvas } = stage;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  artwork?.(context);
}

/**
 * Records the guides, selection boxes, the overlays handed over (in
 * ascending order, until one ends the repaint) and the rulers; the drawing
 * calls go to `stage.recorded`. With `direct`, they are drawn straight onto
 * the canvas instead, and `stage.recorded` is null. Answers what an overlay
 * threw, if one did.
 */
function recordOverlays(stage: StageRepaintContext, project: Project, frame: number, matrix: readonly number[], d: number, cssWidth: number, cssHeight: number, direct: boolean): unknown {
  const { recording, view, state, canvas } = stage;
  const zoom = view.zoom.value;
  const pixel = 1 / zoom;
  let failure: unknown;
  recording.begin(canvas.width, canvas.height, direct);
  try {
    const target = recording.context;
    target.setTransform(d, 0, 0, d, 0, 0);
    target.save();
    target.transform(...(matrix as [number, number, number, number, number, number]));
    const visible = visibleStageRect(cssWidth, cssHeight, matrix);
    paintGuides(target, project.guides ?? [], view.movingGuide.value, view.showGuides.value, visible, pixel);
    const selected = new Set(state.selection.value);
    if (selected.size > 0 && !view.playback.value && view.objectBoxes.value) paintSelectionBoxes(recording, selectionBoxCorners(project, frame, selected), pixel);
    const frameInfo: OverlayFrame = { context: target, pixelSize: pixel, zoom, matrix, devicePixelRatio: d, document: project, frame };
    for (const overlay of [...stage.overlays].sort((a, b) => a.order - b.order)) {
      target.save();
      const ended = overlay.draw(frameInfo) === 'end';
      target.restore();
      if (ended) break;
    }
    target.restore();
    target.setTransform(d, 0, 0, d, 0, 0);
    // The rulers follow the view alone: while it stays, their last recording is taken over.
    const colors = stage.colors;
    const rulers = () => JSON.stringify([view.showRulers.value, matrix, cssWidth, cssHeight, project.width, project.height, view.rotation.value, colors.stageRulerBackground, colors.stageRulerText]);
    recording.segment('rulers', rulers, () => {
      if (view.showRulers.value) paintRulers(target, matrix, cssWidth, cssHeight, project, view.rotation.value, colors);
    });
  } catch (thrown) {
    failure = thrown ?? new Error('An overlay failed.');
  } finally {
    const draws = recording.finish();
    stage.recorded = direct ? null : draws;
  }
  return failure;
}

/**
 * Paints the area of the canvas again: the artwork and the recorded
 * overlays go onto a scratch frame (the artwork clipped to the area, the
 * overlays unclipped, since a clip changes how a path's edge pixels are
 * rounded), and the area is copied from there.
 */
function composeArea(stage: StageRepaintContext, area: PixelBox, artwork: ((target: Context2D, area?: PixelBox) => void) | null): void {
  const [left, top, right, bottom] = area;
  const { width, height } = stage.canvas;
  if (!stage.frameScratch || stage.frameScratch.width !== width || stage.frameScratch.height !== height) {
    releaseCanvas(stage.frameScratch);
    stage.frameScratch = createScratchCanvas(width, height);
  }
  const scratch = scratchContext(stage.frameScratch);
  scratch.save();
  scratch.setTransform(1, 0, 0, 1, 0, 0);
  scratch.clearRect(left, top, right - left, bottom - top);
  scratch.beginPath();
  scratch.rect(left, top, right - left, bottom - top);
  scratch.clip();
  artwork?.(scratch, area);
  scratch.restore();
  stage.recording.replay(scratch);
  copyDeviceRect(stage.context, stage.frameScratch, left, top, right - left, bottom - top);
}
