// The state of the sampled selection-set panel for one selection context:
// the set's choices read from a fresh capture, the ticked units, the mode
// with its options, the drafts, the resolution (with the joint pivot and the
// members' box), the standing proposal and the alert line. Previews and
// commits prepare the edit through the selection proposals and check, before
// anything is shown or published, that nothing they were made from moved.
import { batch, computed, effect, signal, untracked, type ReadonlySignal } from '@preact/signals';
import {
  captureSampledSelection,
  type SampledChoice,
  type SampledSelection,
  type SampledSelectionContext,
  type SampledStageSample,
} from '../motion/sampledCapture';
import { resolveSelectionMode, type SelectionResolution } from '../motion/selectionControllers';
import type { PreparedSelectionEdit, SelectionReadout } from './sampledPosePublication';
import { proposeSelectionRotation, proposeSelectionScale, proposeSelectionSkew, proposeSelectionTranslation } from './sampledSelectionProposals';
import {
  DEFAULT_MODE,
  DEFAULT_SELECTION_DRAFTS,
  modeDraftText,
  PREVIEW_CHANGED,
  RELEASE_CANDIDATE_CHANGED,
  RELEASE_OWNERSHIP_CHANGED,
  SELECTION_CHANGED,
  setModeOption,
  switchMode,
  tickUnit,
  type ModeSwitch,
  type SelectionDrafts,
  type SelectionMode,
  type SelectionModeState,
} from './selectionSetModel';

/** A shown proposal: the mode and drafts it was made from, whether a gesture made it, and the re-sampled candidate. */
export interface SelectionProposal {
  mode: SelectionMode;
  drafts: SelectionDrafts;
  fromGesture: boolean;
  revision: number;
  sample: SampledStageSample;
  prepared: PreparedSelectionEdit;
}

/** The resolved selection with the members' joint bounds (null without members) and each member's bounds. */
export interface SelectionSetHost {
  /** The current selection context; a new object means a new set. */
  context: ReadonlySignal<SampledSelectionContext | null>;
  publish(prepared: PreparedSelectionEdit): SelectionReadout;
  /** Running gestures of the stage controllers are cancelled before the set changes under them. */
  cancelGestures(): void;
}

export interface SelectionSet {
  readonly context: ReadonlySignal<SampledSelectionContext | null>;
  readonly choices: ReadonlySignal<SampledChoice[]>;
  readonly ticked: ReadonlySignal<SampledChoice[]>;
  readonly mode: ReadonlySignal<SelectionModeState>;
  readonly drafts: ReadonlySignal<SelectionDrafts>;
  readonly resolution: ReadonlySignal<SelectionResolution | null>;
  readonly proposal: ReadonlySignal<SelectionProposal | null>;
  readonly error: ReadonlySignal<string>;
  /** Bumped on every change of units or mode. */
  readonly revision: ReadonlySignal<number>;
  /** The whole-track trajectory fieldset is shown instead of the transform controls. */
  readonly trajectories: ReadonlySignal<boolean>;
  tick(unit: SampledChoice, on: boolean): void;
  switchMode(key: ModeSwitch, on: boolean): void;
  setOption(mode: SelectionMode, option: 'drag' | 'author', on: boolean): void;
  /** A typed draft: cancels a running gesture and drops the proposal. */
  typeDraft<K extends keyof SelectionDrafts>(draft: K, value: SelectionDrafts[K]): void;
  /** A draft written by a stage gesture. */
  gestureDraft(values: Partial<SelectionDrafts>): void;
  /** The edit of the current mode and drafts, prepared with a check of everything it was made from. */
  prepare(): PreparedSelectionEdit;
  /** Prepares, re-samples and shows the edit of the current drafts; a gesture's proposal is marked as its own. */
  preview(fromGesture?: boolean): void;
  commit(): void;
  /** Publishes a prepared edit (an authored release). */
  publishPrepared(prepared: PreparedSelectionEdit): void;
  /**
   * Publishes an authored release of a stage drag: prepares the edit of the current drafts, runs the release's
   * admission on it, and publishes it only when the admission left its owner, candidate and metadata as they were.
   */
  publishRelease(admit: (prepared: PreparedSelectionEdit) => void): void;
  discardPreview(): void;
  dropProposal(): void;
  showError(error: unknown): void;
  setTrajectories(on: boolean): void;
  /** Clears all state whenever the context changes; answers the disposer. */
  install(): () => void;
}

