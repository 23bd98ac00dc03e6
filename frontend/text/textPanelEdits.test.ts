import { describe, expect, it } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Shape } from '../document/records';
import { canvas } from './fixtures/measuringCanvas';
import { setTextProperties } from './textPanelEdits';

function editor(locked = false) {
  const document = minimalProject();
  const words: Shape = { id: 'words', kind: 'text', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], text: { content: 'Hi', font: 'Arial', size: 32, bold: false, italic: false, align: 'left' } };
  document.layers[0].keys[0].shapes = [words];
  document.layers[0].locked = locked;
  const store = createEditorStore(document);
  editorWrites(store).activeLayerId.value = document.layers[0].id;
  editorWrites(store).selection.value = ['words'];
  return { store };
}
const words = (store: ReturnType<typeof editor>['store']) => store.state.document.value.layers[0].keys[0].shapes[0];

describe('setTextProperties', () => {
  it('stores a letter spacing above the run range as the run maximum in one "Edit text" step and refits the box', () => {
    const { store } = editor();
    setTextProperties(store, { letterSpacing: 150 }, () => canvas());
    expect(words(store).text!.letterSpacing).toBe(100);
    expect(words(store).height).toBeCloseTo(38.4, 9);
    expect(store.state.undoLabel.value).toBe('Edit text');
  });

  it.each<[string, boolean, object, string]>([
    ['a family list outside the rule', false, { font: 'Caf\u00e9' }, 'Use a font family name or comma-separated fallback list (letters, numbers, spaces, hyphens and underscores).'],
    ['a number that is not finite', false, { wrapWidth: Number.POSITIVE_INFINITY }, ''],
    ['a locked layer', true, { font: 'Georgia' }, ''],
  ])('leaves the document as it was for %s', (_case, locked, patch, notice) => {
    const { store } = editor(locked);
    const before = store.state.document.value;
    setTextProperties(store, patch, () => canvas());
    expect(store.state.document.value).toBe(before);
    expect(store.state.notice.value).toBe(notice);
  });
});
