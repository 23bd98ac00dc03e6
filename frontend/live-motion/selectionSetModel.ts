// The plain rules of the sampled selection-set panel: the ticked units kept
// in ticking order, the one transform mode with its drag and authoring
// options, the typed drafts and what each mode reads of them, and the lines
// the panel shows (readout, pivot, proposal).
import type { Point } from '../document/records';
import type { SampledChoice } from '../motion/sampledCapture';
import type { ResolvedSampledSelection } from '../motion/sampledUnits';
import { DEFAULT_MODE, MODE_DRAFTS, type SelectionDrafts, type SelectionMode, type SelectionModeState } from '../motion/selectionControllers';

export {
  DEFAULT_MODE,
  DEFAULT_SELECTION_DRAFTS,
  MODE_DRAFTS,
  type SelectionDraft,
  type SelectionDrafts,
  type SelectionMode,
  type SelectionModeState,
} from '../motion/selectionControllers';

/** The mode switches of the panel; each names the mode it turns on and, for the move's two, the option. */
export type ModeSwitch = 'skew' | 'scale' | 'rotation' | 'moveDrag' | 'moveAuthor';

export const MODE_SWITCH_LABELS: Record<ModeSwitch, string> = {
  skew: 'Skew around the original selection pivot',
  scale: 'Scale around the original selection pivot',
  rotation: 'Rotate around the original selection pivot',
  moveDrag: 'Drag the original selected artwork to set offsets',
  moveAuthor: 'Author this selection on release',
};

export const OPTION_LABELS: Record<Exclude<SelectionMode, 'move'>, { drag: string; author: string }> = {
  skew: { drag: 'Drag original skew handles', author: 'Author skew on release' },
  scale: { drag: 'Drag original scale handles', author: 'Author scale on release' },
  rotation: { drag: 'Drag the original rotation handle', author: 'Author rotation on release' },
};

export const SET_NOTE = 'Choose roots or complete outer groups. Numeric changes stay unapplied until Commit.';
export const NO_ELIGIBLE_UNITS = 'No eligible sampled units at this frame.';
export const EDIT_TRAJECTORIES = 'Edit whole-track trajectories';
export const DISCARD_PREVIEW = 'Discard sampled selection preview';

export const MODE_HINTS: Record<SelectionMode, string> = {
  skew: 'Original handles own picks. Shift snaps the skew angle to 15°.',
  scale: 'Original handles own picks. Shift keeps corner proportions; edge handles keep one axis.',
  rotation: 'Shift snaps the rotation change to 15°. A release keeps an unapplied proposal unless "Author rotation on release" is enabled.',
  move: 'Original selected artwork owns picks. Shift constrains the document axis.',
};

export const MODE_BUTTONS: Record<SelectionMode, { preview: string; commit: string }> = {
  skew: { preview: 'Preview sampled selection skew', commit: 'Commit sampled selection skew' },
  scale: { preview: 'Preview sampled selection scale', commit: 'Commit sampled selection scale' },
  rotation: { preview: 'Preview sampled selection rotation', commit: 'Commit sampled selection rotation' },
  move: { preview: 'Preview sampled selection translation', commit: 'Commit sampled selection translation' },
};

/** What a preview refuses when its sources moved before it was shown. */
export const PREVIEW_CHANGED: Record<SelectionMode, string> = {
  move: 'The original sampled selection or offsets changed.',
  rotation: 'The original sampled selection or rotation changed.',
  scale: 'The original sampled selection or scale changed.',
  skew: 'The original sampled selection or skew changed.',
};

export const SELECTION_CHANGED = 'The sampled selection changed.';

/** An authored release whose prepared edit changed owner while its admission ran. */
export const RELEASE_OWNERSHIP_CHANGED: Record<SelectionMode, string> = {
  move: 'The prepared translation release ownership changed.',
  rotation: 'The prepared rotation release ownership changed.',
  scale: 'The prepared scale release ownership changed.',
  skew: 'The prepared skew release ownership changed.',
};

