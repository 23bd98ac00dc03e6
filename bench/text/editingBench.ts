// Text editing operations on a text at the 10,000-character limit, a tenth
// of it in styled runs: one typed character (insertion, run formatting and
// box fitting), the editing lines, a hit test and the selection boxes of the
// whole text, as the on-canvas editor runs them on every keystroke. Each
// typed character goes into the text the previous one left, one further on,
// so no round types into a text laid out before.
import type { Shape, TextRun } from '../../frontend/document/records';
import { TEXT_LENGTH_LIMIT, editingTextLines, insertTypedText, textOffsetAt, textSelectionBoxes } from '../../frontend/text/textOperations';

export function benchText(styled: boolean): Shape {
  const words = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta'];
  let content = '';
  let seed = 7;
  for (let i = 0; content.length < 9_990; i += 1) {
    seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
    content += (i % 12 === 11 ? '\n' : ' ') + words[seed % words.length];
  }
  content = content.slice(1, 9_991);
  const runs: TextRun[] = [];
  if (styled) {
    for (let start = 0; start + 40 < content.length && runs.length < 250; start += 400) {
      runs.push({ start, end: start + 40, style: start % 800 === 0 ? { bold: true } : { size: 30, color: '#aa3300' } });
    }
  }
  return {
    id: 'bench', kind: 'text', x: 0, y: 0, width: 600, height: 1000, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [],
    text: { content, runs, font: 'sans-serif', size: 20, bold: false, italic: false, align: 'left', wrapWidth: 600 },
  };
}

function timed(rounds: number, work: () => unknown, prepare?: () => void) {
  work();
  const times: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    prepare?.();
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const at = (share: number) => times[Math.min(times.length - 1, Math.floor(share * times.length))];
  return { fastest: times[0], median: at(0.5), low: at(0.25), high: at(0.75) };
}

/**
 * Figures of `rounds` characters typed one after another at `at` (after one
 * warm-up character), each into the text the one before left. Once the text
 * is at its length limit, each round first deletes (untimed, as the editor
 * does) the character five places before the caret.
 */
function typedInTurn(context: CanvasRenderingContext2D, shape: Shape, at: number, rounds: number) {
  let typed = shape;
  let offset = at;
  return timed(rounds, () => {
    typed = insertTypedText(context, typed, offset, offset, 'x', { italic: true });
    offset += 1;
  }, () => {
    if (typed.text!.content.length < TEXT_LENGTH_LIMIT) return;
    typed = insertTypedText(context, typed, offset - 5, offset - 4, '');
    offset -= 1;
  });
}

/** Median, quartiles and fastest in ms of each operation over `rounds` runs after one warm-up. */
export function measureEditing(styled: boolean, rounds = 9) {
  // The editor draws on a canvas in the page; box fitting measures on a detached one.
  const canvas = document.createElement('canvas');
  document.body.appendChild(canvas);
  const context = canvas.getContext('2d')!;
  const detached = document.createElement('canvas').getContext('2d')!;
  const shape = benchText(styled);
  const middle = Math.floor(shape.text!.content.length / 2);
  const lines = editingTextLines(context, shape);
  const figures = {
    characters: shape.text!.content.length,
    runs: shape.text!.runs!.length,
    lines: lines.length,
    typing: typedInTurn(detached, shape, middle, rounds),
    layout: timed(rounds, () => editingTextLines(context, shape)),
    hit: timed(rounds, () => textOffsetAt(context, shape, lines, { x: 300, y: lines[Math.floor(lines.length / 2)].top + 5 })),
    selection: timed(rounds, () => textSelectionBoxes(context, shape, lines, 0, shape.text!.content.length)),
  };
  canvas.remove();
  return figures;
}

/** Types `count` keys into the middle of the bench text as the editor does, in turn a character and the deletion of one a few places back, so that no key meets a text laid out before (for profiles). */
export function typeCharacters(styled: boolean, count: number): number {
  const detached = document.createElement('canvas').getContext('2d')!;
  let shape = benchText(styled);
  let at = Math.floor(shape.text!.content.length / 2);
  for (let i = 0; i < count; i += 1) {
    if (i % 2 === 0) shape = insertTypedText(detached, shape, at, at, 'x');
    else shape = insertTypedText(detached, shape, at - 4, at - 3, '');
    at += 1;
  }
  return shape.text!.content.length;
}
