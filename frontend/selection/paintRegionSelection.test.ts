import { afterEach, describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { runGeometryRequest } from '../geometry/geometryClient';
import { handleGeometryRequest } from '../geometry/geometryDispatcher';
import '../geometry/geometryOperations';
import { setGeometryRunner } from '../geometry/geometryRequests';
import { stageBounds } from '../geometry/shapeBounds';
import { makeShape } from '../geometry/testShapes';
import { DELETE_PAINT_REGION, deletePaintRegion, MOVE_LIMIT, MOVE_PAINT_REGION, movePaintRegion, TRANSFORM_PAINT_REGION, transformPaintRegion, insidePaintRegion, REGION_EMPTY, REGION_NO_PAINT, REGION_READY, requestPaintRegionSelection } from './paintRegionSelection';
import { paintRegionOf, selectionExtras } from './selectionState';

afterEach(() => setGeometryRunner(runGeometryRequest));

function inProcessGeometry() {
  setGeometryRunner(
    (request) =>
      new Promise((resolve, reject) =>
        handleGeometryRequest(request as never, (response) => ('error' in response ? reject(new Error(response.error)) : resolve(response.result))),
      ) as never,
  );
}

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
    inProcessGeometry();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    expect(store.state.notice.value).toBe('');
    expect(store.state.status.value).toBe(REGION_READY);
    const region = paintRegionOf(store).value;
    expect(insidePaintRegion(region, { x: 30, y: 20 })).toBe(true);
    expect(insidePaintRegion(region, { x: 10, y: 20 })).toBe(false);
    expect(insidePaintRegion(region, { x: 50, y: 20 })).toBe(false);
    await deletePaintRegion(store);
    expect(store.state.notice.value).toBe('');
    expect(store.state.undoLabel.value).toBe(DELETE_PAINT_REGION);
    expect(paintRegionOf(store).value).toBeNull();
    const right = Math.max(...store.state.document.value.layers[0].keys[0].shapes.map((shape) => stageBounds(shape).right));
    expect(right).toBeCloseTo(20, 6);
  });

  it('adds to the region by mode and says when a region encloses no paint', async () => {
    inProcessGeometry();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(100, 100, 120, 120), 'replace', () => true);
    expect(store.state.status.value).toBe(REGION_EMPTY);
    expect(paintRegionOf(store).value).toBeNull();
    await requestPaintRegionSelection(store, box(-10, -10, 10, 50), 'replace', () => true);
    await requestPaintRegionSelection(store, box(30, -10, 50, 50), 'add', () => true);
    const region = paintRegionOf(store).value;
    expect([5, 35].map((x) => insidePaintRegion(region, { x, y: 20 }))).toEqual([true, true]);
    expect(insidePaintRegion(region, { x: 20, y: 20 })).toBe(false);
  });

  it('drops an answer that arrives after the frame changed, and a region with nothing to delete says so', async () => {
    inProcessGeometry();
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
    expect(store.state.status.value).toBe(REGION_NO_PAINT);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('moves the paint of a region, leaving the moved pieces floating and the region on them', async () => {
    inProcessGeometry();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    expect(await movePaintRegion(store, 100_001, 0)).toBe(false);
    expect(store.state.notice.value).toBe(`Error: ${MOVE_LIMIT}`);
    expect(await movePaintRegion(store, 100, 0)).toBe(true);
    expect(store.state.undoLabel.value).toBe(MOVE_PAINT_REGION);
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    const rights = shapes.map((shape) => Math.round(stageBounds(shape).right)).sort((a, b) => a - b);
    expect(rights).toEqual([20, 140]);
    const pending = selectionExtras(store).pendingCompletions.value;
    expect(pending).toHaveLength(1);
    expect(pending[0].selection.kind).toBe('region');
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 130, y: 20 })).toBe(true);
  });

  it('transforms the paint of a region by a matrix and keeps the region on it', async () => {
    inProcessGeometry();
    const store = mergeStore();
    await requestPaintRegionSelection(store, box(20, -10, 60, 50), 'replace', () => true);
    // Half as wide about x = 20.
    expect(await transformPaintRegion(store, [0.5, 0, 0, 1, 10, 0])).toBe(true);
    expect(store.state.undoLabel.value).toBe(TRANSFORM_PAINT_REGION);
    const shapes = store.state.document.value.layers[0].keys[0].shapes;
    expect(shapes.map((shape) => Math.round(stageBounds(shape).right)).sort((a, b) => a - b)).toEqual([20, 30]);
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 25, y: 20 })).toBe(true);
    expect(insidePaintRegion(paintRegionOf(store).value, { x: 35, y: 20 })).toBe(false);
  });
});