/** An authored release whose prepared candidate or transform metadata changed while its admission ran. */
export const RELEASE_CANDIDATE_CHANGED: Record<SelectionMode, string> = {
  move: 'The prepared translation release candidate or metadata changed.',
  rotation: 'The prepared rotation release candidate or metadata changed.',
  scale: 'The prepared scale release candidate or metadata changed.',
  skew: 'The prepared skew release candidate or metadata changed.',
};

const unitKey = (unit: SampledChoice) => `${unit.layerId}\u0000${unit.shapeId}`;

/** The ticked units after ticking or unticking one choice; only the set's choices can be ticked, each once, in ticking order. */
export function tickUnit(ticked: readonly SampledChoice[], choices: readonly SampledChoice[], unit: SampledChoice, on: boolean): SampledChoice[] {
  const key = unitKey(unit);
  const rest = ticked.filter((candidate) => unitKey(candidate) !== key);
  if (!on) return rest;
  const choice = choices.find((candidate) => unitKey(candidate) === key);
  return choice ? [...rest, { layerId: choice.layerId, shapeId: choice.shapeId }] : rest;
}

export function isTicked(ticked: readonly SampledChoice[], unit: SampledChoice): boolean {
  return ticked.some((candidate) => unitKey(candidate) === unitKey(unit));
}

/** Whether a switch shows as on in a mode state. */
export function switchIsOn(state: SelectionModeState, key: ModeSwitch): boolean {
  if (key === 'moveDrag') return state.mode === 'move' && state.drag;
  if (key === 'moveAuthor') return state.mode === 'move' && state.author;
  return state.mode === key;
}

/**
 * Turns one switch on or off. Turning a mode on turns the others off with their options; the move's
 * switches are its drag and authoring options. Turning a mode off returns to the move.
 */
export function switchMode(state: SelectionModeState, key: ModeSwitch, on: boolean): SelectionModeState {
  if (key === 'moveDrag' || key === 'moveAuthor') {
    const option = key === 'moveDrag' ? 'drag' : 'author';
    const base = state.mode === 'move' ? state : DEFAULT_MODE;
    return { ...base, mode: 'move', [option]: on };
  }
  if (on) return state.mode === key ? state : { mode: key, drag: false, author: false };
  return state.mode === key ? { ...DEFAULT_MODE } : state;
}

/** Sets a mode's drag or authoring option; an option of another mode leaves the state as it is. */
export function setModeOption(state: SelectionModeState, mode: SelectionMode, option: 'drag' | 'author', on: boolean): SelectionModeState {
  return state.mode === mode ? { ...state, [option]: on } : state;
}

/** The readout of a resolved selection. */
export function selectionReadout(selection: ResolvedSampledSelection): string {
  const members = selection.tracks.reduce((count, track) => count + track.shapeIds.length, 0);
  return `${selection.units.length} units · ${selection.tracks.length} tracks · ${members} artwork members`;
}

export function pivotReadout(pivot: Point): string {
  return `Original pivot · ${pivot.x.toFixed(2)}, ${pivot.y.toFixed(2)}`;
}

/** The line of a shown proposal. */
export function proposalLine(mode: SelectionMode, drafts: SelectionDrafts): string {
  switch (mode) {
    case 'skew':
      return `Proposed selection skew · ${drafts.skewAxis.toUpperCase()} · ${drafts.skewDegrees}°`;
    case 'scale':
      return `Proposed selection scale · ${drafts.scaleX}%, ${drafts.scaleY}%`;
    case 'rotation':
      return `Proposed selection rotation · ${drafts.rotation}°`;
    case 'move':
      return `Proposed selection translation · ${drafts.offsetX}, ${drafts.offsetY}`;
  }
}

/** The drafts a mode reads, as text: a proposal or check made from them stays current while this text does. */
export function modeDraftText(mode: SelectionMode, drafts: SelectionDrafts): string {
  return JSON.stringify(MODE_DRAFTS[mode].map((draft) => drafts[draft]));
}

/** A typed number; an empty or unreadable field counts as not finite, so the edit refuses it. */
export function readDraftNumber(text: string): number {
  return text.trim() === '' ? NaN : Number(text);
}
