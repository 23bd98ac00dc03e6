import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import type { MotionPath } from '../document/motionPath';
import { twoSquareTracks } from './fixtures/trajectoryTracks';
import type { SampledSelectionContext } from '../motion/sampledCapture';
import { prepareSampledStage } from './sampledStage';
import { locateSelectionCubicControl, openSampledTrajectoryContext } from './sampledTrajectories';
import { createTrajectoryDrag, type TrajectoryPointer } from '../motion/sampledTrajectoryDrag';
import type { CubicField } from '../motion/selectionTrajectoryRoutes';
import { createSampledTrajectoryPanel } from './sampledTrajectoryPanel';

/** Document (0, 0) shows at client (50, 100); one CSS pixel is one document unit. */
const VIEW = { origin: { x: 50, y: 100 }, zoom: 1, width: 400, height: 300, left: 0, top: 0, cssWidth: 400, cssHeight: 300 };
const at = (x: number, y: number, extra: Partial<TrajectoryPointer> = {}): TrajectoryPointer => ({ pointerId: 1, button: 0, clientX: 50 + x, clientY: 100 + y, shiftKey: false, ...extra });

function harness(path?: MotionPath, authoring = false) {
  const store: EditorStore = createEditorStore(twoSquareTracks(path));
  const errors: string[] = [];
  const frames: (() => void)[] = [];
  const screen: { view: typeof VIEW; target: { layerId: string; role: 'start' | 'end' } } = { view: VIEW, target: { layerId: 'a', role: 'start' } };
  const selection = (): SampledSelectionContext => {
    const seen = store.state.document.peek();
    return {
      frame: 5,
      revision: 0,
      stamp: 'stage',
      snapshot: () => structuredClone(seen),
      sample: (candidate, frame) => prepareSampledStage(candidate, frame, false),
      validate() {
        if (store.state.document.peek() !== seen) throw new Error('The original sampled selection context changed. Select it again.');
      },
    };
  };
  const stamp = () => JSON.stringify(store.state.document.peek());
  const open = () => openSampledTrajectoryContext(selection(), () => ({ stamp: stamp(), project: store.state.document.peek() }))!;
  const panel = createSampledTrajectoryPanel({
    store: () => store,
    openSelectionContext: selection,
    stageStamp: stamp,
    pending: () => false,
    editor: {
      store: () => store,
      selectionSetOpen: () => true,
      leaveSampledStage: () => {},
      chooseSelectTool: () => {},
      selectAcrossLayers: () => {},
      clearError: () => {},
      blocked: () => false,
      signature: () => '',
    },
    announce: () => {},
    showError: (error) => void errors.push((error as Error).message),
    clearError: () => {},
    cancelGesture: () => void drag.cancel(),
  });
  const drag = createTrajectoryDrag({
    panel,
    enabled: () => true,
    authoring: () => authoring,
    target: () => screen.target,
    view: () => screen.view,
    locate: (layerId, role, pointer) => locateSelectionCubicControl(open(), panel.choice.peek()!.units, layerId, role, () => {}, pointer),
    capture: () => {},
    release: () => {},
    error: (error) => void errors.push((error as Error).message),
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => {},
  });
  panel.toggleUnit({ layerId: 'a', shapeId: 'p' }, true);
  panel.toggleUnit({ layerId: 'b', shapeId: 'q' }, true);
  panel.setDraft('b', 'endY', 30);
  const a = (field: CubicField) => panel.drafts.peek()[0][field];
  const flush = () => frames.splice(0).forEach((run) => run());
  return { store, panel, drag, errors, a, flush, screen };
}

