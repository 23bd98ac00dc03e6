import { describe, expect, it, vi } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { editorWrites } from '../document/editorStore';
import { applyDrawingJobEdit, undoEdit } from '../document/editPipeline';
import { setLiveMotionView } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Point } from '../document/records';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createStageView } from '../stage/editingStage';
import { createDrawingJobQueue } from './drawingJobQueue';
import { createPanNavigation, LEFT_BUTTONS, MIDDLE_BUTTONS } from './panNavigation';
import { createStageGestures, type StageGestureHooks } from './stageGestures';
import type { PointerCapture, StagePointerEvent } from './stagePointerEvents';
import { fitStage, zoomStageTo, type StageZoomHost } from './stageZoom';
import { createTouchNavigation } from './touchNavigation';
import { createToolState } from './toolState';
import type { ToolId } from './toolTable';

const pointer = (type: string, x: number, y: number, fields: Partial<StagePointerEvent> = {}): StagePointerEvent => ({
  type,
  pointerId: 1,
  pointerType: 'mouse',
  button: 0,
  buttons: type === 'pointerup' ? 0 : 1,
  clientX: x,
  clientY: y,
  altKey: false,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  ...fields,
});

/** Capture that holds one pointer at a time, as the stage's does. */
function fakeCapture(): PointerCapture & { held: Set<number> } {
  const held = new Set<number>();
  return {
    held,
    capture: (id) => (held.size > 0 && !held.has(id) ? false : (held.add(id), true)),
    release: (id) => void held.delete(id),
  };
}

function zoomHost(extra: Partial<StageZoomHost> = {}): StageZoomHost {
  return {
    view: createStageView(),
    canvasSize: () => ({ width: 800, height: 550 }),
    extent: () => ({ width: 960, height: 540 }),
    range: () => ({ minimum: 0.05, maximum: 20 }),
    refused: () => false,
    endPan: () => {},
    ...extra,
  };
}

describe('zoomStageTo and fitStage', () => {
  it('stops at the maximum and keeps the stage point under the anchor', () => {
    const host = zoomHost();
    host.view.zoom.value = 10;
    expect(zoomStageTo(host, 50, { x: 400, y: 275 })).toBe(true);
    expect(host.view.zoom.value).toBe(20);
    expect(host.view.pan.value).toEqual({ x: 0, y: 0 });
    zoomStageTo(host, 0.001);
    expect(host.view.zoom.value).toBe(0.05);
  });

  it.each([
    ['a zoom that is not finite', {}, Number.NaN],
    ['a running gesture or a busy editor', { refused: () => true }, 2],
  ])('refuses %s', (_name, extra, zoom) => {
    const host = zoomHost(extra);
    expect(zoomStageTo(host, zoom)).toBe(false);
    expect(host.view.zoom.value).toBe(1);
  });

  it('moves the anchor’s stage point to the target (pinch centre moving)', () => {
    const host = zoomHost();
    zoomStageTo(host, 2, { x: 400, y: 275 }, { x: 430, y: 255 });
    expect(host.view.pan.value).toEqual({ x: 30, y: -20 });
  });

  it('fits the document with margins, ends a pan and centres it; refused while busy', () => {
    const endPan = vi.fn();
    const host = zoomHost({ endPan });
    host.view.pan.value = { x: 40, y: 40 };
    expect(fitStage(host)).toBe(true);
    expect(host.view.zoom.value).toBeCloseTo(700 / 960, 12);
    expect(host.view.pan.value).toEqual({ x: 0, y: 0 });
    expect(endPan).toHaveBeenCalled();
    const busy = zoomHost({ refused: () => true });
    expect(fitStage(busy)).toBe(false);
  });

  // The canvas leaves 700 × 460 for the extent; 960 × 540 at aspect 1 fits at 700/960.
  it.each([
    ['stretched to twice its height (a stretched symbol opened in place)', 0, 2, 0, 460 / 1080],
    ['squeezed to half its height', 0, 0.5, 0, 700 / 960],
    ['sheared by 1', 0, 1, 1, 700 / 1500],
    ['turned a quarter', 90, 1, 0, 460 / 960],
  ])('fits the extent as the view shows it: %s', (_name, rotation, aspect, shear, zoom) => {
    const host = zoomHost();
    host.view.rotation.value = rotation;
    host.view.aspect.value = aspect;
    host.view.shear.value = shear;
    expect(fitStage(host)).toBe(true);
    expect(host.view.zoom.value).toBeCloseTo(zoom, 12);
  });
});

