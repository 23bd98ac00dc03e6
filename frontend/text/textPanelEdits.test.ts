import { describe, expect, it, vi } from 'vitest';
import { createEditorStore, editorWrites } from '../document/editorStore';
import { minimalProject } from '../document/fixtures/fixtures';
import type { Shape, TextSettings } from '../document/records';
import { canvas, evenCanvas } from './fixtures/measuringCanvas';
import { createTextPanelLink, type CanvasTextEditorOperations, type TextContentField } from './textEditorLink';
import {
  editTextSelection,
  formatTextSelection,
  rangeFormattingAvailable,
  setTextBinding,
  setTextColor,
  setTextProperties,
  trackContentSelection,
  type TextPanelEnvironment,
  validTextBinding,
} from './textPanelEdits';

interface Options {
  locked?: boolean;
  visible?: boolean;
  text?: Partial<TextSettings>;
  shape?: Partial<Shape>;
  measure?: () => CanvasRenderingContext2D;
}

function editor({ locked = false, visible = true, text = {}, shape = {}, measure = () => canvas() }: Options = {}) {
  const document = minimalProject();
  const words: Shape = {
    id: 'words', kind: 'text', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    ...shape,
    text: { content: 'Hi', font: 'Arial', size: 32, bold: false, italic: false, align: 'left', ...text },
  };
  document.layers[0].keys[0].shapes = [words];
  document.layers[0].locked = locked;
  document.layers[0].visible = visible;
  const store = createEditorStore(document);
  editorWrites(store).activeLayerId.value = document.layers[0].id;
  editorWrites(store).selection.value = ['words'];
  const environment: TextPanelEnvironment = { store: () => store, link: createTextPanelLink(), context: measure };
  return { store, environment };
}
const words = (store: ReturnType<typeof editor>['store']) => store.state.document.value.layers[0].keys[0].shapes[0];

/** The content field as a plain object that keeps what the handlers set. */
function field(value: string, start: number, end: number): TextContentField & { focused: boolean } {
  return {
    value,
    selectionStart: start,
    selectionEnd: end,
    selectionDirection: 'forward',
    focused: false,
    focus() {
      this.focused = true;
    },
    setSelectionRange(from: number, to: number) {
      this.selectionStart = from;
      this.selectionEnd = to;
    },
  };
}

function canvasEditor(content = 'Hi', start = 0, end = 2) {
  const operations: CanvasTextEditorOperations = { selectInspectorRange: vi.fn(), properties: vi.fn(), format: vi.fn(), finish: vi.fn(() => true) };
  return { operations, report: { content, start, end, formatting: {} } };
}

/** The settings' values of the keys an expectation names, absent keys as undefined. */
const picked = (text: TextSettings, expected: object) => Object.fromEntries(Object.keys(expected).map((key) => [key, text[key as keyof TextSettings]]));
const bold = (start: number, end: number) => ({ start, end, style: { bold: true } });

describe('setTextProperties', () => {
  it('stores a letter spacing above the range maximum as the maximum in one "Edit text" step and refits the box', () => {
    const { store, environment } = editor();
    setTextProperties(environment, { letterSpacing: 500 });
    expect(words(store).text!.letterSpacing).toBe(200);
    expect(words(store).height).toBeCloseTo(38.4, 9);
    expect(store.state.undoLabel.value).toBe('Edit text');
  });

  it.each<[string, Partial<TextSettings>, Partial<TextSettings>, Partial<TextSettings>, number]>([
    ['a new base font removes the run fonts', { content: 'abcd', runs: [{ start: 0, end: 2, style: { font: 'Georgia', color: '#ff0000' } }] }, { font: 'Verdana' }, { font: 'Verdana', runs: [{ start: 0, end: 2, style: { color: '#ff0000' } }] }, 24],
    ['new content carries the runs over', { content: 'Hello world', runs: [bold(6, 11)] }, { content: 'Hello big world' }, { content: 'Hello big world', runs: [bold(6, 15)] }, 24],
    ['clearing the runs leaves plain text', { content: 'abcd', runs: [{ start: 0, end: 2, style: { size: 40 } }] }, { runs: undefined }, { runs: undefined }, 24],
    ['a wrap width beyond the limit', { content: 'ab' }, { wrapWidth: 200_000 }, { wrapWidth: 100_000 }, 24],
  ])('%s', (_case, text, patch, expected, height) => {
    const { store, environment } = editor({ text: { size: 20, ...text }, measure: evenCanvas });
    setTextProperties(environment, patch);
    expect(picked(words(store).text!, expected)).toEqual(expected);
    expect('runs' in words(store).text! && words(store).text!.runs === undefined).toBe(false);
    expect(words(store).height).toBeCloseTo(height, 9);
    expect(store.state.undoLabel.value).toBe('Edit text');
  });

  it.each<[string, boolean, object, string]>([
    ['a family list outside the rule', false, { font: 'Caf\u00e9' }, 'Use a font family name or comma-separated fallback list (letters, numbers, spaces, hyphens and underscores).'],
    ['a number that is not finite', false, { wrapWidth: Number.POSITIVE_INFINITY }, ''],
    ['a locked layer', true, { font: 'Georgia' }, ''],
    ['content beyond the limit', false, { content: 'x'.repeat(10_001) }, 'Error: Text is limited to 10,000 characters.'],
  ])('leaves the document as it was for %s', (_case, locked, patch, notice) => {
    const { store, environment } = editor({ locked });
    const before = store.state.document.value;
    setTextProperties(environment, patch);
    expect(store.state.document.value).toBe(before);
    expect(store.state.notice.value).toBe(notice);
  });

  it('hands the patch to the canvas editor while it edits, leaving the document alone', () => {
    const { store, environment } = editor();
    const { operations } = canvasEditor();
    environment.link.editor.value = operations;
    const before = store.state.document.value;
    setTextProperties(environment, { align: 'center' });
    expect(operations.properties).toHaveBeenCalledWith({ align: 'center' });
    expect(store.state.document.value).toBe(before);
  });
});

