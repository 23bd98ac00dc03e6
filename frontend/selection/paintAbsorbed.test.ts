// The Paint bucket on merge artwork that floats after a move: the fill the
// bucket joins into another is reported to the pending merge, so the
// floating artwork remembers its survivor.
import { describe, expect, it } from 'vitest';
import { pendingMerge } from '../document/editPipeline';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setActiveLayer } from '../document/editorView';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { bucketClick } from '../tools/bucketTool';
import type { DrawingJob, DrawingJobRun } from '../tools/drawingJobQueue';
import { notePaintAbsorbed } from './pendingMerges';
import { selectionExtras, type PendingMergeCompletion } from './selectionState';

/** A square even-odd fill of the merge layer. */
function square(id: string, x: number, fill: string): Shape {
  const points = [
    { x, y: 0 },
    { x: x + 10, y: 0 },
    { x: x + 10, y: 10 },
    { x, y: 10 },
  ];
  return { ...rectangle(id, { kind: 'polygon', fill, strokeWidth: 0, drawingMode: 'merge', fillRule: 'evenodd' }), width: 0, height: 0, contours: [points] };
}

function mergeStore(shapes: Shape[]): EditorStore {
  const project: Project = minimalProject();
  project.layers[0].drawingMode = 'merge';
  keyAtFrame(project.layers[0], 0).shapes = shapes;
  const store = createEditorStore(project);
  setActiveLayer(store, project.layers[0].id);
  return store;
}

describe('the Paint bucket on a merge layer', () => {
  it('joins the repainted fill with the touching fill of its colour and tells the floating artwork which id was absorbed', async () => {
    // "moved" floats on top of the paint; the bucket repaints its blue neighbour in its colour.
    const store = mergeStore([square('blue', 0, '#0000ff'), square('moved', 10, '#ff0000')]);
    const layer = store.state.document.value.layers[0];
    const record: PendingMergeCompletion = {
      document: store.state.document.value,
      history: store.state.history.value,
      layer: layer.id,
      key: 0,
      frame: 0,
      scope: [],
      revision: store.state.revision.value,
      selection: { kind: 'objects', selected: ['moved'] },
      vacatedInk: [],
    };
    selectionExtras(store).pendingCompletions.value = [record];
    const job: DrawingJob = { kind: 'paint', tool: 'bucket', point: { x: 5, y: 5 }, radius: 4, fill: '#ff0000', stroke: '#000000', width: 1, gap: 0, inkScope: 'object' };
    const run: DrawingJobRun = {
      store,
      context: { document: store.state.document.value, frame: 0, layerId: layer.id, groupScope: '' },
      check: () => {},
      settled: () => pendingMerge(store),
    };
    await bucketClick({ setSearch: () => {}, paintAbsorbed: notePaintAbsorbed })(job, run);
    const shapes = keyAtFrame(store.state.document.value.layers[0], 0).shapes;
    expect(store.state.undoLabel.value).toBe('Paint fill');
    // One red fill is left: the two squares became one shape.
    expect(shapes).toHaveLength(1);
    const survivor = shapes[0];
    expect(survivor.fill).toBe('#ff0000');
    expect(store.state.selection.value).toEqual([survivor.id]);
    // The pending record floats the survivor, remembered as it now is.
    const [pending] = selectionExtras(store).pendingCompletions.peek();
    expect(pending.selection).toEqual({ kind: 'objects', selected: [survivor.id] });
    const remembered = keyAtFrame(pending.document.layers[0], 0).shapes;
    expect(remembered.map((shape) => shape.id)).toEqual([survivor.id]);
    expect(JSON.stringify(remembered[0])).toBe(JSON.stringify(survivor));
  });
});
