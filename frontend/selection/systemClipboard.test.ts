import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createEditorStore, type EditorStore } from '../document/editorStore';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { createProject } from '../document/project';
import type { Project, Shape } from '../document/records';
import { makeShape } from '../geometry/testShapes';
import type { ClipboardAccess, ClipboardEntry } from '../host/systemClipboard';
import type { BitmapDecoder } from './bitmapImport';
import { readImageSize } from './imageSize';
import { copySelectionToClipboard, isSvgText, pastedText, pasteFromSystemClipboard, type SystemClipboardSituation } from './systemClipboard';

const pngBytes = readFileSync(new URL('./fixtures/python.png', import.meta.url));
const pngSize = readImageSize(pngBytes);
const decode: BitmapDecoder = async () => ({ ...pngSize, toPngDataUrl: () => `data:image/png;base64,${pngBytes.toString('base64')}`, close: () => {} });
const situation: SystemClipboardSituation = { blocked: false, fill: '#112233', stroke: '#445566', measure: (text) => text.length * 10, decode };

const rect = (id: string, x: number, extra: Partial<Shape> = {}): Shape => makeShape({ id, kind: 'rectangle', x, y: 5, ...extra });

function storeWith(shapes: Shape[], mode: 'object' | 'merge' = 'object', extra: (project: Project) => void = () => {}): EditorStore {
  const project = createProject();
  project.layers[0].drawingMode = mode;
  project.layers[0].keys[0].shapes = shapes;
  extra(project);
  return createEditorStore(project);
}

/** A clipboard of fixed items and text that remembers what was written. */
function fakeClipboard(items: ClipboardEntry[] = [], text = ''): ClipboardAccess & { written: string[] } {
  const written: string[] = [];
  return {
    written,
    writeText: async (value) => void written.push(value),
    readItems: async () => items,
    readText: async () => (written.length > 0 ? written[written.length - 1] : text),
  };
}

const item = (parts: Record<string, Blob>): ClipboardEntry => ({ types: Object.keys(parts), getType: async (type) => parts[type] });
const layers = (store: EditorStore) => store.state.document.value.layers;

describe('pasted plain text', () => {
  it.each([
    ['10,000 characters', 'a'.repeat(10_000), 10_000],
    ['10,400 characters whose CR LF pairs normalise to 10,000', 'abcdefghijklmnopqrstuvwx\r\n'.repeat(400), 10_000],
    ['lone CR line breaks', 'one\rtwo', 7],
  ])('accepts %s', (_case, raw, length) => {
    expect(pastedText(raw)).toHaveLength(length);
  });

  it.each([
    ['10,001 characters after normalising', 'a'.repeat(9_999) + '\r\nb', null],
    ['more than 20,000 raw characters, before normalising', '\r\n'.repeat(10_001), null],
    ['blank text', ' \n\t ', 'Copy some plain text to the clipboard first.'],
  ])('refuses %s', (_case, raw, message) => {
    expect(() => pastedText(raw)).toThrow(message ?? 'Text is limited to 10,000 characters.');
  });
});

describe('SVG among pasted text', () => {
  it.each([
    ['a bare svg element', '<svg xmlns="http://www.w3.org/2000/svg"/>', true],
    ['an XML declaration, a comment and line breaks first', '\uFEFF<?xml version="1.0"?>\n<!-- drawn elsewhere -->\n<svg width="4">', true],
    ['a document type first (the import refuses it with its own sentence)', '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x.dtd">\n<svg>', true],
    ['upper-case element names', '<SVG width="2"></SVG>', true],
    ['prose about svg', 'Draw an <svg> element here', false],
    ['another XML document', '<?xml version="1.0"?><html/>', false],
    ['an element named svgfoo', '<svgfoo/>', false],
  ])('%s: %s', (_case, text, svg) => {
    expect(isSvgText(text)).toBe(svg);
  });

  it('refuses SVG over 4 MB before parsing it', async () => {
    const store = storeWith([]);
    const huge = `<svg xmlns="http://www.w3.org/2000/svg">${' '.repeat(4_000_000)}</svg>`;
    await expect(pasteFromSystemClipboard(store, 'external', situation, fakeClipboard([item({ 'image/svg+xml': new Blob([huge]) })]))).rejects.toThrow('Copy SVG artwork smaller than 4 MB.');
    await expect(pasteFromSystemClipboard(store, 'external', situation, fakeClipboard([item({ 'text/plain': new Blob([huge]) })]))).rejects.toThrow('Copy SVG artwork smaller than 4 MB.');
    expect(layers(store)[0].keys[0].shapes).toEqual([]);
  });
});

