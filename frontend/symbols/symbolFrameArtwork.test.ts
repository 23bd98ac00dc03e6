import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { frameArtworkModel, type FrameArtworkOpener } from './symbolFrameArtwork';
import { plainSymbolContext } from './symbolEditContext';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

/** "a" keyed at frames 0 and 4 of a 10-frame symbol. */
const walk: SymbolDefinition = {
  id: 'walk',
  name: 'Walk',
  width: 100,
  height: 50,
  shapes: [rectangle('a')],
  timeline: { duration: 10, keys: [{ frame: 4, shapes: [rectangle('a', { x: 40 })] }] },
};

function setup(opener: Partial<FrameArtworkOpener> = {}, pristine = true) {
  const validated: SymbolDefinition[] = [];
  const draft = new SymbolTimelineDraft({ symbols: () => [walk], assets: () => [], validate: () => undefined }, walk);
  const props: FrameArtworkOpener = { symbols: [walk], validate: (definition) => void validated.push(definition), hierarchyOwner: 'owner-1', ...opener };
  const closed: string[] = [];
  const open = (frame: number) =>
    frameArtworkModel(
      {
        draft,
        opener: () => props,
        pristine: () => pristine,
        dialog: () => ({ playing: false, multiFrameEditing: false, sampledStage: false }),
        close: () => closed.push('closed'),
      },
      '@base',
      frame,
    );
  return { draft, validated, closed, open };
}

const keyFrames = (definition: SymbolDefinition) => symbolLayers(definition)[0].keys.map((key) => key.frame);
const moved = [rectangle('a', { x: 45, y: 5 })];

describe('editing the artwork of one symbol timeline frame', () => {
  it('starts from the exposure held at the frame and validates with the artwork written as its key', () => {
    const { open, validated } = setup();
    const model = open(6);
    expect(model.definition.shapes).toEqual([rectangle('a', { x: 40 })]);
    model.host.validate(moved);
    expect(keyFrames(validated[0])).toEqual([0, 4, 6]);
    expect(symbolLayers(validated[0])[0].keys[2].shapes).toEqual(moved);
  });

  it('applies as one local edit that inserts the key and closes the editor', () => {
    const { open, draft, closed } = setup();
    expect(open(6).host.apply(cloneJson(moved), () => {})).toBeNull();
    expect(keyFrames(draft.draft.value)).toEqual([0, 4, 6]);
    expect(draft.undoList.value).toHaveLength(1);
    expect(closed).toEqual(['closed']);
  });

  it('keeps the editor open and the draft unchanged when the guard refuses', () => {
    const { open, draft, closed } = setup();
    const guard = () => {
      throw new Error('Original symbol artwork or inputs changed during Apply.');
    };
    expect(() => open(6).host.apply(cloneJson(moved), guard)).toThrow('Original symbol artwork or inputs changed during Apply.');
    expect(draft.draft.value).toEqual(walk);
    expect(closed).toEqual([]);
  });

  it('offers stage simplification only on an eligible key of an opener that lends it', () => {
    const project = createProject();
    project.symbols = [walk];
    const stageSimplify = () => ({ project, history: {}, session: {}, revision: 1 });
    const context = plainSymbolContext(walk);
    expect(setup({ context, stageSimplify }).open(4).host.simplify).toBeTypeOf('function');
    expect(setup({ context, stageSimplify }).open(5).host.simplify).toBeUndefined();
    expect(setup({ stageSimplify }).open(4).host.simplify).toBeUndefined();
  });

  const navigate = () => null;
  it.each([
    ['an opener that navigates, with a context, over the given definition is offered', { navigate, context: plainSymbolContext(walk) }, true, true],
    ['an edited draft is not offered', { navigate, context: plainSymbolContext(walk) }, false, false],
    ['an opener without a context is not offered', { navigate }, true, false],
    ['an opener that does not navigate is not offered', { context: plainSymbolContext(walk) }, true, false],
  ])('nested navigation with %s', (_name, opener, pristine, offered) => {
    expect(setup(opener, pristine).open(0).host.navigate !== undefined).toBe(offered);
  });
});
