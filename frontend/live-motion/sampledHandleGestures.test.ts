import { computed, signal } from '@preact/signals';
import { afterEach, describe, expect, it } from 'vitest';
import { cos, radians, sin } from '../base/deterministicMath';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { movingGroup, movingSquare, twoTracks } from './fixtures/promotionTracks';
import { createSampledHandleGestures, type SampledHandleGestures, type SampledPointer, type SampledSetRow } from './sampledHandleGestures';
import { promoteSampledPose } from '../motion/sampledPosePromotion';
import { createSampledPoseCommands, type SampledPoseDragMemo, type SampledPoseKind, type SampledPosePick } from './sampledPoseCommands';
import { prepareSampledStage } from './sampledStage';

/**
 * The stage at frame 4 shown at zoom 2 with the document origin at (100, 100) of a 400 × 400 canvas box
 * at the top left of the page. The root square (or the group's first member) covers x 40–50, y 0–10,
 * so its pivot (45, 5) is at canvas (190, 110) and the rotation knob 32 pixels above, at (190, 78).
 */
function harness(project: Project = movingSquare(), groups = false) {
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const shown = signal(true);
  const options = signal({ multiple: false, groups });
  const picked = signal<SampledPosePick | null>(groups ? { stamp: 'stamp', layerId: 'track', shapeId: 'm0', groupId: 'g', shapeIds: ['m0', 'm1'] } : { stamp: 'stamp', layerId: 'track', shapeId: 's' });
  const policy = signal(0);
  const sessionOpen = signal<(() => void) | null>(null);
  const presentation = computed(() => ({ stamp: 'stamp', ...prepareSampledStage(store.state.document.value, 4, groups) }));
  const errors: string[] = [];
  const frames: (() => void)[] = [];
  const captured = new Set<number>();
  const rows: SampledSetRow[] = [];
  const resample: { frame: number | null } = { frame: null };
  const canvas = {
    focus: () => {},
    setPointerCapture: (id: number) => void captured.add(id),
    releasePointerCapture: (id: number) => void captured.delete(id),
    hasPointerCapture: (id: number) => captured.has(id),
  };
  const commands = createSampledPoseCommands({
    store: () => store,
    stage: { shown, options, pick: picked, presentation, handleSessionOpen: computed(() => sessionOpen.value !== null), leave: () => (shown.value = false), listen: () => () => {} },
    blocked: () => false,
    playing: () => false,
    sample: (candidate, frame) => prepareSampledStage(candidate, frame, groups),
    showError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
  });
  const gestures = createSampledHandleGestures({
    store: () => store,
    stage: {
      shown,
      options,
      pick: picked,
      presentation,
      policy,
      openHandleSession: (cancel) => {
        sessionOpen.value = cancel;
        return { close: () => void (sessionOpen.value = null) };
      },
      pickSampledStageUnit: (layerId, shapeId) => (picked.value = { stamp: 'stamp', layerId, shapeId }),
      clearPick: () => (picked.value = null),
    },
    commands,
    setRows: () => rows,
    canvas: () => canvas,
    view: () => ({ origin: { x: 100, y: 100 }, zoom: 2, width: 400, height: 400, left: 0, top: 0, cssWidth: 400, cssHeight: 400 }),
    blocked: () => false,
    rotationSnap: () => 0,
    mergeLayer: () => false,
    sample: (candidate, frame, _groups, basis) => prepareSampledStage(candidate, resample.frame ?? frame, groups, undefined, basis),
    showError: (error) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
    repaint: () => {},
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => {},
  });
  const stops = [commands.install(), gestures.install()];
  const pointer = (x: number, y: number, extra: Partial<SampledPointer> = {}): SampledPointer => ({
    pointerId: 1,
    pointerType: 'mouse',
    isPrimary: true,
    button: 0,
    clientX: x,
    clientY: y,
    shiftKey: false,
    preventDefault: () => {},
    ...extra,
  });
  const flush = () => frames.splice(0).forEach((run) => run());
  return { store, commands, gestures, picked, options, rows, resample, errors, pointer, flush, stop: () => stops.forEach((stop) => stop()) };
}

