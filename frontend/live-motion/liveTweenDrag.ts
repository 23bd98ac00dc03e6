// The live tween drag: with the Selection tool, a press on tween artwork at a
// frame between the keys of a live span drags that artwork; the stage paints
// it following the pointer, and the release makes a key at the frame holding
// the artwork as shown there, moved by the drag's offset, as one undo step.
// A press that does not move says in the status line how to make the key.
import { batch } from '@preact/signals';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Point, Project } from '../document/records';
import type { EditorStore } from '../document/editorStore';
import { commitFloatingEdit, installGestureChange } from '../document/editPipeline';
import { setActiveLayer, setSelection, setStatus } from '../document/editorView';
import { validateProject } from '../document/validateProject';
import {
  captureKindSplit,
  KIND_COMMANDS,
  prepareLiveGraphicSplit,
  prepareLiveGroupSplit,
  prepareLiveMovieSplit,
  prepareLiveNestedMovieSplit,
  type LiveSplitKind,
} from './liveKindSplit';
import { captureLiveRootSplit, INSERT_PRESERVED_LIVE_KEY, prepareLiveRootSplit, ROOT_SPAN, splitTrackEligible } from './liveRootSplit';
import type { LiveSplitCapture } from './liveSplitCapture';
import { frameInsideLiveSpan, liveStageState } from './liveStageView';

/** The status line's answer to a click, without a drag, on tween artwork of the selected layer between its keys. */
export const TWEEN_CLICK_HINT = 'This frame lies between tween keys, so its artwork is computed from them. Drag tween artwork with Selection to create a key here.';
/** The same for tween artwork of another layer shown in front. */
export const FOREGROUND_TWEEN_CLICK_HINT = 'This object is tweened on another layer and computed from its keys at this frame. Drag it with Selection to create a key there.';

const NO_SPLIT_SPACE = 'Choose an original live track with split space on both sides.';

/** How a key is inserted into one kind of live span: the split the "Insert … tween key" commands make, and their undo label. */
interface KeySplit {
  spanTest(span: LiveMotionSpan): boolean;
  capture(reader: unknown): LiveSplitCapture;
  prepare(requests: unknown, options: unknown): Project;
  label: string;
}

const KIND_PREPARATIONS: Record<LiveSplitKind, KeySplit['prepare']> = {
  group: prepareLiveGroupSplit,
  graphic: prepareLiveGraphicSplit,
  movie: prepareLiveMovieSplit,
  'movie-tree': prepareLiveNestedMovieSplit,
};

const KEY_SPLITS: readonly KeySplit[] = [
  { spanTest: ROOT_SPAN, capture: captureLiveRootSplit, prepare: prepareLiveRootSplit, label: INSERT_PRESERVED_LIVE_KEY },
  ...(Object.keys(KIND_PREPARATIONS) as LiveSplitKind[]).map((kind) => ({
    spanTest: KIND_COMMANDS[kind].spanTest,
    capture: (reader: unknown) => captureKindSplit(kind, reader),
    prepare: KIND_PREPARATIONS[kind],
    label: KIND_COMMANDS[kind].undoLabel,
  })),
];

/** The split that puts a key into the layer's live span at the 0-based frame, when the layer is visible and unlocked and the span has room for one there. */
export function liveKeySplit(layer: Layer, frame: number): KeySplit | undefined {
  const span = (layer.liveMotionSpans ?? []).find((candidate) => candidate.start < frame && frame < candidate.end);
  const split = span && KEY_SPLITS.find((candidate) => candidate.spanTest(span));
  return split && splitTrackEligible(layer, frame + 1, split.spanTest) ? split : undefined;
}

/**
 * The document with a key at the 0-based frame of the layer's live span: the
 * span is cut there into two spans that show what it showed, and the key's
 * artwork (the pose the span showed at the frame) is moved by the offset.
 */
export function keyMovedLiveArtwork(project: Project, revision: number, frame: number, layerId: string, offset: Point, rightSpanId: string): Project {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  const split = layer && liveKeySplit(layer, frame);
  if (!split) throw new Error(NO_SPLIT_SPACE);
  const capture = split.capture(() => ({ project, revision, frame }));
  try {
    const choice = capture.choices.find((entry) => entry.layerId === layerId);
    if (!choice) throw new Error(NO_SPLIT_SPACE);
    const owner = capture.resolve(layerId, (choice.groupId ?? choice.shapeId)!);
    const cut = split.prepare([{ owner, rightSpanId }], {});
    const candidate: Project = {
      ...cut,
      layers: cut.layers.map((entry) =>
        entry.id !== layerId
          ? entry
          : {
              ...entry,
              keys: entry.keys.map((key) =>
                key.frame !== frame ? key : { ...key, shapes: key.shapes.map((shape) => ({ ...shape, x: shape.x + offset.x, y: shape.y + offset.y })) },
              ),
            },
      ),
    };
    validateProject(candidate);
    return candidate;
  } finally {
    capture.dispose();
  }
}

