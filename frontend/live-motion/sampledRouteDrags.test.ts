import { computed, signal } from '@preact/signals';
import { afterEach, describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { PIVOT_OPTIONS, pivotedGroup, routedSquare, WAYPOINT_ROUTE } from './fixtures/sampledRoutes';
import { movingPath, movingPolygon } from './fixtures/sampledPaths';
import { createSampledHandleGestures, type RouteRow, type SampledPointer } from './sampledHandleGestures';
import type { SampledPointTwin } from './sampledNodes';
import { createSampledPointCommands, type SampledPointCommands } from './sampledPointCommands';
import { createSampledPoseCommands, type SampledPosePick } from './sampledPoseCommands';
import { createSampledRouteCommands, type RouteEdit, type SampledRouteCommands } from './sampledRouteCommands';
import { prepareSampledStage } from './sampledStage';

const ROOT_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 's' };
const GROUP_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 'm0', groupId: 'g', shapeIds: ['m0', 'm1'] };

/**
 * The stage at frame 4 shown at zoom 2 with the document origin at (100, 100) of a 400 × 400 canvas box at the
 * top left of the page: document (x, y) is at canvas (2x + 100, 2y + 100). Route and pose commands share it.
 */
function harness(project: Project, pick: SampledPosePick) {
  const groups = pick.groupId !== undefined;
  const store = createEditorStore(project);
  setCurrentFrame(store, 4);
  const shown = signal(true);
  const options = signal({ multiple: false, groups });
  const picked = signal<SampledPosePick | null>(pick);
  const sessionCancel = signal<(() => void) | null>(null);
  const presentation = computed(() => ({ stamp: 'stamp', ...prepareSampledStage(store.state.document.value, 4, groups) }));
  const stageBase = { shown, options, pick: picked, presentation, handleSessionOpen: computed(() => sessionCancel.value !== null), leave: () => (shown.value = false), listen: () => () => {} };
  const errors: string[] = [];
  const frames: (() => void)[] = [];
  const captured = new Set<number>();
  const screen = { top: 0 };
  const common = {
    store: () => store,
    blocked: () => false,
    playing: () => false,
    sample: (candidate: Project, frame: number) => prepareSampledStage(candidate, frame, groups),
    showError: (error: unknown) => void errors.push(error instanceof Error ? error.message : String(error)),
    clearError: () => void errors.splice(0),
  };
  const commands = createSampledPoseCommands({ ...common, stage: stageBase });
  const routes: SampledRouteCommands = createSampledRouteCommands({
    ...common,
    stage: stageBase,
    cancelHandleSession: () => sessionCancel.peek()?.(),
    chooseSelectTool: () => {},
    resetPoseDrafts: () => commands.resetDrafts(),
    pointDragsOff: () => points.stopDragging(),
  });
  const tools: string[] = [];
  const points = createSampledPointCommands({
    ...common,
    stage: stageBase,
    discardPoseProposal: () => commands.discardProposal(),
    chooseSubselect: () => void tools.push('subselect'),
    otherDragsOff: () => gestures.pointDragOn(),
    cancelHandleSession: () => sessionCancel.peek()?.(),
  });
  const gestures = createSampledHandleGestures({
    ...common,
    stage: {
      shown,
      options,
      pick: picked,
      presentation,
      policy: signal(0),
      openHandleSession: (cancel) => {
        sessionCancel.value = cancel;
        return { close: () => void (sessionCancel.value = null) };
      },
      pickSampledStageUnit: (layerId, shapeId) => (picked.value = { stamp: 'stamp', layerId, shapeId }),
      clearPick: () => (picked.value = null),
    },
    commands,
    routes,
    points,
    canvas: () => ({
      focus: () => {},
      setPointerCapture: (id: number) => void captured.add(id),
      releasePointerCapture: (id: number) => void captured.delete(id),
      hasPointerCapture: (id: number) => captured.has(id),
    }),
    view: () => ({ origin: { x: 100, y: 100 }, zoom: 2, width: 400, height: 400, left: 0, top: screen.top, cssWidth: 400, cssHeight: 400 }),
    rotationSnap: () => 0,
    mergeLayer: () => false,
    repaint: () => {},
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: () => {},
  });
  const stops = [commands.install(), points.install(), gestures.install()];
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
  const row = () => {
    const part = gestures.gesture.peek()?.part;
    return part?.kind === 'route' ? part.row : part?.kind === 'point' ? part.twin : (part?.kind ?? null);
  };
  return { store, routes, points, tools, gestures, picked, errors, pointer, flush, row, screen, stop: () => stops.forEach((stop) => stop()) };
}

