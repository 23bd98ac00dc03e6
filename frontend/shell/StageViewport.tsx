// The editing stage inside the shell: the sized area the stage canvas fills,
// the stage mounted on the current document, and the View menu's settings
// carried over to the shell's one stage view.
import { installScopeSurroundings } from './symbolScope';
import { effect } from '@preact/signals';
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import { mountEditingStage, type StageView } from '../stage/editingStage';
import { shellProjectFonts } from './projectFontRegistration';
import { canvasColorsFromTokens } from '../stage/canvasThemeColors';
import { brushPreviewOverlay, brushStrokePainter } from '../tools/brushPreview';
import { provisionalShapeOverlay } from '../tools/shapeTools';
import { shownDrawingsOverlay } from '../tools/shownDrawings';
import { snapIndicatorOverlay } from '../tools/snapping';
import { openEditorContextMenu } from './ContextMenu';
import { shellStageView } from './DocumentSettingsPanel';
import { working, type ShellState } from './shellState';
import { fitNewDocument, shellPenTool, shellShapeTools, shellStageTools, stageToolsBusy } from './stageTools';
import { eraserTrailOverlay } from '../tools/eraserTool';
import { gradientHandlesOverlay } from '../tools/gradientTool';
import { penActionCursor } from '../tools/penTool';
import { preferenceZoomRange, zoomSelectorOptions } from '../tools/stageZoom';
import { installStageGuides } from './stageGuides';
import { installStageTransform } from './stageTransform';
import { installStagePath } from './stagePath';
import { installSubselection } from './subselection';
import { installStageDrop, receiveHostFileDrops } from './importCommands';
import { desktopHost } from '../host/hostBridge';
import { shellSnapper } from './stageSnapping';
import { installStageSelection } from './stageSelection';
import { installStageTextEditing, StageTextEditor } from './textEditing';
import { connectLiveStage, liveArtworkRefusal } from '../live-motion/liveStageView';
import { liveTweenDragHook } from '../live-motion/liveTweenDrag';
import { installTweenRoute } from '../live-motion/tweenRouteOverlay';
import { elementCapture } from '../tools/stagePointerEvents';
import { installLiveCurveStage, installSampledStageView } from './sampledStageControls';
import { stagePlaybackExclusion } from './editorMode';

const readToken = (name: string) => getComputedStyle(document.documentElement).getPropertyValue(name);

/** Keeps the stage view's grid, rulers, guides and onion switch in step with the View menu's settings. */
export function followViewSettings(shell: ShellState, view: StageView): () => void {
  return effect(() => {
    const settings = shell.view.value;
    const preferences = shell.preferences.value;
    const grid = view.grid.peek();
    if (grid.shown !== settings.gridVisible || grid.width !== settings.gridWidth || grid.height !== settings.gridHeight) {
      view.grid.value = { shown: settings.gridVisible, width: settings.gridWidth, height: settings.gridHeight };
    }
    view.showRulers.value = preferences.rulersVisible;
    view.showGuides.value = preferences.guidesVisible;
    if (view.onion.peek().enabled !== settings.onionSkin) view.onion.value = { ...view.onion.peek(), enabled: settings.onionSkin };
  });
}

