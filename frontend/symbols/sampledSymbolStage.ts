// The sampled symbol stage of the symbol timeline editor as a model: opening
// samples the draft at the current frame and prepares the nested remembered
// artwork; a prepared single-unit edit is admitted into the draft as one
// local undo step after the editor's context and source are proved unchanged,
// and every successful admission closes the stage.
import { signal } from '@preact/signals';
import { contentStamp } from '../base/plainData';
import type { Project, SymbolDefinition } from '../document/records';
import { captureSampledSymbol, type SampledHandle, type SampledSymbolCapture, type SampledUnit } from './sampledSymbol';
import { SELECTION_SOURCE_CHANGED, TRAJECTORY_PUBLISHER, selectionReadout, type PreparedSelection, type SelectionContext, type SymbolSelectionSource } from './sampledSymbolSelection';
import type { SymbolTimelineDraft } from './symbolTimelineDraft';

export const PREPARING = 'Preparing nested remembered artwork.';
export const PICK = 'Pick sampled artwork on the canvas or in the list. Selection does not change artwork.';
export const CONTEXT_CHANGED = 'Symbol editing context changed. Pick the pose again.';
export const SOURCE_CHANGED = 'Symbol editing source changed. Cancel and reopen the timeline.';
export const CHANGED_DURING_ADMISSION = 'Symbol editing source changed during final admission.';
export const SELECTION_CONTEXT_CHANGED = 'The isolated selection editing context changed.';
export const SELECTION_CHANGED_DURING_ADMISSION = 'The isolated selection changed during final admission.';
export const MODE_CHANGED = 'The sampled symbol editing mode changed.';

/** The multi-frame artwork tools as a selection admission leaves them: on, moving the edited members. */
export interface MultiFrameSelection {
  mode: 'Move selection';
  /** Tokens [layer id, frame, shape id]. */
  members: [string, number, string][];
}

/** What the editor reports about itself when a sampled edit is admitted. */
export interface SampledStageContext {
  playing: boolean;
  artworkEditing: boolean;
  buttonTest: boolean;
  /** A canvas gesture is running. */
  gesture: boolean;
}

/** The editor's library, assets and history owner, beside the draft and its history lists. */
export interface SampledStageHost {
  draft: SymbolTimelineDraft;
  symbols(): readonly SymbolDefinition[];
  assets(): Project['assets'];
  context(): SampledStageContext;
}

/** The node that an admitted node or handle edit leaves selected. */
export interface SelectedNode {
  index: number;
  part?: 'in' | 'out';
  contour?: number;
}

/** What a prepared edit was made for: a unit, a complete group (with its members), a node or a handle. */
export type SampledOwner = SampledUnit & { memberIds?: string[]; nodeIndex?: number; contourIndex?: number; part?: SampledHandle['part'] };

export class SampledSymbolStage {
  readonly open = signal(false);
  readonly message = signal('');
  readonly ready = signal(false);
  /** The shared-key artwork the last admission edited, for the shared endpoint controls. */
  readonly sharedSelection = signal<string[]>([]);
  readonly selectedNode = signal<SelectedNode | undefined>(undefined);
  /** Set by a selection admission for the multi-frame artwork tools and the readout. */
  readonly multiFrame = signal<MultiFrameSelection | undefined>(undefined);
  readonly readout = signal('');
  /** "Select multiple sampled symbol units" is on: the canvas belongs to the selection-set panel. */
  readonly selectionSet = signal(false);
  /** Raised by every switch of the group or selection-set mode. */
  readonly modeCounter = signal(0);
  /** The error that stopped the stage; it must be reopened. */
  readonly fatal = signal('');
  capture: SampledSymbolCapture | undefined;
  /** The library with nested remembered artwork evaluated for the sampled frame, once prepared. */
  library: SymbolDefinition[] = [];
  private presentation: AbortController | undefined;

  constructor(private readonly host: SampledStageHost) {}

  /** The editor state a source check compares: draft, library, assets, history lists and owner. */
  private sourceState() {
    const { draft } = this.host;
    return [draft.draft.value, this.host.symbols(), this.host.assets(), draft.undoList.value, draft.redoList.value, draft];
  }

  /** A check that fails when the draft, library, assets, history lists or history owner changed since it was made. */
  validateSource(message = SOURCE_CHANGED): () => void {
    const start = this.sourceState();
    return () => {
      const now = this.sourceState();
      if (now.some((value, index) => value !== start[index])) throw new Error(message);
    };
  }

  /** "Show sampled symbol stage": samples the draft at the current frame and prepares the nested artwork. */
  async show(): Promise<void> {
    this.close();
    this.fatal.value = '';
    this.readout.value = '';
    this.open.value = true;
    try {
      this.capture = captureSampledSymbol(() => ({ definition: this.host.draft.draft.value, symbols: this.host.symbols(), revision: 0, frame: this.host.draft.view.value.frame }));
    } catch (error) {
      this.fail(error instanceof Error ? error.message : String(error));
      return;
    }
    this.message.value = PREPARING;
    const controller = new AbortController();
    this.presentation = controller;
    const capture = this.capture;
    try {
      const library = await capture.preparePresentation(controller.signal, this.validateSource());
      if (this.capture !== capture) return;
      this.library = library;
      this.ready.value = true;
      this.message.value = PICK;
    } catch (error) {
      if (this.capture === capture) this.fail(error instanceof Error ? error.message : String(error));
    } finally {
      if (this.presentation === controller) this.presentation = undefined;
    }
  }

  /** What a selection set is captured from: the draft, library and assets at the current frame. */
  selectionSource(): SymbolSelectionSource {
    const { draft } = this.host;
    return { definition: draft.draft.value, symbols: this.host.symbols(), assets: this.host.assets(), revision: 0, frame: draft.view.value.frame };
  }

