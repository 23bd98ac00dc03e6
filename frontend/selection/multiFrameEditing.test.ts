import { describe, expect, it } from 'vitest';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Layer, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import {
  deleteMultiFrameArtwork,
  moveMultiFrameArtwork,
  multiFrameToken as token,
  multiFrameUnits,
  pickMultiFrameArtwork,
  selectMultiFrameArea,
  transformMultiFrameArtwork,
} from './multiFrameEditing';

const rect = (id: string, x: number, groups?: string[]): Shape => makeShape({ id, kind: 'rectangle', x, y: 0, width: 10, height: 10, ...(groups ? { groups } : {}) });
const layer = (id: string, keys: Layer['keys'], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, drawingMode: 'object', keys, ...extra });

function project(): Project {
  const base = minimalProject();
  base.duration = 10;
  base.layers = [
    layer('low', [
      { frame: 0, shapes: [rect('a', 0, ['g']), rect('b', 20, ['g']), rect('c', 40)] },
      { frame: 5, shapes: [rect('a', 100)] },
    ]),
    layer('top', [{ frame: 0, shapes: [rect('t', 0)] }]),
  ];
  return base;
}

const xs = (p: Project, layerIndex: number, keyIndex: number) => p.layers[layerIndex].keys[keyIndex].shapes.map((shape) => `${shape.id}@${shape.x}`);

describe('multi-frame units', () => {
  it('are the keys from the one held at the start up to the end, in layer order', () => {
    const units = multiFrameUnits(project(), ['top', 'low'], 3, 6);
    expect(units.map((unit) => [unit.layerId, unit.keys.map((key) => key.frame)])).toEqual([
      ['low', [0, 5]],
      ['top', [0]],
    ]);
  });

  it.each<[string, (p: Project) => unknown, string]>([
    ['an end past the duration', (p) => multiFrameUnits(p, ['low'], 0, 10), 'Invalid multi-frame range.'],
    ['a start after the end', (p) => multiFrameUnits(p, ['low'], 4, 3), 'Invalid multi-frame range.'],
    ['a repeated layer', (p) => multiFrameUnits(p, ['low', 'low'], 0, 1), 'Choose unique multi-frame layers.'],
    ['no layer', (p) => multiFrameUnits(p, [], 0, 1), 'Choose unique multi-frame layers.'],
    ['a locked layer', (p) => ((p.layers[1].locked = true), multiFrameUnits(p, ['top'], 0, 1)), 'Multi-frame layers must be visible, unlocked and present.'],
    ['a missing layer', (p) => multiFrameUnits(p, ['gone'], 0, 1), 'Multi-frame layers must be visible, unlocked and present.'],
    ['more than 128 keys', (p) => ((p.duration = 200), (p.layers[1].keys = Array.from({ length: 129 }, (_v, frame) => ({ frame, shapes: [] }))), multiFrameUnits(p, ['top'], 0, 199)), 'Choose at most 128 exposures and 10,000 shapes for multi-frame editing.'],
    ['a stale token', (p) => moveMultiFrameArtwork(p, ['low'], 0, 9, 1, 0, [token('low', 0, 'gone')]), 'Multi-frame selection is stale.'],
    ['an infinite move', (p) => moveMultiFrameArtwork(p, ['low'], 0, 9, Infinity, 0, null), 'Enter finite movement values.'],
    ['a singular transform', (p) => transformMultiFrameArtwork(p, ['low'], 0, 9, [1, 0, 2, 0, 0, 0], null), 'Choose a finite, nonsingular multi-frame transform.'],
    ['a lasso of 1,025 points', (p) => selectMultiFrameArea(p, ['low'], 0, 9, Array.from({ length: 1025 }, (_v, i) => ({ x: i, y: 0 })), null, 'replace'), 'Multi-frame selection requires at most 1,024 finite points.'],
  ])('refuse %s', (_name, run, message) => {
    expect(() => run(project())).toThrow(message);
  });
});

describe('multi-frame edits', () => {
  it('move the selected shapes with their outer group in every unit key, leaving the rest', () => {
    const moved = moveMultiFrameArtwork(project(), ['low'], 0, 9, 5, 0, [token('low', 0, 'a'), token('low', 5, 'a')]);
    expect(xs(moved, 0, 0)).toEqual(['a@5', 'b@25', 'c@40']);
    expect(xs(moved, 0, 1)).toEqual(['a@105']);
  });

  it('delete and transform all artwork of the units when nothing is picked', () => {
    expect(xs(deleteMultiFrameArtwork(project(), ['top'], 0, 0, null), 1, 0)).toEqual([]);
    expect(xs(transformMultiFrameArtwork(project(), ['low'], 0, 3, [1, 0, 0, 1, 0, 7], null), 0, 0).length).toBe(3);
  });

  it('select the artwork inside an area with outer groups, and pick the topmost unit, cycling on', () => {
    const area = [
      { x: -5, y: -5 },
      { x: 15, y: -5 },
      { x: 15, y: 15 },
      { x: -5, y: 15 },
    ];
    // A shape inside takes its outer group along.
    expect(selectMultiFrameArea(project(), ['low'], 0, 4, area, [], 'replace')).toEqual([token('low', 0, 'a'), token('low', 0, 'b')]);
    expect(selectMultiFrameArea(project(), ['top'], 0, 4, area, [], 'add')).toEqual([token('top', 0, 't')]);
    const units = multiFrameUnits(project(), ['low', 'top'], 0, 9);
    const underOrigin = (shape: Shape) => shape.x === 0;
    const first = pickMultiFrameArtwork(units, underOrigin, null, false);
    expect(first).toEqual([token('top', 0, 't')]);
    expect(pickMultiFrameArtwork(units, underOrigin, first!, true)).toEqual([token('low', 0, 'a'), token('low', 0, 'b')]);
  });
});