type Harness = ReturnType<typeof harness>;
let open: Harness | null = null;
afterEach(() => {
  open?.gestures.dispose();
  open?.stop();
  open = null;
});

/** A layer above the track whose square covers document (45–55, 35–45), over the saved waypoint (50, 40). */
function covered(project: Project): Project {
  project.layers.push({ id: 'cover', name: 'cover', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('c', { x: 45, y: 35 })] }] });
  return project;
}

type Setup = (h: Harness) => void;
const waypointOne: Setup = (h) => {
  h.routes.selectWaypoints();
  h.routes.chooseWaypointNumber('1');
  h.routes.setOption('waypoint', 'drag', true);
};
const startControl: Setup = (h) => {
  h.routes.selectTrajectory();
  h.routes.setOption('trajectory', 'drag', true);
};
const rootPivot: Setup = (h) => {
  h.routes.selectPivot();
  h.routes.setOption('pivot', 'drag', true);
};

describe('a press with a route or pivot selection open', () => {
  // The waypoint (50, 40) is at canvas (200, 180); the root's start control at (100, 100); its pivot (45, 5) at (190, 110);
  // the group's start control hangs from m0 at (0, 0), its pivot (55, 5) at (210, 110).
  it.each<[string, () => Project, SampledPosePick, Setup, { x: number; y: number }, Partial<SampledPointer>, RouteRow | null, string[]]>([
    ['on the saved waypoint drags it', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, waypointOne, { x: 200, y: 180 }, {}, 'rootWaypoint', []],
    ['9 pixels from the waypoint still drags it', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, waypointOne, { x: 209, y: 180 }, {}, 'rootWaypoint', []],
    ['9.5 pixels from the waypoint goes nowhere else', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, waypointOne, { x: 209.5, y: 180 }, {}, null, []],
    ['on the waypoint with a touch starts nothing', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, waypointOne, { x: 200, y: 180 }, { pointerType: 'touch' }, null, []],
    ['on a waypoint whose drag option is off starts nothing', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, (h) => (h.routes.selectWaypoints(), h.routes.chooseWaypointNumber('1')), { x: 200, y: 180 }, {}, null, []],
    ['on the root start control drags it', () => routedSquare(), ROOT_PICK, startControl, { x: 100, y: 100 }, {}, 'rootCurve', []],
    ['on the end control while the start control is chosen starts nothing', () => routedSquare(), ROOT_PICK, startControl, { x: 300, y: 100 }, {}, null, []],
    ['on the group start control drags it', () => pivotedGroup(), GROUP_PICK, startControl, { x: 100, y: 100 }, {}, 'groupCurve', []],
    ['on the group pivot with a touch drags it', () => pivotedGroup({ m0: { x: 15, y: 5 } }), GROUP_PICK, rootPivot, { x: 210, y: 110 }, { pointerType: 'touch' }, 'groupPivot', []],
    ['on the root pivot drags it before the artwork', () => routedSquare(undefined, {}, PIVOT_OPTIONS), ROOT_PICK, rootPivot, { x: 190, y: 110 }, {}, 'pivot', []],
    ['on a waypoint after the frame moved is refused', () => routedSquare(WAYPOINT_ROUTE), ROOT_PICK, (h) => (waypointOne(h), setCurrentFrame(h.store, 5)), { x: 200, y: 180 }, {}, null, ['The original waypoint root changed.']],
    ['on the root pivot after the frame moved is refused', () => routedSquare(undefined, {}, PIVOT_OPTIONS), ROOT_PICK, (h) => (rootPivot(h), setCurrentFrame(h.store, 5)), { x: 190, y: 110 }, {}, null, ['The original pivot changed.']],
    ['on a waypoint under other artwork is refused', () => covered(routedSquare(WAYPOINT_ROUTE)), ROOT_PICK, waypointOne, { x: 200, y: 180 }, {}, null, ['Foreground artwork owns this waypoint position.']],
  ])('%s', (_name, project, pick, setup, at, extra, row, errors) => {
    const h = (open = harness(project(), pick));
    setup(h);
    expect(h.errors).toEqual([]);
    h.gestures.down(h.pointer(at.x, at.y, extra));
    expect(h.row()).toBe(row);
    expect(h.errors).toEqual(errors);
    expect(h.picked.peek()).toEqual(pick);
  });
});

