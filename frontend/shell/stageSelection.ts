// The Selection and Lasso tools on the shell's stage: one selection tool per
// window, its press steps and keys installed in the stage tools, and its
// overlay on the mounted stage.
import { effect } from '@preact/signals';
import type { EditingStage } from '../stage/editingStage';
import { createLassoOptions, createSelectionTool, polygonHover, type LassoOptions, type SelectionTool } from '../selection/selectionTool';
import { completePendingMerge, completePendingMerges, selectionLeftFloating, takePendingMerges } from '../selection/pendingMerges';
import { clearPaintRegionOf, paintRegionOf, sameSelectionContext, selectionContextOf, selectionExtras, type PendingMergeCompletion } from '../selection/selectionState';
import { selectConnectedGesture } from '../selection/connectedSelection';
import { transformBoxOverlay } from '../selection/transformOverlay';
import { bumpCrossLayerPolicy, crossLayerItem, editCrossLayerArtwork, setCrossLayerSelection } from '../selection/crossLayerSelection';
import { currentKeyShapes } from '../selection/selectionCommands';
import { setSelection, showNotice } from '../document/editorView';
import { keyboardHandleTravel } from '../document/documentSettings';
import { abortPaintRegionRequest, insidePaintRegion, queuedRegionOffset, requestPaintRegionSelection } from '../selection/paintRegionSelection';
import { shellStageView } from './DocumentSettingsPanel';
import { working, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';
import { createMultiFrameTool, type MultiFrameTool } from '../selection/multiFrameTool';
import { cancelCrossLayerEdit } from '../selection/crossLayerMerge';
import { multiFrameSession } from '../selection/multiFrameSession';
import { crossLayerEndExclusion, crossLayerStartExclusion } from './editorMode';

interface ShellSelection {
  tool: SelectionTool;
  lasso: LassoOptions;
  multiFrame: MultiFrameTool;
}

declare module './shellState' {
  interface WindowStage {
    selection?: ShellSelection;
  }
}

/** The window's selection tool, its press steps installed on first use. */
export function shellSelectionTool(shell: ShellState): ShellSelection {
  let held = shell.window.stage.selection;
  if (held) return held;
  const tools = shellStageTools(shell);
  const lasso = createLassoOptions();
  const view = shellStageView(shell);
  const tool = createSelectionTool({
    store: () => shell.current.value,
    tool: () => shell.tools.tool.value,
    zoom: () => view.zoom.value,
    gesture: () => shell.preferences.value.selectionGesture,
    lasso,
    environment: () => ({ gesture: tools.gestures.gesture !== null, busy: working(shell), penPathOpen: shell.mode.gesture('penPath').value }),
    startMove: (press, begin) => tools.hooks.beginSelectionMove?.(press, begin) ?? false,
    requestPaintRegion: (polygon, mode) => {
      const store = shell.current.value;
      const tool = shell.tools.tool.value;
      void requestPaintRegionSelection(store, polygon, mode, () => regionToolQualifies(shell, lasso) && shell.tools.tool.value === tool);
    },
    pivotAt: (point) => tools.hooks.pivotAt?.(point) ?? false,
    selectConnected: (seedId, point) => selectConnectedGesture(shell.current.value, seedId, point, view.zoom.value, () => shell.tools.tool.value) !== false,
    crossLayer: () => shell.mode.session('crossLayerSelection').value,
    crossLayerViewKey: () => {
      const document = shell.current.value.state.document.value;
      return JSON.stringify([view.zoom.peek(), view.pan.peek(), view.rotation.peek(), view.aspect.peek(), view.shear.peek(), document.width, document.height, globalThis.innerWidth ?? 0, globalThis.innerHeight ?? 0]);
    },
    angleIncrement: () => shell.view.value.angleIncrement,
    insidePaintRegion: (point) => insidePaintRegion(paintRegionOf(shell.current.value).value, point),
  });
  const multiFrame = createMultiFrameTool({
    store: () => shell.current.value,
    tool: () => shell.tools.tool.value,
    zoom: () => view.zoom.value,
    angleIncrement: () => shell.view.value.angleIncrement,
    crossLayer: () => shell.mode.session('crossLayerSelection').value,
    gesture: () => shell.preferences.value.selectionGesture,
  });
  held = { tool, lasso, multiFrame };
  shell.window.stage.selection = held;
  const hooks = tools.hooks;
  hooks.multiFrame = multiFrame.press;
  hooks.selection = tool.hooks.selection;
  hooks.polygonSelection = tool.hooks.polygonSelection;
  hooks.doubleClickTaken = tool.doubleClickTaken;
  hooks.busyPress = tool.hooks.busyPress;
  hooks.draw ??= {};
  hooks.draw.lasso = tool.hooks.lasso;
  const previousClear = hooks.clearTransient;
  hooks.clearTransient = () => {
    previousClear?.();
    tool.hooks.clearTransient();
  };
  const previousHover = hooks.hover;
  hooks.hover = (event, point) => {
    previousHover?.(event, point);
    polygonHover(tool, point);
  };
  const previousKey = hooks.keyDown;
  // Escape first cancels a cross-layer edit whose merge layers the worker is still resolving.
  hooks.keyDown = (event) => (event.key === 'Escape' && cancelCrossLayerEdit(shell.current.value)) || previousKey?.(event) || tool.keyDown(event);
  // A change to a drawing tool drops floating artwork first, as queued drawing jobs.
  hooks.pendingMergeDrops = () => takePendingMerges(shell.current.value);
  hooks.jobs['paint-drop'] = async (job, run) => {
    if (job.kind === 'paint-drop') await completePendingMerge(run.store, job.drop as PendingMergeCompletion);
  };
  followFloatingArtwork(shell);
  followCrossLayerMode(shell);
  const previousArrow = hooks.arrowKey;
  hooks.arrowKey = (event) => {
    if (previousArrow?.(event)) return true;
    const store = shell.current.value;
    if (!shell.mode.session('crossLayerSelection').value) return false;
    const move = keyboardHandleTravel(event.key, { shift: event.shiftKey, alt: event.altKey, ctrl: event.ctrlKey, meta: event.metaKey });
    if (!move || selectionExtras(store).crossLayerItems.peek().length === 0) return false;
    editCrossLayerArtwork(store, { kind: 'move', dx: move.dx, dy: move.dy });
    return true;
  };
  followSelectedShapes(shell);
  followPaintRegion(shell, lasso);
  const previousToolChange = hooks.beforeToolChange;
  hooks.beforeToolChange = (from, to) => {
    previousToolChange?.(from, to);
    // Choosing a tool drops a lasso's paint region still being computed; its answer is never installed.
    abortPaintRegionRequest(shell.current.value);
    if (from !== to) tool.cancelPolygon();
  };
  return held;
}

/** Refused while work runs, a Pen path is open, drawing is queued, live or sampled editing or a symbol workspace is active. */
function crossLayerBlocked(shell: ShellState): boolean {
  return (
    working(shell) ||
    shellStageTools(shell).gestures.gesture !== null ||
    shell.mode.excludes(crossLayerStartExclusion).value ||
    
    shell.dialog.value !== null
  );
}

/** Selects members of tracks on several layers together with selection across visible layers; one layer's members stay as they are. */
export function selectTracksAcrossLayers(shell: ShellState, tracks: readonly { layerId: string; shapeIds: readonly string[] }[]): void {
  if (tracks.length < 2 || !chooseSelectionLayers(shell, 'visible')) return;
  const store = shell.current.value;
  const frame = store.state.frame.peek();
  selectionExtras(store).crossLayerItems.value = tracks.flatMap((track) => track.shapeIds.map((shapeId) => crossLayerItem(track.layerId, frame, shapeId)));
}

/**
 * "Selection layers": "Visible unlocked layers" turns cross-layer selection
 * on (the Selection tool chosen, the layer's selection carried over as
 * picks), "Active layer" turns it off. Answers whether the choice took.
 */
export function chooseSelectionLayers(shell: ShellState, layers: 'active' | 'visible'): boolean {
  const store = shell.current.value;
  const on = layers === 'visible';
  if (on === shell.mode.session('crossLayerSelection').value) {
    shell.preferences.value = { ...shell.preferences.value, selectionLayers: layers };
    return true;
  }
  if (on && crossLayerBlocked(shell)) return false;
  if (on && store.state.groupScope.value.length === 0 && selectionExtras(store).pendingCompletions.peek().length > 0) {
    // Floating merge artwork is dropped into its paint first, so the carried picks name the pieces it became.
    void completePendingMerges(store, () => {
      if (shell.current.value === store && !shell.mode.session('crossLayerSelection').value && !crossLayerBlocked(shell)) chooseSelectionLayers(shell, layers);
    });
    return true;
  }
  const refusal = setCrossLayerSelection(store, on);
  if (refusal) {
    showNotice(store, new Error(refusal));
    return false;
  }
  shell.mode.setSession('crossLayerSelection', on);
  shell.preferences.value = { ...shell.preferences.value, selectionLayers: layers };
  if (on) shellStageTools(shell).chooseTool('select');
  return true;
}

/** The mode ends by itself when another tool than Selection, Hand or Zoom is chosen, a group is entered, or live editing, a symbol workspace, playback or the movie test starts. */
function followCrossLayerMode(shell: ShellState): () => void {
  let previous: unknown[] | undefined;
  const stopPicks = effect(() => {
    // A change of tab, frame or layer masks clears the picks.
    const store = shell.current.value;
    const context = [store, store.state.frame.value, JSON.stringify(store.state.document.value.layerMasks ?? [])];
    const changed = previous !== undefined && context.some((value, index) => value !== previous![index]);
    previous = context;
    if (changed) queueMicrotask(() => void (selectionExtras(store).crossLayerItems.value = []));
  });
  let policyContext: string | undefined;
  const stopPolicy = effect(() => {
    // Every change of mode, picks or layer masks moves the policy counter.
    const store = shell.current.value;
    const text = JSON.stringify([shell.mode.session('crossLayerSelection').value, selectionExtras(store).crossLayerItems.value, store.state.document.value.layerMasks ?? []]);
    if (policyContext !== undefined && text !== policyContext) bumpCrossLayerPolicy(store);
    policyContext = text;
  });
  const stopMode = effect(() => {
    if (!shell.mode.session('crossLayerSelection').value) return;
    const tool = shell.tools.tool.value;
    const store = shell.current.value;
    const ends =
      !['select', 'hand', 'zoom'].includes(tool) ||
      store.state.groupScope.value.length > 0 ||
      shell.mode.excludes(crossLayerEndExclusion).value;
    if (ends) queueMicrotask(() => chooseSelectionLayers(shell, 'active'));
  });
  return () => {
    stopPicks();
    stopPolicy();
    stopMode();
  };
}

/**
 * The selection belongs to the current layer's key at the playhead: shapes
 * that are not in it (they disappeared, or the layer or frame changed) leave
 * it, once the change that moved it has finished.
 */
function followSelectedShapes(shell: ShellState): () => void {
  return effect(() => {
    const store = shell.current.value;
    const state = store.state;
    void state.activeLayerId.value;
    void state.frame.value;
    void state.document.value;
    queueMicrotask(() => {
      if (shell.current.peek() !== store || store.state.gesture.peek()) return;
      const selected = store.state.selection.peek();
      if (selected.length === 0) return;
      const present = new Set(currentKeyShapes(store).map((shape) => shape.id));
      if (!selected.some((id) => !present.has(id))) return;
      const nodes = store.state.nodeSelection.peek();
      setSelection(store, selected.filter((id) => present.has(id)), nodes && present.has(nodes.shapeId) ? nodes : null);
    });
  });
}

/** The paint region lives while the Selection tool, or the Lasso with "Partial paint region", is chosen. */
function regionToolQualifies(shell: ShellState, lasso: LassoOptions): boolean {
  const tool = shell.tools.tool.value;
  return tool === 'select' || (tool === 'lasso' && lasso.partialRegion.value);
}

/** Drops the paint region when its context changes or the tool no longer keeps it. */
function followPaintRegion(shell: ShellState, lasso: LassoOptions): () => void {
  return effect(() => {
    const store = shell.current.value;
    const region = paintRegionOf(store).value;
    const qualifies = regionToolQualifies(shell, lasso);
    if (!region) return;
    const current = selectionContextOf(store);
    if (!qualifies || !sameSelectionContext(region.context, current)) queueMicrotask(() => clearPaintRegionOf(store));
  });
}

/**
 * Floating artwork is dropped into the paint when the selection changes away
 * from it, or the document's history moves past the edit that left it.
 */
function followFloatingArtwork(shell: ShellState): () => void {
  return effect(() => {
    const store = shell.current.value;
    const state = store.state;
    const pending = selectionExtras(store).pendingCompletions.value;
    void state.selection.value;
    const history = state.history.value;
    void state.historyRevision.value;
    if (pending.length === 0 || state.gesture.value || state.busy.value !== '') return;
    // Checked again once the edit that moved the history has registered its own floating artwork.
    const due = () => {
      const newest = selectionExtras(store).pendingCompletions.peek().at(-1);
      return newest !== undefined && (newest.history !== history || newest.revision !== state.revision.peek() || selectionLeftFloating(store));
    };
    if (due()) queueMicrotask(() => due() && void completePendingMerges(store));
  });
}

/** Draws the marquee, lasso and polygon of the selection tool on the stage; answers the function that removes it. */
export function installStageSelection(shell: ShellState, stage: EditingStage): () => void {
  const { tool, multiFrame } = shellSelectionTool(shell);
  const removeOverlay = stage.addOverlay(tool.overlay);
  const removeMultiFrameOverlay = stage.addOverlay(multiFrame.overlay);
  const removeMultiFrameBox = stage.addOverlay(
    transformBoxOverlay({
      shown: () => (shell.tools.tool.value === 'select' && !shell.mode.session('crossLayerSelection').value ? multiFrame.box(shell.current.value) : null),
      mode: () => 'free',
    }),
  );
  const removeCrossLayerOverlay = stage.addOverlay(tool.crossLayerOverlay);
  const removeCrossLayerBox = stage.addOverlay(
    transformBoxOverlay({
      shown: () => (shell.mode.session('crossLayerSelection').value && shell.tools.tool.value === 'select' ? tool.crossLayerBox(shell.current.value) : null),
      mode: () => 'free',
    }),
  );
  const stopRepaint = effect(() => {
    void tool.drag.value;
    void tool.crossLayerOffset.value;
    void tool.regionOffset.value;
    void queuedRegionOffset(shell.current.value).value;
    void tool.crossLayerPreview.value;
    void selectionExtras(shell.current.value).crossLayerItems.value;
    void paintRegionOf(shell.current.value).value;
    const session = multiFrameSession(shell.current.value);
    void session.on.value;
    void session.picks.value;
    void session.showHandles.value;
    void session.pivot.value;
    void multiFrame.preview.value;
    void multiFrame.offset.value;
    void multiFrame.area.value;
    stage.requestRepaint();
  });
  // A change of document, layer, frame or scope clears an unfinished polygon.
  let previous: unknown[] | undefined;
  const stopContext = effect(() => {
    const state = shell.current.value.state;
    const context = [shell.current.value, state.document.value.layers, state.activeLayerId.value, state.frame.value, state.groupScope.value];
    const changed = previous !== undefined && context.some((value, index) => value !== previous![index]);
    previous = context;
    if (changed) queueMicrotask(() => tool.cancelPolygon());
  });
  return () => {
    removeOverlay();
    removeMultiFrameOverlay();
    removeMultiFrameBox();
    removeCrossLayerOverlay();
    removeCrossLayerBox();
    stopRepaint();
    stopContext();
  };
}
