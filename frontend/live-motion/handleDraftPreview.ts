// The preview of a shown handle draft: the draft's document (optionally with
// remembered child timelines evaluated) prepared as a live stage at the
// controls' frame. One preparation at a time: a newer one, a cancel or a
// dispose aborts the older one and releases what it held, and every step
// after an await checks again that the draft is still the one to show.
import type { Project } from '../document/records';
import type { HandleDraft } from './liveHandleTypes';
import { createLiveStage, type LiveStage } from './liveStage';

export interface DraftPreviewOptions {
  at: number;
  /** Throws unless this draft is still the one shown and the panel is open. */
  check: (draft: HandleDraft) => void;
  /** Message of a superseded preparation. */
  changed: string;
  /** Turns the draft's document into the frame's plain document with remembered children evaluated. */
  present?: (project: Project, signal: AbortSignal, check: () => void) => Promise<Project>;
  /** The stage prepared for a draft, or a revoked preview. */
  onReady: (draft: HandleDraft) => void;
  onInvalid: () => void;
}

export interface DraftPreview {
  /** Prepares the draft's stage; resolves once it is ready, rejects with the failure of the latest preparation. */
  prepare(draft: HandleDraft, rememberedChildren: boolean): Promise<void>;
  /** The ready stage of this draft, if any. */
  stageFor(draft: HandleDraft | null): LiveStage | undefined;
  cancel(): void;
  dispose(): void;
}

export function createDraftPreview(options: DraftPreviewOptions): DraftPreview {
  const { at, check, changed } = options;
  let generation = 0;
  let abort: AbortController | undefined;
  let preparing: LiveStage | undefined;
  let ready: { draft: HandleDraft; stage: LiveStage } | undefined;
  let disposed = false;

  const cancel = () => {
    generation += 1;
    abort?.abort(new Error(changed));
    abort = undefined;
    preparing?.dispose();
    preparing = undefined;
    ready?.stage.dispose();
    ready = undefined;
  };

  return {
    async prepare(draft, rememberedChildren) {
      cancel();
      if (disposed) throw new Error(changed);
      const mine = ++generation;
      const controller = new AbortController();
      abort = controller;
      const current = () => {
        if (disposed || mine !== generation || controller.signal.aborted) throw new Error(changed);
        check(draft);
      };
      current();
      let project = draft.project;
      if (rememberedChildren) {
        if (!options.present) throw new Error(changed);
        project = await options.present(draft.project, controller.signal, current);
        current();
      }
      const stage = createLiveStage(project, current, () => {
        if (ready?.stage === stage) {
          ready = undefined;
          stage.dispose();
          options.onInvalid();
        }
      });
      preparing = stage;
      try {
        await stage.prepare(at, current);
        current();
      } catch (error) {
        if (preparing === stage) preparing = undefined;
        stage.dispose();
        throw error;
      }
      preparing = undefined;
      ready = { draft, stage };
      options.onReady(draft);
    },
    stageFor(draft) {
      return draft && ready?.draft === draft ? ready.stage : undefined;
    },
    cancel,
    dispose() {
      if (disposed) return;
      cancel();
      disposed = true;
    },
  };
}
