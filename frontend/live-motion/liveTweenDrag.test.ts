import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import { setCurrentFrame, setLiveMotionView } from '../document/editorView';
import type { Layer, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { createDrawingJobQueue } from '../tools/drawingJobQueue';
import { testGestureEnvironment, testPointerEvent } from '../tools/gestureTestEnvironment';
import { createStageGestures } from '../tools/stageGestures';
import { createToolState } from '../tools/toolState';
import type { ToolId } from '../tools/toolTable';
import type { LiveStage } from './liveStage';
import { liveStageState } from './liveStageView';
import { keyMovedLiveArtwork, liveTweenDragHook } from './liveTweenDrag';

/** "Ink" moves rectangle a (10 × 10) from x 0 to x 60 over the live span 10–16; "Paper" below it holds a still rectangle. */
function tweenProject(ink: Partial<Layer> = {}): Project {
  const project = minimalProject();
  project.layers = [
    {
      id: 'ink',
      name: 'Ink',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [] },
        { frame: 10, shapes: [rectangle('a')] },
        { frame: 16, shapes: [rectangle('a', { x: 60 })] },
      ],
      liveMotionSpans: [{ id: 'ink-live', start: 10, end: 16, ease: 'linear' }],
      ...ink,
    },
    { id: 'paper', name: 'Paper', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('p', { x: 200 })] }] },
  ];
  validateProject(project);
  return project;
}

/** What the layer shows at each frame: its key there, or the live span's sample. */
function shown(project: Project, frames: number[]): Shape[][] {
  const layer = project.layers.find((entry) => entry.id === 'ink')!;
  return frames.map((frame) => {
    const span = (layer.liveMotionSpans ?? []).find((entry) => entry.start < frame && frame < entry.end);
    if (!span) return layer.keys.find((key) => key.frame === frame)!.shapes;
    const sampler = createLiveMotionSampler(project, 'ink', span);
    try {
      return sampler.sample(frame);
    } finally {
      sampler.dispose();
    }
  });
}

const position = (shapes: Shape[]) => shapes.map((shape) => [shape.id, shape.x, shape.y]);

describe('the key a live tween drag makes', () => {
  it('holds the pose shown at the frame moved by the offset, and the frames around it still show the old animation', () => {
    const project = tweenProject();
    const before = shown(project, [11, 12, 13, 14, 15]);
    const moved = keyMovedLiveArtwork(project, 0, 13, 'ink', { x: 5, y: -7 }, 'ink-right');
    const ink = moved.layers.find((layer) => layer.id === 'ink')!;
    expect(ink.keys.map((key) => key.frame)).toEqual([0, 10, 13, 16]);
    expect(ink.liveMotionSpans!.map((span) => [span.start, span.end])).toEqual([
      [10, 13],
      [13, 16],
    ]);
    expect(position(shown(moved, [13])[0])).toEqual([['a', 35, -7]]);
    // The pose at the frame is the old one plus the offset; the frames between run towards and away from it.
    const after = shown(moved, [11, 12, 13, 14, 15]);
    expect(after[2]).toEqual(before[2].map((shape) => ({ ...shape, x: shape.x + 5, y: shape.y - 7 })));
    expect(after[0][0].x).toBeGreaterThan(before[0][0].x);
    expect(after[4][0].x).toBeGreaterThan(before[4][0].x);
    expect(shown(moved, [10, 16])).toEqual(shown(project, [10, 16]));
    // The source document is left alone.
    expect(project.layers[0].keys).toHaveLength(3);
  });

  it('refuses a frame without three frames on each side of it', () => {
    expect(() => keyMovedLiveArtwork(tweenProject(), 0, 11, 'ink', { x: 5, y: 0 }, 'ink-right')).toThrow('Choose an original live track with split space on both sides.');
  });
});

/** A live stage that is ready at every frame and hits the ink layer's pose at frame 13 (x 30 to 40, y 0 to 10). */
function readyStage(store: EditorStore): void {
  const live = liveStageState(store);
  const hit = (point: { x: number; y: number }) => point.x >= 30 && point.x <= 40 && point.y >= 0 && point.y <= 10;
  live.stage.value = {
    foregroundTweenRoot: (_frame: number, point: { x: number; y: number }) => (hit(point) ? { layerId: 'ink', shapeId: 'a', roots: [rectangle('a')] } : null),
  } as unknown as LiveStage;
  live.ready.value = true;
}