describe('while a new text is edited on the canvas', () => {
  it.each<[string, boolean, number]>([
    ['hands its changes to the editor', false, 1],
    ['refuses them on a locked layer', true, 0],
  ])('the panel %s', (_case, locked, calls) => {
    const { store, environment } = editor({ locked });
    const draft: Shape = { ...words(store), id: 'fresh', text: { ...words(store).text!, content: '' } };
    editorWrites(store).selection.value = ['fresh'];
    const { operations } = canvasEditor('');
    environment.link.editor.value = operations;
    environment.draft = () => draft;
    setTextProperties(environment, { wrapWidth: 50 });
    formatTextSelection(environment, { bold: true });
    expect([vi.mocked(operations.properties).mock.calls.length, vi.mocked(operations.format).mock.calls.length]).toEqual([calls, calls]);
  });
});

describe('setTextColor', () => {
  it('fills with the colour in one "Text color" step, dropping gradient, bitmap paint and run colours but keeping run fonts', () => {
    const runs = [{ start: 0, end: 1, style: { color: '#ff0000', font: 'Georgia' } }, { start: 1, end: 2, style: { color: '#00ff00' } }];
    const { store, environment } = editor({ text: { runs }, shape: { gradient: { kind: 'linear', stops: [] } as never, bitmap: { assetId: 'a' } as never }, measure: evenCanvas });
    setTextColor(environment, '#123456');
    const shape = words(store);
    expect([shape.fill, shape.gradient, shape.bitmap, shape.text!.runs]).toEqual(['#123456', undefined, undefined, [{ start: 0, end: 1, style: { font: 'Georgia' } }]]);
    expect(store.state.undoLabel.value).toBe('Text color');
  });

  it('formats the canvas selection while the text is edited there', () => {
    const { store, environment } = editor();
    const { operations } = canvasEditor();
    environment.link.editor.value = operations;
    setTextColor(environment, '#123456');
    expect(operations.format).toHaveBeenCalledWith({ color: '#123456' });
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

describe('range formatting from the content field', () => {
  it('formats the recorded range as one "Edit text" step', () => {
    const { store, environment } = editor({ text: { content: 'Hello' }, measure: evenCanvas });
    trackContentSelection(environment, field('Hello', 1, 3));
    expect(rangeFormattingAvailable(environment)).toBe(true);
    formatTextSelection(environment, { bold: true });
    expect(words(store).text!.runs).toEqual([bold(1, 3)]);
    expect(store.state.undoLabel.value).toBe('Edit text');
  });

  it.each<[string, (environment: TextPanelEnvironment) => void, string]>([
    ['an empty selection', (environment) => trackContentSelection(environment, field('Hello', 2, 2)), ''],
    ['a selection over other content', (environment) => trackContentSelection(environment, field('Hello!', 1, 3)), ''],
    ['a selection of another text', (environment) => (environment.link.range.value = { owner: 'other', content: 'Hello', start: 1, end: 3 }), ''],
  ])('is not available for %s', (_case, select, notice) => {
    const { store, environment } = editor({ text: { content: 'Hello' } });
    select(environment);
    expect(rangeFormattingAvailable(environment)).toBe(false);
    formatTextSelection(environment, { bold: true });
    expect(words(store).text!.runs).toBeUndefined();
    expect(store.state.notice.value).toBe(notice);
  });

  it('shows the run rule for a value outside it and leaves the text', () => {
    const { store, environment } = editor({ text: { content: 'Hello' } });
    trackContentSelection(environment, field('Hello', 0, 5));
    const before = store.state.document.value;
    formatTextSelection(environment, { size: 5_000 });
    expect(store.state.document.value).toBe(before);
    expect(store.state.notice.value).toBe('Invalid text run style.');
  });

  it('hands the selection and formatting to the canvas editor while it edits the same content', () => {
    const { environment } = editor();
    const { operations, report } = canvasEditor('Hi', 0, 1);
    environment.link.editor.value = operations;
    environment.link.report.value = report;
    expect(rangeFormattingAvailable(environment)).toBe(true);
    trackContentSelection(environment, field('Hi', 1, 2));
    trackContentSelection(environment, field('Hi there', 1, 2));
    formatTextSelection(environment, { italic: true });
    expect(operations.selectInspectorRange).toHaveBeenCalledTimes(1);
    expect(operations.selectInspectorRange).toHaveBeenCalledWith('Hi', 1, 2, 'forward');
    expect(operations.format).toHaveBeenCalledWith({ italic: true });
    expect(environment.link.range.value).toBeNull();
  });
});

describe('editTextSelection', () => {
  it.each<[string, Partial<TextSettings>, 'uppercase' | 'duplicate' | 'delete', string, TextSettings['runs'], [number, number]]>([
    ['upper-cases plain text', { content: 'Hello world' }, 'uppercase', 'Hello WORLD', undefined, [6, 11]],
    ['duplicates styled text with its runs', { content: 'Hello world', runs: [bold(6, 11)] }, 'duplicate', 'Hello worldworld', [bold(6, 16)], [6, 16]],
    ['deletes styled text', { content: 'Hello world', runs: [bold(0, 5)] }, 'delete', 'Hello ', [bold(0, 5)], [6, 6]],
  ])('%s and keeps the answered range selected in the content field', (_case, text, operation, content, runs, [start, end]) => {
    const { store, environment } = editor({ text, measure: evenCanvas });
    const contentField = field(text.content!, 6, 11);
    environment.link.contentField.current = contentField;
    trackContentSelection(environment, contentField);
    editTextSelection(environment, operation);
    expect(words(store).text!.content).toBe(content);
    expect(words(store).text!.runs).toEqual(runs);
    expect(store.state.undoLabel.value).toBe('Edit text');
    expect([contentField.value, contentField.selectionStart, contentField.selectionEnd, contentField.focused]).toEqual([content, start, end, true]);
  });

  it.each<[string, Options]>([
    ['a locked layer', { locked: true }],
    ['a hidden layer', { visible: false }],
  ])('does nothing on %s', (_case, options) => {
    const { store, environment } = editor({ ...options, text: { content: 'Hello' } });
    trackContentSelection(environment, field('Hello', 0, 5));
    editTextSelection(environment, 'uppercase');
    expect(words(store).text!.content).toBe('Hello');
  });
});

describe('setTextBinding', () => {
  it.each<[string, Partial<TextSettings>, string | undefined, boolean, Partial<TextSettings>]>([
    ['sets a binding', {}, 'score', false, { dynamicBinding: 'score', input: undefined }],
    ['sets a binding editable in script preview', {}, 'name', true, { dynamicBinding: 'name', input: true }],
    ['keeps the binding and drops the input flag', { dynamicBinding: 'name', input: true }, 'name', false, { dynamicBinding: 'name', input: undefined }],
    ['removes the binding with its input flag', { dynamicBinding: 'name', input: true }, undefined, true, { dynamicBinding: undefined, input: undefined }],
  ])('%s in one "Change text binding" step', (_case, text, binding, input, expected) => {
    const { store, environment } = editor({ text });
    setTextBinding(environment, binding, input);
    expect(picked(words(store).text!, expected)).toEqual(expected);
    expect(store.state.undoLabel.value).toBe('Change text binding');
  });

  it.each<[string, Partial<TextSettings>, string | undefined, boolean, boolean]>([
    ['an unchanged binding', { dynamicBinding: 'name' }, 'name', false, false],
    ['an input flag without a binding', {}, undefined, true, false],
    ['any change while the canvas editor edits', {}, 'score', false, true],
  ])('records nothing for %s', (_case, text, binding, input, editing) => {
    const { store, environment } = editor({ text });
    if (editing) environment.link.editor.value = canvasEditor().operations;
    setTextBinding(environment, binding, input);
    expect(store.state.undoLabel.value).toBeUndefined();
  });
});

describe('validTextBinding', () => {
  it.each<[string, boolean]>([
    ['score', true],
    ['_hidden2', true],
    ['a'.repeat(64), true],
    ['a'.repeat(65), false],
    ['9lives', false],
    ['two words', false],
    ['caf\u00e9', false],
    ['__proto__', false],
    ['constructor', false],
    ['prototype', false],
  ])('%j is %s', (name, valid) => {
    expect(validTextBinding(name)).toBe(valid);
  });
});
