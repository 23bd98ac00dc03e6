// The window's stage tools, made once per shell: the tools read the current
// document tab, the preferences and the shell's work flags from here, and
// the shell's edit services learn to cancel a stage gesture.
import { batch } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { createStageTools, type StageTools } from '../tools/stageTools';
import { preferenceZoomRange } from '../tools/stageZoom';
import { toolOfCommand } from '../tools/toolTable';
import { shellStageView } from './DocumentSettingsPanel';
import { anyDialogOpen, editorBusy, type ShellState } from './shellState';

const stageTools = new WeakMap<ShellState, StageTools>();

export function shellStageTools(shell: ShellState): StageTools {
  let tools = stageTools.get(shell);
  if (tools) return tools;
  const work = shell.work;
  tools = createStageTools({
    store: () => shell.current.value,
    tools: shell.tools,
    view: shellStageView(shell),
    preferences: () => shell.preferences.value,
    zoomRange: () => preferenceZoomRange(shell.preferences.value),
    busy: () => editorBusy(shell),
    playing: () => work.playing.value,
    testMovie: () => work.testMovie.value,
    dialogOpen: () => anyDialogOpen(shell) || shell.desktopScreen.value !== null || shell.workspacesOpen.value || shell.shortcutsOpen.value,
    textEditing: () => work.textEditing.value,
    liveEditing: () => work.liveSession.value || work.sampledMotion.value,
    penPathOpen: () => work.penPath.value,
    setQueued: (queued) => void (work.queuedDrawing.value = queued),
    drawingEnvironmentHolds: () => !work.playing.value && !work.testMovie.value,
  });
  stageTools.set(shell, tools);
  const created = tools;
  shell.current.value.services.cancelStageGesture = () => created.gestures.cancelStageGesture();
  return tools;
}

/** A tool shortcut command: chooses its tool. */
export function runToolCommand(shell: ShellState, commandId: string): void {
  const tool = toolOfCommand(commandId);
  if (tool) shellStageTools(shell).chooseTool(tool);
}

/**
 * Before a save, tab switch, tab close or new tab: an unfinished Pen path is
 * finished, and queued drawing and merge normalisation of the current
 * document run first; answers true when `repeat` was deferred until then.
 */
export function finishDrawingFirst(shell: ShellState, repeat: () => void): boolean {
  const tools = shellStageTools(shell);
  tools.hooks.finishPenPath?.();
  return tools.finishPendingMerges(repeat);
}

/** A document tab that the stage has already fitted; a new or opened document is fitted once. */
const fitted = new WeakSet<EditorStore>();

export function fitNewDocument(shell: ShellState, store: EditorStore): void {
  if (fitted.has(store)) return;
  fitted.add(store);
  batch(() => void shellStageTools(shell).fitStage());
}
