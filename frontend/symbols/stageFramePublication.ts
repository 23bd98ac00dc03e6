// Frame artwork editing of the symbol timeline editor with the opener's stage
// simplification capability. The capability reads the opener's source (the
// document, its history, the session and the revision); with it the frame
// editor can simplify the stored key it edits, and its Apply takes this road:
// the edited artwork is written into a detached copy of the source through the
// frame simplification context, the symbol from that prepared copy has its
// remembered motion refreshed and passes the opener's validation, and only if
// nothing the editor was opened on changed meanwhile does it replace the draft
// as one local edit.
import { contentStamp } from '../base/plainData';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { refreshChangedSymbolMotion } from '../motion/symbolRememberedMotion';
import { frameSimplifyContext, type FrameSimplifyContext } from './simplificationSources';
import { REFRESH_FAILED, type SymbolTimelineDraft } from './symbolTimelineDraft';

export const FRAME_PUBLICATION_REENTRY = 'Frame publication cannot reenter.';
export const FRAME_ARTWORK_CHANGED = 'The original frame or child artwork changed before Apply.';
export const STAGE_CAPABILITY_CHANGED = 'Original stage frame capability changed.';
export const PREPARED_FRAME_CHANGED = 'Prepared frame/history changed.';

/** What the opener's stage simplification capability answers: its current source. */
export interface StageFrameSource {
  project: Project;
  history: unknown;
  session: unknown;
  revision: number;
}

export type StageSimplify = () => StageFrameSource;

/** What decides whether frame artwork editing gets the stage simplification capability. */
export interface StageSimplifyState {
  /** The opener gave a stage context and the capability. */
  capability: boolean;
  multiFrameEditing: boolean;
  sampledStage: boolean;
  playing: boolean;
  definition: SymbolDefinition;
  /** The symbol exists in the opener's library. */
  inLibrary: boolean;
  layerId: string;
  frame: number;
}

/**
 * The capability is passed on only for a stored key of a timeline or button
 * symbol in the library, on a visible unlocked layer, outside any remembered
 * span's interior, while nothing else edits or plays the draft.
 */
export function stageSimplifyEligible(state: StageSimplifyState): boolean {
  const { definition, frame } = state;
  if (!state.capability || state.multiFrameEditing || state.sampledStage || state.playing || !state.inLibrary) return false;
  if (definition.timeline === undefined && definition.buttonStates === undefined) return false;
  const layer = symbolLayers(definition).find((entry) => entry.id === state.layerId);
  if (!layer || !layer.visible || layer.locked) return false;
  if (!layer.keys.some((key) => key.frame === frame)) return false;
  return !(layer.motionSpans ?? []).some((span) => span.start < frame && frame < span.end);
}

export interface StageFrameHost {
  draft: SymbolTimelineDraft;
  location: { layerId: string; frame: number };
  /** The capability the frame editor was opened with. */
  capability: StageSimplify;
  /** The opener's capability now. */
  currentCapability(): StageSimplify | undefined;
  /** Names the dialog's editing context (the opener's history state). */
  context(): string;
  /** The eligibility rule, read now. */
  eligible(): boolean;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** One frame editor's stage road, bound to what it was opened on. */
export class StageFramePublisher {
  private running = false;
  private readonly opened;

  constructor(private readonly host: StageFrameHost) {
    const source = host.capability();
    this.opened = {
      draft: host.draft.draft.peek(),
      undo: host.draft.undoList.peek(),
      redo: host.draft.redoList.peek(),
      context: host.context(),
      source,
      stamp: contentStamp(source.project),
    };
  }

  /** The frame simplification context over `artwork` in the draft the editor was opened on. */
  simplifyContext(readArtwork: () => Shape[]): FrameSimplifyContext {
    return frameSimplifyContext(() => ({
      ...this.host.capability(),
      definition: this.host.draft.draft.peek(),
      location: { ...this.host.location },
      context: this.host.context(),
      eligible: this.host.eligible(),
      artwork: readArtwork(),
    }));
  }

  private unchanged(): boolean {
    const { draft } = this.host;
    const opened = this.opened;
    const source = this.host.capability();
    return (
      draft.draft.peek() === opened.draft &&
      draft.undoList.peek() === opened.undo &&
      draft.redoList.peek() === opened.redo &&
      this.host.context() === opened.context &&
      source.project === opened.source.project &&
      source.history === opened.source.history &&
      source.session === opened.source.session &&
      source.revision === opened.source.revision &&
      contentStamp(source.project) === opened.stamp &&
      this.host.eligible()
    );
  }

  /**
   * Applies the edited artwork (a detached copy) after `verify`, the editor's
   * own guard; answers null when the draft took it, else the sentence to show.
   */
  publish(artwork: Shape[], verify: () => void): string | null {
    if (this.running) return FRAME_PUBLICATION_REENTRY;
    this.running = true;
    try {
      try {
        verify();
        if (!this.unchanged()) throw new Error();
      } catch {
        return FRAME_ARTWORK_CHANGED;
      }
      if (this.host.currentCapability() !== this.host.capability) return STAGE_CAPABILITY_CHANGED;
      const { draft } = this.host;
      const admission = this.simplifyContext(() => artwork);
      const prepared = admission.project.symbols!.find((symbol) => symbol.id === this.opened.draft.id)!;
      let kept = '';
      let next: SymbolDefinition;
      try {
        next = refreshChangedSymbolMotion(this.opened.draft, prepared, draft.opener.symbols(), !draft.refreshAll);
      } catch (error) {
        next = prepared;
        kept = REFRESH_FAILED + message(error);
      }
      const stamp = contentStamp(next);
      const check = () => {
        try {
          verify();
          admission.validate();
          if (!this.unchanged() || contentStamp(next) !== stamp) throw new Error();
        } catch {
          throw new Error(PREPARED_FRAME_CHANGED);
        }
      };
      check();
      draft.opener.validate(next);
      check();
      if (!draft.editSymbolDraft(() => next, false)) return draft.status.peek();
      draft.status.value = kept;
      return null;
    } catch (error) {
      return message(error);
    } finally {
      this.running = false;
    }
  }
}