function setUp(project = tweenProject(), tool: ToolId = 'select', frame = 13) {
  const store = createEditorStore(project);
  setCurrentFrame(store, frame);
  readyStage(store);
  const tools = createToolState();
  tools.tool.value = tool;
  const environment = testGestureEnvironment(store);
  const gestures = createStageGestures({
    ...environment,
    tools,
    queue: createDrawingJobQueue({ store: () => store, handler: () => undefined, environmentHolds: () => true, setQueued: () => {}, cancelDrawingGesture: () => {}, releaseSpareWorker: () => {} }),
    busy: () => false,
    hooks: { liveTweenDrag: liveTweenDragHook({ tolerance: () => 1, blocked: () => false, capture: () => {} }) },
  });
  const drag = (from: { x: number; y: number }, to: { x: number; y: number }, finish: 'release' | 'cancel' = 'release') => {
    gestures.stagePointerDown(testPointerEvent('pointerdown', from), false);
    gestures.stagePointerMove(testPointerEvent('pointermove', to));
    const painted = liveStageState(store).drag.value;
    if (finish === 'release') gestures.stagePointerUp(testPointerEvent('pointerup', to));
    else gestures.cancelStageGesture();
    return painted;
  };
  return { store, gestures, drag };
}

const inkKeys = (store: EditorStore) => store.state.document.value.layers[0].keys.map((key) => key.frame);

describe('dragging tween artwork on the stage', () => {
  it('paints the artwork moved during the drag and makes the key as one undo step', () => {
    const { store, drag } = setUp();
    const source = store.state.document.value;
    expect(drag({ x: 35, y: 5 }, { x: 45, y: 25 })).toEqual({ layerId: 'ink', ids: ['a'], offset: { x: 10, y: 20 } });
    expect(liveStageState(store).drag.value).toBeNull();
    expect(inkKeys(store)).toEqual([0, 10, 13, 16]);
    expect(position(shown(store.state.document.value, [13])[0])).toEqual([['a', 40, 20]]);
    expect([store.state.undoLabel.value, store.state.activeLayerId.value, store.state.selection.value]).toEqual(['Insert preserved live tween key', 'ink', ['a']]);
    expect(undoEdit(store)).toBe(true);
    expect(store.state.document.value).toEqual(source);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('leaves everything as it was when the drag is cancelled', () => {
    const { store, drag } = setUp();
    const source = store.state.document.value;
    drag({ x: 35, y: 5 }, { x: 45, y: 25 }, 'cancel');
    expect([store.state.document.value, store.state.undoLabel.value, liveStageState(store).drag.value]).toEqual([source, undefined, null]);
  });

  it('answers a click on the artwork in the status line with the drag that makes a key, and shows no error', () => {
    const { store, drag } = setUp();
    const source = store.state.document.value;
    setLiveMotionView(store, true);
    drag({ x: 35, y: 5 }, { x: 35, y: 5 });
    expect(store.state.document.value).toBe(source);
    expect([store.state.notice.value, store.state.status.value]).toEqual([
      '',
      'This frame lies between tween keys, so its artwork is computed from them. Drag tween artwork with Selection to create a key here.',
    ]);
  });

  it.each([
    ['another tool', 'rectangle' as ToolId, 13, {}, { x: 35, y: 5 }],
    ['a press beside the artwork', 'select' as ToolId, 13, {}, { x: 80, y: 5 }],
    ['a locked layer', 'select' as ToolId, 13, { locked: true }, { x: 35, y: 5 }],
    ['a frame too near a key', 'select' as ToolId, 11, {}, { x: 35, y: 5 }],
  ])('leaves %s to the other press steps', (_name, tool, frame, ink, from) => {
    const { store, drag } = setUp(tweenProject(ink), tool, frame);
    const source = store.state.document.value;
    expect(drag(from, { x: from.x + 10, y: from.y })).toBeNull();
    expect(inkKeys(store)).toEqual([0, 10, 16]);
    expect(store.state.document.value).toBe(source);
  });
});
