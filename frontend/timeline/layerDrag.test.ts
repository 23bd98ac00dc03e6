import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { holdEditor, setLiveMotionView } from '../document/editorView';
import type { Layer, LayerMask } from '../document/records';
import { ids, timelineProject } from './fixtures';
import { timelineRows } from './folders';
import {
  autoScrollStep,
  beginLayerDrag,
  dropDescription,
  dropLayer,
  dropMarkerClass,
  layerDragStarts,
  layerDropAt,
  prepareLayerDrop,
  publishLayerDrop,
  stepKeyboardDrop,
  type LayerDrag,
  type LayerDrop,
} from './layerDrag';
import { deleteLayerEdit, moveLayerToEdgeEdit } from './timelineEdits';
import type { EditorStore } from '../document/editorStore';
import { rowView, tweenBadge } from './layerRows';

// Bottom first: a, b (masked by m), m, c (in folder f).
const masks: LayerMask[] = [{ maskLayerId: 'm', layerIds: ['b'] }];
const project = () =>
  timelineProject([{ id: 'a' }, { id: 'b' }, { id: 'm' }, { id: 'c', folderId: 'f' }], { masks, folders: [{ id: 'f', name: 'Props' }] });
const layerDrag = (id: string) => ({ kind: 'layer' as const, id });

describe('layer drops', () => {
  const cases: [string, string, number, string | null, string | null][] = [
    // name, target row, pointer offset in a 20-pixel row, marker class, marker row
    ['over a folder row the drop goes inside the folder', 'folder:f', 3, 'layer-drop-inside', 'folder:f'],
    ['in the middle of a mask-group row the drop goes inside the group', 'b', 10, 'layer-drop-inside', 'b'],
    ['near the top edge of a masked row the marker moves to the mask layer', 'b', 3, 'layer-drop-above', 'm'],
    ['near the bottom edge of a mask row the marker moves to the lowest masked layer', 'm', 18, 'layer-drop-below', 'b'],
    ['the upper half of a plain row drops above it', 'c', 4, 'layer-drop-above', 'c'],
    ['the lower half of a plain row drops below it', 'c', 14, 'layer-drop-below', 'c'],
  ];
  it.each(cases)('%s', (_name, rowId, offset, marker, markerRow) => {
    const drop = layerDropAt(project(), layerDrag('a'), { rowId, offset, height: 20 });
    expect(drop && dropMarkerClass(drop)).toBe(marker);
    expect(drop?.markerRowId ?? null).toBe(markerRow);
  });

  it('a folder drops only on another folder row; nothing drops below a symbol base layer', () => {
    expect(layerDropAt(project(), { kind: 'folder', id: 'f' }, { rowId: 'c', offset: 4, height: 20 })).toBeNull();
    expect(layerDropAt(project(), { kind: 'folder', id: 'f' }, { rowId: 'folder:f', offset: 4, height: 20 })).toBeNull();
    expect(layerDropAt(project(), layerDrag('c'), { rowId: 'a', offset: 15, height: 20 }, 'a')).toMatchObject({ edge: 'above' });
  });

  it('scrolls by one near the edges, at most every 100 ms', () => {
    expect([autoScrollStep(120, 100, 400, 1000, 0), autoScrollStep(390, 100, 400, 1000, 0), autoScrollStep(250, 100, 400, 1000, 0), autoScrollStep(120, 100, 400, 1050, 1000)]).toEqual([-1, 1, 0, 0]);
  });

  it('a press becomes a drag once the pointer has travelled 4 pixels; a smaller move stays a click', () => {
    const start = { x: 10, y: 10 };
    const cases: [{ x: number; y: number }, boolean][] = [
      [{ x: 10, y: 10 }, false],
      [{ x: 12, y: 12 }, false],
      [{ x: 10, y: 14 }, true],
      [{ x: 7, y: 6 }, true],
    ];
    expect(cases.map(([now]) => layerDragStarts(start, now))).toEqual(cases.map(([, starts]) => starts));
  });

  it('a drop reorders as "Reorder layers" and makes the dragged layer current; a stale drag is refused', () => {
    const store = createEditorStore(project());
    const drag = beginLayerDrag(store, 'layer', 'a') as LayerDrag;
    dropLayer(store, drag, { kind: 'edge', targetId: 'c', edge: 'above', markerRowId: 'c' });
    expect(ids(store.state.document.value)).toEqual(['b', 'm', 'c', 'a']);
    expect(store.state.undoLabel.value).toBe('Reorder layers');
    expect(store.state.activeLayerId.value).toBe('a');

    const late = beginLayerDrag(store, 'layer', 'c') as LayerDrag;
    applyEdit(store, 'Rename document', (document) => void (document.name = 'Other'));
    dropLayer(store, late, { kind: 'edge', targetId: 'b', edge: 'below', markerRowId: 'b' });
    expect(store.state.notice.value).toBe('Error: Layer snapshot changed. Drag the layer again.');
    expect(ids(store.state.document.value)).toEqual(['b', 'm', 'c', 'a']);
  });

  it('dropping into a folder row is "Move into folder"', () => {
    const store = createEditorStore(project());
    dropLayer(store, beginLayerDrag(store, 'layer', 'a') as LayerDrag, { kind: 'folder', folderId: 'f', markerRowId: 'folder:f' });
    expect(store.state.undoLabel.value).toBe('Move into folder');
    expect(store.state.document.value.layers[0].folderId).toBe('f');
  });
});