type Harness = ReturnType<typeof harness>;
let open: Harness | null = null;
const make = (project?: Project, groups = false) => (open = harness(project, groups));
afterEach(() => {
  open?.gestures.dispose();
  open?.stop();
  open = null;
});

describe('a press on the sampled stage', () => {
  it.each<[string, SampledPoseKind | null, { x: number; y: number }, Partial<SampledPointer>, string | null, boolean]>([
    ['on the picked root with no option fills the move drafts', null, { x: 190, y: 110 }, {}, 'move', true],
    ['on the rotation knob starts a rotation', 'rotation', { x: 190, y: 78 }, {}, 'rotation', true],
    ['9 pixels from the knob still hits it', 'rotation', { x: 199, y: 78 }, {}, 'rotation', true],
    ['9.5 pixels from the knob misses it and empty stage clears the pick', 'rotation', { x: 199.5, y: 78 }, {}, null, false],
    ['on the artwork with the rotation option picks nothing new and starts nothing', 'rotation', { x: 190, y: 110 }, {}, null, true],
    ['with a pen starts the same rotation', 'rotation', { x: 190, y: 78 }, { pointerType: 'pen' }, 'rotation', true],
    ['with the secondary button starts nothing', null, { x: 190, y: 110 }, { button: 2 }, null, true],
    ['of a non-primary pointer starts nothing', null, { x: 190, y: 110 }, { isPrimary: false }, null, true],
    ['outside the document clears the pick', null, { x: 50, y: 50 }, {}, null, false],
  ])('%s', (_name, option, at, extra, kind, keepsPick) => {
    const h = make();
    if (option) h.gestures.setDragOption(option, true);
    h.gestures.down(h.pointer(at.x, at.y, extra));
    expect(h.gestures.gesture.peek()?.part.kind ?? null).toBe(kind);
    expect(h.picked.peek() !== null).toBe(keepsPick);
  });

  // The square's "se" scale handle (50, 10) is at canvas (200, 120), its "skew-e" diamond (50, 5) at (200, 110).
  it.each<[SampledPoseKind, { x: number; y: number }, string]>([
    ['rotation', { x: 190, y: 78 }, 'The original sampled rotation handle changed.'],
    ['scale', { x: 200, y: 120 }, 'The original sampled scale handle changed.'],
    ['skew', { x: 200, y: 110 }, 'The original sampled skew handle changed.'],
  ])('a press on a %s handle the document no longer puts there is refused', (kind, at, error) => {
    const h = make();
    h.gestures.setDragOption(kind, true);
    // A fresh sample no longer agrees with the one the stage shows (it finds the square of frame 5).
    h.resample.frame = 5;
    h.gestures.down(h.pointer(at.x, at.y));
    expect([h.gestures.gesture.peek(), h.errors]).toEqual([null, [error]]);
  });

  it('a press on another sampled choice picks it instead of dragging', () => {
    const h = make();
    h.picked.value = null;
    h.gestures.down(h.pointer(190, 110));
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.picked.peek()).toMatchObject({ layerId: 'track', shapeId: 's' });
  });
});