/** A press as the drag sees it (a structural part of the stage's press). */
export interface LiveDragPress {
  event: { button: number; pointerId: number };
  tool: string;
  point: Point;
  penEraser: boolean;
  eyedropper: boolean;
  store: EditorStore;
}

/** The stage gesture the drag runs as (a structural part of the stage's gesture). */
interface DragGesture {
  start: Point;
  before: Project;
}

interface DragBehaviour {
  move(gesture: DragGesture, point: Point): void;
  release(gesture: DragGesture, point: Point): string | void;
  cancel(gesture: DragGesture): void;
  commit(gesture: DragGesture, label: string): void;
}

/** What the drag needs of the stage it is installed on. */
export interface LiveDragStage {
  /** The hit tolerance in document units at the current zoom. */
  tolerance(): number;
  /** A gesture runs, or the editor is busy, playing or testing the movie. */
  blocked(): boolean;
  /** Keeps the pointer on the stage for the drag. */
  capture(pointerId: number): void;
  /** Told of the tween artwork a press on the active layer takes. */
  pressed?(layerId: string, shapeIds: readonly string[]): void;
}

/** The `liveTweenDrag` press step: claims Selection presses on foreground tween artwork that can take a key. */
export function liveTweenDragHook(stage: LiveDragStage) {
  return (press: LiveDragPress, begin: (kind: 'move', behaviour: DragBehaviour) => unknown): boolean => {
    if (press.tool !== 'select' || press.event.button !== 0 || press.penEraser || press.eyedropper || stage.blocked()) return false;
    const store = press.store;
    const state = store.state;
    const frame = state.frame.peek();
    const project = state.document.peek();
    if (!frameInsideLiveSpan(project, frame)) return false;
    const live = liveStageState(store);
    const liveStage = live.stage.peek();
    if (!liveStage || !live.ready.peek()) return false;
    let root;
    try {
      root = liveStage.foregroundTweenRoot(frame, press.point, stage.tolerance());
    } catch {
      // The stage's own refusal step reports a live stage that cannot answer.
      return false;
    }
    const layer = root && project.layers.find((candidate) => candidate.id === root.layerId);
    const split = layer && liveKeySplit(layer, frame);
    if (!root || !layer || !split) return false;
    const clickHint = state.liveMotionView.peek() ? TWEEN_CLICK_HINT : FOREGROUND_TWEEN_CLICK_HINT;
    const ids = root.roots.map((shape) => shape.id);
    const layerId = layer.id;
    // Pressed tween artwork shows its route, as selected artwork does on a key frame.
    if (layerId === state.activeLayerId.peek()) stage.pressed?.(layerId, [root.shapeId]);
    const offsetOf = (gesture: DragGesture, point: Point): Point => ({ x: point.x - gesture.start.x, y: point.y - gesture.start.y });
    const clear = () => {
      live.drag.value = null;
    };
    stage.capture(press.event.pointerId);
    begin('move', {
      move(gesture, point) {
        const offset = offsetOf(gesture, point);
        live.drag.value = offset.x === 0 && offset.y === 0 ? null : { layerId, ids, offset };
      },
      release(gesture, point) {
        const offset = offsetOf(gesture, point);
        clear();
        // A click is no failure: the drag it could have been is what makes the key.
        if (offset.x === 0 && offset.y === 0) {
          setStatus(store, clickHint);
          return;
        }
        const candidate = keyMovedLiveArtwork(state.document.peek(), state.revision.peek(), frame, layerId, offset, crypto.randomUUID());
        installGestureChange(store, () => candidate);
        batch(() => {
          setActiveLayer(store, layerId);
          setSelection(store, ids);
        });
        return split.label;
      },
      cancel: clear,
      // Tween artwork is never merge-normalised: the key holds exactly the moved pose.
      commit(gesture, label) {
        commitFloatingEdit(store, gesture.before, label);
      },
    });
    return true;
  };
}