describe('dragging a whole-track control circle', () => {
  it('moves the offset with the pointer, previews once per frame and keeps the proposal on release', () => {
    const h = harness();
    expect(h.drag.down(at(3, 4))).toBe(true);
    h.drag.move(at(3, -36));
    h.drag.move(at(13, -36));
    expect([h.a('startX'), h.a('startY')]).toEqual([10, -40]);
    expect(h.panel.proposal.peek()).toBeNull();
    h.flush();
    expect(h.panel.proposal.peek()).not.toBeNull();
    h.drag.up(at(13, -36));
    expect([h.drag.dragging, h.panel.proposal.peek() !== null, h.store.state.undoLabel.value]).toEqual([false, true, undefined]);
  });

  it.each<[string, TrajectoryPointer, [number, number]]>([
    ['keeps x when Shift is held and x moves further', at(30, -20, { shiftKey: true }), [30, 0]],
    ['keeps y when Shift is held and y moves further', at(10, -20, { shiftKey: true }), [0, -20]],
    ['keeps x on a Shift tie', at(-20, 20, { shiftKey: true }), [-20, 0]],
  ])('%s', (_name, pointer, offset) => {
    const h = harness();
    h.drag.down(at(0, 0));
    h.drag.move(pointer);
    expect([h.a('startX'), h.a('startY')]).toEqual(offset);
  });

  it('ignores a press farther than 9 CSS pixels and puts the offsets back after a release without displacement', () => {
    const h = harness();
    expect(h.drag.down(at(7, 7))).toBe(false);
    h.panel.setDraft('a', 'startX', 25);
    expect(h.drag.down(at(0, 0))).toBe(true);
    expect(h.a('startX')).toBe(0);
    h.drag.up(at(0, 0));
    expect([h.a('startX'), h.panel.proposal.peek(), h.errors]).toEqual([25, null, []]);
    // A drag that comes back to its press before the release edits nothing either.
    h.drag.down(at(0, 0));
    h.drag.move(at(0, -30));
    h.flush();
    h.drag.move(at(0, 0));
    h.drag.up(at(0, 0));
    expect([h.a('startX'), h.a('startY'), h.panel.proposal.peek()]).toEqual([25, 0, null]);
  });

  it('refuses a press on a circle covered by another track’s artwork', () => {
    // The start control sits at (55, 55), inside square "q" of track "b" at frame 5.
    const h = harness({ startX: 55, startY: 55, endX: 0, endY: 0 });
    expect(h.drag.down(at(55, 55))).toBe(false);
    expect(h.errors).toEqual(['Foreground artwork owns this cubic control position.']);
  });

  it('a view check keeps a drag whose canvas stayed put and cancels one whose canvas moved, saying why', () => {
    const h = harness();
    h.panel.setDraft('a', 'startX', 25);
    h.drag.down(at(0, 0));
    h.drag.move(at(0, -30));
    h.drag.checkView();
    expect([h.drag.dragging, h.errors]).toEqual([true, []]);
    h.screen.view = { ...VIEW, top: VIEW.top + 12 };
    h.drag.checkView();
    expect([h.drag.dragging, h.a('startX'), h.a('startY'), h.errors]).toEqual([false, 25, 0, ['The original sampled selection view changed.']]);
  });

  it.each<[string, (screen: ReturnType<typeof harness>['screen']) => void, string]>([
    ['the chosen control changed', (screen) => void (screen.target = { layerId: 'a', role: 'end' }), 'The sampled selection target was superseded.'],
    ['the canvas moved', (screen) => void (screen.view = { ...VIEW, left: VIEW.left + 4 }), 'The original sampled selection view changed.'],
  ])('refuses a release after %s, restoring the offsets and publishing nothing', (_name, change, error) => {
    const h = harness(undefined, true);
    h.drag.down(at(0, 0));
    h.drag.move(at(0, -40));
    change(h.screen);
    h.drag.up(at(0, -40));
    expect([h.drag.dragging, h.a('startY'), h.errors, h.store.state.undoLabel.value]).toEqual([false, 0, [error], undefined]);
  });

  it('publishes on release with authoring on', () => {
    const h = harness(undefined, true);
    h.drag.down(at(0, 0));
    h.drag.move(at(0, -40));
    h.drag.up(at(0, -40));
    expect(h.store.state.undoLabel.value).toBe('Edit sampled selection trajectories');
    expect(h.store.state.document.value.layers[0].motionSpans![0].path).toEqual({ startX: 0, startY: -40, endX: 0, endY: 0 });
  });
});
