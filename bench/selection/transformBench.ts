// A transform drag of 1,000 selected shapes, in the editor page as a user
// sees it: bundled into the page by run.mjs (headless Chromium) and
// desktop.mjs (the desktop web view). A stage is mounted in the editor's
// stage area; a press on the selection box's "se" handle starts the
// Selection tool's "resize" gesture, and every animation frame for 5 s
// moves the pointer (the gesture rebuilds the selected shapes from their
// press-time copies) and repaints the stage.
import { createEditorStore } from '../../frontend/document/editorStore';
import { setGesture, setSelection } from '../../frontend/document/editorView';
import { mountEditingStage } from '../../frontend/stage/editingStage';
import type { StageGesture, StagePress } from '../../frontend/tools/stageGestures';
import type { StagePointerEvent } from '../../frontend/tools/stagePointerEvents';
import { editableSelection } from '../../frontend/selection/selectionTransform';
import { localHandle, selectionFrame } from '../../frontend/selection/transformBox';
import { shownTransformBox, transformHandlePress, type TransformGestureHost } from '../../frontend/selection/transformGesture';
import { transformBoxOverlay } from '../../frontend/selection/transformOverlay';
import { applyMatrix } from '../../frontend/geometry/shapeMatrix';
import { generatedDocument } from '../stage/stageBench';

export { openEditor } from '../stage/stageBench';

export interface TransformFigures {
  shapes: number;
  canvas: string;
  /** One full repaint of the stage with the gesture running and the pointer still. */
  repaintMs: number;
  /** The pointer move alone: the gesture's work on the document, without repainting. */
  moveMs: number;
  /** One pointer move of the drag with its repaint, timed without frame pacing. */
  dragFrameMs: number;
  fps: number;
  frames: number;
}

const pointer = (x: number, y: number, shiftKey = false): StagePointerEvent => ({
  type: 'pointermove', pointerId: 1, pointerType: 'mouse', button: 0, buttons: 1, clientX: x, clientY: y,
  altKey: false, shiftKey, ctrlKey: false, metaKey: false,
});

export async function measure(count = 1000, seconds = 5): Promise<TransformFigures> {
  const area = document.querySelector<HTMLElement>('.drawing-stage-viewport');
  if (!area) throw new Error('The editor is not open: no stage area.');
  const own = [...area.children] as HTMLElement[];
  for (const element of own) element.style.visibility = 'hidden';
  const host = document.createElement('div');
  host.style.cssText = 'position:absolute;inset:0';
  if (getComputedStyle(area).position === 'static') area.style.position = 'relative';
  area.append(host);
  const project = generatedDocument(count);
  // Unrotated first shape: the box is the selection's axis-aligned bounds.
  project.layers[0].keys[0].shapes[0].rotation = 0;
  const store = createEditorStore(project);
  setSelection(store, project.layers[0].keys[0].shapes.map((shape) => shape.id));
  const stage = mountEditingStage(host, store);
  await new Promise((resolve) => requestAnimationFrame(resolve));
  // The Selection tool shows the transform box in place of object boxes.
  stage.view.objectBoxes.value = false;
  const gestureHost: TransformGestureHost = {
    store: () => store,
    tool: () => 'select',
    mode: () => 'free',
    viewScale: () => ({ x: stage.view.zoom.value, y: stage.view.zoom.value }),
    viewKey: () => 'bench',
    angleIncrement: () => 0,
    snap: (point) => point,
    candidateLines: () => ({ x: [], y: [] }),
    setCursor: () => {},
    preview: (preview) => {
      stage.view.movingPreview.value = preview;
    },
  };
  let gesture: StageGesture | null = null;
  const removeOverlay = stage.addOverlay(transformBoxOverlay({ shown: () => shownTransformBox(store, gesture), mode: () => 'free' }));
  try {
    const place = editableSelection(store)!;
    const frame = selectionFrame(place.shapes)!;
    const corner = applyMatrix(frame.basis, localHandle(frame.box, 'se'));
    const press: StagePress = { event: { ...pointer(0, 0), type: 'pointerdown' }, tool: 'select', point: corner, temporarySelection: false, penEraser: false, eyedropper: false, drawing: false, store };
    const started = transformHandlePress(gestureHost)(press, (kind, behaviour, data = {}) => {
      gesture = { kind, tool: 'select', pointerId: 1, before: store.state.document.value, start: corner, last: corner, basePan: { x: 0, y: 0 }, data, behaviour };
      return gesture;
    });
    if (!started || !gesture) throw new Error('The press did not start a transform.');
    const active: StageGesture = gesture;
    setGesture(store, true);
    const dragTo = (step: number) => {
      const t = (step % 120) / 120;
      const point = { x: corner.x - 200 * t, y: corner.y - 120 * t };
      active.behaviour.move!(active, point, pointer(point.x, point.y));
      stage.repaint();
    };
    const rounds = 60;
    let start = performance.now();
    for (let i = 0; i < rounds; i += 1) {
      stage.view.zoom.value = i % 2 === 0 ? 1.0001 : 1;
      stage.repaint();
    }
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const repaintMs = (performance.now() - start) / rounds;
    stage.view.zoom.value = 1;
    start = performance.now();
    for (let i = 0; i < rounds; i += 1) active.behaviour.move!(active, { x: corner.x - i, y: corner.y - i }, pointer(0, 0));
    const moveMs = (performance.now() - start) / rounds;
    start = performance.now();
    for (let i = 0; i < rounds; i += 1) dragTo(i);
    stage.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
    const dragFrameMs = (performance.now() - start) / rounds;
    if (stage.error.value) throw new Error(stage.error.value);
    const frames = await new Promise<number>((resolve) => {
      let done = 0;
      const began = performance.now();
      const step = (now: number) => {
        if (now - began >= seconds * 1000) {
          resolve(done);
          return;
        }
        done += 1;
        dragTo(done);
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    setGesture(store, false);
    return { shapes: count, canvas: `${stage.canvas.width} × ${stage.canvas.height}`, repaintMs, moveMs, dragFrameMs, fps: frames / seconds, frames };
  } finally {
    removeOverlay();
    stage.dispose();
    host.remove();
    for (const element of own) element.style.visibility = '';
  }
}
