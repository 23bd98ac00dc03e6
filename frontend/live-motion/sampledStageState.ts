// The sampled motion stage of one editor window: whether it is shown, its
// three options, the picked unit, the policy counter that outdates every
// context and draft taken before an option change, the remembered motion
// inside symbols prepared for the current stamp, and the presentation that
// all of these determine. Handle gestures and the unit and selection-set
// controls connect through `openHandleSession` and `listen`.
import { batch, computed, effect, signal, untracked, type ReadonlySignal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { setSelection, setStatus } from '../document/editorView';
import type { SampledSelectionContext } from '../motion/sampledCapture';
import {
  CHILD_SOURCE_CHANGED,
  openSampledSelectionContext,
  prepareRememberedChildSymbols,
  presentSampledStage,
  resolveSampledStagePick,
  sampledStageStamp,
  usableSampledPick,
  type RememberedChildPreparation,
  type SampledStagePick,
  type SampledStagePresentation,
} from './sampledStage';
import { frameInsideLiveSpan } from './liveStageView';

export const LIVE_STAGE_OWN_PRESENTATION = 'Live stage artwork uses its own read-only presentation.';

/** What the window tells the sampled stage. */
export interface SampledStageHost {
  store(): EditorStore;
  /** Whether the window shows the sampled stage. */
  shown: ReadonlySignal<boolean>;
  setShown(shown: boolean): void;
  /** Something other than the sampled stage holds the editor: an operation, a dialog, a pen path, queued drawing, a modal session. */
  busy(): boolean;
  /** Playback runs or is being prepared. */
  playing(): boolean;
  /** An authored stage gesture is in progress. */
  gesture(): boolean;
  stopPlayback(): void;
}

/** Which change reset the stage's dependent state: drafts, proposals and sets listen for it. */
export type SampledStageChange = 'stage' | 'nested' | 'multiple' | 'groups' | 'left';

export interface SampledStageOptions {
  nested: boolean;
  multiple: boolean;
  groups: boolean;
}

export interface SampledStageControls {
  readonly shown: ReadonlySignal<boolean>;
  readonly options: ReadonlySignal<SampledStageOptions>;
  /** The picked unit while it belongs to a ready presentation, else null. */
  readonly pick: ReadonlySignal<SampledStagePick | null>;
  readonly policy: ReadonlySignal<number>;
  readonly preparation: ReadonlySignal<RememberedChildPreparation | null>;
  readonly presentation: ReadonlySignal<SampledStagePresentation | null>;
  /** The stage's own message line (a refused pick). */
  readonly message: ReadonlySignal<string>;
  /** Whether a handle session is open on the stage. */
  readonly handleSessionOpen: ReadonlySignal<boolean>;
  /** Shows or leaves the stage; answers whether it flipped. */
  toggleSampledMotionStage(): boolean;
  setOption(option: keyof SampledStageOptions, on: boolean): void;
  pickSampledStageUnit(layerId: string, shapeId: string): void;
  /** A press on empty stage: nothing is picked. */
  clearPick(): void;
  /** The multi-unit selection context, or null while something blocks it. */
  openSampledSelectionContext(): SampledSelectionContext | null;
  /** Registers an open handle session; every toggle and option change cancels it. */
  openHandleSession(cancel: () => void): { close(): void };
  /** Cancels the open handle session, if any. */
  cancelHandleSession(): void;
  listen(listener: (change: SampledStageChange) => void): () => void;
  /** Keeps the stage in step with the editor: the child preparation, live spans covering the frame, tab changes. */
  install(): () => void;
}

export function createSampledStageControls(host: SampledStageHost): SampledStageControls {
  const options = signal<SampledStageOptions>({ nested: false, multiple: false, groups: false });
  const picked = signal<SampledStagePick | null>(null);
  const policy = signal(0);
  const preparation = signal<RememberedChildPreparation | null>(null);
  const message = signal('');
  const session = signal<{ cancel: () => void } | null>(null);
  const listeners = new Set<(change: SampledStageChange) => void>();

  const store = computed(() => host.store());
  const text = computed(() => (host.shown.value ? JSON.stringify(store.value.state.document.value) : ''));
  const presentation = computed(() => {
    const state = store.value.state;
    const { nested, groups } = options.value;
    return presentSampledStage({ on: host.shown.value, text: text.value, frame: state.frame.value, groups, nested, preparation: preparation.value });
  });
  const pick = computed(() => usableSampledPick(picked.value, presentation.value));

  const notify = (change: SampledStageChange) => {
    for (const listener of [...listeners]) listener(change);
  };
  const cancelHandleSession = () => {
    const open = session.peek();
    session.value = null;
    open?.cancel();
  };
  /** The common start of every toggle and option change. */
  const reset = (change: SampledStageChange) => {
    cancelHandleSession();
    policy.value += 1;
    notify(change);
  };

  /** Shows or leaves the stage with the set of multiple units closed and no pick, preparation or message. */
  const flip = (shown: boolean, change: SampledStageChange) => {
    reset(change);
    options.value = { ...options.peek(), multiple: false };
    host.setShown(shown);
    picked.value = null;
    preparation.value = null;
    message.value = '';
  };

  const controls: SampledStageControls = {
    shown: host.shown,
    options,
    pick,
    policy,
    preparation,
    presentation,
    message,
    handleSessionOpen: computed(() => session.value !== null),
    toggleSampledMotionStage() {
      const current = host.store();
      const state = current.state;
      const on = host.shown.peek();
      if (!on) {
        if (frameInsideLiveSpan(state.document.peek(), state.frame.peek())) {
          setStatus(current, LIVE_STAGE_OWN_PRESENTATION);
          return false;
        }
        if (host.busy() || host.playing() || host.gesture()) return false;
      } else {
        host.stopPlayback();
      }
      batch(() => {
        flip(!on, 'stage');
        setSelection(current, []);
      });
      return true;
    },
    setOption(option, on) {
      if (options.peek()[option] === on) return;
      batch(() => {
        options.value = { ...options.peek(), [option]: on };
        reset(option);
        if (option !== 'multiple') picked.value = null;
      });
    },
    pickSampledStageUnit(layerId, shapeId) {
      const shown = presentation.peek();
      if (shown === null) return;
      const state = host.store().state;
      try {
        const result = resolveSampledStagePick(text.peek(), state.frame.peek(), options.peek().groups, shown.stamp, layerId, shapeId);
        batch(() => {
          picked.value = result;
          message.value = '';
        });
      } catch (error) {
        batch(() => {
          picked.value = null;
          message.value = error instanceof Error ? error.message : String(error);
        });
      }
    },
    clearPick() {
      batch(() => {
        picked.value = null;
        message.value = '';
      });
    },
    openSampledSelectionContext() {
      return openSampledSelectionContext(() => {
        const state = host.store().state;
        const { nested, multiple, groups } = options.peek();
        const prepared = preparation.peek();
        const stamp = sampledStageStamp(text.peek(), state.frame.peek(), groups, nested);
        const childrenReady = !nested || (prepared?.stamp === stamp && !prepared.pending && prepared.symbols !== undefined);
        return {
          project: state.document.peek(),
          signature: text.peek(),
          frame: state.frame.peek(),
          revision: state.revision.peek(),
          policy: policy.peek(),
          groups,
          pick: picked.peek(),
          children: nested,
          prepared,
          stamp,
          blocked: !host.shown.peek() || !multiple || host.busy() || host.playing() || host.gesture() || session.peek() !== null || !childrenReady,
        };
      });
    },
    openHandleSession(cancel) {
      cancelHandleSession();
      const entry = { cancel };
      session.value = entry;
      return {
        close() {
          if (session.peek() === entry) session.value = null;
        },
      };
    },
    cancelHandleSession,
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    install() {
      // A pick made for another stamp no longer belongs to what the stage shows.
      const stopPick = effect(() => {
        const shown = presentation.value;
        const current = untracked(() => picked.value);
        if (current !== null && (shown === null || current.stamp !== shown.stamp)) picked.value = null;
      });
      // A live span coming to cover the frame, or another tab, ends the stage.
      let shownStore: EditorStore | null = null;
      const stopLive = effect(() => {
        const current = store.value;
        const on = host.shown.value;
        const covered = on && frameInsideLiveSpan(current.state.document.value, current.state.frame.value);
        const moved = on && shownStore !== null && shownStore !== current;
        shownStore = on ? current : null;
        if (covered || moved) untracked(() => batch(() => flip(false, 'left')));
      });
      let running: AbortController | null = null;
      const stopChildren = effect(() => {
        running?.abort();
        running = null;
        const on = host.shown.value;
        const { nested, groups } = options.value;
        const current = store.value;
        const source = current.state.document.value;
        const revision = current.state.revision.value;
        const frame = current.state.frame.value;
        const json = text.value;
        if (!on || !nested) {
          if (untracked(() => preparation.value) !== null) preparation.value = null;
          return;
        }
        const stamp = sampledStageStamp(json, frame, groups, nested);
        const abort = new AbortController();
        running = abort;
        untracked(() => (preparation.value = { stamp, pending: true }));
        const check = () => {
          const state = host.store().state;
          const now = options.peek();
          if (
            abort.signal.aborted ||
            !host.shown.peek() ||
            !now.nested ||
            now.groups !== groups ||
            host.store() !== current ||
            state.document.peek() !== source ||
            state.revision.peek() !== revision ||
            state.frame.peek() !== frame ||
            JSON.stringify(state.document.peek()) !== json
          ) {
            throw new Error(CHILD_SOURCE_CHANGED);
          }
        };
        untracked(() => prepareRememberedChildSymbols(json, frame, groups, abort.signal, check)).then(
          (symbols) => {
            if (running === abort) preparation.value = { stamp, pending: false, symbols };
          },
          (error: unknown) => {
            if (running === abort && !abort.signal.aborted) preparation.value = { stamp, pending: false, error: error instanceof Error ? error.message : String(error) };
          },
        );
      });
      return () => {
        stopPick();
        stopLive();
        stopChildren();
        running?.abort();
      };
    },
  };
  return controls;
}
