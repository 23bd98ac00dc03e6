// Layouts made from memory (paragraphs, shaped lines and widths kept from the
// layouts before) equal fresh layouts of the same text, through a sequence of
// edits such as typing makes: insertions, deletions, paragraph splits and
// joins, style changes, bidirectional text, and box changes.
import { describe, expect, it } from 'vitest';
import type { Shape, TextRun, TextRunStyle } from '../document/records';
import { richRuntime, type TextDirection } from '../document/richRuntime';
import { bindPlainTextFont, fontFamilyForRendering, wrapTextLines, wrapTextLinesRemembered } from '../stage/renderShape';
import { richResolve } from './bidiLineResolver';
import { createRichTextPainter, richPaint, type RichPaintParameters } from './richPaint';
import { editingTextLines } from './textOperations';

/** Advance of a code unit: depends on the unit, the size and the weight, so that any mixed-up measure shows. */
const advance = (text: string, size: number, bold: boolean) => {
  let width = 0;
  for (let i = 0; i < text.length; i += 1) width += (0.45 + (text.charCodeAt(i) % 7) * 0.037) * size * (bold ? 1.13 : 1);
  return width;
};

/** A 2D context measuring by `advance`; with `canvas` it names a canvas, so layouts on it share a memory. */
function measuringContext(withCanvas: boolean) {
  const stack: Record<string, unknown>[] = [];
  const fields = ['font', 'direction', 'textAlign', 'textBaseline', 'letterSpacing', 'wordSpacing', 'fontKerning', 'fillStyle'] as const;
  const context: Record<string, unknown> = {
    font: '10px sans-serif',
    direction: 'ltr',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    letterSpacing: '0px',
    wordSpacing: '0px',
    fontKerning: 'auto',
    fillStyle: '#000000',
    save: () => stack.push(Object.fromEntries(fields.map((field) => [field, context[field]]))),
    restore: () => Object.assign(context, stack.pop()),
    measureText(text: string) {
      const font = String(context.font);
      const size = Number(/(\d+(?:\.\d+)?)px/.exec(font)![1]);
      const width = advance(text, size, font.includes('bold'));
      const ascent = size * (font.includes('bold') ? 0.82 : 0.78);
      return { width, actualBoundingBoxAscent: ascent, actualBoundingBoxDescent: size * 0.21, fontBoundingBoxAscent: size * 0.9, fontBoundingBoxDescent: size * 0.25, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width };
    },
  };
  if (withCanvas) context.canvas = {};
  return context as unknown as CanvasRenderingContext2D;
}

const freshPaint = createRichTextPainter(richRuntime, richResolve, fontFamilyForRendering);

const start =
  'Motion stage שלום עולם 2026 frame\n' +
  '\u0301combining after a break and a long line that wraps twice over the narrow box width\n' +
  '\n' +
  'سلام عالم كتاب with Latin words ספר and digits 42\n' +
  'last paragraph';

const startRuns: TextRun[] = [
  { start: 7, end: 12, style: { bold: true } },
  { start: 13, end: 17, style: { color: '#aa3300' } },
  { start: 40, end: 60, style: { size: 22 } },
];

interface Edit {
  name: string;
  apply(content: string, runs: TextRun[]): { content: string; runs: TextRun[] };
}

const typed = (at: number, text: string): Edit['apply'] => (content, runs) => richRuntime.replaceStyledRange(content, runs, at, at, text);
const deleted = (from: number, to: number): Edit['apply'] => (content, runs) => richRuntime.replaceStyledRange(content, runs, from, to, '');
const styled = (from: number, to: number, style: TextRunStyle): Edit['apply'] => (content, runs) => ({
  content,
  runs: richRuntime.formatTextRange(content, runs, from, to, style as Record<string, unknown>),
});

const edits: Edit[] = [
  { name: 'a typed letter', apply: typed(3, 'x') },
  { name: 'a typed Hebrew letter', apply: typed(16, 'ש') },
  { name: 'a deletion', apply: deleted(20, 22) },
  { name: 'a paragraph split', apply: typed(60, '\n') },
  { name: 'a paragraph join', apply: (content, runs) => deleted(content.indexOf('\n'), content.indexOf('\n') + 1)(content, runs) },
  { name: 'a bold range', apply: styled(70, 90, { bold: true }) },
  { name: 'a size change across paragraphs', apply: (content, runs) => styled(content.indexOf('\n') - 3, content.indexOf('\n') + 8, { size: 9 })(content, runs) },
  { name: 'an Arabic word typed into Latin', apply: typed(5, ' كتاب ') },
  { name: 'the first paragraph emptied', apply: (content, runs) => deleted(0, content.indexOf('\n'))(content, runs) },
];

