import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { LayerMask, Project } from '../document/records';
import { distributeToLayers } from './distributeLayers';
import { ids, keyShapes, timelineProject } from './fixtures';
import { applyLayerProperties, layerPropertyValues, offeredLayerTypes } from './layerProperties';
import {
  deleteLayer,
  duplicateLayer,
  moveLayer,
  moveLayerOneStep,
  moveLayerToEdge,
  renameLayer,
  setLayerVisibilityMode,
  toggleLayerFlag,
} from './layerOperations';
import { moveLayerIntoMask, setGuideLayer, setLayerMaskType } from './layerRoles';

// Bottom first: a, b (masked by m1), m1, c, d (masked by m2), e (masked by m2), m2, top.
function masked(locked: string[] = []): Project {
  const masks: LayerMask[] = [
    { maskLayerId: 'm1', layerIds: ['b'] },
    { maskLayerId: 'm2', layerIds: ['d', 'e'] },
  ];
  return timelineProject(
    ['a', 'b', 'm1', 'c', 'd', 'e', 'm2', 'top'].map((id) => ({ id, locked: locked.includes(id) })),
    { masks },
  );
}

function unchanged(project: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(project);
  expect(() => run(project)).toThrow(message);
  expect(JSON.stringify(project)).toBe(text);
}

describe('masks and guide layers', () => {
  it('converting the bottom layer of a folder to a mask needs a layer below in the same folder', () => {
    const project = timelineProject([{ id: 'outside' }, { id: 'inside', folderId: 'f' }], { folders: [{ id: 'f', name: 'F' }] });
    unchanged(project, (p) => setLayerMaskType(p, 'inside', true), 'A mask needs a layer directly below it in the same folder.');
  });

  it('a new mask masks the single layer directly below and stops being a guide', () => {
    const project = setGuideLayer(timelineProject([{ id: 'art' }, { id: 'shape' }]), 'shape', true);
    const next = setLayerMaskType(project, 'shape', true);
    expect(next.layerMasks).toEqual([{ maskLayerId: 'shape', layerIds: ['art'] }]);
    expect(next.layers[1].guideLayer).toBeUndefined();
    expect(setLayerMaskType(next, 'shape', false).layerMasks).toBeUndefined();
  });

  const maskRefusals: [string, (p: Project) => unknown, string][] = [
    ['a mask type that is not a boolean', (p) => setLayerMaskType(p, 'top', 'yes' as never), 'Choose a mask layer type.'],
    ['a missing mask layer', (p) => setLayerMaskType(p, 'gone', true), 'Choose an original mask layer.'],
    ['the last masked layer of another mask', (p) => moveLayerIntoMask(p, 'm2', 'b'), 'Convert the previous mask to Normal before moving its last layer.'],
    ['a locked layer', (p) => moveLayerIntoMask(masked(['c']), 'm1', 'c'), 'Drag an unlocked artwork layer into a mask group.'],
    ['a mask layer into another mask', (p) => moveLayerIntoMask(p, 'm2', 'm1'), 'Drag an unlocked artwork layer into a mask group.'],
    ['a layer into a layer that is no mask', (p) => moveLayerIntoMask(p, 'c', 'a'), 'Drag an unlocked artwork layer into a mask group.'],
    ['the mask layer into itself', (p) => moveLayerIntoMask(p, 'm1', 'm1'), 'Drag an unlocked artwork layer into a mask group.'],
    ['a mask layer made a guide', (p) => setGuideLayer(p, 'm1', true), 'guide layers cannot participate in masks'],
  ];
  it.each(maskRefusals)('refuses %s', (_name, run, message) => unchanged(masked(), run, message));

  it('moves a layer into a mask group directly below the mask layer, leaving its other mask', () => {
    const next = moveLayerIntoMask(masked(), 'm1', 'e');
    expect(ids(next)).toEqual(['a', 'b', 'e', 'm1', 'c', 'd', 'm2', 'top']);
    expect(next.layerMasks).toEqual([{ maskLayerId: 'm1', layerIds: ['b', 'e'] }, { maskLayerId: 'm2', layerIds: ['d'] }]);
    expect(moveLayerIntoMask(masked(), 'm1', 'b')).toEqual(masked());
  });

  it('a mask layer is offered no guide type; the dialog applies one edit', () => {
    const project = masked();
    const mask = project.layers[2];
    expect(offeredLayerTypes(project, mask, false)).toEqual(['normal', 'mask']);
    expect(offeredLayerTypes(project, project.layers[3], false)).toEqual(['normal', 'mask', 'guide']);
    expect(offeredLayerTypes(project, project.layers[3], true)).toEqual(['normal', 'mask']);
    const values = layerPropertyValues(project, mask);
    expect(applyLayerProperties(project, 'm1', values)).toBe(project);
    const next = applyLayerProperties(project, 'm1', { ...values, type: 'normal', name: 'Plain', outline: true });
    expect(next.layerMasks).toEqual([{ maskLayerId: 'm2', layerIds: ['d', 'e'] }]);
    expect(next.layers[2]).toMatchObject({ name: 'Plain', outline: true });
    expect(next.layers[2].outlineColor).toBeUndefined();
  });

  it.each([
    ['an 81-character name', { name: 'x'.repeat(81) }],
    ['an outline colour that is no #rrggbb', { outlineColor: 'teal' }],
    ['a flag that is no boolean', { locked: 'yes' }],
  ])('the dialog refuses %s', (_name, change) => {
    const project = masked();
    unchanged(project, (p) => applyLayerProperties(p, 'c', { ...layerPropertyValues(p, p.layers[3]), ...change } as never), 'Choose valid layer properties.');
  });
});

