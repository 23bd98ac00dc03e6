import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { runGeometryInThisThread } from '../geometry/fixtures/inThreadGeometry';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { stageBounds } from '../geometry/shapeBounds';
import { makeShape } from '../geometry/testShapes';
import {
  deletePaintRegion,
  movePaintRegion,
  transformPaintRegion,
  insidePaintRegion,
  paintRegionFrame,
  paintRegionPivot,
  queuedRegionOffset,
  queuePaintRegionMove,
  regionMoveQueued,
  requestPaintRegionSelection,
  setPaintRegionPivot,
} from './paintRegionSelection';
import { undoEdit } from '../document/editPipeline';
import { applyTransformFields, currentSelectionPivot, moveSelectionPivot } from './selectionTransform';
import { paintRegionOf, selectionExtras } from './selectionState';

afterEach(() => setGeometryRunner(runGeometryRequest));

function mergeStore() {
  const project: Project = minimalProject();
  project.duration = 4;
  project.layers[0].drawingMode = 'merge';
  const paint: Shape = makeShape({ id: 'paint', kind: 'rectangle', x: 0, y: 0, width: 40, height: 40, fill: '#0000ff', drawingMode: 'merge' });
  project.layers[0].keys = [{ frame: 0, shapes: [paint] }];
  return createEditorStore(project);
}

const box = (left: number, top: number, right: number, bottom: number) => [
  { x: left, y: top },
  { x: right, y: top },
  { x: right, y: bottom },
  { x: left, y: bottom },
];

