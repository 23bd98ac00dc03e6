import { describe, expect, it } from 'vitest';
import { createProject, createLayer } from '../document/project';
import type { Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { abovePartHasArtwork, dragPartDocument, type DragPartName, type MovingPreview } from './dragParts';

const rect = (id: string): Shape => makeShape({ id, kind: 'rectangle' });

describe('drag parts', () => {
  // Layers bottom to top: "under" (u), the dragged layer (a, m1, b, m2, c), "over" (o).
  const project = createProject();
  project.layers[0].id = 'under';
  project.layers[0].keys[0].shapes = [rect('u')];
  const dragged = createLayer('Dragged');
  dragged.id = 'dragged';
  dragged.keys[0].shapes = ['a', 'm1', 'b', 'm2', 'c'].map(rect);
  const over = createLayer('Over');
  over.id = 'over';
  over.keys[0].shapes = [rect('o')];
  project.layers = [project.layers[0], dragged, over];
  const preview: MovingPreview = { layerId: 'dragged', frame: 0, ids: new Set(['m1', 'm2']), matrix: [1, 0, 0, 1, 5, 0] };

  it.each<[DragPartName, string[]]>([
    ['below', ['under:u', 'dragged:a']],
    ['moving', ['dragged:m1,m2']],
    ['above', ['dragged:b,c', 'over:o']],
  ])('the %s part shows %j', (part, shown) => {
    const document = dragPartDocument(project, preview, part);
    const visible = document.layers.filter((layer) => layer.visible);
    expect(visible.map((layer) => `${layer.id}:${layer.keys[0].shapes.map((shape) => shape.id).join(',')}`).filter((text) => !text.endsWith(':'))).toEqual(shown);
    expect(project.layers[1].keys[0].shapes).toHaveLength(5);
  });

  it('finds nothing above a selection at the top of the stack', () => {
    expect(abovePartHasArtwork(project, preview)).toBe(true);
    const top = { ...project, layers: project.layers.slice(0, 2) };
    expect(abovePartHasArtwork(top, { ...preview, ids: new Set(['b', 'm2', 'c']) })).toBe(false);
  });
});