describe('dragging a route or pivot marker', () => {
  it.each<[string, boolean, string | undefined, string | null]>([
    ['with release authoring on publishes one undo step', true, 'Edit sampled root waypoint on release', null],
    ['with release authoring off leaves an unapplied proposal', false, undefined, 'root-waypoint'],
  ])('a saved waypoint %s', (_name, author, label, proposal) => {
    const h = (open = harness(routedSquare(WAYPOINT_ROUTE), ROOT_PICK));
    waypointOne(h);
    h.routes.setOption('waypoint', 'author', author);
    h.gestures.down(h.pointer(200, 180));
    h.gestures.move(h.pointer(220, 170, { shiftKey: true }), false);
    expect(h.routes.waypointDrafts.peek()).toEqual({ x: 60, y: 40 });
    h.flush();
    expect(h.gestures.pose.peek()).not.toBeNull();
    h.gestures.move(h.pointer(220, 170, { shiftKey: true }), true);
    expect(h.errors).toEqual([]);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.store.state.undoLabel.value).toBe(label);
    expect(h.routes.proposal.peek()?.kind ?? null).toBe(proposal);
    const stored = h.store.state.document.peek().layers[0].motionSpans![0].path!.waypoints;
    expect(stored).toEqual(author ? [{ x: 60, y: 40 }] : [{ x: 50, y: 40 }]);
  });

  // The group's pivot (55, 5) is at canvas (210, 110), its start control at (100, 100).
  it.each<[string, () => Project, Setup, RouteEdit, { x: number; y: number }, string]>([
    ['the group pivot', () => pivotedGroup({ m0: { x: 15, y: 5 } }), rootPivot, 'pivot', { x: 210, y: 110 }, 'Promote and position sampled group pivot on release'],
    ['the group start control', () => pivotedGroup(), startControl, 'trajectory', { x: 100, y: 100 }, 'Edit sampled group cubic control on release'],
  ])('an authored release of %s publishes one undo step', (_name, project, setup, edit, at, label) => {
    const h = (open = harness(project(), GROUP_PICK));
    setup(h);
    h.routes.setOption(edit, 'author', true);
    h.gestures.down(h.pointer(at.x, at.y));
    h.gestures.move(h.pointer(at.x + 20, at.y), true);
    expect(h.errors).toEqual([]);
    expect(h.store.state.undoLabel.value).toBe(label);
  });

  it('the start control follows the pointer from its saved offset and proposes the new route', () => {
    const h = (open = harness(routedSquare(), ROOT_PICK));
    startControl(h);
    h.gestures.down(h.pointer(100, 100));
    h.gestures.move(h.pointer(110, 140), true);
    expect(h.errors).toEqual([]);
    expect(h.routes.cubicDrafts.peek()).toEqual({ startX: 5, startY: 20, endX: 0, endY: 0 });
    expect(h.routes.proposal.peek()?.kind).toBe('root-trajectory');
  });

  it('a release back on the saved position cancels and brings back the drafts and the earlier proposal', () => {
    const h = (open = harness(routedSquare(undefined, {}, PIVOT_OPTIONS), ROOT_PICK));
    rootPivot(h);
    h.routes.setPivotDraft('x', 60);
    h.routes.preview('pivot');
    const earlier = h.routes.proposal.peek();
    expect(earlier).not.toBeNull();
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(200, 110), false);
    expect(h.routes.pivotDrafts.peek()).toEqual({ x: 50, y: 5 });
    h.gestures.move(h.pointer(190, 110), true);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.routes.pivotDrafts.peek()).toEqual({ x: 60, y: 5 });
    expect(h.routes.proposal.peek()).toBe(earlier);
  });

  it('a refused root pivot release shows why and restores the drafts the drag changed', () => {
    // Without pivot interpolation in the recipe the moved pivot breaks the span from the promoted key.
    const h = (open = harness(routedSquare(), ROOT_PICK));
    rootPivot(h);
    h.routes.setOption('pivot', 'author', true);
    const before = h.routes.pivotDrafts.peek();
    h.gestures.down(h.pointer(190, 110));
    h.gestures.move(h.pointer(200, 120), true);
    expect(h.errors).toEqual(['Motion endpoints must contain the same ordered artwork, differing only in the enabled motion properties.']);
    expect(h.store.state.undoLabel.value).toBeUndefined();
    expect(h.routes.pivotDrafts.peek()).toEqual(before);
  });

  it('typing into a route draft during a drag cancels it and keeps the typed value', () => {
    const h = (open = harness(routedSquare(WAYPOINT_ROUTE), ROOT_PICK));
    waypointOne(h);
    h.gestures.down(h.pointer(200, 180));
    h.gestures.move(h.pointer(220, 200), false);
    h.routes.setWaypointDraft('x', 7);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect(h.routes.waypointDrafts.peek()).toEqual({ x: 7, y: 40 });
  });
});

