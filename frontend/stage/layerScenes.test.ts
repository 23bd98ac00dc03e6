import { describe, expect, it } from 'vitest';
import { freezeSnapshot } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import type { Layer, Project } from '../document/records';
import { disposeLayerScene, prepareLayerScene, useLayerScene, type LayerResolver } from './layerScenes';

function layer(id: string, visible = true): Layer {
  return { id, name: id, visible, locked: false, keys: [{ frame: 0, shapes: [rectangle(`${id}-shape`)] }] };
}

function project(): Project {
  return {
    schemaVersion: 60, id: 'p', name: 'p', width: 100, height: 100, fps: 24, background: '#ffffff', duration: 4,
    layers: [layer('a'), layer('b', false), layer('m')], assets: [],
  };
}

const faithful: LayerResolver = (snapshot) => snapshot.layers.map((entry) => ({ layerId: entry.id, shapes: entry.visible ? entry.keys[0].shapes : [] }));
const mask = [{ maskLayerId: 'm', layerIds: ['a', 'b'] }];

describe('layer scenes', () => {
  it('freezes the resolved layers with their visibility and the requested masks', () => {
    const scene = prepareLayerScene(project(), 2, mask, faithful);
    expect(scene).toEqual({ frame: 2, layerIds: ['a', 'b', 'm'], maskSourceIds: ['m'] });
    const seen = useLayerScene(scene, (data) => data.layers.map((entry) => [entry.layerId, entry.visible, entry.shapes.length]));
    expect(seen).toEqual([['a', true, 1], ['b', false, 0], ['m', true, 1]]);
  });

  it.each<[string, () => unknown, string]>([
    ['a frame outside the timeline', () => prepareLayerScene(project(), 4, mask, faithful), 'Choose an exact original scene frame.'],
    ['a fractional frame', () => prepareLayerScene(project(), 1.5, mask, faithful), 'Choose an exact original scene frame.'],
    ['another option', () => prepareLayerScene(project(), 0, mask, faithful, { other: 1 } as never), 'Invalid layer scene preparation.'],
    ['a validation that is not a function', () => prepareLayerScene(project(), 0, mask, faithful, { validate: 3 } as never), 'Invalid layer scene validation.'],
    ['an asynchronous validation', () => prepareLayerScene(project(), 0, mask, faithful, { validate: (async () => {}) as never }), 'Layer scene validation must be synchronous.'],
    ['an asynchronous resolver', () => prepareLayerScene(project(), 0, mask, (async () => []) as never), 'Resolve every original layer synchronously.'],
    ['a resolver that drops a layer', () => prepareLayerScene(project(), 0, mask, (s) => faithful(s, 0).slice(1)), 'Resolved scene must retain original layer order, visibility and expanded artwork.'],
    ['a resolver that shows a hidden layer', () => prepareLayerScene(project(), 0, mask, (s) => s.layers.map((entry) => ({ layerId: entry.id, shapes: entry.keys[0].shapes }))), 'Resolved scene must retain original layer order, visibility and expanded artwork.'],
    ['a resolver that leaves a symbol instance', () => prepareLayerScene(project(), 0, mask, (s) => faithful(s, 0).map((entry) => ({ ...entry, shapes: [rectangle('i', { kind: 'symbol' })] }))), 'Resolved scene must retain original layer order, visibility and expanded artwork.'],
    ['a resolver that edits the snapshot', () => prepareLayerScene(project(), 0, mask, (s) => { s.name = 'changed'; return faithful(s, 0); }), 'Layer resolver changed its original snapshot.'],
    ['a resolver that edits a frozen source, its own snapshot', () => prepareLayerScene(freezeSnapshot(project()), 0, mask, (s) => { s.name = 'changed'; return faithful(s, 0); }), 'Layer resolver changed its original snapshot.'],
    ['a mask run that is not contiguous', () => prepareLayerScene({ ...project(), layers: [layer('a'), layer('b'), layer('x'), layer('m')] }, 0, mask, faithful), 'Mask targets must be distinct, contiguous original layers in the same folder.'],
  ])('refuses %s', (_name, prepare, message) => {
    expect(prepare).toThrow(message);
  });

  it('refuses a source that changes while it is prepared, and reentry', () => {
    const source = project();
    expect(() => prepareLayerScene(source, 0, mask, faithful, { validate: () => void (source.name = `${source.name}!`) })).toThrow('Original layer scene changed.');
    expect(() => prepareLayerScene(source, 0, mask, (s) => (prepareLayerScene(source, 0, mask, faithful), faithful(s, 0)))).toThrow('Layer scene preparation cannot reenter its source.');
  });

  it('is used synchronously once at a time and is stale after disposal or a failed use', () => {
    const scene = prepareLayerScene(project(), 0, mask, faithful);
    expect(() => useLayerScene(scene, () => useLayerScene(scene, () => 1))).toThrow('Layer scene use cannot reenter.');
    expect(() => useLayerScene(scene, () => 1)).toThrow('Layer scene is disposed or stale.');
    const second = prepareLayerScene(project(), 0, mask, faithful);
    expect(() => useLayerScene(second, async () => 1)).toThrow('Layer scene use must be synchronous.');
    const third = prepareLayerScene(project(), 0, mask, faithful);
    disposeLayerScene(third);
    expect(() => useLayerScene(third, () => 1)).toThrow('Layer scene is disposed or stale.');
  });
});