describe('a press with "Select multiple units" on', () => {
  /** A set row that takes presses of the listed pointers and logs what reaches it. */
  const row = (name: string, log: string[], takes: number[], running = false): SampledSetRow => ({
    down: (event) => (log.push(`${name} down ${event.pointerId}`), takes.includes(event.pointerId)),
    move: (event) => void log.push(`${name} move ${event.pointerId}`),
    up: (event) => void log.push(`${name} up ${event.pointerId}`),
    cancel: () => (log.push(`${name} cancel`), running),
    checkView: () => void log.push(`${name} checkView`),
  });

  it.each<[string, (h: Harness) => void, string[]]>([
    ['goes to the rows in order; the row that takes it gets its moves and release, the next row is not tried', (h) => {
      h.gestures.down(h.pointer(190, 110));
      h.gestures.move(h.pointer(200, 110), false);
      h.gestures.move(h.pointer(200, 110), true);
      h.gestures.move(h.pointer(210, 110), false);
    }, ['circle down 1', 'skew down 1', 'skew move 1', 'skew up 1']],
    ['of a second pointer the dragging row refuses leaves that row the moves of its own', (h) => {
      h.gestures.down(h.pointer(190, 110));
      h.gestures.down(h.pointer(150, 110, { pointerId: 2 }));
      h.gestures.move(h.pointer(200, 110), true);
    }, ['circle down 1', 'skew down 1', 'circle down 2', 'skew down 2', 'move down 2', 'skew up 1']],
    ['a moved view lets the dragging row say so, then cancels every row', (h) => {
      h.gestures.down(h.pointer(190, 110));
      h.gestures.checkView();
      h.gestures.move(h.pointer(200, 110), false);
    }, ['circle down 1', 'skew down 1', 'skew checkView', 'circle cancel', 'skew cancel', 'move cancel']],
  ])('%s', (_name, act, log) => {
    const h = make();
    const calls: string[] = [];
    h.rows.push(row('circle', calls, []), row('skew', calls, [1]), row('move', calls, []));
    h.options.value = { multiple: true, groups: false };
    act(h);
    expect(calls).toEqual(log);
    expect(h.gestures.gesture.peek()).toBeNull();
  });

  it('never starts a drag of the single picked unit, and a cancel answers whether a row was dragging', () => {
    const h = make();
    const calls: string[] = [];
    h.rows.push(row('move', calls, [], true));
    h.options.value = { multiple: true, groups: false };
    h.gestures.down(h.pointer(190, 110));
    expect([h.gestures.gesture.peek(), h.picked.peek()?.shapeId]).toEqual([null, 's']);
    expect(h.gestures.cancel()).toBe(true);
  });
});

describe('dragging a sampled pose handle', () => {
  it('a plain root move fills the offsets by zoom and leaves no proposal or edit on release', () => {
    const h = make();
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(210, 100, { shiftKey: true }), false);
    expect(h.commands.drafts.peek()).toMatchObject({ x: 10, y: -5 });
    h.gestures.move(h.pointer(210, 100), true);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.commands.drafts.peek()).toMatchObject({ x: 10, y: -5 });
    expect(h.commands.proposal.peek()).toBeNull();
    expect(h.store.state.undoLabel.value).toBeUndefined();
  });

  it('a group move honours Shift and, without release authoring, leaves the proposal of the final offsets', () => {
    const h = make(movingGroup(2), true);
    h.gestures.setDragOption('move', true);
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(230, 104, { shiftKey: true }), false);
    expect(h.commands.drafts.peek()).toMatchObject({ x: 20, y: 0 });
    h.flush();
    expect(h.gestures.pose.peek()).not.toBeNull();
    h.gestures.move(h.pointer(230, 104, { shiftKey: true }), true);
    expect(h.commands.proposal.peek()).toMatchObject({ kind: 'move', x: 20, y: 0 });
    expect(h.store.state.undoLabel.value).toBeUndefined();
  });

  it.each<[string, boolean, SampledPoseKind, string]>([
    ['a root rotation', false, 'rotation', 'Promote and rotate sampled stage pose'],
    ['a group rotation', true, 'rotation', 'Promote and rotate sampled group on release'],
  ])('the release of %s authors one undo step', (_name, groups, kind, label) => {
    const h = make(groups ? movingGroup(2) : movingSquare(), groups);
    h.gestures.setDragOption(kind, true);
    const pivot = groups ? h.gestures.handles().rotation!.center : { x: 190, y: 110 };
    const knob = h.gestures.handles().rotation!.knob;
    h.gestures.down(h.pointer(knob.x, knob.y));
    h.gestures.move(h.pointer(pivot.x + 32, pivot.y), true);
    expect(h.errors).toEqual([]);
    expect(h.store.state.undoLabel.value).toBe(label);
  });

  it('circling the pivot once and a half reads 540 degrees; one exact turn releases without an edit and restores the drafts', () => {
    const h = make();
    h.gestures.setDragOption('rotation', true);
    h.gestures.down(h.pointer(190, 78));
    const around = (degrees: number) => h.pointer(190 + 32 * sin(radians(degrees)), 110 - 32 * cos(radians(degrees)));
    for (let degrees = 30; degrees <= 540; degrees += 30) h.gestures.move(around(degrees), false);
    expect(h.commands.drafts.peek().angle).toBeCloseTo(540, 6);
    for (let degrees = 510; degrees >= 360; degrees -= 30) h.gestures.move(around(degrees), false);
    h.gestures.move(around(360), true);
    expect(h.store.state.undoLabel.value).toBeUndefined();
    expect(h.commands.drafts.peek().angle).toBe(0);
  });

  it('typing into X offset during a drag cancels it: X keeps the typed value, Y goes back', () => {
    const h = make(movingGroup(2), true);
    h.gestures.setDragOption('move', true);
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(210, 120), false);
    h.commands.setDraft('x', 7);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.commands.drafts.peek()).toMatchObject({ x: 7, y: 0 });
  });

  it('a cancelled drag brings back the proposal that stood at the press', () => {
    const h = make(movingGroup(2), true);
    h.gestures.setDragOption('move', true);
    h.commands.setDraft('y', 5);
    h.commands.previewSampledPose('move');
    const again = h.commands.proposal.peek();
    expect(again).not.toBeNull();
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(230, 110), false);
    expect(h.commands.proposal.peek()).toBeNull();
    h.gestures.cancel();
    expect(h.commands.drafts.peek()).toMatchObject({ x: 0, y: 5 });
    expect(h.commands.proposal.peek()).toBe(again);
  });

  it('a moved document ends the drag', () => {
    const h = make();
    h.gestures.setDragOption('rotation', true);
    h.gestures.down(h.pointer(190, 78));
    h.gestures.move(h.pointer(222, 110), false);
    setCurrentFrame(h.store, 5);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.commands.drafts.peek().angle).toBe(0);
  });
});