const PATH_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 'p' };
const POLYGON_PICK: SampledPosePick = { stamp: 'stamp', layerId: 'track', shapeId: 'c' };

/** A layer above the track whose 10 × 10 square covers document (42–52, -8–2): the path's second anchor and its "in" handle. */
function coveredPath(): Project {
  const project = movingPath();
  project.layers.push({ id: 'cover', name: 'cover', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('q', { x: 42, y: -8 })] }] });
  return project;
}

type PointSetup = (points: SampledPointCommands) => void;
const secondAnchor: PointSetup = (points) => (points.twins.node.select(2), points.twins.node.setOption('drag', true));
const inHandle: PointSetup = (points) => (points.twins.tangent.select(2), points.twins.tangent.chooseHandle('in'), points.twins.tangent.setOption('drag', true));
const secondRingCorner: PointSetup = (points) => (points.twins['compound-anchor'].select(2, 1), points.twins['compound-anchor'].setOption('drag', true));

describe('a press with an anchor or handle drag on', () => {
  // At frame 4 the path's anchors (40, 0), (50, 0), (60, 0) are at canvas (180, 100), (200, 100), (220, 100); the second
  // anchor's handles (45, -5) and (55, 5) at (190, 90) and (210, 110). The polygon's outer ring has (80, 0) at (260, 100);
  // its filled band holds (45, 35) at (190, 170), 14 pixels from the nearest anchor.
  it.each<[string, () => Project, SampledPosePick, PointSetup, { x: number; y: number }, SampledPointTwin | 'move' | null, string, string[]]>([
    ['on the chosen anchor drags it', movingPath, PATH_PICK, secondAnchor, { x: 200, y: 100 }, 'node', 'node 2', []],
    ['9 pixels from the chosen anchor still drags it', movingPath, PATH_PICK, secondAnchor, { x: 200, y: 109 }, 'node', 'node 2', []],
    ['9.5 pixels from every anchor goes on to the stage, whose empty space clears the pick', movingPath, PATH_PICK, secondAnchor, { x: 200, y: 109.5 }, null, '', []],
    ['on another anchor picks it and drags nothing', movingPath, PATH_PICK, secondAnchor, { x: 220, y: 100 }, null, 'node 3', []],
    ['on an anchor whose drag option is off moves the picked artwork instead', movingPath, PATH_PICK, (p) => p.twins.node.select(2), { x: 200, y: 100 }, 'move', 'node 2', []],
    ['on the picked artwork away from the points with an anchor drag on starts nothing', movingPolygon, POLYGON_PICK, secondRingCorner, { x: 190, y: 170 }, null, 'compound-anchor 2', []],
    ['on the chosen handle drags it', movingPath, PATH_PICK, inHandle, { x: 190, y: 90 }, 'tangent', 'tangent in', []],
    ['on the other handle of the node picks it', movingPath, PATH_PICK, inHandle, { x: 210, y: 110 }, null, 'tangent out', []],
    ['on a compound anchor drags it', movingPolygon, POLYGON_PICK, secondRingCorner, { x: 260, y: 100 }, 'compound-anchor', 'compound-anchor 2', []],
    ['on an anchor under other artwork still drags it', coveredPath, PATH_PICK, secondAnchor, { x: 200, y: 100 }, 'node', 'node 2', []],
    ['on a handle under other artwork is refused', coveredPath, PATH_PICK, inHandle, { x: 190, y: 90 }, null, 'tangent in', ['Foreground artwork owns this tangent position.']],
  ])('%s', (_name, project, pick, setup, at, row, chosen, errors) => {
    const h = (open = harness(project(), pick));
    setup(h.points);
    h.gestures.down(h.pointer(at.x, at.y));
    expect(h.row()).toBe(row);
    expect(h.errors).toEqual(errors);
    const twin = (['node', 'tangent', 'compound-anchor'] as const).find((kind) => h.points.twins[kind].selection.peek() !== null);
    const selection = twin && h.points.twins[twin].selection.peek()!;
    expect(selection ? `${twin} ${selection.part ?? selection.index + 1}` : '').toBe(chosen);
    expect(h.picked.peek()).toEqual(chosen === '' ? null : pick);
  });
});

