// What the selection-set panel of the sampled symbol stage gives the shared
// selection drag controllers: its modes with their drag and release-authoring
// options, the edit the drafts of a mode ask for, the resolution of the
// ticked units (with the joint box of the scale and skew handles), the
// gesture context a press holds on to, and the translation drag's sentences
// worded for symbols.
import {
  resolveSelectionMode,
  type SelectionControllerSentences,
  type SelectionDrafts,
  type SelectionGestureContext,
  type SelectionMode,
  type SelectionResolution,
} from '../motion/selectionControllers';
import type { SampledUnitRequest } from '../motion/sampledCapture';
import type { SymbolSelection, SymbolSelectionEdit } from './sampledSymbolSelection';

export const SELECTION_CHANGED = 'The sampled symbol selection changed.';

/** The translation drag's sentences in the symbol stage's wording. */
export const SYMBOL_SELECTION_MOVE_SENTENCES: Partial<SelectionControllerSentences> = {
  view: 'Invalid sampled symbol selection view.',
  inputs: 'The original sampled symbol selection or canvas inputs changed.',
  viewChanged: 'The original sampled symbol selection view changed.',
  pointer: 'Invalid sampled symbol selection pointer.',
  offset: 'Invalid sampled symbol selection drag offset.',
};

/** What a gesture context refuses when the stage moved under a press. */
export const SYMBOL_GESTURE_SENTENCES = {
  capture: 'The sampled symbol selection capture or view changed.',
  superseded: 'The sampled symbol selection target was superseded.',
  target: 'The sampled symbol selection target changed.',
};

/** The panel's modes in order, each with its label, its drag option and its release-authoring option. */
export const SYMBOL_SELECTION_MODES: { mode: SelectionMode; label: string; drag: string; author: string }[] = [
  { mode: 'move', label: 'Drag sampled symbol selection offsets', drag: 'Drag sampled symbol selection artwork', author: 'Author sampled symbol selection drag on release' },
  { mode: 'rotation', label: 'Rotate sampled symbol selection', drag: 'Drag sampled symbol selection rotation handle', author: 'Author sampled symbol selection rotation on release' },
  { mode: 'scale', label: 'Scale sampled symbol selection', drag: 'Drag sampled symbol selection scale handles', author: 'Author sampled symbol selection scale on release' },
  { mode: 'skew', label: 'Skew sampled symbol selection', drag: 'Drag sampled symbol selection skew handles', author: 'Author sampled symbol selection skew on release' },
];

/** The edit the drafts of a mode ask for (scales in percent become factors). */
export function symbolSelectionEdit(mode: SelectionMode, drafts: SelectionDrafts): SymbolSelectionEdit {
  if (mode === 'move') return { kind: 'translation', offset: { x: drafts.offsetX, y: drafts.offsetY } };
  if (mode === 'rotation') return { kind: 'rotation', degrees: drafts.rotation };
  if (mode === 'scale') return { kind: 'scale', x: drafts.scaleX / 100, y: drafts.scaleY / 100 };
  return { kind: 'skew', axis: drafts.skewAxis, degrees: drafts.skewDegrees };
}

/**
 * Resolves the ticked units for a mode (with their pivot for rotation, scale and skew, and the members' joint box
 * for scale and skew); a unit list or mode that changes while it resolves fails with "The sampled symbol selection changed.".
 */
export function resolveSymbolSelection(
  selection: SymbolSelection,
  units: readonly SampledUnitRequest[],
  mode: SelectionMode,
  current: () => { units: readonly SampledUnitRequest[]; mode: SelectionMode },
): SelectionResolution {
  const asked = JSON.stringify([units, mode]);
  const options = {
    validate: () => {
      const now = current();
      if (JSON.stringify([now.units, now.mode]) !== asked) throw new Error(SELECTION_CHANGED);
    },
  };
  const resolution = resolveSelectionMode(selection, units, mode, options);
  options.validate();
  return resolution;
}

/** What a gesture context watches: the capture, the stage's editing-mode counter and its source. */
export interface SymbolGestureWatch {
  selection: SymbolSelection;
  /** The stage's editing-mode counter now. */
  mode(): number;
  /** Throws once the draft, library or assets changed since the watch began. */
  source(): void;
}

/**
 * The context a selection gesture holds on to: made for one capture and one editing mode; its check fails when
 * the capture went stale, the editing mode moved on, or the stage's source changed.
 */
export function symbolGestureContext(watch: SymbolGestureWatch): SelectionGestureContext {
  const mode = watch.mode();
  return {
    stamp: 'symbol',
    revision: mode,
    frame: watch.selection.frame,
    validate() {
      try {
        watch.selection.assertCurrent();
      } catch {
        throw new Error(SYMBOL_GESTURE_SENTENCES.capture);
      }
      if (watch.mode() !== mode) throw new Error(SYMBOL_GESTURE_SENTENCES.superseded);
      try {
        watch.source();
      } catch {
        throw new Error(SYMBOL_GESTURE_SENTENCES.target);
      }
    },
  };
}