describe('dropping a drag whose source changed', () => {
  const above: LayerDrop = { kind: 'edge', targetId: 'c', edge: 'above', markerRowId: 'c' };
  const cases: [string, (store: EditorStore) => void, string][] = [
    ['the dragged layer was deleted', (store) => deleteLayerEdit(store, 'a'), 'Layer source changed. Drag the layer again.'],
    ['the stacking order changed', (store) => moveLayerToEdgeEdit(store, 'c', 'bottom'), 'Layer order changed. Drag the layer again.'],
    ['another edit changed the document', (store) => applyEdit(store, 'Rename document', (document) => void (document.name = 'Other')), 'Layer snapshot changed. Drag the layer again.'],
  ];
  it.each(cases)('is refused when %s', (_name, change, message) => {
    const store = createEditorStore(project());
    const drag = beginLayerDrag(store, 'layer', 'a') as LayerDrag;
    change(store);
    const before = store.state.document.value;
    expect(dropLayer(store, drag, above)).toBe(false);
    expect(store.state.notice.value).toBe(`Error: ${message}`);
    expect(store.state.document.value).toBe(before);
  });

  it('is refused when the prepared candidate changed before publication', () => {
    const store = createEditorStore(project());
    const drag = beginLayerDrag(store, 'layer', 'a') as LayerDrag;
    const prepared = prepareLayerDrop(store, drag, above);
    const other = prepareLayerDrop(store, drag, { kind: 'edge', targetId: 'm', edge: 'above', markerRowId: 'm' });
    expect(() => publishLayerDrop(store, { ...prepared, candidate: other.candidate })).toThrow('Layer order candidate changed. Drag it again.');
    expect(store.state.document.value).toBe(drag.document);
    expect(publishLayerDrop(store, prepared)).toBe(true);
    expect(ids(store.state.document.value)).toEqual(['b', 'm', 'c', 'a']);
  });

  it('is refused into a mask group while live sampled artwork shows', () => {
    const store = createEditorStore(project());
    setLiveMotionView(store, true);
    expect(dropLayer(store, beginLayerDrag(store, 'layer', 'a') as LayerDrag, { kind: 'mask', maskLayerId: 'm', markerRowId: 'b' })).toBe(false);
    expect(store.state.notice.value).toBe('This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….');
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('is not started while another operation holds the editor', () => {
    const store = createEditorStore(project());
    const release = holdEditor(store, 'save');
    expect(beginLayerDrag(store, 'layer', 'a')).toBeNull();
    release();
    expect(beginLayerDrag(store, 'layer', 'a')).not.toBeNull();
  });
});

describe('keyboard drags', () => {
  it('step through the places a drop changes something, and a drop there is one step', () => {
    const doc = project();
    const rows = timelineRows(doc);
    const places: string[] = [];
    let drop: LayerDrop | null = null;
    for (let step = 0; step < 6; step += 1) {
      drop = stepKeyboardDrop(doc, rows, layerDrag('a'), drop, -1);
      places.push(drop ? dropDescription(doc, drop) : '');
    }
    // Below b, the first place above a, leaves a where it is and is passed over.
    expect(places).toEqual(['Inside the mask group of m', 'Above m', 'Below c', 'Above c', 'Inside folder Props', 'Inside folder Props']);
    expect(stepKeyboardDrop(doc, rows, layerDrag('c'), null, 1)).toMatchObject({ kind: 'edge', targetId: 'm', edge: 'above' });

    const store = createEditorStore(doc);
    const first = stepKeyboardDrop(doc, rows, layerDrag('a'), null, -1) as LayerDrop;
    expect(dropLayer(store, beginLayerDrag(store, 'layer', 'a') as LayerDrag, first)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Edit layer properties');
    expect(store.state.document.value.layerMasks).toEqual([{ maskLayerId: 'm', layerIds: ['b', 'a'] }]);
    expect(ids(store.state.document.value)).toEqual(['b', 'a', 'm', 'c']);
  });
});

describe('row presentation', () => {
  it('labels rows, marks masks and the current layer, and prefixes the folder path', () => {
    const doc = project();
    const views = timelineRows(doc).map((row) => rowView(doc, row, 'm', new Set()));
    expect(views.map((view) => [view.label, view.className, view.icon ?? view.collapse?.text, view.name])).toEqual([
      ['Folder row Props', 'layer-row', '▾', 'Props'],
      ['Layer row c', 'layer-row', '▱', 'Props / c'],
      ['Layer row m', 'layer-row mask-layer current', '◩', 'm'],
      ['Layer row b', 'layer-row masked-layer', '↳', 'b'],
      ['Layer row a', 'layer-row', '▱', 'a'],
    ]);
    expect(views[1].toggles?.outline).toEqual({ label: 'Toggle outline c', title: 'Show layer outlines', color: '#00a6b8' });
    expect([views[0].collapse?.title, rowView(doc, timelineRows(doc, new Set(['f']))[0], 'm', new Set(['f'])).collapse]).toEqual([
      'Collapse folder rows',
      { label: 'Toggle folder Props', title: 'Expand folder rows', text: '▸' },
    ]);
  });
});

describe('tween badges', () => {
  const motion = { id: 'm', start: 0, end: 4 };
  const shape = { id: 's', start: 6, end: 9, options: { nodes: true } };
  it.each([
    ['no tweens', {}, undefined],
    ['a shape tween', { liveMotionSpans: [shape] }, { text: 'S', title: 'Shape tween' }],
    ['a remembered motion tween', { motionSpans: [motion] }, { text: 'M', title: 'Motion tween' }],
    ['both kinds', { liveMotionSpans: [shape], motionSpans: [motion] }, { text: 'M/S', title: 'Motion / Shape tweens' }],
  ])('%s', (_name, spans, badge) => {
    const layer = { ...timelineProject([{ id: 'a' }]).layers[0], ...spans } as unknown as Layer;
    expect(tweenBadge(layer)).toEqual(badge);
  });

  it('counts an open motion tween only on a key with shapes', () => {
    const base = timelineProject([{ id: 'a', keys: { 0: ['r'], 5: [] } }]).layers[0];
    const open = (frame: number) => ({ ...base, keys: base.keys.map((key) => (key.frame === frame ? { ...key, openMotionTween: {} } : key)) }) as unknown as Layer;
    expect(tweenBadge(open(0))?.text).toBe('M');
    expect(tweenBadge(open(5))).toBeUndefined();
  });
});
