// The Subselection on the shell's stage: its press step among the stage
// gestures, the tools' hook that clears picked anchors, Delete and the arrow
// keys on picked anchors, the node overlay, the edit services that carry
// picked anchors across a merge layer's normalisation, and the context that
// clears them (tab, frame, layer, group scope, tool, or a shape leaving the
// selection).
import { effect } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { keyboardHandleTravel } from '../document/documentSettings';
import { setSelection } from '../document/editorView';
import { viewMatrixOf, type EditingStage } from '../stage/editingStage';
import { transformPoint } from '../stage/stageView';
import { angleIncrement } from '../tools/snapping';
import { deleteSelectedNodes, nudgeSelectedNodes } from '../selection/anchorCommands';
import { captureNodeSets, mapNodeSets, type CapturedNodeSelection } from '../selection/nodeSelectionMapping';
import { nodeOverlay } from '../selection/nodeOverlay';
import { cancelContourFit, cancelSimplification, contourFitPreviewOf, previewHolds } from '../selection/pathCommands';
import { createSubselectionSettings, type SubselectionSettings } from '../selection/SubselectionOptions';
import { nodeSetsOf, pickedAnchorCount } from '../selection/nodeSets';
import { brushWidthHandle, createSubselectionTool, createSubselectionView, currentShapes, focusedShape, type SubselectionView } from '../selection/subselectionTool';
import { shellStageView } from './DocumentSettingsPanel';
import type { ShellState } from './shellState';
import { shellSnapper } from './stageSnapping';
import { shellStageTools } from './stageTools';

declare module './shellState' {
  interface WindowStage {
    subselectionView?: SubselectionView;
    subselectionSettings?: SubselectionSettings;
  }
}

/** The Subselection's marquee and angle indicator of a window. */
export function shellSubselectionView(shell: ShellState): SubselectionView {
  return (shell.window.stage.subselectionView ??= createSubselectionView());
}

/** The Subselection strip's options of a window. */
export function shellSubselectionSettings(shell: ShellState): SubselectionSettings {
  return (shell.window.stage.subselectionSettings ??= createSubselectionSettings());
}

/** Clears the picked anchors of a document tab, keeping its object selection. */
export function clearSubselection(store: EditorStore): void {
  if (store.state.nodeSelection.peek() !== null) setSelection(store, store.state.selection.peek(), null);
}

