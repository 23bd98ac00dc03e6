// Why a command, menu item or button shows disabled, in words the user reads
// in its tooltip. A command may state its own reason; otherwise the editor's
// state that holds commands back answers: work in progress, a gesture, an
// open session, playback, a dialog, sampled live artwork, the current layer
// or an empty selection.
import { LIVE_VIEW_READ_ONLY } from '../document/editPipeline';
import type { EditorMode, Exclusion, GestureKind, SessionKind } from './editorMode';
import type { CommandContext, EditorCommand } from './editorCommand';
import { stageGesture, working, type ShellState } from './shellState';

export const REASON_WORKING = 'Wait until the current operation finishes.';
export const REASON_GESTURE = 'Finish the drag on the stage first.';
export const REASON_PEN_PATH = 'Finish the Pen path first: Enter keeps it, Escape drops it.';
export const REASON_TEXT_EDIT = 'Finish editing the text first (Escape).';
export const REASON_DRAWING = 'Wait until the drawing on the stage is resolved.';
export const REASON_PLAYBACK = 'Stop playback first.';
export const REASON_DIALOG = 'Close the open dialog first.';
export const REASON_LAYER_LOCKED = 'The current layer is locked. Unlock it in the timeline first.';
export const REASON_LAYER_HIDDEN = 'The current layer is hidden. Show it in the timeline first.';
export const REASON_NOTHING_SELECTED = 'Select artwork on the stage first.';
export const REASON_IN_GROUP = 'Leave the group you are editing first.';
export const REASON_NOT_NOW = 'Not available in the current state of the editor.';
export const REASON_NOT_BUILT = 'Not available in this build.';

export const SYMBOL_CHANGES_PENDING = 'Apply or cancel the symbol changes first.';
export const SYMBOL_IN_PLACE_REASON = 'Return to the scene first (Save and return to scene).';

const SESSION_REASONS: readonly [SessionKind, string][] = [
  ['testMovie', 'Close Test Movie first.'],
  ['symbolWorkspace', 'Close the symbol workspace first.'],
  ['symbolInPlace', SYMBOL_IN_PLACE_REASON],
  ['sampledStage', 'Turn off the sampled motion stage first.'],
  ['liveCurves', 'Close the tween controls first.'],
  ['crossLayerSelection', 'End the cross-layer selection first.'],
];

// Sessions that hold panels and controls but not the editor's commands.
const PANEL_SESSION_REASONS: readonly [SessionKind, string][] = [
  ['scriptEditor', 'Close the script editor first.'],
  ['advancedSymbolTimeline', 'Close the symbol timeline first.'],
];

const GESTURE_REASONS: Readonly<Record<GestureKind, string>> = {
  penPath: REASON_PEN_PATH,
  textEdit: REASON_TEXT_EDIT,
  timelineDrag: 'Finish the drag on the timeline first.',
  libraryDrag: 'Finish the drag from the Library first.',
  libraryRename: 'Finish renaming the library item first.',
};

/** The part of the editor's mode that the exclusion names and that holds now, in words, or null. */
function exclusionReason(mode: EditorMode, exclusion: Exclusion): string | null {
  for (const [kind, reason] of [...SESSION_REASONS, ...PANEL_SESSION_REASONS]) if (exclusion.sessions?.includes(kind) && mode.sessions.includes(kind)) return reason;
  if (mode.gesture !== null && exclusion.gestures?.includes(mode.gesture)) return GESTURE_REASONS[mode.gesture];
  if (mode.busy !== null && exclusion.busy?.includes(mode.busy)) return REASON_WORKING;
  if (mode.playback.kind === 'timeline' && exclusion.playback !== undefined) return REASON_PLAYBACK;
  if (mode.playback.kind === 'sound' && exclusion.playback === 'any') return REASON_PLAYBACK;
  if (exclusion.drawing !== undefined && mode.drawing === 'shown') return REASON_DRAWING;
  if (exclusion.drawing === 'pending' && mode.drawing === 'pending') return REASON_DRAWING;
  return null;
}

/**
 * Why a panel or control that the editor's state holds back shows inert or
 * disabled: work in progress, a drag on the stage, what the exclusion it
 * follows names, sampled live artwork, then the editor's other held states.
 * Ask only while it is held: it always answers.
 */
export function heldControlReason(shell: ShellState, exclusion?: Exclusion): string {
  if (working(shell)) return REASON_WORKING;
  if (stageGesture(shell)) return REASON_GESTURE;
  const named = exclusion ? exclusionReason(shell.mode.value.value, exclusion) : null;
  if (named !== null) return named;
  if (shell.current.value.state.liveMotionView.value) return LIVE_VIEW_READ_ONLY;
  if (shell.desktopScreen.value !== null || shell.workspacesOpen.value || shell.shortcutsOpen.value) return REASON_DIALOG;
  return editorHeldReason(shell) ?? REASON_NOT_NOW;
}

/**
 * The line a held panel shows over its content: none for the length of a
 * press on the stage, which holds every panel and would otherwise flash a
 * line at each click (the panel's tooltip still names it).
 */
export function heldReasonLine(reason: string | null): string | null {
  return reason === REASON_GESTURE ? null : reason;
}

/** The reason while `held`, else null: what a held panel registers. */
export function heldPanel(shell: ShellState, held: boolean, exclusion?: Exclusion): string | null {
  return held ? heldControlReason(shell, exclusion) : null;
}

/** The first state of the editor that holds commands back, or null when none does. */
export function editorHeldReason(shell: ShellState): string | null {
  const mode = shell.mode;
  if (working(shell)) return REASON_WORKING;
  if (stageGesture(shell)) return REASON_GESTURE;
  if (mode.gesture('penPath').value) return REASON_PEN_PATH;
  if (mode.gesture('textEdit').value) return REASON_TEXT_EDIT;
  if (mode.drawingShown.value) return REASON_DRAWING;
  for (const [kind, reason] of SESSION_REASONS) if (mode.session(kind).value) return reason;
  if (mode.timelinePlaying.value) return REASON_PLAYBACK;
  if (shell.dialog.value !== null) return REASON_DIALOG;
  return null;
}

/** Why editing on the stage is held back: the editor's state, sampled artwork, the current layer or an empty selection. */
export function editingHeldReason(shell: ShellState): string | null {
  const held = editorHeldReason(shell);
  if (held !== null) return held;
  const state = shell.current.value.state;
  if (state.liveMotionView.value) return LIVE_VIEW_READ_ONLY;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (layer?.locked) return REASON_LAYER_LOCKED;
  if (layer && !layer.visible) return REASON_LAYER_HIDDEN;
  if (state.selection.value.length === 0) return REASON_NOTHING_SELECTED;
  return null;
}

/**
 * A named test of a command's disabled rule: when it holds while a tooltip
 * asks, it tells the context its reason.
 */
export function heldBecause(reason: string | ((context: CommandContext) => string), test: (context: CommandContext) => boolean): (context: CommandContext) => boolean {
  return (context) => {
    const holds = test(context);
    if (holds && context.because) context.because(typeof reason === 'string' ? reason : reason(context));
    return holds;
  };
}

/**
 * Why a command shows disabled: the first named test of its rule that holds,
 * else the editor's state that holds commands back.
 */
export function commandDisabledReason(command: EditorCommand, context: CommandContext): string {
  if (command.run === undefined) return REASON_NOT_BUILT;
  let first: string | null = null;
  command.disabled?.({ ...context, because: (reason) => (first ??= reason) });
  return first ?? editorHeldReason(context.shell) ?? REASON_NOT_NOW;
}