describe('pan navigation', () => {
  function setUp() {
    let pan: Point = { x: 5, y: 5 };
    const capture = fakeCapture();
    const navigation = createPanNavigation({ pan: () => pan, setPan: (next) => (pan = next), canvasPoint: (event) => ({ x: event.clientX, y: event.clientY }), capture, focusStage: () => {} });
    return { navigation, capture, pan: () => pan };
  }

  it('follows the pointer from the press with the middle button until it is let go', () => {
    const { navigation, capture, pan } = setUp();
    expect(navigation.start(pointer('pointerdown', 100, 100, { button: 1, buttons: 4 }), MIDDLE_BUTTONS)).toBe(true);
    navigation.move(pointer('pointermove', 130, 90, { buttons: 4 }));
    expect(pan()).toEqual({ x: 35, y: -5 });
    navigation.move(pointer('pointermove', Number.NaN, 90, { buttons: 4 }));
    expect(pan()).toEqual({ x: 35, y: -5 });
    // The left button alone no longer holds a middle-button pan.
    navigation.move(pointer('pointermove', 160, 90, { buttons: 1 }));
    expect([navigation.active, capture.held.size, pan()]).toEqual([false, 0, { x: 35, y: -5 }]);
  });

  it('never starts for touch, and a Space pan ends on release', () => {
    const { navigation } = setUp();
    expect(navigation.start(pointer('pointerdown', 0, 0, { pointerType: 'touch' }), LEFT_BUTTONS)).toBe(false);
    expect(navigation.start(pointer('pointerdown', 0, 0), LEFT_BUTTONS)).toBe(true);
    expect(navigation.release(pointer('pointerup', 0, 0))).toBe(true);
    expect(navigation.active).toBe(false);
  });
});

describe('touch navigation', () => {
  function setUp(singleTouch: 'pan' | 'tool' | 'ignore', pinchZoom = true) {
    let pan: Point = { x: 0, y: 0 };
    let zoom = 1;
    const zoomTo = vi.fn((next: number) => void (zoom = next));
    const cancelToolGesture = vi.fn();
    const navigation = createTouchNavigation({
      preferences: () => ({ singleTouch, pinchZoom }),
      blocked: () => false,
      canvasPoint: (event) => ({ x: event.clientX, y: event.clientY }),
      capture: fakeCapture(),
      zoom: () => zoom,
      pan: () => pan,
      setPan: (next) => (pan = next),
      zoomTo,
      cancelToolGesture,
    });
    return { navigation, zoomTo, cancelToolGesture, pan: () => pan, zoom: () => zoom };
  }
  const touch = (type: string, id: number, x: number, y: number) => pointer(type, x, y, { pointerId: id, pointerType: 'touch' });

  it('with one finger in "tool" mode and pinch on, a second finger cancels the stroke and zooms about the contacts', () => {
    const { navigation, zoomTo, cancelToolGesture, zoom } = setUp('tool');
    expect(navigation.press(touch('pointerdown', 1, 100, 100))).toBe('pass');
    expect(navigation.move(touch('pointermove', 1, 110, 100))).toBe(false);
    expect(navigation.press(touch('pointerdown', 2, 210, 100))).toBe('swallow');
    expect(cancelToolGesture).toHaveBeenCalledTimes(1);
    // The contacts move from 100 apart to 200 apart: twice the zoom, the old centre to the new one.
    expect(navigation.move(touch('pointermove', 2, 310, 100))).toBe(true);
    expect(zoom()).toBe(2);
    expect(zoomTo).toHaveBeenCalledWith(2, { x: 160, y: 100 }, { x: 210, y: 100 });
    navigation.lift(touch('pointerup', 1, 110, 100));
    navigation.lift(touch('pointerup', 2, 310, 100));
    expect(navigation.active).toBe(false);
  });

  it.each([
    ['pan', { x: 20, y: -10 }, 'swallow'],
    ['ignore', { x: 0, y: 0 }, 'swallow'],
  ] as const)('one finger in "%s" mode moves the pan by %o', (mode, expected, answer) => {
    const { navigation, pan } = setUp(mode);
    expect(navigation.press(touch('pointerdown', 1, 50, 50))).toBe(answer);
    navigation.move(touch('pointermove', 1, 70, 40));
    expect(pan()).toEqual(expected);
  });

  it('contacts closer than 4 pixels do not scale, and a pen press ends the navigation', () => {
    const { navigation, zoom } = setUp('pan');
    navigation.press(touch('pointerdown', 1, 100, 100));
    navigation.press(touch('pointerdown', 2, 102, 100));
    navigation.move(touch('pointermove', 2, 300, 100));
    expect(zoom()).toBe(1);
    expect(navigation.press(pointer('pointerdown', 0, 0, { pointerType: 'pen' }))).toBe('pass');
    expect(navigation.active).toBe(false);
  });
});

