// The live stage of the open document: rebuilt over a frozen copy whenever the
// document or its revision changes, prepared for the current frame while that
// frame lies inside a live span, and handed to the editing stage as its
// painter. While the active layer shows sampled artwork at the current frame,
// nothing on it is selected or edited by hand.
import { batch, effect, signal, untracked, type Signal } from '@preact/signals';
import { cloneJson, contentStamp, freezeSnapshot } from '../base/plainData';
import type { EditorStore } from '../document/editorStore';
import { errorText } from '../document/editPipeline';
import { setGroupScope, setLiveMotionView, setSelection } from '../document/editorView';
import type { Layer, Project } from '../document/records';
import { hasLiveMotionSpans } from '../motion/liveFrameCapture';
import type { LiveStagePainter, StageView } from '../stage/editingStage';
import { rangeShowsSampledArtwork } from '../motion/liveSampledFrames';
import { createLiveStage, type LiveMovieFrames, type LiveStage, type LiveStageOffset } from './liveStage';

export const LIVE_STAGE_READY = 'Drag tween artwork with Selection to create a key. Other sampled edits are read-only.';
export const LIVE_STAGE_PREPARING = 'Preparing live stage…';
export const LIVE_STAGE_READ_ONLY = 'Live sampled artwork is read-only.';
export const FOREGROUND_READ_ONLY = 'This object is tweened on another layer and computed from its keys at this frame. Make a key there first with Control › Insert live tween key….';
const FRAME_CHANGED = 'Live stage frame changed.';

export interface LiveStageState {
  stage: Signal<LiveStage | null>;
  ready: Signal<boolean>;
  status: Signal<string>;
  /** Raised at every change of readiness, so drawing and gestures can tell a stale one. */
  generation: Signal<number>;
  /** Raised by the live stage when its resources became invalid. */
  invalidations: Signal<number>;
  /** The tween artwork a live tween drag moves and its nonzero offset, painted moved. */
  drag: Signal<LiveStageOffset | null>;
}

declare module '../document/editorStore' {
  interface EditorStageView {
    live?: LiveStageState;
  }
}

export function liveStageState(store: EditorStore): LiveStageState {
  return (store.editor.stageView.live ??= { stage: signal(null), ready: signal(false), status: signal(''), generation: signal(0), invalidations: signal(0), drag: signal(null) });
}

const inside = (layer: Layer, frame: number) => (layer.liveMotionSpans ?? []).some((span) => span.start < frame && frame < span.end);

/** Some visible layer lies strictly inside one of its live spans at the frame. */
export function frameInsideLiveSpan(project: Project, frame: number): boolean {
  return project.layers.some((layer) => layer.visible && inside(layer, frame));
}

/**
 * The active layer shows sampled artwork at the current frame: the frame lies
 * strictly inside one of its live spans. Only what the user looks at counts;
 * a frame range left selected on the timeline does not hold the editor (a
 * command that acts on a range checks that range itself).
 */
export function selectionInsideLiveSpan(project: Project, layerId: string, frame: number): boolean {
  return rangeShowsSampledArtwork(project, { layerIds: [layerId], start: frame, end: frame });
}

export interface LiveStageConnection {
  /** Movie clip frames in use during playback, else none. */
  movieFrames?: () => LiveMovieFrames | undefined;
  /** Called while the frame lies inside a live span: a shown sampled motion stage is turned off. */
  leaveSampledStage?: () => void;
}