describe('paint regions', () => {
  it('selects the enclosed paint and deletes it as one step', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    expect(store.state.notice.value).toBe('');
    expect(store.state.status.value).toBe('Paint region ready: copy, cut or move.');
    const region = paintRegionOf(store).value;
    expect(insidePaintRegion(region, { x: 30, y: 20 })).toBe(true);
    expect(insidePaintRegion(region, { x: 10, y: 20 })).toBe(false);
    expect(insidePaintRegion(region, { x: 50, y: 20 })).toBe(false);
    await deletePaintRegion(store);
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe('Delete paint region');
    expect(paintRegionOf(store).value).toBeNull();
    const right = Math.max(...store.state.document.value.layers[0].keys[0].shapes.map((shape) => stageBounds(shape).right));
    expect(right).toBeCloseTo(20, 6);
  });

  it('adds to the region by mode and says when a region encloses no paint', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(100, 100, 120, 120), 'replace', () => true);
    expect(store.state.status.value).toBe('Paint region is empty.');
    expect(paintRegionOf(store).value).toBeNull();
    await requestPaintRegionSelection(store, box(-10, -10, 10, 50), 'replace', () => true);
    await requestPaintRegionSelection(store, box(30, -10, 50, 50), 'add', () => true);
    const region = paintRegionOf(store).value;
    expect([5, 35].map((x) => insidePaintRegion(region, { x, y: 20 }))).toEqual([true, true]);
    expect(insidePaintRegion(region, { x: 20, y: 20 })).toBe(false);
  });

  it('drops an answer that arrives after the frame changed, and a region with nothing to delete says so', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    const pending = requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    setCurrentFrame(store, 2);
    await pending;
    expect(paintRegionOf(store).value).toBeNull();
    setCurrentFrame(store, 0);
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    const region = paintRegionOf(store).value!;
    paintRegionOf(store).value = { ...region, cutCandidates: [] };
    await deletePaintRegion(store);
    expect(store.state.status.value).toBe('No vector paint in this region.');
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('moves the paint of a region, leaving the moved pieces floating and the region on them', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    expect(await movePaintRegion(store, 100_001, 0)).toBe(false);
    expect(store.state.notice.value).toBe('Error: Move exceeds document coordinate limits.');
    expect(await movePaintRegion(store, 100, 0)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Move paint region');
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    const rights = shapes.map((shape) => Math.round(stageBounds(shape).right)).sort((a, b) => a - b);
    expect(rights).toEqual([20, 140]);
    const pending = selectionExtras(store).pendingCompletions.value;
    expect(pending).toHaveLength(1);
    expect(pending[0].selection.kind).toBe('region');
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 130, y: 20 })).toBe(true);
  });

  it('transforms the paint of a region by a matrix and keeps the region on it', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    // Half as wide about x = 20.
    expect(await transformPaintRegion(store, [0.5, 0, 0, 1, 10, 0])).toBe(true);
    expect(store.state.undoLabel.value).toBe('Transform paint region');
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    expect(shapes.map((shape) => Math.round(stageBounds(shape).right)).sort((a, b) => a - b)).toEqual([20, 30]);
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 25, y: 20 })).toBe(true);
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 35, y: 20 })).toBe(false);
  });

  it('applies moves queued while one is being applied in turn, and drops those queued after a move that fails', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    const first = queuePaintRegionMove(store, 100, 0);
    const second = queuePaintRegionMove(store, 0, 50);
    // The outline is shown where both moves will leave the region.
    expect(queuedRegionOffset(store).value).toEqual({ x: 100, y: 50 });
    expect(regionMoveQueued(store)).toBe(true);
    const answers = await Promise.all([first, second]);
    expect(answers).toEqual([true, true]);
    expect(queuedRegionOffset(store).value).toEqual({ x: 0, y: 0 });
    expect(regionMoveQueued(store)).toBe(false);
    const moved = () => store.state.document.value.layers[0].keys[0].shapes.map((shape) => stageBounds(shape)).filter((bounds) => bounds.left > 50);
    expect(moved().map((bounds) => [Math.round(bounds.left), Math.round(bounds.top)])).toEqual([[120, 50]]);
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 130, y: 70 })).toBe(true);
    expect(undoEdit(store)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Move paint region');
    expect(undoEdit(store)).toBe(true);
    expect(store.state.undoLabel.value).toBeUndefined();

    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    const refused = queuePaintRegionMove(store, 100_001, 0);
    const after = queuePaintRegionMove(store, 10, 0);
    expect(await Promise.all([refused, after])).toEqual([false, false]);
    expect(store.state.notice.value).toBe('Error: Move exceeds document coordinate limits.');
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(queuedRegionOffset(store).value).toEqual({ x: 0, y: 0 });
  });

  it('keeps the ink a move took away, as it was, on the floating record', async () => {
    runGeometryInThisThread();
    const project: Project = minimalProject();
    project.layers[0].drawingMode = 'merge';
    const half = (id: string, x: number) => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, fill: '#ff0000', drawingMode: 'merge' });
    const divider = makeShape({ id: 'divider', kind: 'path', x: 10, y: -5, width: 0, height: 20, points: [{ x: 0, y: 0 }, { x: 0, y: 20 }], strokeWidth: 1, fillEnabled: false, drawingMode: 'merge' });
    project.layers[0].keys = [{ frame: 0, shapes: [half('left', 0), half('right', 10), divider] }];
    const store = createEditorStore(project);
    await requestPaintRegionSelection(store, box(9, -8, 11, 18), 'replace', () => true);
    expect(await movePaintRegion(store, 50, 0)).toBe(true);
    const [record] = selectionExtras(store).pendingCompletions.value;
    expect(record.vacatedInk).toHaveLength(1);
    expect(record.vacatedInk[0].kind).toBe('path');
    expect(stageBounds(record.vacatedInk[0]).left).toBeCloseTo(10, 6);
    // Fill pieces moved with the line are not ink.
    expect(record.selection.kind === 'region' && record.selection.moved.length).toBeGreaterThan(1);
  });

  it('carries its box and pivot along with a transform, and keeps a pivot set on it', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    const region = () => paintRegionOf(store).value!;
    expect(paintRegionFrame(region())).toEqual({ basis: [1, 0, 0, 1, 0, 0], box: { left: 20, top: 0, right: 40, bottom: 40 } });
    expect(setPaintRegionPivot(store, { x: 20, y: 0 })).toBe(true);
    expect(store.state.undoLabel.value).toBeUndefined();
    // A quarter turn about (20, 0).
    expect(await transformPaintRegion(store, [0, 1, -1, 0, 20, -20])).toBe(true);
    expect(paintRegionFrame(region())).toEqual({ basis: [0, 1, -1, 0, 20, -20], box: { left: 20, top: 0, right: 40, bottom: 40 } });
    expect(paintRegionPivot(region())).toEqual({ x: 20, y: 0 });
    expect(setPaintRegionPivot(store)).toBe(true);
    expect(paintRegionPivot(region())).toEqual({ x: 0, y: 10 });
  });

  it('takes the Transform fields and the pivot fields onto the region', async () => {
    runGeometryInThisThread();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    expect(currentSelectionPivot(store)).toEqual({ x: 30, y: 20 });
    expect(moveSelectionPivot(store, { x: 20, y: 20 })).toBe(true);
    expect(currentSelectionPivot(store)).toEqual({ x: 20, y: 20 });
    expect(applyTransformFields(store, { scaleX: 50, scaleY: 100, rotation: 0, skewX: 0, skewY: 0 })).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.state.undoLabel.value).toBe('Transform paint region');
    const rights = store.state.document.value.layers[0].keys[0].shapes.map((shape) => Math.round(stageBounds(shape).right)).sort((a, b) => a - b);
    expect(rights).toEqual([20, 30]);
  });
});
