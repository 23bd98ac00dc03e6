// The Selection and Lasso tools on the shell's stage: one selection tool per
// window, its press steps and keys installed in the stage tools, and its
// overlay on the mounted stage.
import { effect } from '@preact/signals';
import type { EditingStage } from '../stage/editingStage';
import { createLassoOptions, createSelectionTool, polygonHover, type LassoOptions, type SelectionTool } from '../selection/selectionTool';
import { shellStageView } from './DocumentSettingsPanel';
import { working, type ShellState } from './shellState';
import { shellStageTools } from './stageTools';

interface ShellSelection {
  tool: SelectionTool;
  lasso: LassoOptions;
}

const selections = new WeakMap<ShellState, ShellSelection>();

/** The window's selection tool, its press steps installed on first use. */
export function shellSelectionTool(shell: ShellState): ShellSelection {
  let held = selections.get(shell);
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
    environment: () => ({ gesture: tools.gestures.gesture !== null, busy: working(shell), penPathOpen: shell.work.penPath.value }),
    startMove: (press, begin) => tools.hooks.beginSelectionMove?.(press, begin) ?? false,
  });
  held = { tool, lasso };
  selections.set(shell, held);
  const hooks = tools.hooks;
  hooks.selection = tool.hooks.selection;
  hooks.polygonSelection = tool.hooks.polygonSelection;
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
  hooks.keyDown = (event) => previousKey?.(event) || tool.keyDown(event);
  const previousToolChange = hooks.beforeToolChange;
  hooks.beforeToolChange = (from, to) => {
    previousToolChange?.(from, to);
    if (from !== to) tool.cancelPolygon();
  };
  return held;
}

/** Draws the marquee, lasso and polygon of the selection tool on the stage; answers the function that removes it. */
export function installStageSelection(shell: ShellState, stage: EditingStage): () => void {
  const { tool } = shellSelectionTool(shell);
  const removeOverlay = stage.addOverlay(tool.overlay);
  const stopRepaint = effect(() => {
    void tool.drag.value;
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
    stopRepaint();
    stopContext();
  };
}