describe('system clipboard commands', () => {
  it('copies artwork as Tavrin Artwork JSON from one tab and pastes it into another with new ids and no offset', async () => {
    const source = storeWith([rect('a', 10, { groups: ['g'] }), rect('b', 30, { groups: ['g'] }), rect('c', 60)]);
    setSelection(source, ['a']);
    const clipboard = fakeClipboard();
    await copySelectionToClipboard(source, 'artwork', situation, clipboard);
    expect(source.state.status.value).toBe('Copied editable Tavrin Artwork JSON');
    expect(JSON.parse(clipboard.written[0]).artwork.map((shape: Shape) => shape.id)).toEqual(['a', 'b']);

    const target = storeWith([rect('z', 0)]);
    const outcome = await pasteFromSystemClipboard(target, 'artwork', situation, clipboard);
    const key = layers(target)[0].keys[0].shapes;
    expect(key.slice(1).map((shape) => [shape.x, shape.y])).toEqual([[10, 5], [30, 5]]);
    expect(key.slice(1).map((shape) => shape.id)).toEqual(outcome.ids);
    expect(new Set(key.slice(1).map((shape) => shape.groups![0])).size).toBe(1);
    expect(key[1].groups![0]).not.toBe('g');
    expect(target.state.undoLabel.value).toBe('Paste editable Tavrin Artwork JSON');
    expect(target.state.status.value).toBe('Pasted editable Tavrin Artwork JSON');
    expect(target.state.selection.value).toEqual(outcome.ids);
  });

  it('pastes plain text from another program as a centred text object on a new "Clipboard" object layer above a merge layer', async () => {
    const store = storeWith([rect('a', 0)], 'merge');
    setCurrentFrame(store, 3);
    await pasteFromSystemClipboard(store, 'external', situation, fakeClipboard([item({ 'text/plain': new Blob(['Hello\r\nworld']) })]));
    const [merge, clipboard] = layers(store);
    expect(merge.keys[0].shapes.map((shape) => shape.id)).toEqual(['a']);
    expect(clipboard).toMatchObject({ name: 'Clipboard', drawingMode: 'object' });
    expect(clipboard.keys.map((key) => key.frame)).toEqual([0, 3]);
    const text = clipboard.keys[1].shapes[0];
    expect(text).toMatchObject({ kind: 'text', fill: '#112233', stroke: '#445566', strokeWidth: 0, drawingMode: 'object', width: 50, x: (960 - 50) / 2 });
    expect(text.text).toMatchObject({ content: 'Hello\nworld', wrapWidth: 768 });
    expect(store.state.activeLayerId.value).toBe(clipboard.id);
    expect(store.state.undoLabel.value).toBe('Paste clipboard text');
  });

  it('prefers an image to text and places it as a bitmap-filled rectangle centred on the stage', async () => {
    const store = storeWith([]);
    const clipboard = fakeClipboard([item({ 'text/plain': new Blob(['x']) }), item({ 'image/webp': new Blob(['w']), 'image/png': new Blob([pngBytes]) })]);
    await pasteFromSystemClipboard(store, 'external', situation, clipboard);
    const [asset] = store.state.document.value.assets;
    const { width, height } = pngSize;
    expect(asset.bitmap).toMatchObject({ name: 'Clipboard image.png', width, height });
    expect(layers(store)[0].keys[0].shapes[0]).toMatchObject({
      kind: 'rectangle', x: (960 - width) / 2, y: (540 - height) / 2, width, height, fill: '#ffffff', stroke: '#000000', strokeWidth: 0, drawingMode: 'object',
      bitmap: { assetId: asset.id, x: 0, y: 0, width, height },
    });
    expect(store.state.undoLabel.value).toBe('Paste clipboard image');
  });

  it.each([
    ['"png" with two PNG items', 'png', [item({ 'image/png': new Blob([pngBytes]) }), item({ 'image/png': new Blob([pngBytes]) })], 'Copy one PNG image to the system clipboard, then try again.'],
    ['"png" with text only', 'png', [item({ 'text/plain': new Blob(['x']) })], 'Copy one PNG image to the system clipboard, then try again.'],
    ['"external" with nothing usable', 'external', [item({ 'text/html': new Blob(['<b>']) })], 'Copy a PNG, JPEG, WebP or plain text to the clipboard first.'],
    ['"external" with more than 40,000 bytes of text', 'external', [item({ 'text/plain': new Blob(['é'.repeat(20_001)]) })], 'Text is limited to 10,000 characters.'],
    ['"artwork" with a text object', 'artwork', [], 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.'],
  ] as const)('refuses %s and changes nothing', async (_case, kind, items, message) => {
    const store = storeWith([rect('a', 0)]);
    const before = store.state.document.value;
    const text = JSON.stringify({ format: 'tavrin-artwork-1', artwork: [{ ...rect('t', 0), kind: 'text' }] });
    await expect(pasteFromSystemClipboard(store, kind, situation, fakeClipboard([...items], text))).rejects.toThrow(message);
    expect(store.state.document.value).toBe(before);
  });

  it('refuses a paste whose destination changed while the clipboard was read', async () => {
    const store = storeWith([rect('a', 0)]);
    const before = store.state.document.value;
    const slow: ClipboardAccess = {
      readItems: async () => {
        setCurrentFrame(store, 2);
        return [item({ 'text/plain': new Blob(['late']) })];
      },
    };
    await expect(pasteFromSystemClipboard(store, 'external', situation, slow)).rejects.toThrow('The clipboard paste destination changed. Paste again in the current layer.');
    expect(store.state.document.value).toBe(before);
  });

  it.each([
    ['on a merge layer', storeWith([rect('a', 0)], 'merge'), 'Select artwork on an unlocked, visible, unmasked Object Drawing layer without tweens.'],
    ['with nothing selected', storeWith([rect('b', 0)]), 'Select artwork on an unlocked, visible, unmasked Object Drawing layer without tweens.'],
    ['when the platform cannot write', storeWith([rect('a', 0)]), 'This browser does not support that system clipboard format.'],
    [
      'of artwork bound to timeline opacity',
      storeWith([rect('a', 0)], 'object', (project) => {
        project.opacityBindings = [{ layerId: project.layers[0].id, shapeId: 'a', start: 0, end: 4, keys: [{ frame: 0, opacity: 1 }, { frame: 4, opacity: 0 }] }];
      }),
      'System clipboard copy does not support selected artwork with timeline opacity bindings.',
    ],
  ])('refuses a copy %s', async (_case, store, message) => {
    if (store.state.document.value.layers[0].keys[0].shapes[0].id === 'a') setSelection(store, ['a']);
    const access = message === 'This browser does not support that system clipboard format.' ? {} : fakeClipboard();
    await expect(copySelectionToClipboard(store, 'artwork', situation, access)).rejects.toThrow(message);
  });

  it('refuses a paste of Artwork JSON onto a merge layer and of anything while the shell blocks it', async () => {
    await expect(pasteFromSystemClipboard(storeWith([], 'merge'), 'artwork', situation, fakeClipboard())).rejects.toThrow('Choose an unlocked, visible, unmasked Object Drawing layer without tweens for system clipboard paste.');
    await expect(pasteFromSystemClipboard(storeWith([]), 'external', { ...situation, blocked: true }, fakeClipboard())).rejects.toThrow('Choose an unlocked, visible, unmasked layer without tweens for clipboard paste.');
  });
});