  /** The opener's validation of a candidate definition, for previews. */
  validateCandidate(candidate: SymbolDefinition): void {
    this.host.draft.opener.validate(candidate);
  }

  /** Raises the editing-mode counter; a switch into selection-set mode hands the canvas to the selection-set panel. */
  switchMode(selectionSet: boolean): void {
    this.selectionSet.value = selectionSet;
    this.modeCounter.value += 1;
  }

  /** Refuses a step while selection-set mode is on or after the editing mode switched since `counter` was read. */
  checkMode(counter: number): void {
    if (this.selectionSet.peek() || this.modeCounter.peek() !== counter) throw new Error(MODE_CHANGED);
  }

  /**
   * Stops the stage on an error it cannot go on from: the presentation preparation is aborted, the capture disposed and
   * the error shown; nothing can be picked until the stage is reopened.
   */
  fail(message: string): void {
    this.presentation?.abort(new Error(message));
    this.presentation = undefined;
    this.capture?.dispose();
    this.capture = undefined;
    this.library = [];
    this.ready.value = false;
    this.message.value = '';
    this.fatal.value = message;
  }

  /** Closes the stage: every capture is disposed and the presentation preparation aborted. */
  close(): void {
    this.presentation?.abort(new Error('Sampled symbol stage closed.'));
    this.presentation = undefined;
    this.capture?.dispose();
    this.capture = undefined;
    this.library = [];
    this.open.value = false;
    this.ready.value = false;
    this.selectionSet.value = false;
  }

  /**
   * Admits one prepared single-unit edit: checks the context, prepares the candidate, proves the source unchanged
   * through the opener's validation and the editor's `verify` step and writes it as one local undo step. Both the
   * prepare and the verify step first require selection-set mode off and the editing-mode counter at `mode` (by default
   * its value now). Throws the refusal for the stage's alert.
   */
  admitSampledPose(owner: SampledOwner, prepare: () => SymbolDefinition, checks: { verify?: (candidate: SymbolDefinition) => void; mode?: number } = {}): boolean {
    const { draft } = this.host;
    const context = this.host.context();
    if (
      !this.open.value ||
      !this.capture ||
      context.playing ||
      context.artworkEditing ||
      context.buttonTest ||
      context.gesture ||
      owner?.definitionId !== draft.draft.value.id ||
      owner.frame !== draft.view.value.frame
    ) {
      throw new Error(CONTEXT_CHANGED);
    }
    const mode = checks.mode ?? this.modeCounter.peek();
    const unchanged = this.validateSource();
    this.checkMode(mode);
    const candidate = prepare();
    unchanged();
    const stamp = contentStamp(candidate);
    draft.opener.validate(candidate);
    this.checkMode(mode);
    checks.verify?.(candidate);
    unchanged();
    if (contentStamp(candidate) !== stamp) throw new Error(CHANGED_DURING_ADMISSION);
    if (contentStamp(candidate) !== contentStamp(draft.draft.value)) {
      if (!draft.editSymbolDraft(() => candidate, false)) throw new Error(draft.status.value);
      draft.setView({ layer: owner.layerId, frame: owner.frame });
      this.sharedSelection.value = owner.memberIds ? [...owner.memberIds] : [owner.shapeId];
      this.selectedNode.value =
        owner.nodeIndex === undefined ? undefined : { index: owner.nodeIndex, ...(owner.part ? { part: owner.part } : {}), ...(owner.contourIndex !== undefined ? { contour: owner.contourIndex } : {}) };
    }
    this.close();
    return true;
  }

  /** `publishSelection`: a plain selection edit (translation, rotation, scale or skew). */
  publishSelection(prepared: PreparedSelection, context: SelectionContext): boolean {
    if (prepared?.kind === 'symbol-selection-trajectories') throw new Error(TRAJECTORY_PUBLISHER);
    return this.admitSampledSelection(prepared, context);
  }

  /** `publishTrajectories`: the paths of several tracks at once. */
  publishTrajectories(prepared: PreparedSelection, context: SelectionContext): boolean {
    return this.admitSampledSelection(prepared, context);
  }

  /**
   * Admits a prepared selection edit: the draft becomes the candidate as one local undo step, the editor moves to the
   * edited frame and tracks, and the multi-frame tools turn on with the edited members selected.
   */
  private admitSampledSelection(prepared: PreparedSelection, context: SelectionContext): boolean {
    const { draft } = this.host;
    const state = this.host.context();
    if (!this.open.value || state.playing || state.artworkEditing || state.buttonTest || state.gesture || context.source.definition !== draft.draft.value) {
      throw new Error(SELECTION_CONTEXT_CHANGED);
    }
    const unchanged = this.validateSource(SELECTION_SOURCE_CHANGED);
    context.validate();
    prepared.validate();
    const stamp = contentStamp(prepared.candidate);
    context.validateCandidate(prepared.candidate);
    unchanged();
    if (contentStamp(prepared.candidate) !== stamp) throw new Error(SELECTION_CHANGED_DURING_ADMISSION);
    if (!draft.editSymbolDraft(() => prepared.candidate, false)) throw new Error(draft.status.value);
    const frame = prepared.frame;
    const layers = prepared.tracks.map((track) => track.layerId);
    draft.setView({ frame, layer: layers[0] ?? draft.view.value.layer, tracks: layers, from: frame + 1, through: frame + 1 });
    this.multiFrame.value = { mode: 'Move selection', members: prepared.tracks.flatMap((track) => track.shapeIds.map((id): [string, number, string] => [track.layerId, frame, id])) };
    this.readout.value = selectionReadout(prepared);
    this.close();
    return true;
  }
}