describe('layer operations', () => {
  it('deleting the only masked layer removes the mask; deleting a mask layer frees its layers', () => {
    expect(deleteLayer(masked(), 'b').layerMasks).toEqual([{ maskLayerId: 'm2', layerIds: ['d', 'e'] }]);
    expect(deleteLayer(masked(), 'm2').layerMasks).toEqual([{ maskLayerId: 'm1', layerIds: ['b'] }]);
    expect(deleteLayer(deleteLayer(masked(), 'm1'), 'm2').layerMasks).toBeUndefined();
  });

  it.each([
    ['a locked layer', masked(['c']), 'c'],
    ['the last layer', timelineProject([{ id: 'only' }]), 'only'],
    ['a missing layer', masked(), 'gone'],
  ])('refuses to delete %s', (_name, project, id) => unchanged(project, (p) => deleteLayer(p, id), 'Choose an unlocked layer and keep at least one layer.'));

  it('duplicates with fresh shape ids shared across keys, " copy" after 75 characters, unlocked, above the original', () => {
    const grouped = rectangle('r', { groups: ['g'] });
    const base = timelineProject([{ id: 'l', locked: true, keys: { 0: [grouped, 's'], 5: [grouped] } }]);
    const project = { ...base, layers: [{ ...base.layers[0], name: 'n'.repeat(80) }] };
    const { project: next, id } = duplicateLayer(project, 'l');
    const copy = next.layers[1];
    expect(copy).toMatchObject({ id, name: `${'n'.repeat(75)} copy`, locked: false });
    expect(copy.keys[0].shapes[0].id).toBe(copy.keys[1].shapes[0].id);
    expect(copy.keys[0].shapes[0].id).not.toBe('r');
    expect(copy.keys[0].shapes[0].groups?.[0]).toBe(copy.keys[1].shapes[0].groups?.[0]);
    expect(copy.keys[0].shapes[0].groups?.[0]).not.toBe('g');
  });

  it('a remembered span whose baseline matched the original gets the baseline of the copied keys', () => {
    const base = timelineProject([{ id: 'l', keys: { 0: ['a'], 1: ['a'], 2: ['a'] } }]);
    const layer = base.layers[0];
    const span = { id: 's', start: 0, end: 2, ease: 'linear' as const, baseline: JSON.stringify([layer.keys[1]]) };
    const { project } = duplicateLayer({ ...base, layers: [{ ...layer, motionSpans: [span] }] }, 'l');
    const copy = project.layers[1];
    expect(copy.motionSpans?.[0].baseline).toBe(JSON.stringify([copy.keys[1]]));
    expect(copy.motionSpans?.[0].baseline).not.toBe(span.baseline);
  });

  it('duplicating a masked layer is refused; a mask layer gets an ordinary copy above it', () => {
    expect(() => duplicateLayer(masked(), 'b')).toThrow('Mask targets must be distinct, contiguous original layers in the same folder.');
    const { project } = duplicateLayer(masked(), 'm2');
    expect(project.layers[7].name).toBe('m2 copy');
    expect(project.layerMasks).toEqual(masked().layerMasks);
  });

  it('copies opacity channels with the mapped shape ids', () => {
    const base = timelineProject([{ id: 'l', keys: { 0: ['r'] } }]);
    const project = { ...base, opacityBindings: [{ layerId: 'l', shapeId: 'r', start: 0, end: 3, keys: [{ frame: 0, opacity: 0.5 }] }] };
    const { project: next, id } = duplicateLayer(project, 'l');
    const copied = next.opacityBindings?.[1];
    expect(copied).toMatchObject({ layerId: id, shapeId: next.layers[1].keys[0].shapes[0].id, start: 0, end: 3 });
  });

  const reorders: [string, string, string, 'above' | 'below', string[]][] = [
    ['a mask layer moves its whole group', 'm1', 'top', 'above', ['a', 'c', 'd', 'e', 'm2', 'top', 'b', 'm1']],
    ['a layer dropped below a foreign group goes under its lowest masked layer', 'top', 'e', 'below', ['a', 'b', 'm1', 'c', 'top', 'd', 'e', 'm2']],
    ['a layer dropped above a foreign group goes over its mask layer', 'a', 'd', 'above', ['b', 'm1', 'c', 'd', 'e', 'm2', 'a', 'top']],
    ['a masked layer moves inside its own group', 'd', 'e', 'above', ['a', 'b', 'm1', 'c', 'e', 'd', 'm2', 'top']],
  ];
  it.each(reorders)('reorder by drag: %s', (_name, source, target, edge, order) => {
    const next = moveLayer(masked(), source, target, edge);
    expect(ids(next)).toEqual(order);
  });

  it.each([
    ['a masked layer dragged outside its group', () => moveLayer(masked(), 'b', 'top', 'above'), 'Keep masked layers inside their mask group when reordering.'],
    ['a group with a locked layer', () => moveLayer(masked(['b']), 'm1', 'top', 'above'), 'Unlock the layer group before reordering.'],
    ['another edge', () => moveLayer(masked(), 'a', 'c', 'inside' as never), 'Choose an original layer insertion edge.'],
    ['a missing target', () => moveLayer(masked(), 'a', 'gone', 'above'), 'Choose original source and destination layers.'],
  ])('reorder by drag refuses %s', (_name, run, message) => expect(run).toThrow(message));

  it('a drop takes the target folder; a drop on itself changes nothing', () => {
    const project = timelineProject([{ id: 'a' }, { id: 'b', folderId: 'f' }], { folders: [{ id: 'f', name: 'F' }] });
    expect(moveLayer(project, 'a', 'b', 'below').layers[0].folderId).toBe('f');
    expect(moveLayer(project, 'a', 'a', 'above')).toBe(project);
  });

  it('modes: solo, show, lockOthers and unlock', () => {
    const project = masked(['a']);
    expect(setLayerVisibilityMode(project, 'c', 'solo').layers.map((layer) => layer.visible).filter(Boolean)).toHaveLength(1);
    const others = setLayerVisibilityMode(project, 'a', 'lockOthers');
    expect(others.layers.map((layer) => layer.locked)).toEqual([false, true, true, true, true, true, true, true]);
    expect(setLayerVisibilityMode(others, 'a', 'unlock').layers.some((layer) => layer.locked)).toBe(false);
    expect(() => setLayerVisibilityMode(project, 'gone', 'show')).toThrow('Layer missing.');
  });

  it('moves one step, to the top or the bottom; nothing at either end', () => {
    const project = timelineProject([{ id: 'a' }, { id: 'b' }, { id: 'c' }]);
    expect(ids(moveLayerOneStep(project, 'a', 'up'))).toEqual(['b', 'a', 'c']);
    expect(moveLayerOneStep(project, 'c', 'up')).toBe(project);
    expect(moveLayerOneStep(project, 'b', 'down', true)).toBe(project);
    expect(ids(moveLayerToEdge(project, 'a', 'top'))).toEqual(['b', 'c', 'a']);
    expect(ids(moveLayerToEdge(project, 'c', 'bottom'))).toEqual(['c', 'a', 'b']);
    expect(moveLayerToEdge(project, 'c', 'top')).toBe(project);
  });

  it('rename ignores empty, unchanged and over-long names; toggles flip flags', () => {
    const project = timelineProject([{ id: 'a' }]);
    expect(renameLayer(project, 'a', '  Walk  ').layers[0].name).toBe('Walk');
    for (const name of ['   ', 'a', 'x'.repeat(81)]) expect(renameLayer(project, 'a', name)).toBe(project);
    expect(toggleLayerFlag(project, 'a', 'outline').layers[0].outline).toBe(true);
    expect(toggleLayerFlag(project, 'a', 'visible').layers[0].visible).toBe(false);
  });
});

