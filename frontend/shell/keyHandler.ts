// The editor's key-down handler on the window: menu-bar keys first, then
// the assignable shortcuts through the command table. Keys inside a dialog
// never arrive here (the dialog stops them). Shortcuts pressed while queued
// drawing or a double-click's connected selection is being worked out run,
// in order, once that work is in.
import { cancelRememberedBake } from '../presentation/rememberedBake';
import { afterConnectedSearch, connectedSearchRunning } from '../selection/connectedSelection';
import { setStatus } from '../document/editorView';
import { commandForShortcut, runCommand } from './commands';
import { commandDisabledReason } from './commandReasons';
import { openKeyboardContextMenu } from './ContextMenu';
import { handleMenubarKey } from './MenuBar';
import { isTextEntry } from './editorFocus';
import { shortcutActionForEvent } from './shortcuts';
import { DRAWING_TOOL_IDS, toolOfCommand } from '../tools/toolTable';
import { brushSizeAfterKey } from '../tools/brushTool';
import { working, type ShellState } from './shellState';
import { stageToolKeyDown } from './stageTools';
import { liveCurveKeyDown, sampledStageKeyDown } from './sampledStageControls';

/** Whether the command chooses a drawing tool; only those work while drawing work is queued. */
function isDrawingToolCommand(action: string): boolean {
  const tool = toolOfCommand(action);
  return tool !== undefined && DRAWING_TOOL_IDS.has(tool);
}

const noModifiers = (event: KeyboardEvent) => !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey;


/** Whether the element itself should have the key (buttons, summaries, links, document tabs). */
function leftToElement(event: KeyboardEvent, target: Element): boolean {
  if (target.closest('.script-panel, .floating-script-panel')) return true;
  if ((event.key === 'Enter' || event.key === ' ') && target.closest('.document-tab')) return true;
  if (event.key === 'Enter' && noModifiers(event) && target.matches('button, summary, a')) return true;
  return event.key === ' ' && noModifiers(event) && target.matches('button, summary');
}

/** Keys that only qualify a press or a pointer drag. */
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

export function handleEditorKeyDown(event: KeyboardEvent, shell: ShellState): void {
  const target = event.target instanceof Element ? event.target : document.body;
  // A key for anything but the next drawing shows the wait for queued drawing work before it is answered.
  if (shell.mode.drawingPending.value && !MODIFIER_KEYS.has(event.key)) {
    const action = shortcutActionForEvent(event, shell.shortcuts.value);
    if (action === null || !isDrawingToolCommand(action) || isTextEntry(target)) shell.drawingWait.reached();
  }
  if (leftToElement(event, target)) return;
  const dialog = shell.dialog.value;
  if (dialog === 'scenes' || dialog === 'preferences' || dialog === 'help') return;
  if (shell.current.value.state.canvasResize.value !== null) return; // Escape here belongs to the stage-size resize.
  if (handleMenubarKey(event, shell)) return;
  if (dialog === null && liveCurveKeyDown(shell, event)) return;
  // Escape cancels a running remembered bake, like the status bar's Cancel button.
  if (event.key === 'Escape' && noModifiers(event) && dialog === null && cancelRememberedBake(shell.current.value)) {
    event.preventDefault();
    return;
  }
  if (dialog === null && sampledStageKeyDown(shell, event)) return;
  if (
    shell.desktopScreen.value !== null ||
    shell.mode.session('advancedSymbolTimeline').value ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value ||
    event.defaultPrevented ||
    event.isComposing ||
    event.getModifierState?.('AltGraph')
  ) {
    return;
  }
  // The Pen's keys (Enter, Escape, Backspace, Delete; Ctrl/Cmd combinations finish the path first) and Escape of a
  // contour search, also while drawing work is queued.
  if (dialog === null && !isTextEntry(target) && stageToolKeyDown(shell, event)) {
    event.preventDefault();
    return;
  }
  if (shell.tools.tool.value === 'brush' && dialog === null && !working(shell) && !isTextEntry(target)) {
    const size = brushSizeAfterKey(shell.preferences.value.brushSize, event.key, event.shiftKey, event.ctrlKey || event.metaKey, event.altKey);
    if (size !== undefined) {
      event.preventDefault();
      shell.preferences.value = { ...shell.preferences.value, brushSize: size };
      return;
    }
  }
  const action = shortcutActionForEvent(event, shell.shortcuts.value);
  if (shell.mode.drawingPending.value) {
    if (action === null || isTextEntry(target)) return;
    if (!isDrawingToolCommand(action)) {
      // Held until the drawings before it are in, so that Undo right after a drawing undoes that drawing.
      const command = commandForShortcut(action);
      if (!command || event.repeat) return;
      event.preventDefault();
      const origin = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      shell.drawingWait.defer(() => {
        if (shell.dialog.value === null && !working(shell) && !shell.mode.session('testMovie').value) runCommand(command, { shell, origin });
      });
      return;
    }
  } else {
    if (working(shell)) return;
    if (shell.mode.session('testMovie').value) return;
    if (isTextEntry(target) || dialog !== null) return;
  }
  if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey)) {
    if (openKeyboardContextMenu(shell, target)) event.preventDefault();
    return;
  }
  if (action === null) return;
  const command = commandForShortcut(action);
  if (!command) return;
  event.preventDefault();
  const origin = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const context = { shell, origin };
  const store = shell.current.value;
  if (connectedSearchRunning(store)) {
    // Held, in the order pressed, until the double-click's connected selection is in, so that the command acts on it.
    if (event.repeat) return;
    afterConnectedSearch(store, () => {
      if (shell.current.value === store && shell.dialog.value === null && !working(shell) && !shell.mode.session('testMovie').value) runCommand(command, context);
    });
    return;
  }
  // A shortcut of a command that shows disabled says why on the status line.
  if (!runCommand(command, context) && !event.repeat) setStatus(store, commandDisabledReason(command, context));
}
