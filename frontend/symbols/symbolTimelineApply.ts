// "Apply symbol timeline": the draft handed to the opener as a detached plain
// copy with a verify callback that fails once anything the Apply was started
// on has changed; a second Apply while one runs is refused and spoils the
// running one.
import { assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import type { SymbolDefinition } from '../document/records';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';

export const FRAME_SOURCE_UNSAVED = 'Frame changes still need to be saved. Retry or discard this draft.';
export const FINISH_FRAME_EDITING = 'Finish frame editing before applying the timeline.';
export const APPLY_REENTRY = 'Timeline Apply cannot reenter.';
export const APPLY_SNAPSHOT_CHANGED = 'Original timeline Apply snapshot changed.';
export const APPLY_INPUT_CHANGED = 'Original timeline input changed during Apply.';

/** The opener's apply: commits the definition after calling verify; answers a message to show, or nothing. */
export type TimelineApplyCallback = (definition: SymbolDefinition, verify: () => void) => string | null | undefined | void;

export interface TimelineApplyInputs {
  draft: SymbolTimelineDraft;
  /** The opener's current apply callback and editing context (its history owner token). */
  apply: () => TimelineApplyCallback;
  context: () => string;
  /** Lets an open local frame source editor save; false when it cannot. */
  saveFrameSource?: () => boolean;
  /** Frame artwork editing or a frame publication is open. */
  frameEditing: () => boolean;
  stopPlayback: () => void;
}

export class SymbolTimelineApplier {
  private started = 0;
  private running = false;
  private closed = false;

  /** The dialog closed: a running Apply can no longer verify. */
  close(): void {
    this.closed = true;
  }

  /** Runs Apply; answers the text to show (empty on success). */
  apply(inputs: TimelineApplyInputs): string {
    if (inputs.saveFrameSource && !inputs.saveFrameSource()) return FRAME_SOURCE_UNSAVED;
    if (inputs.frameEditing()) return FINISH_FRAME_EDITING;
    this.started += 1;
    if (this.running) return APPLY_REENTRY;
    const generation = this.started;
    this.running = true;
    try {
      inputs.stopPlayback();
      const { draft } = inputs;
      const definition = draft.draft.peek();
      assertPlainData(definition);
      const stamp = contentStamp(definition);
      const copy = cloneJson(definition);
      if (contentStamp(copy) !== stamp) return APPLY_SNAPSHOT_CHANGED;
      const undo = draft.undoList.peek();
      const redo = draft.redoList.peek();
      const context = inputs.context();
      const callback = inputs.apply();
      const verify = () => {
        const changed =
          this.started !== generation ||
          this.closed ||
          draft.draft.peek() !== definition ||
          draft.undoList.peek() !== undo ||
          draft.redoList.peek() !== redo ||
          inputs.context() !== context ||
          inputs.apply() !== callback ||
          contentStamp(draft.draft.peek()) !== stamp;
        if (changed) throw new Error(APPLY_INPUT_CHANGED);
      };
      return callback(copy, verify) ?? '';
    } catch (error) {
      return error instanceof Error ? error.message : String(error);
    } finally {
      this.running = false;
    }
  }
}