describe('distribute artwork to layers', () => {
  it('one group and one loose shape give two layers " · 1" and " · 2" with the same key frames', () => {
    const grouped = (id: string) => rectangle(id, { groups: ['g'] });
    const project = timelineProject([{ id: 'art', keys: { 0: [grouped('g1'), grouped('g2'), 'loose'], 6: ['loose'] } }]);
    const { project: next, ids: made } = distributeToLayers(project, 'art');
    expect(made[0]).toBe('art');
    expect(next.layers.map((layer) => layer.name)).toEqual(['art · 1', 'art · 2']);
    expect(keyShapes(next, made[0])).toEqual({ 0: ['g1', 'g2'], 6: [] });
    expect(keyShapes(next, made[1])).toEqual({ 0: ['loose'], 6: ['loose'] });
  });

  it.each([
    ['objects that swap stacking order between keys', { 0: ['a', 'b'], 4: ['b', 'a'] }, 'Artwork changes stacking order across keys. Separate layers cannot preserve it.'],
    ['a shape that changes group between keys', { 0: [rectangle('a', { groups: ['g'] })], 4: ['a'] }, 'Artwork changes groups across keys. Keep it on the original layer.'],
    ['a group interleaved with another object', { 0: [rectangle('a', { groups: ['g'] }), 'b', rectangle('c', { groups: ['g'] })] }, 'Interleaved groups cannot be distributed.'],
  ])('refuses %s and changes nothing', (_name, keys, message) => {
    unchanged(timelineProject([{ id: 'art', keys }]), (p) => distributeToLayers(p, 'art'), message);
  });

  it('refuses hidden or locked layers and the layer capacity; one part changes nothing', () => {
    const project = timelineProject([{ id: 'art', locked: true, keys: { 0: ['a', 'b'] } }]);
    expect(() => distributeToLayers(project, 'art')).toThrow('Choose a visible unlocked layer to distribute.');
    const open = timelineProject([{ id: 'art', keys: { 0: ['a', 'b', 'c'] } }, { id: 'x' }]);
    expect(() => distributeToLayers(open, 'art', 3)).toThrow('Distributing artwork would exceed the layer capacity.');
    const single = timelineProject([{ id: 'art', keys: { 0: ['a'] } }]);
    expect(distributeToLayers(single, 'art')).toEqual({ project: single, ids: ['art'] });
  });
});
