import { describe, expect, it } from 'vitest';
import type { Shape, SymbolDefinition } from '../document/records';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import { newSymbolText, SymbolArtworkModel } from './symbolArtworkModel';

const box: Shape = { id: 'box', kind: 'rectangle', x: 0, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [] };
/** Opens text entry on a new text at the origin. */
const typing = (model: SymbolArtworkModel) => model.beginText(undefined, { x: 0, y: 0 }, newSymbolText({ x: 0, y: 0 }, INITIAL_TEXT_SETTINGS, '#000000', '#000000'));

/** An embedded editor of one key, with what the workspace received through its apply. */
function editor(answer: string | null = null) {
  const applied: Shape[][] = [];
  const definition: SymbolDefinition = { id: 'sym', name: 'Sym', width: 40, height: 20, shapes: [box] };
  const model = new SymbolArtworkModel(
    {
      validate: () => {},
      apply: (artwork, guard) => {
        guard();
        applied.push(artwork);
        return answer;
      },
      cancel: () => {},
    },
    definition,
  );
  return { model, applied };
}

const moved = (model: SymbolArtworkModel) => model.moveSelected(5, 0);

describe('flushing the embedded editor before a frame or layer change', () => {
  it.each<[string, (model: SymbolArtworkModel) => void, string | null, number]>([
    ['unchanged artwork', () => {}, null, 0],
    ['changed artwork is applied', moved, null, 1],
    ['an open text edit', typing, 'Finish or cancel the current text edit before changing frames.', 0],
    ['an open text edit over changed artwork', (model) => (moved(model), typing(model)), 'Finish or cancel the current text edit before changing frames.', 0],
    ['a retired editor', (model) => (moved(model), model.retire()), 'The previous frame editor is closing. Try the frame command again.', 0],
    ['a pending pointer, Pen or hierarchy gesture', (model) => (moved(model), (model.pending = true)), 'Finish or cancel the current artwork edit before changing frames.', 0],
    ['a running simplification', (model) => (model.simplifying.value = true), 'Finish or cancel the current artwork edit before changing frames.', 0],
  ])('%s', (_name, arrange, answer, applies) => {
    const { model, applied } = editor();
    arrange(model);
    expect(model.flush()).toBe(answer);
    expect(applied).toHaveLength(applies);
  });

  it("a refused apply answers the workspace's sentence and keeps the edited artwork", () => {
    const { model, applied } = editor('Choose a visible unlocked symbol layer.');
    moved(model);
    expect(model.flush()).toBe('Choose a visible unlocked symbol layer.');
    expect(applied).toHaveLength(1);
    expect(model.artwork.value[0].x).toBe(5);
  });
});
