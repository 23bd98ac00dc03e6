import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setSelection } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Point, Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { stageVertices } from './anchorGeometry';
import { nudgeSelection } from './selectionTransform';
import { followJunctions, strokeJunctions } from './strokeJunctions';

const line = (id: string, from: Point, to: Point, extra: Partial<Shape> = {}): Shape =>
  makeShape({ id, kind: 'line', x: 0, y: 0, width: 0, height: 0, strokeWidth: 2, points: [from, to], drawingMode: 'merge', ...extra });
const ends = (shape: Shape) => stageVertices(shape).map((vertex) => vertex.anchor);

describe('stroke junctions', () => {
  const moved = line('moved', { x: 0, y: 0 }, { x: 50, y: 0 });
  it.each<[string, Shape, number[]]>([
    ['a stroke starting on an end', line('s', { x: 50, y: 0 }, { x: 50, y: 50 }), [0]],
    ['a stroke ending on an end', line('s', { x: 0, y: 40 }, { x: 0, y: 0 }), [1]],
    ['a stroke joining both ends', makeShape({ id: 's', kind: 'path', x: 0, y: 0, width: 50, height: 20, strokeWidth: 1, points: [{ x: 0, y: 0 }, { x: 25, y: 20 }, { x: 50, y: 0 }] }), [0, 2]],
    ['a stroke crossing it in the middle', line('s', { x: 25, y: -10 }, { x: 25, y: 10 }), []],
    ['a stroke whose end only comes near', line('s', { x: 50.01, y: 0 }, { x: 50, y: 50 }), []],
    ['a filled shape at the end', makeShape({ id: 's', kind: 'rectangle', x: 50, y: 0, width: 10, height: 10 }), []],
  ])('%s', (_case, other, vertices) => {
    expect(strokeJunctions([moved, other], ['moved']).map((junction) => junction.vertex)).toEqual(vertices);
  });

  it('carries only the joined end by the operation', () => {
    const other = line('s', { x: 50, y: 0 }, { x: 50, y: 50 });
    const junctions = strokeJunctions([moved, other], ['moved']);
    // A quarter turn about the origin takes (50, 0) to (0, 50).
    const [followed] = followJunctions(new Map([['s', other]]), junctions, [0, 1, -1, 0, 0, 0]);
    expect(ends(followed)).toEqual([{ x: 0, y: 50 }, { x: 50, y: 50 }]);
    expect(ends(other)).toEqual([{ x: 50, y: 0 }, { x: 50, y: 50 }]);
  });

  it('keeps a joined stroke attached when the selection is nudged on a merge layer, and leaves object layers alone', () => {
    for (const mode of ['merge', 'object'] as const) {
      const project: Project = minimalProject();
      project.layers[0].drawingMode = mode;
      project.layers[0].keys = [{ frame: 0, shapes: [moved, line('s', { x: 50, y: 0 }, { x: 50, y: 50 })] }];
      const store = createEditorStore(project);
      setSelection(store, ['moved']);
      expect(nudgeSelection(store, 10, 5)).toBe(true);
      const joined = store.state.document.value.layers[0].keys[0].shapes.find((shape) => shape.id === 's')!;
      expect(ends(joined)).toEqual(mode === 'merge' ? [{ x: 60, y: 5 }, { x: 50, y: 50 }] : [{ x: 50, y: 0 }, { x: 50, y: 50 }]);
      expect(store.state.undoLabel.value).toBe('Nudge selection');
    }
  });
});