/** Keeps the store's live stage in step with its document and frame; answers the disconnect. */
export function connectLiveStage(store: EditorStore, view: StageView, connection: LiveStageConnection = {}): () => void {
  const live = liveStageState(store);
  const state = store.state;
  let request = 0;

  const stopStage = effect(() => {
    const project = state.document.value;
    const revision = state.revision.value;
    untracked(() => {
      const previous = live.stage.peek();
      batch(() => {
        live.stage.value = null;
        live.ready.value = false;
        live.generation.value += 1;
      });
      previous?.dispose();
      if (!hasLiveMotionSpans(project)) {
        live.status.value = '';
        return;
      }
      try {
        const stamp = contentStamp(project);
        const context = () => {
          if (state.document.peek() !== project || state.revision.peek() !== revision || contentStamp(state.document.peek()) !== stamp) {
            throw new Error('Live stage source changed.');
          }
        };
        context();
        const snapshot = cloneJson(project);
        if (contentStamp(snapshot) !== stamp) throw new Error('Live stage snapshot changed.');
        freezeSnapshot(snapshot);
        live.stage.value = createLiveStage(snapshot, context, () => (live.invalidations.value += 1));
      } catch (error) {
        live.status.value = errorText(error);
      }
    });
  });

  const stopPreparation = effect(() => {
    const stage = live.stage.value;
    const frame = state.frame.value;
    const shown = frameInsideLiveSpan(state.document.value, frame);
    void live.invalidations.value;
    const clocks = view.playback.value?.clocks;
    untracked(() => {
      request += 1;
      const mine = request;
      batch(() => {
        live.ready.value = false;
        live.generation.value += 1;
      });
      if (!stage || !shown) {
        stage?.cancel();
        return;
      }
      connection.leaveSampledStage?.();
      const movieFrames = connection.movieFrames?.() ?? clocks;
      const clockText = JSON.stringify(movieFrames ?? null);
      live.status.value = LIVE_STAGE_PREPARING;
      const active = () => {
        const now = connection.movieFrames?.() ?? view.playback.peek()?.clocks;
        if (state.frame.peek() !== frame || live.stage.peek() !== stage || request !== mine || JSON.stringify(now ?? null) !== clockText) throw new Error(FRAME_CHANGED);
      };
      stage.prepare(frame, active, movieFrames).then(
        () => {
          if (request !== mine) return;
          batch(() => {
            live.ready.value = true;
            live.status.value = LIVE_STAGE_READY;
            live.generation.value += 1;
          });
        },
        (error: unknown) => {
          if (request === mine) live.status.value = errorText(error);
        },
      );
    });
  });

  // The painter the editing stage draws frames inside live spans with.
  const stopPainter = effect(() => {
    const stage = live.stage.value;
    const ready = live.ready.value;
    const generation = live.generation.value;
    const painter: LiveStagePainter | null = stage
      ? { generation, ready, paint: (context, frame, pixelSize) => stage.paint(context, frame, pixelSize, live.drag.peek() ?? undefined) }
      : null;
    view.livePainter.value = painter;
  });

  // Sampled artwork on the active layer at the current frame: no selection, scope or direct editing there.
  const stopReadOnly = effect(() => {
    const project = state.document.value;
    const frame = state.frame.value;
    const layerId = state.activeLayerId.value;
    void state.selection.value;
    void state.nodeSelection.value;
    void state.groupScope.value;
    const sampled = selectionInsideLiveSpan(project, layerId, frame);
    untracked(() => {
      batch(() => {
        if (state.liveMotionView.peek() !== sampled) setLiveMotionView(store, sampled);
        if (!sampled) return;
        if (state.selection.peek().length > 0 || state.nodeSelection.peek() !== null) setSelection(store, []);
        if (state.groupScope.peek().length > 0) setGroupScope(store, []);
      });
    });
  });

  return () => {
    stopStage();
    stopPreparation();
    stopPainter();
    stopReadOnly();
    request += 1;
    live.stage.peek()?.dispose();
    batch(() => {
      live.stage.value = null;
      live.ready.value = false;
      live.status.value = '';
    });
    view.livePainter.value = null;
    setLiveMotionView(store, false);
  };
}

/**
 * The refusal of a press on the stage while the frame shows live artwork: the
 * live stage must be ready, and a selecting press on foreground sampled
 * artwork is refused.
 */
export function liveArtworkRefusal(store: EditorStore, point: { x: number; y: number }, tolerance: number, selecting: boolean): string | undefined {
  const frame = store.state.frame.peek();
  if (!frameInsideLiveSpan(store.state.document.peek(), frame)) return undefined;
  const live = liveStageState(store);
  const stage = live.stage.peek();
  if (!stage || !live.ready.peek()) return 'Live stage resources are not ready.';
  try {
    if (selecting && stage.foregroundSampled(frame, point, tolerance)) return FOREGROUND_READ_ONLY;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  return undefined;
}
