import { describe, expect, it } from 'vitest';
import type { Shape, TextSettings } from '../document/records';
import { evenCanvas } from './fixtures/measuringCanvas';
import {
  paragraphRangeAt,
  resizedTextShape,
  TEXT_OPERATIONS,
  TextEditorModel,
  toggledWrap,
} from './textEditorModel';

// The even canvas makes every code unit half the font size wide: at size 20
// a character is 10 units.
function text(settings: Partial<TextSettings> = {}, shape: Partial<Shape> = {}): Shape {
  return {
    id: 't', kind: 'text', x: 0, y: 0, width: 30, height: 24, rotation: 0, strokeWidth: 0, fill: '#112233', stroke: '#000000', points: [],
    ...shape,
    text: { content: 'abc', font: 'Arial', size: 20, bold: false, italic: false, align: 'left', ...settings },
  };
}

function editor(shape: Shape = text()) {
  const clock = { now: 0 };
  const context = evenCanvas();
  const model = new TextEditorModel(shape, { operations: TEXT_OPERATIONS, context: () => context, now: () => clock.now });
  return { model, clock };
}

/** Types one character at the caret as the text area reports it. */
function type(model: TextEditorModel, typed: string, kind = 'insertText') {
  const noted = { shape: model.shape, revision: model.revision, start: model.start, end: model.end };
  const value = model.content.slice(0, model.start) + typed + model.content.slice(model.end);
  const caret = model.start + typed.length;
  return model.input(noted, value, caret, caret, 'none', kind);
}

describe('undo grouping of the editor', () => {
  it.each<[string, [string, number][], string[]]>([
    ['three letters within 750 ms are one step', [['x', 0], ['y', 300], ['z', 600]], ['abc']],
    ['a pause longer than 750 ms starts a new step', [['x', 0], ['y', 300], ['z', 1100]], ['abcxy', 'abc']],
    ['another kind of input starts a new step', [['x', 0], ['\u0008', 100]], ['abcx', 'abc']],
  ])('%s', (_case, typing, contents) => {
    const { model, clock } = editor();
    for (const [letter, time] of typing) {
      clock.now = time;
      if (letter === '\u0008') {
        const noted = { shape: model.shape, revision: model.revision, start: model.start - 1, end: model.end };
        model.input(noted, model.content.slice(0, -1), model.start - 1, model.start - 1, 'none', 'deleteContentBackward');
      } else type(model, letter);
    }
    const undone: string[] = [];
    while (model.step(false)) undone.push(model.content);
    expect(undone).toEqual(contents);
  });

  it('starts a new step for every format change and empties the redo stack on a change', () => {
    const { model } = editor();
    model.select(0, 3, 'forward');
    model.format({ bold: true });
    model.format({ italic: true });
    expect(model.undoStack).toHaveLength(2);
    model.step(false);
    expect(model.redoStack).toHaveLength(1);
    model.select(3, 3, 'none');
    type(model, 'd');
    expect(model.redoStack).toHaveLength(0);
  });

  it('restores the selection from before an input and redoes what was undone', () => {
    const { model } = editor();
    model.select(1, 2, 'forward');
    type(model, 'Z');
    expect([model.content, model.start]).toEqual(['aZc', 2]);
    model.step(false);
    expect([model.content, model.start, model.end]).toEqual(['abc', 1, 2]);
    model.step(true);
    expect(model.content).toBe('aZc');
  });

  it('keeps at most 100 snapshots', () => {
    const { model, clock } = editor();
    for (let i = 0; i < 120; i += 1) {
      clock.now += 1000;
      type(model, 'x');
    }
    expect(model.undoStack).toHaveLength(100);
  });
});

describe('input from the text area', () => {
  it('types with the typing style: Ctrl+B on an empty selection makes the next letters bold', () => {
    const { model } = editor();
    model.toggle('bold');
    type(model, 'd');
    type(model, 'e');
    expect(model.shape.text!.runs).toEqual([{ start: 3, end: 5, style: { bold: true } }]);
  });

  it('clears the typing style when the caret moves first', () => {
    const { model } = editor();
    model.toggle('bold');
    model.select(1, 1, 'none');
    type(model, 'd');
    expect(model.shape.text!.runs).toBeUndefined();
  });

  it('replaces the whole content, reconciling runs, when the value is not the noted selection replaced', () => {
    const { model } = editor(text({ content: 'abcd', runs: [{ start: 2, end: 4, style: { bold: true } }] }));
    const noted = { shape: model.shape, revision: model.revision - 1, start: 4, end: 4 };
    expect(model.input(noted, 'xabcd', 5, 5, 'none', 'insertFromPaste')).toBe(true);
    expect(model.shape.text!.runs).toEqual([{ start: 3, end: 5, style: { bold: true } }]);
  });

  it('shows a refused input and keeps the working shape', () => {
    const { model } = editor();
    const before = model.shape;
    expect(type(model, 'x'.repeat(10_000))).toBe(false);
    expect([model.error, model.shape]).toEqual(['Text is limited to 10,000 characters.', before]);
  });
});