describe('dragging an anchor or handle', () => {
  it('follows the pointer, previews once per frame and leaves the proposal of the final point', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    const node = h.points.twins.node;
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(200, 104), false);
    h.gestures.move(h.pointer(201, 108, { shiftKey: true }), false);
    expect([node.drafts.peek(), h.gestures.pose.peek()]).toEqual([{ x: 50, y: 4 }, null]);
    h.flush();
    expect(h.gestures.pose.peek()?.rendered[0].nodes![1]).toEqual({ x: 10, y: 4, in: { x: 5, y: -1 }, out: { x: 15, y: 9 } });
    h.gestures.move(h.pointer(200, 108), true);
    expect(h.errors).toEqual([]);
    expect([h.gestures.gesture.peek(), node.proposal.peek()?.drafts, h.store.state.undoLabel.value]).toEqual([null, { x: 50, y: 4 }, undefined]);
  });

  it('with release authoring on publishes one undo step and subselects the anchor', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    h.points.twins.node.setOption('author', true);
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(200, 108), true);
    expect(h.errors).toEqual([]);
    expect([h.store.state.undoLabel.value, h.tools]).toEqual(['Promote and position sampled node on release', ['subselect']]);
  });

  it('switching release authoring during a drag cancels it and restores the drafts', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    const node = h.points.twins.node;
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(200, 108), false);
    node.setOption('author', true);
    expect([h.gestures.gesture.peek(), node.drafts.peek()]).toEqual([null, { x: 50, y: 0 }]);
  });

  it('a release back on the saved point cancels and brings back the drafts and the earlier proposal', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    const node = h.points.twins.node;
    node.setDraft('y', 3);
    node.preview();
    const earlier = node.proposal.peek();
    expect(earlier).not.toBeNull();
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(200, 110), false);
    h.gestures.move(h.pointer(200, 100), true);
    expect(h.gestures.gesture.peek()).toBeNull();
    expect([node.drafts.peek(), node.proposal.peek()]).toEqual([{ x: 50, y: 3 }, earlier]);
  });

  it('a release after the canvas moved on the page is refused with the drag\'s own sentence and restores the drafts', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    h.points.twins.node.setOption('author', true);
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(200, 108), false);
    h.screen.top = 6;
    h.gestures.move(h.pointer(200, 114), true);
    expect(h.errors).toEqual(['The sampled node view changed.']);
    expect([h.points.twins.node.drafts.peek(), h.store.state.undoLabel.value]).toEqual([{ x: 50, y: 0 }, undefined]);
  });

  it('typing into a point draft during a drag cancels it and keeps the typed value', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    secondAnchor(h.points);
    const node = h.points.twins.node;
    h.gestures.down(h.pointer(200, 100));
    h.gestures.move(h.pointer(210, 110), false);
    node.setDraft('x', 7);
    expect([h.gestures.gesture.peek(), node.drafts.peek()]).toEqual([null, { x: 7, y: 5 }]);
  });
});

describe('drag options that exclude each other', () => {
  it('switching an anchor drag on clears the cubic route and switches the route, pivot and pose drags off; a pose or route drag switched on switches it off again', () => {
    const h = (open = harness(movingPath(), PATH_PICK));
    h.routes.selectTrajectory();
    h.routes.setOption('trajectory', 'drag', true);
    expect(h.routes.cubic.peek()).not.toBeNull();
    const node = h.points.twins.node;
    node.setOption('drag', true);
    expect([h.routes.cubic.peek(), h.routes.options.peek().trajectory.drag, node.options.peek().drag]).toEqual([null, false, true]);
    h.gestures.setDragOption('rotation', true);
    expect([node.options.peek().drag, h.gestures.options.peek().drag]).toEqual([false, 'rotation']);
    node.setOption('drag', true);
    expect(h.gestures.options.peek().drag).toBeNull();
    h.routes.setOption('pivot', 'drag', true);
    expect(node.options.peek().drag).toBe(false);
  });

  it('choosing a node number cancels a running cubic control drag and restores its drafts', () => {
    // The path's start control hangs from its position (0, 0) at the span's start, at canvas (100, 100).
    const h = (open = harness(movingPath(), PATH_PICK));
    h.routes.selectTrajectory();
    h.routes.setOption('trajectory', 'drag', true);
    h.gestures.down(h.pointer(100, 100));
    h.gestures.move(h.pointer(120, 100), false);
    expect([h.row(), h.routes.cubicDrafts.peek().startX]).toEqual(['rootCurve', 10]);
    h.points.twins.node.select(2);
    expect([h.row(), h.routes.cubicDrafts.peek().startX, h.points.twins.node.selection.peek()?.index]).toEqual([null, 0, 1]);
  });
});