/** The candidate of a prepared edit with the transform it records. */
const releaseStamp = (prepared: PreparedSelectionEdit) => JSON.stringify([prepared.kind, prepared.candidate, prepared.rotation, prepared.scaling, prepared.shearing]);

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Runs a reader over a capture of the context's snapshot; the capture is disposed on every path. */
function withCapture<T>(context: SampledSelectionContext, check: () => void, read: (selection: SampledSelection) => T): T {
  check();
  const snapshot = context.snapshot();
  const { frame, revision } = context;
  const selection = captureSampledSelection(() => {
    check();
    return { project: snapshot, revision, frame };
  });
  try {
    return read(selection);
  } finally {
    selection.dispose();
  }
}

export function createSelectionSet(host: SelectionSetHost): SelectionSet {
  const choices = signal<SampledChoice[]>([]);
  const ticked = signal<SampledChoice[]>([]);
  const mode = signal<SelectionModeState>({ ...DEFAULT_MODE });
  const drafts = signal<SelectionDrafts>({ ...DEFAULT_SELECTION_DRAFTS });
  const resolution = signal<SelectionResolution | null>(null);
  const proposal = signal<SelectionProposal | null>(null);
  const error = signal('');
  const revision = signal(0);
  const trajectories = signal(false);
  let current: SampledSelectionContext | null = null;

  /** Re-resolves the ticked units for the mode; the resolution is refused once the set moved under it. */
  function resolve(): void {
    const context = current;
    const units = ticked.peek();
    if (context === null || units.length === 0 || trajectories.peek()) {
      resolution.value = null;
      return;
    }
    const at = { revision: revision.peek(), mode: mode.peek().mode, units: JSON.stringify(units) };
    const check = () => {
      context.validate();
      if (host.context.peek() !== context || revision.peek() !== at.revision || mode.peek().mode !== at.mode || JSON.stringify(ticked.peek()) !== at.units) {
        throw new Error(SELECTION_CHANGED);
      }
    };
    try {
      resolution.value = withCapture(context, check, (capture) => resolveSelectionMode(capture, units, at.mode, { validate: check }));
      error.value = '';
    } catch (caught) {
      batch(() => {
        resolution.value = null;
        error.value = message(caught);
      });
    }
  }

  /** Units or mode changed: gestures end, the revision moves on, the proposal goes and the units are resolved again. */
  function changed(): void {
    host.cancelGestures();
    batch(() => {
      revision.value = revision.peek() + 1;
      proposal.value = null;
      resolve();
    });
  }

  function prepare(): PreparedSelectionEdit {
    const context = current;
    if (context === null || host.context.peek() !== context) throw new Error(SELECTION_CHANGED);
    const state = mode.peek().mode;
    const values = drafts.peek();
    const units = ticked.peek().map((unit) => ({ ...unit }));
    const at = { revision: revision.peek(), units: JSON.stringify(units), drafts: modeDraftText(state, values) };
    const validate = () => {
      const same =
        host.context.peek() === context &&
        mode.peek().mode === state &&
        revision.peek() === at.revision &&
        JSON.stringify(ticked.peek()) === at.units &&
        modeDraftText(state, drafts.peek()) === at.drafts;
      if (!same) throw new Error(PREVIEW_CHANGED[state]);
    };
    switch (state) {
      case 'move':
        return proposeSelectionTranslation(context, units, { x: values.offsetX, y: values.offsetY }, validate);
      case 'rotation':
        return proposeSelectionRotation(context, units, values.rotation, validate);
      case 'scale':
        return proposeSelectionScale(context, units, values.scaleX / 100, values.scaleY / 100, validate);
      case 'skew':
        return proposeSelectionSkew(context, units, values.skewAxis, values.skewDegrees, validate);
    }
  }

  const set: SelectionSet = {
    context: host.context,
    choices,
    ticked,
    mode,
    drafts,
    resolution,
    proposal,
    error,
    revision,
    trajectories,
    tick(unit, on) {
      ticked.value = tickUnit(ticked.peek(), choices.peek(), unit, on);
      changed();
    },
    switchMode(key, on) {
      const next = switchMode(mode.peek(), key, on);
      if (JSON.stringify(next) === JSON.stringify(mode.peek())) return;
      const modeChanged = next.mode !== mode.peek().mode;
      mode.value = next;
      if (modeChanged) changed();
      else {
        host.cancelGestures();
        proposal.value = null;
      }
    },
    setOption(which, option, on) {
      mode.value = setModeOption(mode.peek(), which, option, on);
      host.cancelGestures();
      proposal.value = null;
    },
    typeDraft(draft, value) {
      host.cancelGestures();
      batch(() => {
        drafts.value = { ...drafts.peek(), [draft]: value };
        proposal.value = null;
      });
    },
    gestureDraft(values) {
      drafts.value = { ...drafts.peek(), ...values };
    },
    prepare,
    preview(fromGesture = false) {
      try {
        const prepared = prepare();
        const context = current!;
        const sample = context.sample(prepared.candidate, context.frame);
        prepared.validate();
        batch(() => {
          proposal.value = { mode: mode.peek().mode, drafts: { ...drafts.peek() }, fromGesture, revision: revision.peek(), sample, prepared };
          error.value = '';
        });
      } catch (caught) {
        batch(() => {
          proposal.value = null;
          error.value = message(caught);
        });
      }
    },
    commit() {
      try {
        set.publishPrepared(prepare());
      } catch (caught) {
        error.value = message(caught);
      }
    },
    publishPrepared(prepared) {
      host.cancelGestures();
      host.publish(prepared);
      error.value = '';
    },
    publishRelease(admit) {
      const state = mode.peek().mode;
      const prepared = prepare();
      const owner = JSON.stringify(prepared.owner);
      const made = releaseStamp(prepared);
      admit(prepared);
      prepared.validate();
      if (JSON.stringify(prepared.owner) !== owner) throw new Error(RELEASE_OWNERSHIP_CHANGED[state]);
      if (releaseStamp(prepared) !== made) throw new Error(RELEASE_CANDIDATE_CHANGED[state]);
      set.publishPrepared(prepared);
    },
    discardPreview() {
      host.cancelGestures();
      proposal.value = null;
    },
    dropProposal() {
      proposal.value = null;
    },
    showError(caught) {
      error.value = message(caught);
    },
    setTrajectories(on) {
      if (trajectories.peek() === on) return;
      trajectories.value = on;
      changed();
    },
    install() {
      return effect(() => {
        const context = host.context.value;
        untracked(() => {
          if (context === current) return;
          current = context;
          host.cancelGestures();
          batch(() => {
            ticked.value = [];
            mode.value = { ...DEFAULT_MODE };
            drafts.value = { ...DEFAULT_SELECTION_DRAFTS };
            resolution.value = null;
            proposal.value = null;
            trajectories.value = false;
            revision.value = revision.peek() + 1;
            error.value = '';
            choices.value = [];
            if (context === null) return;
            try {
              choices.value = withCapture(context, () => context.validate(), (capture) => capture.choices.map((choice) => ({ ...choice })));
            } catch (caught) {
              error.value = message(caught);
            }
          });
        });
      });
    },
  };
  return set;
}