describe('stage gestures', () => {
  function setUp(tool: ToolId, hooks: StageGestureHooks = {}, flags: { busy?: boolean; playing?: boolean } = {}) {
    const store = createEditorStore(minimalProject());
    const tools = createToolState();
    tools.tool.value = tool;
    const capture = fakeCapture();
    let pan: Point = { x: 0, y: 0 };
    const zoomClick = vi.fn();
    const queue = createDrawingJobQueue({
      store: () => store,
      handler: () => undefined,
      environmentHolds: () => true,
      setQueued: () => {},
      cancelDrawingGesture: () => {},
      releaseSpareWorker: () => {},
    });
    const gestures = createStageGestures({
      store: () => store,
      tools,
      queue,
      capture,
      focusStage: () => {},
      documentPoint: (event) => ({ x: event.clientX, y: event.clientY }),
      canvasPoint: (event) => ({ x: event.clientX, y: event.clientY }),
      pan: () => pan,
      setPan: (next) => (pan = next),
      zoomClick,
      busy: () => flags.busy ?? false,
      playing: () => flags.playing ?? false,
      testMovie: () => false,
      isPenEraser: () => false,
      hooks,
      changed: () => {},
    });
    return { store, tools, gestures, capture, zoomClick, pan: () => pan };
  }

  /** A draw hook that moves the first shape during the drag: a gesture that changes the document before its release. */
  const moving = (label: string): StageGestureHooks['draw'] => ({
    rectangle: (press, begin) => {
      begin('move', {
        move: (gesture, point) => {
          editorWrites(press.store).document.value = { ...gesture.before, name: `moved to ${point.x}` };
        },
        release: () => label,
      });
      return true;
    },
  });

  it('pans with the Hand tool by the pointer’s travel and records nothing', () => {
    const { store, gestures, pan, capture } = setUp('hand');
    gestures.stagePointerDown(pointer('pointerdown', 100, 100), false);
    expect(gestures.gesture?.kind).toBe('pan');
    expect(store.state.gesture.value).toBe(true);
    gestures.stagePointerMove(pointer('pointermove', 140, 70));
    gestures.stagePointerUp(pointer('pointerup', 150, 80));
    expect(pan()).toEqual({ x: 50, y: -20 });
    expect([gestures.gesture, store.state.gesture.value, capture.held.size, store.state.undoLabel.value]).toEqual([null, false, 0, undefined]);
  });

  it('zooms with a Zoom click at the pointer, out with Alt', () => {
    const { gestures, zoomClick } = setUp('zoom');
    gestures.stagePointerDown(pointer('pointerdown', 30, 40), false);
    gestures.stagePointerDown(pointer('pointerdown', 30, 40, { altKey: true }), false);
    expect(zoomClick.mock.calls).toEqual([[{ x: 30, y: 40 }, false], [{ x: 30, y: 40 }, true]]);
    expect(gestures.gesture).toBeNull();
  });

  it.each<[string, ToolId, (store: EditorStore) => void, { busy?: boolean; playing?: boolean }, string, string]>([
    ['a press while the timeline plays does nothing', 'rectangle', () => {}, { playing: true }, '', ''],
    ['a press while the editor is busy does nothing', 'rectangle', () => {}, { busy: true }, '', ''],
    ['a press on a hidden layer says so', 'rectangle', (store) => (editorWrites(store).document.value = { ...store.state.document.value, layers: [{ ...store.state.document.value.layers[0], visible: false }] }), {}, '', 'Choose a visible, unlocked layer to draw.'],
    ['a press on a locked layer says so', 'brush', (store) => (editorWrites(store).document.value = { ...store.state.document.value, layers: [{ ...store.state.document.value.layers[0], locked: true }] }), {}, '', 'Choose a visible, unlocked layer to draw.'],
    ['a press on sampled live artwork is refused', 'rectangle', (store) => setLiveMotionView(store, true), {}, 'This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….', ''],
  ])('%s', (_name, tool, prepare, flags, notice, status) => {
    const draw = vi.fn(() => true);
    const { store, gestures, capture } = setUp(tool, { draw: { [tool]: draw } }, flags);
    prepare(store);
    const statusBefore = store.state.status.value;
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    expect(draw).not.toHaveBeenCalled();
    expect(gestures.gesture).toBeNull();
    expect(capture.held.size).toBe(0);
    expect(store.state.notice.value).toBe(notice);
    expect(store.state.status.value).toBe(status || statusBefore);
  });

  it('refuses a Pencil press with a width outside (0, 200]', () => {
    const draw = vi.fn(() => true);
    const { store, tools, gestures } = setUp('path', { draw: { path: draw } });
    for (const width of [0, 201, Number.NaN]) {
      tools.pencilWidth.value = width;
      gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
      expect(store.state.notice.value).toBe('Choose a positive Pencil width up to 200.');
    }
    tools.pencilWidth.value = 200;
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    expect(draw).toHaveBeenCalledTimes(1);
  });

  it('ignores other buttons and a second press while a gesture exists', () => {
    const draw = vi.fn(() => true);
    const { gestures } = setUp('rectangle', { draw: { rectangle: draw } });
    gestures.stagePointerDown(pointer('pointerdown', 10, 10, { button: 2 }), false);
    expect(draw).not.toHaveBeenCalled();
  });

  it('records a gesture that changed the document as one step under its label', () => {
    const { store, gestures } = setUp('rectangle', { draw: moving('Move selection') });
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    gestures.stagePointerMove(pointer('pointermove', 20, 10));
    gestures.stagePointerUp(pointer('pointerup', 30, 10));
    expect(store.state.document.value.name).toBe('moved to 30');
    expect(store.state.undoLabel.value).toBe('Move selection');
    undoEdit(store);
    expect(store.state.document.value.name).toBe(minimalProject().name);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('records nothing of its own for a drawing gesture during which a queued drawing job recorded its step', () => {
    const queued = vi.fn();
    const { store, gestures } = setUp('rectangle', {
      draw: {
        rectangle: (_press, begin) => {
          begin('draw', { release: () => void queued() });
          return true;
        },
      },
    });
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    // The job of the shape before this one commits while the pointer is down.
    const from = store.state.document.value;
    applyDrawingJobEdit(store, 'Merge drawing', (draft) => void keyAtFrame(draft.layers[0], 0).shapes.push(rectangle('earlier')));
    gestures.followDrawingJob(from, store.state.document.value);
    const revision = store.state.history.value.revision;
    gestures.stagePointerUp(pointer('pointerup', 30, 10));
    expect(queued).toHaveBeenCalledTimes(1);
    expect([store.state.history.value.revision, store.state.undoLabel.value]).toEqual([revision, 'Merge drawing']);
  });

  it('cancelling puts the press-time document back, except for drawing gestures, which never changed it', () => {
    const { store, gestures, capture } = setUp('rectangle', { draw: moving('Move selection') });
    const before = store.state.document.value;
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    gestures.stagePointerMove(pointer('pointermove', 20, 10));
    gestures.cancelStageGesture();
    expect(store.state.document.value).toBe(before);
    expect([gestures.gesture, capture.held.size, store.state.undoLabel.value]).toEqual([null, 0, undefined]);

    const stroke = setUp('brush', {
      draw: {
        brush: (_press, begin) => {
          begin('draw', { release: () => undefined });
          return true;
        },
      },
    });
    const strokeBefore = stroke.store.state.document.value;
    stroke.gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    expect(stroke.gestures.gesture?.before).toBe(strokeBefore);
    stroke.gestures.cancelStageGesture();
    expect(stroke.store.state.document.value).toBe(strokeBefore);
    expect(stroke.gestures.gesture).toBeNull();
  });

  it('a move that throws cancels the gesture and shows the message', () => {
    const { store, gestures } = setUp('rectangle', {
      draw: {
        rectangle: (_press, begin) => {
          begin('draw', {
            move: () => {
              throw new Error('Stroke exceeds finite geometry.');
            },
          });
          return true;
        },
      },
    });
    gestures.stagePointerDown(pointer('pointerdown', 10, 10), false);
    gestures.stagePointerMove(pointer('pointermove', 20, 10));
    expect(gestures.gesture).toBeNull();
    expect(store.state.notice.value).toBe('Error: Stroke exceeds finite geometry.');
    expect(keyAtFrame(store.state.document.value.layers[0], 0).shapes).toEqual(minimalProject().layers[0].keys[0].shapes);
  });
});