describe('what a drag keeps between its previews', () => {
  const owner = (frame: number) => ({ layerId: 'track', shapeId: 's', start: 0, end: 10, frame, spanId: 'span', revision: 0 });
  /** The JSON text with the spans numbered in order: a split names its new span afresh each time. */
  const text = (project: Project) =>
    JSON.stringify({ ...project, layers: project.layers.map((layer) => ({ ...layer, motionSpans: layer.motionSpans?.map((span, index) => ({ ...span, id: `span ${index}` })) })) });

  /** The square with the remembered track "b" of another square above it, sampled inside its own span at frame 4. */
  const withTrackAbove = () => {
    const project = movingSquare();
    project.layers.push(twoTracks().layers[1]);
    return project;
  };

  it.each<[string, () => Project]>([
    ['alone', movingSquare],
    ['under another remembered track', withTrackAbove],
  ])('every preview of a rotation of a root %s shows the pose that a promotion of its own shows', (_name, project) => {
    const h = make(project());
    h.gestures.setDragOption('rotation', true);
    h.gestures.down(h.pointer(190, 78));
    const document = h.store.state.document.peek();
    for (const degrees of [30, 75, 130, -40]) {
      h.gestures.move(h.pointer(190 + 32 * sin(radians(degrees)), 110 - 32 * cos(radians(degrees))), false);
      h.flush();
      const angle = h.commands.drafts.peek().angle;
      expect(angle).toBeCloseTo(degrees, 6);
      expect(h.gestures.pose.peek()).toEqual(prepareSampledStage(promoteSampledPose(document, owner(4), { degrees: angle }), 4, false));
    }
    expect(h.errors).toEqual([]);
  });

  it.each<[string, (store: EditorStore) => void, number]>([
    ['the frame', (store) => setCurrentFrame(store, 5), 5],
    ['the document', (store) => void applyEdit(store, 'Rename layer', (document) => void (document.layers[0].name = 'Renamed')), 4],
  ])('a change of %s prepares everything again', (_name, change, frame) => {
    const h = make();
    const memo: SampledPoseDragMemo = { entry: null };
    const gesture = { kind: 'rotation' as const, group: false, owner: owner(4) };
    h.commands.writeDrafts({ angle: 30 });
    const first = h.commands.prepareSampledPose(['rotation'], gesture, memo);
    expect(h.commands.prepareSampledPose(['rotation'], gesture, memo).snapshot).toBe(first.snapshot);
    change(h.store);
    const again = h.commands.prepareSampledPose(['rotation'], gesture, memo);
    expect(again.snapshot).not.toBe(first.snapshot);
    expect(again.owner.frame).toBe(frame);
    expect(text(again.candidate)).toBe(text(promoteSampledPose(h.store.state.document.peek(), owner(frame), { degrees: 30 })));
  });
});