/** The stage area's canvas ("drawing-stage"), mounted on the current document. */
export function StageViewport({ shell }: { shell: ShellState }) {
  const container = useRef<HTMLDivElement>(null);
  /** The previous document's stage had the focus when it was taken down. */
  const focusHandedOver = useRef(false);
  const store: EditorStore = shell.current.value;
  useLayoutEffect(() => followViewSettings(shell, shellStageView(shell)), []);
  useLayoutEffect(() => {
    const stage = mountEditingStage(container.current!, store, {
      colors: canvasColorsFromTokens(readToken),
      reportError: (message) => setStatus(store, message),
      view: shellStageView(shell),
    });
    stage.canvas.dataset.context = 'canvas';
    if (focusHandedOver.current) stage.canvas.focus({ preventScroll: true });
    focusHandedOver.current = false;
    const detachTools = shellStageTools(shell).attach(stage);
    fitNewDocument(shell, store);
    const onTheme = () => stage.setThemeColors(canvasColorsFromTokens(readToken));
    document.addEventListener('tavrin-canvas-theme-change', onTheme);
    const snapper = shellSnapper(shell);
    const removeSnapOverlay = stage.addOverlay(snapIndicatorOverlay(snapper.indicator));
    const provisional = shellShapeTools(shell).provisional;
    const removeShapeOverlay = stage.addOverlay(provisionalShapeOverlay(provisional));
    const shown = shellStageTools(shell).queue.shown;
    const removeShownOverlay = stage.addOverlay(shownDrawingsOverlay(shown));
    // Inside an enclosing mask the stage paints the Brush stroke with its artwork, clipped as it will be.
    const removeBrushOverlay = stage.addOverlay(brushPreviewOverlay(provisional, undefined, () => stage.view.enclosingMask.value !== null));
    const strokePainter = brushStrokePainter();
    const stopLiveStroke = effect(() => {
      const shape = provisional.value;
      const inside = shape !== null && shape.kind === 'brush' && stage.view.enclosingMask.value !== null;
      stage.view.liveStroke.value = inside ? (context) => strokePainter(context as CanvasRenderingContext2D, shape) : null;
    });
    const pen = shellPenTool(shell);
    const trail = shellShapeTools(shell).eraserTrail;
    const removeToolOverlays = [
      stage.addOverlay(pen.overlay()),
      stage.addOverlay(eraserTrailOverlay(trail)),
      stage.addOverlay(gradientHandlesOverlay(() => shell.current.value, shell.tools)),
    ];
    // The route of selected tween artwork on every frame of its span; not over playback.
    const tweenRoute = installTweenRoute(store, stage, () => stage.view.playback.value !== null);
    const stopShapeRepaint = effect(() => {
      void provisional.value;
      void shown.value;
      void shellProjectFonts(shell).revision.value;
      void pen.path.value;
      void pen.hover.value;
      void trail.value;
      void shell.tools.tool.value;
      void store.state.selection.value;
      stage.requestRepaint();
    });
    // Over an anchor of the selected path the Pen's cursor shows what a click does.
    const stopPenCursor = effect(() => {
      const cursor = shell.tools.tool.value === 'pen' ? penActionCursor(pen.hoverAction.value) : null;
      if (cursor) stage.canvas.style.cursor = cursor;
      else if (stage.canvas.style.cursor.startsWith('url(')) stage.canvas.style.cursor = 'crosshair';
    });
    // The indicator shows the last snap only until the view moves or the pointer leaves.
    const stopClearing = effect(() => {
      void stage.view.zoom.value;
      void stage.view.pan.value;
      snapper.clear();
    });
    const stopIndicatorRepaint = effect(() => {
      void snapper.indicator.value;
      stage.requestRepaint();
    });
    const clearOnLeave = () => snapper.clear();
    stage.canvas.addEventListener('pointerleave', clearOnLeave);
    // Assistive technology (and anyone waiting for the merged picture) learns that drawn shapes are still being merged.
    const stopBusy = effect(() => stage.canvas.setAttribute('aria-busy', String(shell.mode.drawingPending.value)));
    const removeGuides = installStageGuides(shell, stage);
    const removeTransform = installStageTransform(shell, stage);
    const removeSelection = installStageSelection(shell, stage);
    const removeSubselection = installSubselection(shell, stage);
    const removeStagePath = installStagePath(shell, stage);
    const removeTextEditing = installStageTextEditing(shell, shellStageTools(shell), stage);
    const removeSurroundings = installScopeSurroundings(shell, stage);
    const disconnectLiveStage = connectLiveStage(store, stage.view);
    const gestureHooks = shellStageTools(shell).hooks;
    const otherLiveRefusal = gestureHooks.liveArtworkRefusal;
    const liveRefusal = (press: Parameters<NonNullable<typeof otherLiveRefusal>>[0]) =>
      liveArtworkRefusal(press.store, press.point, 4 / stage.view.zoom.value, press.temporarySelection || press.tool === 'select' || press.tool === 'subselect' || press.tool === 'lasso') ??
      otherLiveRefusal?.(press);
    gestureHooks.liveArtworkRefusal = liveRefusal;
    const otherLiveDrag = gestureHooks.liveTweenDrag;
    const liveDrag: typeof otherLiveDrag = liveTweenDragHook({
      tolerance: () => 4 / stage.view.zoom.value,
      blocked: () => shellStageTools(shell).gestures.gesture !== null || stageToolsBusy(shell) || shell.mode.excludes(stagePlaybackExclusion).value,
      capture: (pointerId) => {
        stage.canvas.focus({ preventScroll: true });
        elementCapture(stage.canvas).capture(pointerId);
      },
      pressed: (layerId, shapeIds) => tweenRoute.show(layerId, shapeIds),
    });
    gestureHooks.liveTweenDrag = liveDrag;
    const removeLiveCurves = installLiveCurveStage(shell, stage);
    const removeSampledStage = installSampledStageView(shell, stage);
    const removeDrop = installStageDrop(shell, container.current!, (event) => shellStageTools(shell).documentPoint(event));
    const stopHostDrops = desktopHost ? receiveHostFileDrops(shell, (event) => shellStageTools(shell).documentPoint(event)) : () => {};
    return () => {
      removeDrop();
      stopHostDrops();
      detachTools();
      removeSubselection();
      removeStagePath();
      removeTextEditing();
      removeSurroundings();
      if (gestureHooks.liveArtworkRefusal === liveRefusal) gestureHooks.liveArtworkRefusal = otherLiveRefusal;
      if (gestureHooks.liveTweenDrag === liveDrag) gestureHooks.liveTweenDrag = otherLiveDrag;
      disconnectLiveStage();
      removeLiveCurves();
      removeSampledStage();
      removeGuides();
      removeTransform();
      removeSelection();
      stage.canvas.removeEventListener('pointerleave', clearOnLeave);
      stopBusy();
      stopClearing();
      stopIndicatorRepaint();
      removeSnapOverlay();
      removeShapeOverlay();
      removeShownOverlay();
      removeBrushOverlay();
      stopLiveStroke();
      stage.view.liveStroke.value = null;
      for (const remove of removeToolOverlays) remove();
      tweenRoute.dispose();
      stopShapeRepaint();
      stopPenCursor();
      document.removeEventListener('tavrin-canvas-theme-change', onTheme);
      focusHandedOver.current = document.activeElement === stage.canvas;
      stage.dispose();
    };
  }, [store]);
  return (
    <>
      <div ref={container} class="drawing-stage-viewport" onContextMenu={(event) => openEditorContextMenu(shell, event, 'canvas')} />
      <StageTextEditor shell={shell} tools={shellStageTools(shell)} />
    </>
  );
}

/** The stage toolbar's zoom selector and "Fit" button. */
export function StageZoomControls({ shell }: { shell: ShellState }) {
  const view = shellStageView(shell);
  const zoom = view.zoom.value;
  const options = zoomSelectorOptions(preferenceZoomRange(shell.preferences.value), zoom);
  const blocked = working(shell) || shell.mode.drawingShown.value || shell.current.value.state.gesture.value;
  return (
    <>
      <select
        class="stage-zoom"
        aria-label="Zoom"
        title="Zoom tool: click to zoom, Alt-click out. Mouse wheel zooms around the pointer."
        value={String(zoom)}
        onChange={(event) => {
          const chosen = Number(event.currentTarget.value);
          if (!shellStageTools(shell).zoomStageTo(chosen)) event.currentTarget.value = String(view.zoom.value);
        }}
      >
        {options.map((option) => (
          <option key={option.zoom} value={String(option.zoom)}>
            {option.label}
          </option>
        ))}
      </select>
      <button type="button" class="stage-fit" disabled={blocked} onClick={() => shellStageTools(shell).fitStage()}>
        Fit
      </button>
    </>
  );
}
