// The symbol workspace's frame grid rules: how many frames it shows, the
// commands of a cell's menu and when each is offered, the grid's keyboard
// model, and where a dragged block of frames lands.
import type { Layer } from '../document/records';
import { tweenAtFrame, tweenKind } from '../motion/timelineTweens';
import { adjacentKeyFrame } from '../timeline/keyframes';
import { FRAME_LIMIT, type FrameSelection } from './symbolWorkspaceModel';

const SHOWN_FRAMES_PAST_END = 5;
const MAX_SHOWN_FRAMES = 120;

/** Five frames past the end, the current frame always, at most 120 unless the current frame lies further, never past the frame limit. */
export function shownFrames(duration: number, frame: number): number {
  return Math.min(FRAME_LIMIT, Math.max(duration + SHOWN_FRAMES_PAST_END, frame + 1), Math.max(MAX_SHOWN_FRAMES, frame + 1));
}

/** A frame edit of the grid; each runs after the embedded editor accepted a flush. */
export type FrameEdit = 'frame' | 'keyframe' | 'blank' | 'remove-motion' | 'remove-shape' | 'remove-keys' | 'copy' | 'cut' | 'paste' | 'clear' | 'delete' | 'script';

export interface FrameMenuItem {
  label: string;
  edit: FrameEdit;
  disabled: boolean;
}

/** The cell menu at the current layer and frame: a tween's removal only where one covers the cell; frame commands past the duration only where they need no frames there. */
export function frameMenu(state: {
  layer: Layer | undefined;
  layers: readonly Layer[];
  selection: FrameSelection;
  frame: number;
  duration: number;
  clipboard: boolean;
}): FrameMenuItem[] {
  const { layer, frame, duration } = state;
  const locked = layer?.locked === true;
  const past = frame >= duration;
  const covering = layer && layer.keys.length > 0 ? tweenAtFrame(layer, frame) : undefined;
  const tween = covering ? tweenKind(covering.span) : undefined;
  const item = (label: string, edit: FrameEdit, disabled: boolean): FrameMenuItem => ({ label, edit, disabled });
  return [
    item('Insert frame', 'frame', locked || duration >= FRAME_LIMIT),
    item('Insert keyframe', 'keyframe', locked),
    item('Convert to keyframe', 'keyframe', locked || past),
    item('Insert blank keyframe', 'blank', locked),
    ...(tween === 'motion' ? [item('Remove motion tween', 'remove-motion', locked)] : []),
    ...(tween === 'shape' ? [item('Remove shape tween', 'remove-shape', locked)] : []),
    item('Remove keyframes', 'remove-keys', state.selection.tracks.some((id) => state.layers.find((candidate) => candidate.id === id)?.locked)),
    item('Copy frames', 'copy', past),
    item('Cut frames', 'cut', past),
    item('Paste frames', 'paste', !state.clipboard),
    item('Clear frames', 'clear', past),
    item('Delete frames', 'delete', past),
    item('Script…', 'script', past),
  ];
}

/** What a key pressed on the grid asks for. */
export type GridKeyCommand =
  | { kind: 'play' | 'undo' | 'redo' | 'menu' | 'escape' | 'copy' }
  | { kind: 'edit'; edit: FrameEdit }
  | { kind: 'move'; frame: number; layerId: string; extend: boolean };

/** The user's shortcut actions that run on the grid, and the edits they ask for. */
const SHORTCUT_EDITS = new Map<string, FrameEdit>([
  ['frame', 'frame'],
  ['keyframe', 'keyframe'],
  ['blank', 'blank'],
  ['removeKeys', 'remove-keys'],
  ['removeFrames', 'delete'],
]);

/**
 * The grid's keyboard model. The user's shortcuts for play, undo, redo and
 * the frame edits come first; then ContextMenu or Shift+F10 opens the menu,
 * Escape steps back, Ctrl or Command with C, X or V copies, cuts or pastes,
 * Delete or Backspace clears, the arrows move one frame or layer (with Ctrl
 * or Command, left and right jump to the previous or next key), Home and End
 * go to the first and last frame; Shift extends the range. Frames past the
 * duration can be reached up to the frame limit. Answers nothing for other keys.
 */
export function gridKeyCommand(
  event: { key: string; shift: boolean; command: boolean; action: string | null },
  focus: { frame: number; layerId: string; layers: readonly Layer[]; duration: number },
): GridKeyCommand | undefined {
  const { key, shift: extend, command, action } = event;
  const { frame, layerId } = focus;
  if (action === 'play' || action === 'undo' || action === 'redo') return { kind: action };
  const edit = action === null ? undefined : SHORTCUT_EDITS.get(action);
  if (edit) return { kind: 'edit', edit };
  const move = (to: number, layer = layerId): GridKeyCommand => ({ kind: 'move', frame: to, layerId: layer, extend });
  const rows = [...focus.layers].reverse();
  const row = rows.findIndex((candidate) => candidate.id === layerId);
  const letter = key.toLowerCase();
  const layer = focus.layers.find((candidate) => candidate.id === layerId);
  const nextKey = (direction: 1 | -1) => (layer ? adjacentKeyFrame(layer, frame, direction) : frame);
  if (key === 'ContextMenu' || (event.shift && key === 'F10')) return { kind: 'menu' };
  if (key === 'Escape') return { kind: 'escape' };
  if (command && key === 'ArrowRight') return move(nextKey(1));
  if (command && key === 'ArrowLeft') return move(nextKey(-1));
  if (command && letter === 'c') return { kind: 'copy' };
  if (command && letter === 'x') return { kind: 'edit', edit: 'cut' };
  if (command && letter === 'v') return { kind: 'edit', edit: 'paste' };
  if (key === 'Delete' || key === 'Backspace') return { kind: 'edit', edit: 'clear' };
  if (key === 'ArrowRight') return move(Math.min(FRAME_LIMIT - 1, frame + 1));
  if (key === 'ArrowLeft') return move(Math.max(0, frame - 1));
  if (key === 'ArrowUp' && row > 0) return move(frame, rows[row - 1].id);
  if (key === 'ArrowDown' && row < rows.length - 1) return move(frame, rows[row + 1].id);
  if (key === 'Home') return move(0);
  if (key === 'End') return move(focus.duration - 1);
  return undefined;
}

/** A drag of the selected block from one cell to another. */
export interface BlockDrag {
  before: FrameSelection;
  from: { frame: number; layerId: string };
  to: { frame: number; layerId: string };
}

/**
 * Where a dropped block lands: its first frame moved by the frames dragged,
 * its top track moved by the rows dragged (layers bottom first; "" when that
 * passes the top); none when the drag ends where it began.
 */
export function blockDropTarget(layerIds: readonly string[], drag: BlockDrag): { frame: number; layerId: string } | null {
  const shift = drag.to.frame - drag.from.frame;
  const layerShift = layerIds.indexOf(drag.to.layerId) - layerIds.indexOf(drag.from.layerId);
  if (shift === 0 && layerShift === 0) return null;
  const top = layerIds.reduce((best, id, index) => (drag.before.tracks.includes(id) ? Math.max(best, index) : best), -1);
  return { frame: drag.before.start + shift, layerId: layerIds[top + layerShift] ?? '' };
}
