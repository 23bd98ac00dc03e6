import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { tabClipboards } from './artworkClipboardCommands';
import { crossLayerItem as item, editCrossLayerArtwork, parseCrossLayerItem } from './crossLayerSelection';
import { selectionExtras } from './selectionState';
import { cancelCrossLayerEdit } from './crossLayerMerge';
import { checkLayerArtwork } from '../geometry/geometryRequests';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...(groups ? { groups } : {}) });
const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes }], ...extra });

function project(): Project {
  const base = minimalProject();
  base.duration = 10;
  base.layers = [layer('low', [rect('a', 0, ['g']), rect('b', 30, ['g']), rect('c', 60)]), layer('top', [rect('t', 0)])];
  return base;
}

const picks = [item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 't')];
const shapesOf = (store: ReturnType<typeof createEditorStore>, layerId: string) => store.state.document.value.layers.find((each) => each.id === layerId)!.keys[0].shapes;

describe('cross-layer copy and paste', () => {
  it('copies per layer, pastes into the original layers offset by (16, 16) with new ids and groups, and picks the copies', () => {
    const store = createEditorStore(project());
    expect(editCrossLayerArtwork(store, { kind: 'copy' }, picks)).toBe(true);
    expect(store.state.status.value).toBe('Copied cross-layer artwork. Paste keeps its original layers.');
    expect(store.state.undoLabel.value).toBeUndefined();
    expect(tabClipboards(store).crossLayer.value?.tracks.map((track) => [track.layer, track.shapes.map((shape) => shape.id)])).toEqual([
      ['low', ['a', 'b']],
      ['top', ['t']],
    ]);
    expect(editCrossLayerArtwork(store, { kind: 'paste' })).toBe(true);
    expect(store.state.undoLabel.value).toBe('Paste cross-layer artwork');
    const low = shapesOf(store, 'low');
    expect(low).toHaveLength(5);
    const [pastedA, pastedB] = low.slice(3);
    expect([pastedA.x, pastedA.y, pastedB.x]).toEqual([16, 16, 46]);
    expect(pastedA.id).not.toBe('a');
    expect(pastedA.groups).toHaveLength(1);
    expect(pastedA.groups).toEqual(pastedB.groups);
    expect(pastedA.groups).not.toEqual(['g']);
    expect(shapesOf(store, 'top')[1]).toMatchObject({ x: 16, y: 16 });
    const picked = selectionExtras(store).crossLayerItems.value.map((text) => parseCrossLayerItem(text)!);
    expect(picked.map((each) => [each.layerId, each.shapeId])).toEqual([
      ['low', pastedA.id],
      ['low', pastedB.id],
      ['top', shapesOf(store, 'top')[1].id],
    ]);
    expect(editCrossLayerArtwork(store, { kind: 'paste', inPlace: true })).toBe(true);
    expect(store.state.undoLabel.value).toBe('Paste cross-layer artwork in place');
    expect(shapesOf(store, 'top')[2]).toMatchObject({ x: 0, y: 0 });
  });

  it('cuts as one step and replaces the clipboard; duplicates without touching it', () => {
    const store = createEditorStore(project());
    expect(editCrossLayerArtwork(store, { kind: 'duplicate' }, [item('top', 0, 't')])).toBe(true);
    expect(store.state.undoLabel.value).toBe('Duplicate cross-layer artwork');
    expect(shapesOf(store, 'top').map((shape) => shape.x)).toEqual([0, 16]);
    expect(tabClipboards(store).crossLayer.value).toBeNull();
    expect(editCrossLayerArtwork(store, { kind: 'cut' }, [item('low', 0, 'c'), item('top', 0, 't')])).toBe(true);
    expect(store.state.undoLabel.value).toBe('Cut cross-layer artwork');
    expect(shapesOf(store, 'low').map((shape) => shape.id)).toEqual(['a', 'b']);
    expect(shapesOf(store, 'top')).toHaveLength(1);
    expect(tabClipboards(store).crossLayer.value?.tracks.map((track) => track.shapes[0].id)).toEqual(['c', 't']);
    expect(selectionExtras(store).crossLayerItems.value).toEqual([]);
  });

  it.each<[string, (store: ReturnType<typeof createEditorStore>) => void, string]>([
    ['nothing is picked to copy', () => undefined, 'Select artwork to copy across layers.'],
    ['nothing was copied', (store) => void (tabClipboards(store).crossLayer.value = null), 'Copy cross-layer artwork before pasting.'],
    ['the copy came from another document', (store) => void (tabClipboards(store).crossLayer.value = { format: 'tavrin-cross-layer-artwork-1', projectId: 'elsewhere', tracks: [{ layer: 'top', shapes: [rect('x', 0)] }] }), 'Paste cross-layer artwork into its original document and layers.'],
    ['an original layer is gone', (store) => void (tabClipboards(store).crossLayer.value = { format: 'tavrin-cross-layer-artwork-1', projectId: store.state.document.value.id, tracks: [{ layer: 'gone', shapes: [rect('x', 0)] }] }), 'Paste cross-layer artwork into its original document and layers.'],
  ])('refuses when %s', (name, prepare, message) => {
    const store = createEditorStore(project());
    prepare(store);
    const kind = name.includes('copy') && !name.includes('came') ? 'copy' : 'paste';
    expect(editCrossLayerArtwork(store, { kind }, [])).toBe(false);
    expect(store.state.notice.value).toBe(`Error: ${message}`);
  });

  it.each<[string, (p: Project) => void, string]>([
    ['a layer that was locked since the copy', (p) => void (p.layers[1].locked = true), 'Every original clipboard layer must still be visible and unlocked.'],
    ['a layer that joined a mask group since the copy', (p) => void (p.layerMasks = [{ maskLayerId: 'low', layerIds: ['top'] }]), 'Paste into the original mask groups.'],
    ['a layer whose key became tween artwork', (p) => void (p.layers[1].liveMotionSpans = [{ start: 0, end: 5 } as never]), 'Paste outside owned tween artwork using its keyframe controls.'],
    ['a layer that became a merge layer, for groups', (p) => void (p.layers[0].drawingMode = 'merge'), 'Paste symbols and groups into their original object layers.'],
  ])('refuses to paste into %s and changes nothing', (_name, change, message) => {
    const store = createEditorStore(project());
    editCrossLayerArtwork(store, { kind: 'copy' }, picks);
    const changed = structuredClone(store.state.document.value) as Project;
    change(changed);
    const other = createEditorStore(changed);
    tabClipboards(other).crossLayer.value = tabClipboards(store).crossLayer.value;
    expect(editCrossLayerArtwork(other, { kind: 'paste' })).toBe(false);
    expect(other.state.notice.value).toBe(`Error: ${message}`);
    expect(other.state.undoLabel.value).toBeUndefined();
  });

  it('records the mask layer of a masked layer and refuses to copy masked artwork bound to a timeline opacity binding', () => {
    const masked = project();
    masked.layers.push(layer('mask', [rect('m', 0)]));
    masked.layerMasks = [{ maskLayerId: 'mask', layerIds: ['top'] }];
    const store = createEditorStore(masked);
    editCrossLayerArtwork(store, { kind: 'copy' }, [item('top', 0, 't')]);
    expect(tabClipboards(store).crossLayer.value?.tracks[0]).toMatchObject({ layer: 'top', maskLayer: 'mask' });
    const withBinding = structuredClone(masked);
    withBinding.opacityBindings = [{ layerId: 'top', shapeId: 't', start: 0, end: 3, keys: [{ frame: 0, opacity: 1 }, { frame: 3, opacity: 0 }] } as never];
    const bound = createEditorStore(withBinding);
    expect(editCrossLayerArtwork(bound, { kind: 'copy' }, [item('top', 0, 't')])).toBe(false);
    expect(bound.state.notice.value).toBe('Error: Copy masked opacity-bound artwork from its active layer.');
  });
});

