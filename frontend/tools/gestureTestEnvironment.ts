// What unit tests of stage tools share when they drive the real gesture
// pipeline: the stage and document points are the pointer's client point,
// nothing pans, zooms, plays or tests the movie, capture always succeeds,
// and drawing jobs do nothing.
import type { EditorStore } from '../document/editorStore';
import type { Point } from '../document/records';
import { createDrawingJobQueue } from './drawingJobQueue';
import type { StagePointerEvent } from './stagePointerEvents';

export function testGestureEnvironment(store: EditorStore) {
  return {
    store: () => store,
    queue: createDrawingJobQueue({ store: () => store, handler: () => undefined, environmentHolds: () => true, setQueued: () => {}, cancelDrawingGesture: () => {}, releaseSpareWorker: () => {} }),
    capture: { capture: () => true, release: () => {} },
    focusStage: () => {},
    documentPoint: (event: StagePointerEvent) => ({ x: event.clientX, y: event.clientY }),
    canvasPoint: (event: StagePointerEvent) => ({ x: event.clientX, y: event.clientY }),
    pan: () => ({ x: 0, y: 0 }),
    setPan: () => {},
    zoomClick: () => {},
    playing: () => false,
    testMovie: () => false,
    isPenEraser: () => false,
    changed: () => {},
  };
}

export type TestPointerKeys = Partial<Pick<StagePointerEvent, 'shiftKey' | 'altKey'>>;

/** A primary mouse button event at a point, held down except on release. */
export function testPointerEvent(type: string, p: Point, keys: TestPointerKeys = {}): StagePointerEvent {
  return {
    type, pointerId: 1, pointerType: 'mouse', button: 0, buttons: type === 'pointerup' ? 0 : 1, clientX: p.x, clientY: p.y,
    altKey: false, shiftKey: false, ctrlKey: false, metaKey: false, ...keys,
  };
}