describe('incremental text layout', () => {
  it('lays out each state of a sequence of edits as a fresh layout does, for rich text with bidirectional paragraphs', () => {
    const remembering = measuringContext(true);
    let content = start;
    let runs = startRuns;
    const states = [{ name: 'the start', content, runs }];
    for (const edit of edits) {
      ({ content, runs } = edit.apply(content, runs));
      states.push({ name: edit.name, content, runs });
    }
    // Each state is laid out twice over with memory (also after the states after it), in both directions, at two box widths.
    for (const round of [0, 1]) {
      for (const state of states) {
        for (const [direction, wrapWidth, align] of [['ltr', 180, 'left'], ['rtl', 180, 'right'], ['ltr', 260, 'center']] as const) {
          const parameters: RichPaintParameters = {
            content: state.content, runs: state.runs, font: 'Body', size: 16, bold: false, italic: false, direction, wrapWidth, width: wrapWidth, align, caretMetrics: true, measureOnly: true,
          };
          const fresh = freshPaint(measuringContext(false) as never, parameters);
          expect(richPaint(remembering, parameters), `${state.name}, ${direction} at ${wrapWidth}, round ${round}`).toEqual(fresh);
        }
      }
    }
  });

  it('resolves each paragraph as the bidirectional algorithm resolves the whole text', () => {
    const settings = { font: 'Body', size: 16, bold: false };
    const layout = freshPaint(measuringContext(false) as never, { content: start, runs: startRuns, ...settings, italic: false, wrapWidth: 180, width: 180, align: 'left', measureOnly: true });
    const widthOf = (text: string, style: TextRunStyle) => advance(text, style.size ?? settings.size, style.bold ?? settings.bold);
    const resolver = richResolve(start, 'ltr');
    const lines = richRuntime.layoutStyledText(start, startRuns, 180, (text, style) => widthOf(text, style), resolver, () => false);
    const whole = richRuntime.positionStyledLines(lines, { width: 180, align: 'left', lineHeight: 1.2, emptyAscent: 0, emptyDescent: 0 }, (text, style) => ({ width: widthOf(text, style), ascent: 0, descent: 0 }), resolver, () => false);
    const order = (spans: readonly { start: number; end: number; direction: TextDirection }[]) => spans.map((span) => [span.start, span.end, span.direction]);
    expect(layout.lines.map((line) => [line.start, line.end])).toEqual(whole.map((line) => [line.start, line.end]));
    // Visual runs may be joined differently by the painter; their order and directions unit by unit agree.
    const units = (spans: readonly { start: number; end: number; direction: TextDirection }[]) =>
      spans.flatMap((span) => Array.from({ length: span.end - span.start }, (_, i) => (span.direction === 'rtl' ? span.end - 1 - i : span.start + i)));
    expect(layout.lines.map((line) => units(line.spans))).toEqual(whole.map((line) => units(line.spans)));
    expect(order(layout.lines[0].spans).length).toBeGreaterThan(1);
  });

  it('gives the editing lines of a plain text as a fresh layout does after each typed key', () => {
    const remembering = measuringContext(true);
    let shape: Shape = {
      id: 'plain', kind: 'text', x: 0, y: 0, width: 200, height: 100, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
      text: { content: 'one two three four\nשלום עולם five six\n\nseven', font: 'Body', size: 16, bold: false, italic: false, align: 'left', wrapWidth: 120 },
    };
    for (const [at, insert, remove] of [[3, 'x', 0], [20, '\n', 0], [25, '', 3], [0, 'ש', 0], [10, '', 1]] as const) {
      const content = shape.text!.content;
      shape = { ...shape, text: { ...shape.text!, content: content.slice(0, at) + insert + content.slice(at + remove) } };
      expect(editingTextLines(remembering, shape)).toEqual(editingTextLines(measuringContext(false), shape));
    }
  });

  it('answers the editing lines asked again for the same text as a fresh layout does, through edits, bidirectional text, font and box changes', () => {
    const remembering = measuringContext(true);
    const plain: Shape = {
      id: 'asked', kind: 'text', x: 0, y: 0, width: 200, height: 100, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
      text: { content: 'one two three four\nשלום עולם five six\n\nseven eight', font: 'Body', size: 16, bold: false, italic: false, align: 'left', wrapWidth: 120 },
    };
    const change = (shape: Shape, patch: Partial<NonNullable<Shape['text']>>, width = shape.width): Shape => ({ ...shape, width, text: { ...shape.text!, ...patch } });
    const states: [string, (shape: Shape) => Shape][] = [
      ['a letter typed into the first paragraph', (shape) => change(shape, { content: `x${shape.text!.content}` })],
      ['a letter typed into the last paragraph', (shape) => change(shape, { content: `${shape.text!.content}y` })],
      ['an Arabic word typed into the Hebrew paragraph', (shape) => change(shape, { content: shape.text!.content.replace('five', 'كتاب five') })],
      ['a bold range over two paragraphs', (shape) => change(shape, { runs: [{ start: 10, end: 30, style: { bold: true } }] })],
      ['the family changed', (shape) => change(shape, { font: 'Other' })],
      ['the size changed', (shape) => change(shape, { size: 20 })],
      ['right to left', (shape) => change(shape, { direction: 'rtl', align: 'right' })],
      ['a wider box', (shape) => change(shape, {}, 260)],
      ['the runs removed', (shape) => change(shape, { runs: undefined })],
    ];
    let shape = plain;
    for (const [name, edit] of states) {
      shape = edit(shape);
      const fresh = editingTextLines(measuringContext(false), shape);
      expect(editingTextLines(remembering, shape), name).toEqual(fresh);
      expect(editingTextLines(remembering, { ...shape }), `${name}, asked again`).toEqual(fresh);
    }
  });

  it('wraps the plain text the stage draws as a fresh wrap does after each typed key', () => {
    const remembering = measuringContext(true);
    remembering.font = '16px sans-serif';
    let content = 'one two three four five\nsix seven eight nine ten eleven\n\ntwelve';
    for (const [at, insert, remove] of [[3, 'x', 0], [28, '\n', 0], [30, '', 4], [0, 'abcdefghijklmnopqrstuvwxyz', 0], [12, '', 1]] as const) {
      content = content.slice(0, at) + insert + content.slice(at + remove);
      expect(wrapTextLinesRemembered(remembering, content, 90)).toEqual(wrapTextLines(content, 90, (line) => remembering.measureText(line).width));
    }
  });
});

