import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import type { CrossLayerGroupDestination } from './crossLayerGrouping';
import { bumpCrossLayerPolicy, crossLayerItem as item, editCrossLayerArtwork } from './crossLayerSelection';
import { selectionExtras } from './selectionState';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...(groups ? { groups } : {}) });
const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }], ...extra });

function project(): Project {
  const base = minimalProject();
  base.duration = 10;
  base.layers = [layer('low', [rect('a', 0, ['g']), rect('b', 30, ['g']), rect('c', 60)]), layer('top', [rect('t', 0), rect('u', 90, ['h'])])];
  return base;
}

const root = (layerId: string | null, group: string[] = []): CrossLayerGroupDestination => ({ layerId, group, placement: { kind: 'append' } });
const idsOf = (project: Project, layerId: string) => project.layers.find((each) => each.id === layerId)!.keys[0].shapes.map((shape) => shape.id);

describe('grouping across layers', () => {
  it('groups two units on different layers into a new object layer as one step, keeping their positions', () => {
    const store = createEditorStore(project());
    expect(editCrossLayerArtwork(store, { kind: 'group', destination: root(null) }, [item('low', 0, 'c'), item('top', 0, 't')])).toBe(true);
    expect(store.state.undoLabel.value).toBe('Group cross-layer artwork');
    const document = store.state.document.value;
    expect(document.layers.map((each) => each.id).slice(0, 2)).toEqual(['low', 'top']);
    const added = document.layers[2];
    expect(added.drawingMode).toBe('object');
    const grouped = added.keys[0].shapes;
    expect(grouped.map((shape) => [shape.id, shape.x, shape.groups?.length])).toEqual([
      ['c', 60, 1],
      ['t', 0, 1],
    ]);
    expect(grouped[0].groups).toEqual(grouped[1].groups);
    expect(idsOf(document, 'low')).toEqual(['a', 'b']);
    expect(idsOf(document, 'top')).toEqual(['u']);
    expect(selectionExtras(store).crossLayerItems.value).toHaveLength(2);
  });

  it('groups into a group of an existing layer above its children, nesting the units whole', () => {
    const store = createEditorStore(project());
    expect(editCrossLayerArtwork(store, { kind: 'group', destination: root('top', ['h']) }, [item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 't')])).toBe(true);
    const top = store.state.document.value.layers[1].keys[0].shapes;
    expect(top.map((shape) => shape.id)).toEqual(['u', 'a', 'b', 't']);
    const outer = top[1].groups![1];
    expect(top.slice(1).map((shape) => shape.groups)).toEqual([
      ['h', outer, 'g'],
      ['h', outer, 'g'],
      ['h', outer],
    ]);
  });

  it.each<[string, CrossLayerGroupDestination, string[], (p: Project) => void, string]>([
    ['one unit', root(null), [item('low', 0, 'a'), item('low', 0, 'b')], () => undefined, 'Select at least two complete artwork units to group.'],
    ['a merge destination', root('low'), [item('low', 0, 'c'), item('top', 0, 't')], (p) => void (p.layers[0].drawingMode = 'merge'), 'Choose a visible unlocked object layer.'],
    ['a locked destination', root('gone'), [item('low', 0, 'c'), item('top', 0, 't')], () => undefined, 'Choose a visible unlocked object layer.'],
    ['a new layer with a group', root(null, ['g']), [item('low', 0, 'c'), item('top', 0, 't')], () => undefined, 'A new layer starts at its root.'],
    ['a vanished destination group', root('top', ['zz']), [item('low', 0, 'c'), item('top', 0, 't')], () => undefined, 'Group destination changed. Review the current destination and try again.'],
    ['masked artwork to another layer', root('low'), [item('low', 0, 'c'), item('top', 0, 't')], (p) => masked(p, 'top'), 'Group masked artwork on its original Object Drawing layer.'],
    ['masked artwork below the root of its own layer', root('top', ['h']), [item('top', 0, 't'), item('top', 0, 'u')], (p) => masked(p, 'top'), 'Group masked artwork at the root of its original layer.'],
    ['other artwork into a masked layer', root('top'), [item('top', 0, 't'), item('low', 0, 'c')], (p) => maskedOnlyDestination(p), 'Choose a destination layer outside mask groups.'],
    ['artwork of a tween', root(null), [item('low', 0, 'c'), item('top', 0, 't')], (p) => void (p.layers[1].liveMotionSpans = [{ start: 0, end: 5 } as never]), 'Selected artwork belongs to a tween. Edit it from its keyframe controls.'],
    ['nesting beyond 32', root('top'), [item('low', 0, 'c'), item('top', 0, 't')], (p) => deepen(p), 'Group nesting exceeds 32.'],
  ])('refuses %s', (_name, destination, picks, change, message) => {
    const source = project();
    change(source);
    const store = createEditorStore(source);
    expect(editCrossLayerArtwork(store, { kind: 'group', destination }, picks)).toBe(false);
    expect(store.state.notice.value).toBe(`Error: ${message}`);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('refuses a grouping prepared before the picks or layer masks changed', () => {
    const store = createEditorStore(project());
    const prepared = selectionExtras(store).crossLayerPolicy.peek();
    bumpCrossLayerPolicy(store);
    expect(editCrossLayerArtwork(store, { kind: 'group', destination: root(null) }, [item('low', 0, 'c'), item('top', 0, 't')], prepared)).toBe(false);
    expect(store.state.notice.value).toBe('Error: Original cross-layer selection, clipboard or input changed. Pick artwork again.');
  });

  it('ungroups the picked groups on their own layers', () => {
    const store = createEditorStore(project());
    expect(editCrossLayerArtwork(store, { kind: 'ungroup' }, [item('low', 0, 'a'), item('low', 0, 'b'), item('top', 0, 'u')])).toBe(true);
    expect(store.state.undoLabel.value).toBe('Ungroup cross-layer artwork');
    const shapes = store.state.document.value.layers.flatMap((each) => each.keys[0].shapes);
    expect(shapes.every((shape) => shape.groups === undefined)).toBe(true);
  });
});

/** "top" is masked by a new mask layer. */
function masked(p: Project, layerId: string): void {
  p.layers.push(layer('mask', [rect('m', 0)]));
  p.layerMasks = [{ maskLayerId: 'mask', layerIds: [layerId] }];
}

/** "top" is masked; the picks mix it with "low". */
function maskedOnlyDestination(p: Project): void {
  masked(p, 'top');
}

/** "c" sits 32 groups deep, so the new group around it exceeds 32. */
function deepen(p: Project): void {
  const c = p.layers[0].keys[0].shapes[2];
  c.groups = Array.from({ length: 32 }, (_v, i) => `d${i}`);
}