describe('cross-layer paste onto a merge layer', () => {
  /** "top" is a merge layer holding one paint shape. */
  function mergeProject(): Project {
    const base = project();
    base.layers[1] = layer('top', [makeShape({ id: 't', kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, drawingMode: 'merge' })], { drawingMode: 'merge' });
    return base;
  }

  it('resolves the pasted artwork into the layer paint with the worker before the one step is recorded', async () => {
    const store = createEditorStore(mergeProject());
    editCrossLayerArtwork(store, { kind: 'copy' }, [item('top', 0, 't')]);
    const sent: string[][] = [];
    const resolved = makeShape({ id: 'merged', kind: 'rectangle', x: 0, y: 0, width: 26, height: 26, drawingMode: 'merge' });
    const pasting = editCrossLayerArtwork(store, { kind: 'paste' }, [], undefined, async (shapes) => (sent.push(shapes.map((shape) => shape.id)), [resolved]));
    expect(store.state.status.value).toBe('Preparing cross-layer clipboard edit…');
    expect(await pasting).toBe(true);
    expect(sent).toHaveLength(1);
    expect(sent[0][0]).toBe('t');
    expect(store.state.undoLabel.value).toBe('Paste cross-layer artwork');
    expect(shapesOf(store, 'top').map((shape) => shape.id)).toEqual(['merged']);
  });

  it('moves picked paint and has the worker resolve it into the layer paint as one step', async () => {
    const store = createEditorStore(mergeProject());
    const sent: { id: string; x: number }[][] = [];
    const moving = editCrossLayerArtwork(store, { kind: 'move', dx: 30, dy: 0 }, [item('top', 0, 't')], undefined, async (shapes) => {
      sent.push(shapes.map((shape) => ({ id: shape.id, x: shape.x })));
      return shapes.map((shape) => ({ ...shape, id: 'resolved' }));
    });
    expect(store.state.status.value).toBe('Resolving selected paint across layers…');
    expect(await moving).toBe(true);
    expect(sent).toEqual([[{ id: 't', x: 30 }]]);
    expect(store.state.undoLabel.value).toBe('Move cross-layer artwork');
    expect(shapesOf(store, 'top').map((shape) => shape.id)).toEqual(['resolved']);
  });

  it.each<[string, (store: ReturnType<typeof createEditorStore>) => void, string, string]>([
    ['cancelled', (store) => void cancelCrossLayerEdit(store), 'status', 'Cross-layer edit cancelled.'],
    ['given invalid artwork', () => undefined, 'notice', 'Error: Geometry worker returned invalid layer artwork.'],
  ])('records nothing when the rebuild is %s', async (name, during, where, message) => {
    const store = createEditorStore(mergeProject());
    editCrossLayerArtwork(store, { kind: 'copy' }, [item('top', 0, 't')]);
    const before = store.state.document.value;
    const pasting = editCrossLayerArtwork(store, { kind: 'paste' }, [], undefined, async (shapes) => {
      await Promise.resolve();
      if (name === 'cancelled') return shapes;
      return checkLayerArtwork([{ kind: 'rectangle' }], shapes);
    });
    during(store);
    expect(await pasting).toBe(false);
    expect(where === 'status' ? store.state.status.value : store.state.notice.value).toBe(message);
    expect(store.state.document.value).toBe(before);
    expect(store.state.busy.value).toBe('');
  });
});