describe('plain editing lines laid out from the lines before', () => {
  const plainShape = (content: string, direction: TextDirection, align: 'left' | 'center' | 'right'): Shape => ({
    id: 'plain', kind: 'text', x: 0, y: 0, width: 150, height: 100, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content, font: 'Body', size: 16, bold: false, italic: false, align, wrapWidth: 120, direction },
  });
  const start = 'one two three four five six\nשלום עולם seven eight nine\n\nten eleven twelve thirteen\nlast';
  /** Each edit: what it does to the text before it. */
  const steps: [string, (content: string) => string][] = [
    ['a letter typed in the middle of a wrapped paragraph', (content) => content.replace('three', 'thrxee')],
    ['a word that pushes the following line of its paragraph', (content) => content.replace('one', 'one longerword')],
    ['a paragraph split', (content) => content.replace('seven ', 'seven\n')],
    ['a paragraph join', (content) => content.replace('seven\n', 'seven ')],
    ['two paragraphs joined over the empty one', (content) => content.replace('nine\n\nten', 'nine ten')],
    ['a Hebrew letter typed into Latin', (content) => content.replace('eleven', 'elеשven')],
    ['a letter typed at the start', (content) => `x${content}`],
    ['a letter typed at the end', (content) => `${content}y`],
    ['the same letter typed again after itself', (content) => content.replace('xone', 'xxone')],
    ['a line break typed at the end', (content) => `${content}\n`],
    ['a line break typed at the start', (content) => `\n${content}`],
    ['the last line emptied', (content) => content.slice(0, content.lastIndexOf('\n') + 1)],
    ['everything deleted', () => ''],
    ['text typed into the empty text', () => 'again and again and again and again'],
  ];

  it.each([
    ['ltr', 'left'],
    ['rtl', 'right'],
    ['ltr', 'center'],
  ] as const)('gives the lines of a fresh layout after each edit, %s aligned %s', (direction, align) => {
    const remembering = measuringContext(true);
    let content = start;
    editingTextLines(remembering, plainShape(content, direction, align));
    for (const [name, edit] of steps) {
      content = edit(content);
      const shape = plainShape(content, direction, align);
      const lines = editingTextLines(remembering, shape);
      expect(lines, name).toEqual(editingTextLines(measuringContext(false), shape));
      const whole = richRuntime.layoutStyledText(content, [], 120, (text) => advance(text, 16, false));
      expect(lines.map((line) => [line.start, line.end, line.width]), name).toEqual(whole.map((line) => [line.start, line.end, line.width]));
    }
  });

  it('wraps the text the stage draws as a fresh wrap does after each edit, also when asked for the text before the edit again', () => {
    const remembering = measuringContext(true);
    remembering.font = '16px sans-serif';
    const fresh = (content: string) => wrapTextLines(content, 120, (line) => remembering.measureText(line).width);
    let content = start;
    wrapTextLinesRemembered(remembering, content, 120);
    for (const [name, edit] of steps) {
      const before = content;
      content = edit(content);
      expect(wrapTextLinesRemembered(remembering, content, 120), name).toEqual(fresh(content));
      expect(wrapTextLinesRemembered(remembering, before, 120), `${name}, the text before`).toEqual(fresh(before));
      expect(wrapTextLinesRemembered(remembering, content, 120), `${name}, again`).toEqual(fresh(content));
    }
  });

  it('has the stage paint the lines the editor laid out as they break when the stage wraps them itself', () => {
    const remembering = measuringContext(true);
    const cases: [string, string][] = [
      ['a word too long for a line, cut between graphemes', 'short unbreakablewordthatrunsover e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 tail'],
      ['spaces at a paragraph start, at a break and at its end', '   lead words that wrap here      and here   \nnext  '],
      ['empty paragraphs between and at the end', 'one\n\n\ntwo three four five six\n'],
      ['right-to-left words between Latin ones', 'שלום עולם seven eight nine ten'],
      ['one letter typed into the long word', 'short unbreakablewordthatxrunsover tail\nmore'],
    ];
    for (const [name, content] of cases) {
      editingTextLines(remembering, plainShape(content, 'ltr', 'left'));
      remembering.save();
      bindPlainTextFont(remembering, plainShape(content, 'ltr', 'left').text!, fontFamilyForRendering);
      const fresh = wrapTextLines(content, 120, (line) => remembering.measureText(line).width);
      expect(wrapTextLinesRemembered(remembering, content, 120), name).toEqual(fresh);
      remembering.restore();
    }
  });

  it('fails as a layout of the whole text does when an edit takes the text past the measuring budget, and lays out again once it is back within', () => {
    // A line is measured again up to each word it takes in; in a box this wide, two paragraphs of 1,800 letters pass the budget together, neither alone.
    const long = 'ab '.repeat(600);
    const wide = (content: string): Shape => ({ ...plainShape(content, 'ltr', 'left'), text: { ...plainShape(content, 'ltr', 'left').text!, wrapWidth: 1e9 } });
    const whole = (content: string) => richRuntime.layoutStyledText(content, [], 1e9, (text) => advance(text, 16, false));
    const remembering = measuringContext(true);
    expect(whole(`${long}\nshort`)).toHaveLength(2);
    expect(editingTextLines(remembering, wide(`${long}\nshort`))).toHaveLength(2);
    expect(() => whole(`${long}\n${long}`)).toThrow('Rich text measurement budget exceeded.');
    expect(() => editingTextLines(remembering, wide(`${long}\n${long}`))).toThrow('Rich text measurement budget exceeded.');
    expect(editingTextLines(remembering, wide(`${long}\nshorter`))).toEqual(editingTextLines(measuringContext(false), wide(`${long}\nshorter`)));
  });
});
