import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeEmbeddedFont } from '../document/embeddedFont';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { canvas, faceBytes } from './fixtures/measuringCanvas';
import { convertTextToOutlines } from './textOutlineCommand';

const text = (font = 'Tavrin Font Face'): Shape => ({
  id: 'words',
  kind: 'text',
  x: 10,
  y: 20,
  width: 100,
  height: 48,
  rotation: 0,
  strokeWidth: 0,
  fill: '#112233',
  stroke: '#000000',
  points: [],
  text: { content: 'Hi', font, size: 40, bold: false, italic: false, align: 'left' },
});

function editor(change: (document: Project) => void = () => {}) {
  const document = minimalProject();
  document.layers[0].keys[0].shapes = [text()];
  document.assets.push({ id: 'face', path: 'assets/fonts/face.json', font: { family: 'Tavrin Font Face', name: 'face.ttf', bytes: faceBytes.length, dataUrl: encodeEmbeddedFont(faceBytes) } });
  change(document);
  const store = createEditorStore(document);
  const state = editorWrites(store);
  state.activeLayerId.value = document.layers[0].id;
  state.selection.value = ['words'];
  const flags = { idle: true, textEditing: false };
  const shell = { flags, store: () => store, idle: () => flags.idle, textEditing: () => flags.textEditing };
  return { shell, store };
}

beforeEach(() => vi.stubGlobal('document', { fonts: [{ family: 'Tavrin Font Face', status: 'loaded' }] }));
afterEach(() => vi.unstubAllGlobals());

describe('convertTextToOutlines', () => {
  it('replaces the selected text by its outline in one undo step and keeps it selected', () => {
    const { shell, store } = editor();
    expect(convertTextToOutlines(shell, () => canvas())).toBe(true);
    expect(store.state.notice.value).toBe('');
    const shape = store.state.document.value.layers[0].keys[0].shapes[0];
    expect(shape).toMatchObject({ id: 'words', kind: 'polygon', fillRule: 'evenodd', x: 10, y: 20, fill: '#112233' });
    expect(shape.contours!.length).toBeGreaterThanOrEqual(3);
    expect(store.state.undoLabel.value).toBe('Convert text to outlines');
    expect(store.state.selection.value).toEqual(['words']);
  });

  it.each<[string, (document: Project) => void, string]>([
    ['no embedded face of the first family', (document) => (document.layers[0].keys[0].shapes = [text('Arial, Tavrin Font Face')]), 'Choose an embedded project font before outlining text.'],
    ['a tween on the layer', (document) => (document.layers[0].liveMotionSpans = [{} as never]), 'Move the text to a layer without a tween before outlining it.'],
    ['bold text', (document) => (document.layers[0].keys[0].shapes[0].text!.bold = true), 'Outlining supports static, unstyled left-to-right text with fill.'],
  ])('refuses %s and leaves the document as it was', (_case, change, message) => {
    const { shell, store } = editor(change);
    const before = store.state.document.value;
    expect(convertTextToOutlines(shell, () => canvas())).toBe(false);
    expect(store.state.notice.value).toBe(message);
    expect(store.state.document.value).toBe(before);
  });

  it.each<[string, (shell: ReturnType<typeof editor>['shell']) => void, (document: Project) => void]>([
    ['while text is edited on the canvas', (shell) => (shell.flags.textEditing = true), () => {}],
    ['with two shapes selected', (shell) => (editorWrites(shell.store()).selection.value = ['words', 'other']), () => {}],
    ['on a locked layer', () => {}, (document) => (document.layers[0].locked = true)],
    ['while the editor is busy', (shell) => (shell.flags.idle = false), () => {}],
    ['on a hidden layer', () => {}, (document) => (document.layers[0].visible = false)],
  ])('does nothing %s', (_case, change, documentChange) => {
    const { shell, store } = editor(documentChange);
    change(shell);
    const before = store.state.document.value;
    convertTextToOutlines(shell, () => canvas());
    expect(store.state.document.value).toBe(before);
    expect(store.state.notice.value).toBe('');
  });
});
