import { describe, expect, it } from 'vitest';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import { documentWithTextDraft, type TextDraft } from './editingStage';

const rect = (id: string): Shape => makeShape({ id, kind: 'rectangle' });

function project(): Project {
  const document = createProject();
  document.layers[0].id = 'layer';
  document.layers[0].keys = [
    { ...document.layers[0].keys[0], frame: 0, shapes: [rect('a'), rect('owner'), rect('b')] },
    { ...document.layers[0].keys[0], frame: 5, shapes: [rect('later')] },
  ];
  return document;
}

describe('documentWithTextDraft', () => {
  const document = project();
  const draftShape = makeShape({ id: 'owner', kind: 'text' });
  const ids = (shown: Project, frame: number) => (shown.layers[0].keys.find((key) => key.frame === frame)?.shapes ?? []).map((shape) => `${shape.id}:${shape.kind}`);

  it.each<[string, Partial<TextDraft>, number, string[]]>([
    ['a draft stands in for its owner in place', { ownerId: 'owner' }, 2, ['a:rectangle', 'owner:text', 'b:rectangle']],
    ['a new text is shown on top of the key', { ownerId: undefined, shape: makeShape({ id: 'new', kind: 'text' }) }, 2, ['a:rectangle', 'owner:rectangle', 'b:rectangle', 'new:text']],
    ['another frame shows the stored key', { ownerId: 'owner', frame: 5 }, 2, ['a:rectangle', 'owner:rectangle', 'b:rectangle']],
  ])('%s', (_case, draft, frame, shown) => {
    const full: TextDraft = { document, frame: 2, layerId: 'layer', shape: draftShape, ...draft };
    expect(ids(documentWithTextDraft(document, frame, 'layer', full), 0)).toEqual(shown);
  });

  it('shows the document itself for another layer, another document or no draft, and reuses a drafted document', () => {
    const draft: TextDraft = { document, frame: 0, layerId: 'layer', ownerId: 'owner', shape: draftShape };
    expect(documentWithTextDraft(document, 0, 'other', draft)).toBe(document);
    expect(documentWithTextDraft(project(), 0, 'layer', draft)).not.toHaveProperty('layers.0.keys.0.shapes.1.kind', 'text');
    expect(documentWithTextDraft(document, 0, 'layer', null)).toBe(document);
    expect(documentWithTextDraft(document, 0, 'layer', draft)).toBe(documentWithTextDraft(document, 0, 'layer', draft));
    expect(document.layers[0].keys[0].shapes[1].kind).toBe('rectangle');
  });
});
