import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import {
  newSymbolText,
  SymbolArtworkModel,
  type ArtworkEditorHost,
} from './symbolArtworkModel';

function rect(id: string): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
}

function label(id: string, content: string): Shape {
  return { ...newSymbolText({ x: 5, y: 5 }, INITIAL_TEXT_SETTINGS, '#111111', '#000000'), id, text: { ...INITIAL_TEXT_SETTINGS, content } };
}

/** A rectangle "a" under a text "t" reading "Hi". */
function editor(validate: (artwork: readonly Shape[]) => void = () => {}) {
  const definition: SymbolDefinition = { id: 'sym', name: 'Sym', width: 40, height: 20, shapes: [rect('a'), label('t', 'Hi')] };
  const host: ArtworkEditorHost = { validate, apply: () => null, cancel: () => {} };
  return new SymbolArtworkModel(host, definition);
}

const typed = (shape: Shape, content: string): Shape => ({ ...shape, text: { ...shape.text!, content } });
const contents = (model: SymbolArtworkModel) => model.artwork.value.map((shape) => shape.text?.content ?? shape.id);

describe('text in the symbol artwork editor', () => {
  it('creates a new text with the current colours and default settings, empty until typed', () => {
    const shape = newSymbolText({ x: 3, y: 4 }, INITIAL_TEXT_SETTINGS, '#6366f1', '#000000', 80);
    expect(shape).toMatchObject({ kind: 'text', x: 3, y: 4, fill: '#6366f1', stroke: '#000000', strokeWidth: 0, text: { content: '', wrapWidth: 80, size: 32 } });
    expect(shape.height).toBe(1.2 * 32);
  });

  it.each([
    ['a typed new text goes on top as one step', undefined, 'Bye', ['a', 'Hi', 'Bye'], 1],
    ['a new text left empty adds nothing and no step', undefined, '', ['a', 'Hi'], 0],
    ['an edited text replaces its owner in place', 't', 'Hello', ['a', 'Hello'], 1],
    ['an existing text emptied is removed', 't', '', ['a'], 1],
    ['an unchanged text leaves no step', 't', 'Hi', ['a', 'Hi'], 0],
  ])('%s', (_name, owner, content, expected, steps) => {
    const model = editor();
    const existing = owner ? model.artwork.value.find((shape) => shape.id === owner) : undefined;
    const open = model.beginText(existing, { x: 1, y: 1 }, existing ? undefined : newSymbolText({ x: 1, y: 1 }, INITIAL_TEXT_SETTINGS, '#6366f1', '#000000'))!;
    expect(model.finishText(typed(open.shape, content), () => {})).toBeUndefined();
    expect(contents(model)).toEqual(expected);
    expect(model.past.value).toHaveLength(steps);
    expect(model.text.value).toBeNull();
    if (steps === 1 && content !== '') expect(model.selected.value).toBe(open.shape.id);
    if (steps === 1) {
      model.history(false);
      expect(contents(model)).toEqual(['a', 'Hi']);
    }
  });

  it('keeps the edit open and the artwork as it was when the parent refuses the result', () => {
    const model = editor((artwork) => {
      if (artwork.some((shape) => shape.text?.content === 'Too long')) throw new Error('Document limit.');
    });
    const open = model.beginText(model.artwork.value[1])!;
    expect(model.finishText(typed(open.shape, 'Too long'), () => {})).toBe('Document limit.');
    expect(contents(model)).toEqual(['a', 'Hi']);
    expect(model.past.value).toHaveLength(0);
    expect(model.text.value).toBe(open);
  });

  it("answers the editor's own check and a changed source without touching the artwork", () => {
    const model = editor();
    const open = model.beginText(model.artwork.value[1])!;
    expect(
      model.finishText(typed(open.shape, 'X'), () => {
        throw new Error('Text input changed during preparation. Try finishing again.');
      }),
    ).toBe('Text input changed during preparation. Try finishing again.');
    model.artwork.value = [rect('a')];
    expect(model.finishText(typed(open.shape, 'X'), () => {})).toBe('The original text source or editing context changed. Copy unfinished text before cancelling and reopening.');
    expect(model.text.value).toBe(open);
  });

  it('answers a vanished owner and refuses other edits and a second text while one is open', () => {
    const model = editor();
    const open = model.beginText(model.artwork.value[1])!;
    expect(model.quickAdd('rectangle', '#000000')).toBe(false);
    expect(model.beginText(undefined, undefined, label('n', ''))).toBeNull();
    expect(model.flush()).toBe('Finish or cancel the current text edit before changing frames.');
    model.text.value = { ...open, source: [rect('a')] };
    model.artwork.value = model.text.value.source;
    expect(model.finishText(typed(open.shape, 'X'), () => {})).toBe('Original text object disappeared.');
  });

  it('refuses to open on a shape that is not a text of the artwork, or while a gesture is pending', () => {
    const model = editor();
    expect(model.beginText(model.artwork.value[0])).toBeNull();
    expect(model.beginText(label('elsewhere', 'x'))).toBeNull();
    model.pending = true;
    expect(model.beginText(model.artwork.value[1])).toBeNull();
    expect(model.flush()).toBe('Finish or cancel the current artwork edit before changing frames.');
  });

  it('cancelling drops the edit and keeps the artwork and history', () => {
    const model = editor();
    const open = model.beginText(model.artwork.value[1])!;
    model.previewText(typed(open.shape, 'Changed'));
    expect(model.text.value?.shape.text?.content).toBe('Changed');
    model.cancelText();
    expect(model.text.value).toBeNull();
    expect(contents(model)).toEqual(['a', 'Hi']);
    expect(model.selected.value).toBe('t');
    expect(model.past.value).toHaveLength(0);
  });
});
