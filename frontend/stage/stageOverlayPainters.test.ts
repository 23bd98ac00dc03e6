import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { selectionBoxCorners } from './stageOverlayPainters';

function project(shapes: Shape[], later: Shape[] = [], hidden: Shape[] = []): Project {
  const document = createProject();
  const base = document.layers[0];
  document.layers = [
    { ...base, id: 'shown', keys: [{ ...base.keys[0], frame: 0, shapes }, { ...base.keys[0], frame: 5, shapes: later }] },
    { ...base, id: 'hidden', visible: false, keys: [{ ...base.keys[0], frame: 0, shapes: hidden }] },
  ];
  return document;
}

describe('selection box corners', () => {
  const box = (id: string, fields: Partial<Shape> = {}) => makeShape({ id, kind: 'rectangle', ...fields });
  it.each<[string, Project, number, string[], number[][][]]>([
    ['a selected rectangle, clockwise from its top left', project([box('a', { x: 5, y: 7, width: 10, height: 20 })]), 0, ['a'], [[[5, 7], [15, 7], [15, 27], [5, 27]]]],
    ['a quarter turn turns the box about the shape origin', project([box('a', { width: 10, height: 20, rotation: 90 })]), 0, ['a'], [[[0, 0], [0, 10], [-20, 10], [-20, 0]]]],
    ['a transform stretches it', project([box('a', { width: 10, height: 10, transform: [2, 0, 0, 3] })]), 0, ['a'], [[[0, 0], [20, 0], [20, 30], [0, 30]]]],
    ['shapes not selected have none', project([box('a'), box('b', { x: 1 })]), 0, ['b'], [[[1, 0], [11, 0], [11, 10], [1, 10]]]],
    ['a hidden layer has none', project([], [], [box('a')]), 0, ['a'], []],
    ['the key shown at the frame is used', project([box('a')], [box('a', { x: 40 })]), 7, ['a'], [[[40, 0], [50, 0], [50, 10], [40, 10]]]],
    ['before the key of a later frame', project([box('a')], [box('a', { x: 40 })]), 4, ['a'], [[[0, 0], [10, 0], [10, 10], [0, 10]]]],
  ])('%s', (_case, document, frame, selected, expected) => {
    const rounded = (v: number) => Math.round(v * 1e9) / 1e9 + 0;
    const corners = selectionBoxCorners(document, frame, new Set(selected)).map((placed) => placed.map((corner) => corner.map(rounded)));
    expect(corners).toEqual(expected);
  });
});
