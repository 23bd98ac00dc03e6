import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Layer, Project } from '../document/records';
import { fixedFrameArtwork, maskRequest, maskTargetChoices } from './maskPreviewDialog';

const layer = (id: string, folderId?: string, extra: Partial<Layer> = {}): Layer => ({
  id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle(`${id}-1`)] }], ...(folderId ? { folderId } : {}), ...extra,
});
const layers = [layer('a'), layer('b', 'f'), layer('c', 'f'), layer('d', 'f'), layer('e')];

describe('mask preview choices', () => {
  it.each([
    ['a source in a folder offers the run below it in that folder, nearest first', 'd', ['c', 'b']],
    ['the lowest layer of its folder offers nothing', 'b', []],
    ['a source outside folders stops at the first folder layer', 'e', []],
    ['an unknown source offers nothing', 'x', []],
  ])('%s', (_name, sourceId, expected) => {
    expect(maskTargetChoices(layers, sourceId).map((entry) => entry.id)).toEqual(expected);
  });

  it('masks every layer from the first target up to the source, bottom first', () => {
    expect(maskRequest(layers, 'd', 'b')).toEqual({ maskLayerId: 'd', layerIds: ['b', 'c'] });
    expect(() => maskRequest(layers, 'b', 'd')).toThrow('Choose a source above a nonempty target run.');
  });

  it('resolves hidden layers to nothing and buttons to their Up artwork', () => {
    const project: Project = {
      schemaVersion: 60, id: 'p', name: 'p', width: 10, height: 10, fps: 24, background: '#ffffff', duration: 4,
      layers: [layer('hidden', undefined, { visible: false }), layer('buttons', undefined, { keys: [{ frame: 0, shapes: [rectangle('i', { kind: 'symbol', symbolId: 'btn' })] }] })],
      assets: [],
      symbols: [{
        id: 'btn', name: 'btn', width: 10, height: 10, shapes: [], buttonStates: { up: 0, over: 1, down: 2, hit: 3 },
        timeline: { duration: 4, keys: [0, 1, 2, 3].map((frame) => ({ frame, shapes: [rectangle(`state-${frame}`)] })) },
      }],
    };
    const resolved = fixedFrameArtwork(project, 2);
    expect(resolved.map((entry) => [entry.layerId, entry.shapes.map((shape) => shape.id)])).toEqual([
      ['hidden', []],
      ['buttons', ['i/state-0']],
    ]);
  });

  it('evaluates opacity bindings at the frame', () => {
    const project: Project = {
      schemaVersion: 60, id: 'p', name: 'p', width: 10, height: 10, fps: 24, background: '#ffffff', duration: 11,
      layers: [layer('bound')],
      assets: [],
      opacityBindings: [{ layerId: 'bound', shapeId: 'bound-1', start: 0, end: 10, keys: [{ frame: 0, opacity: 0 }, { frame: 10, opacity: 1 }] }],
    };
    expect(fixedFrameArtwork(project, 5)[0].shapes[0].opacity).toBeCloseTo(0.5, 12);
    expect(fixedFrameArtwork(project, 10)[0].shapes[0].opacity ?? 1).toBe(1);
  });
});