/** Installs the Subselection for the mounted stage; answers the function that removes it. */
export function installSubselection(shell: ShellState, stage: EditingStage): () => void {
  const tools = shellStageTools(shell);
  const hooks = tools.hooks;
  const view = shellSubselectionView(shell);
  const stageView = shellStageView(shell);
  const snapper = shellSnapper(shell);
  const matrix = () => {
    const project = shell.current.value.state.document.value;
    return viewMatrixOf(stageView, stage.size(), project).matrix;
  };
  const tool = createSubselectionTool(
    {
      toScreen: () => {
        const m = matrix();
        return (point) => transformPoint(m, point);
      },
      zoom: () => stageView.zoom.value,
      angleIncrement: () => angleIncrement(shell.view.value.angleIncrement, 'drawing'),
      snap: (point, bypass, request) => snapper.snapStagePoint(point, bypass, request),
      brushSample: () => shellSubselectionSettings(shell).sample.value,
    },
    view,
  );

  const services = shell.current.value.services;
  services.captureNodeSelection ??= (shape, selection) => captureNodeSets([...currentShapes(shell.current.value), shape], selection);
  services.mapNodeSelection ??= (captured, artwork) => mapNodeSets(captured as CapturedNodeSelection[], artwork);

  const previousSelection = hooks.selection;
  hooks.selection = (press, begin) =>
    press.tool === 'subselect' ? tool.press(press, begin) : tool.directReshape(press, begin) || (previousSelection?.(press, begin) ?? false);
  const previousClear = hooks.clearSubselection;
  hooks.clearSubselection = () => {
    previousClear?.();
    clearSubselection(shell.current.value);
  };
  const previousTransient = hooks.clearTransient;
  hooks.clearTransient = () => {
    previousTransient?.();
    view.marquee.value = null;
    view.angle.value = null;
  };

  const subselectionSettings = shellSubselectionSettings(shell);
  const removeOverlay = stage.addOverlay(
    nodeOverlay(
      {
        shown: () => shell.tools.tool.value === 'subselect' || ['node', 'edge'].includes(tools.gestures.gesture?.kind ?? ''),
        shapes: () => currentShapes(shell.current.value),
        focused: () => focusedShape(shell.current.value),
        nodes: () => shell.current.value.state.nodeSelection.value,
        brushHandle: () => brushWidthHandle(focusedShape(shell.current.value), subselectionSettings.sample.value),
        fitPreview: () => {
          const preview = contourFitPreviewOf(shell.current.value).value;
          return preview ? { shapes: preview.shapes.filter((shape) => preview.fitted.includes(shape.id)), issues: subselectionSettings.showJoinIssues.value ? preview.issues : [] } : null;
        },
      },
      view,
    ),
  );
  const stopRepaint = effect(() => {
    void view.marquee.value;
    void view.angle.value;
    void shell.current.value.state.nodeSelection.value;
    void shell.current.value.state.selection.value;
    void shell.tools.tool.value;
    void contourFitPreviewOf(shell.current.value).value;
    void subselectionSettings.showJoinIssues.value;
    void subselectionSettings.sample.value;
    stage.requestRepaint();
  });
  // Any change of selection, tool, frame, layer, fit tolerance or document discards a contour-fit preview.
  const stopPreview = effect(() => {
    const store = shell.current.value;
    const preview = contourFitPreviewOf(store).value;
    const tool = shell.tools.tool.value;
    const tolerance = subselectionSettings.fitTolerance.value;
    void store.state.document.value;
    void store.state.selection.value;
    void store.state.frame.value;
    void store.state.activeLayerId.value;
    if (preview && !previewHolds(store, preview, tool, tolerance)) queueMicrotask(() => cancelContourFit(store));
  });

  // A change of tab, frame, layer, group scope or tool, or a picked shape leaving the selection, clears the picked anchors.
  let context: unknown[] | undefined;
  const stopContext = effect(() => {
    const store = shell.current.value;
    const state = store.state;
    const next = [store, state.frame.value, state.activeLayerId.value, state.groupScope.value.join('\u0000'), shell.tools.tool.value];
    const nodes = state.nodeSelection.value;
    const selection = state.selection.value;
    const changed = context !== undefined && next.some((value, index) => value !== context![index]);
    context = next;
    const left = nodes !== null && [nodes.shapeId, ...nodeSetsOf(nodes).keys()].some((id) => !selection.includes(id));
    if (changed || left) queueMicrotask(() => clearSubselection(store));
  });

  const anchorsPicked = () =>
    shell.tools.tool.value === 'subselect' && pickedAnchorCount(shell.current.value.state.nodeSelection.value) > 0 && tools.gestures.gesture === null;
  // Arrows nudge picked anchors instead of the selection.
  const previousArrow = hooks.arrowKey;
  hooks.arrowKey = (event) => {
    const nudge = keyboardHandleTravel(event.key, { shift: event.shiftKey, alt: event.altKey, ctrl: event.ctrlKey, meta: event.metaKey });
    if (nudge && anchorsPicked()) {
      nudgeSelectedNodes(shell.current.value, nudge.dx, nudge.dy);
      return true;
    }
    return previousArrow?.(event) ?? false;
  };
  // Delete and Backspace delete picked anchors.
  const previousKey = hooks.keyDown;
  hooks.keyDown = (event) => {
    const store = shell.current.value;
    if ((event.key === 'Delete' || event.key === 'Backspace') && !event.ctrlKey && !event.metaKey && !event.altKey && anchorsPicked()) {
      deleteSelectedNodes(store);
      return true;
    }
    // Escape abandons a running simplification or discards a contour-fit preview.
    if (event.key === 'Escape' && (cancelSimplification(store) || cancelContourFit(store))) return true;
    return previousKey?.(event) ?? false;
  };

  return () => {
    stopContext();
    stopRepaint();
    stopPreview();
    removeOverlay();
    hooks.selection = previousSelection;
    hooks.clearSubselection = previousClear;
    hooks.clearTransient = previousTransient;
    hooks.arrowKey = previousArrow;
    hooks.keyDown = previousKey;
    view.marquee.value = null;
    view.angle.value = null;
  };
}