describe('formatting from the keys and the panel', () => {
  it('refuses an invalid run style with its sentence', () => {
    const { model } = editor();
    model.select(0, 1, 'forward');
    expect(model.format({ letterSpacing: 150 })).toBe(false);
    expect(model.error).toBe('Invalid text run style.');
  });

  it('writes a style into the settings of an empty text, its colour into the fill', () => {
    const { model } = editor(text({ content: '' }));
    model.format({ bold: true, color: '#ff0000' });
    expect([model.shape.text!.bold, model.shape.fill, model.undoStack.length]).toEqual([true, '#ff0000', 1]);
  });

  it('toggles italic off across a selection that is only partly italic', () => {
    const { model } = editor(text({ content: 'abcd', runs: [{ start: 0, end: 2, style: { italic: true } }] }));
    model.select(0, 4, 'forward');
    model.toggle('italic');
    expect(model.shape.text!.runs).toEqual([{ start: 0, end: 4, style: { italic: true } }]);
  });

  it('lays a non-style patch over the settings, clamping the selection to new content', () => {
    const { model } = editor();
    model.properties({ content: 'a', wrapWidth: 50 });
    expect([model.content, model.start, model.end, model.shape.width]).toEqual(['a', 1, 1, 50]);
  });
});

describe('box gestures', () => {
  it.each<[string, 'left' | 'right', number, Partial<TextSettings>, number, number]>([
    ['a left corner dragged right narrows and moves the origin', 'left', 10, {}, 10, 20],
    ['a left corner never leaves less than 1 unit', 'left', 50, {}, 29, 1],
    ['a right corner keeps the origin', 'right', -5, {}, 0, 25],
    ['a right corner keeps the wrap width at least 1', 'right', -40, {}, 0, 1],
    ['a scaled text measures its wrap width before the scale', 'right', 10, { scaleX: 2 }, 0, 20],
  ])('%s', (_case, corner, d, settings, x, wrapWidth) => {
    const resized = resizedTextShape(text(settings), corner, d);
    expect(resized.x).toBeCloseTo(x, 9);
    expect(resized.text!.wrapWidth).toBeCloseTo(wrapWidth, 9);
  });

  it('moves the origin of a rotated text along its own x axis', () => {
    const resized = resizedTextShape(text({}, { rotation: 90 }), 'left', 10);
    expect([resized.x, resized.y].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([0, 10]);
  });

  it.each<[number | undefined, number]>([
    [40, 0],
    [0, 30],
    [undefined, 30],
  ])('toggles wrapping of a text with wrap width %s to %s', (wrapWidth, toggled) => {
    expect(toggledWrap(text({ wrapWidth })).text!.wrapWidth).toBe(toggled);
  });

  it.each<[number, [number, number]]>([
    [1, [0, 2]],
    [3, [3, 5]],
    [7, [6, 8]],
  ])('selects the paragraph around offset %s', (offset, range) => {
    const { start, end } = paragraphRangeAt('ab\ncd\nef', offset);
    expect([start, end]).toEqual(range);
  });
});

describe('caret moves', () => {
  it('moves down and back up to the remembered x and extends with Shift', () => {
    const { model } = editor(text({ content: 'abcd\nab\nabcd' }));
    model.select(3, 3, 'none');
    model.moveVertically(true, false);
    expect(model.start).toBe(7);
    model.moveVertically(true, false);
    expect(model.start).toBe(11);
    model.moveVertically(false, true);
    expect([model.start, model.end, model.direction]).toEqual([7, 11, 'backward']);
  });

  it('goes to the start and end of the caret line, before its line feed', () => {
    const { model } = editor(text({ content: 'abcd\nab' }));
    model.select(2, 2, 'none');
    model.moveToLineEdge(true, false);
    expect(model.start).toBe(4);
    model.moveToLineEdge(false, true);
    expect([model.start, model.end]).toEqual([0, 4]);
  });
});

describe('finishing', () => {
  it.each<[string, (model: TextEditorModel) => void, string]>([
    ['during a pointer gesture', (model) => (model.gesture = true), 'Release or cancel the text selection or resize before leaving the field.'],
    ['while composing', (model) => (model.composing = true), 'Finish the current text composition before leaving the text field.'],
  ])('is refused %s', (_case, set, message) => {
    const { model } = editor();
    set(model);
    expect(model.finish(() => undefined)).toBe(false);
    expect(model.error).toBe(message);
  });

  it('hands a copy to apply, stays open with its error, and answers true once applied', () => {
    const { model } = editor();
    const applied: Shape[] = [];
    expect(model.finish(() => 'Text editor closed.')).toBe(false);
    expect(model.error).toBe('Text editor closed.');
    expect(model.finish((shape, check) => (check(), applied.push(shape), undefined))).toBe(true);
    expect(applied[0]).toEqual(model.shape);
    expect(applied[0]).not.toBe(model.shape);
    expect(model.finish(() => 'unused')).toBe(true);
  });

  it('fails the check when the working text changed while apply ran', () => {
    const { model } = editor();
    expect(
      model.finish((_shape, check) => {
        type(model, 'x');
        try {
          check();
        } catch (failure) {
          return (failure as Error).message;
        }
        return undefined;
      }),
    ).toBe(false);
    expect(model.error).toBe('Text input changed during preparation. Try finishing again.');
  });
});
