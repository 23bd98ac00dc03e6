// The live tween drag: with the Selection tool, a press on tween artwork at a
// frame between the keys of a live span drags that artwork; the stage paints
// it following the pointer, and the release makes a key at the frame holding
// the artwork as shown there, moved by the drag's offset, as one undo step.
// A press that does not move answers as a click on sampled artwork always did.
import { batch } from '@preact/signals';
import type { Point, Project } from '../document/records';
import type { EditorStore } from '../document/editorStore';
import { commitFloatingEdit, installGestureChange, LIVE_VIEW_READ_ONLY } from '../document/editPipeline';
import { setActiveLayer, setSelection, showNotice } from '../document/editorView';
import { validateProject } from '../document/validateProject';
import { captureLiveRootSplit, INSERT_PRESERVED_LIVE_KEY, prepareLiveRootSplit, rootSplitEligible } from './liveRootSplit';
import { FOREGROUND_READ_ONLY, frameInsideLiveSpan, liveStageState } from './liveStageView';

const NO_SPLIT_SPACE = 'Choose an original live track with split space on both sides.';

/**
 * The document with a key at the 0-based frame of the layer's live span: the
 * span is cut there into two spans that show what it showed, and the key's
 * artwork (the pose the span showed at the frame) is moved by the offset.
 */
export function keyMovedLiveArtwork(project: Project, revision: number, frame: number, layerId: string, offset: Point, rightSpanId: string): Project {
  const capture = captureLiveRootSplit(() => ({ project, revision, frame }));
  try {
    const choice = capture.choices.find((entry) => entry.layerId === layerId);
    if (!choice) throw new Error(NO_SPLIT_SPACE);
    const owner = capture.resolve(layerId, choice.shapeId!);
    const split = prepareLiveRootSplit([{ owner, rightSpanId }], {});
    const candidate: Project = {
      ...split,
      layers: split.layers.map((layer) =>
        layer.id !== layerId
          ? layer
          : {
              ...layer,
              keys: layer.keys.map((key) =>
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
    if (!root || !layer || !rootSplitEligible(layer, frame)) return false;
    const clickNotice = state.liveMotionView.peek() ? LIVE_VIEW_READ_ONLY : FOREGROUND_READ_ONLY;
    const ids = root.roots.map((shape) => shape.id);
    const layerId = layer.id;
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
        if (offset.x === 0 && offset.y === 0) {
          showNotice(store, clickNotice);
          return;
        }
        const candidate = keyMovedLiveArtwork(state.document.peek(), state.revision.peek(), frame, layerId, offset, crypto.randomUUID());
        installGestureChange(store, () => candidate);
        batch(() => {
          setActiveLayer(store, layerId);
          setSelection(store, ids);
        });
        return INSERT_PRESERVED_LIVE_KEY;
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
