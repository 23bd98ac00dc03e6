import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { Project, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import {
  StageFramePublisher,
  stageSimplifyEligible,
  type StageFrameSource,
  type StageSimplify,
  type StageSimplifyState,
} from './stageFramePublication';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

/** "a" keyed at frames 0, 4 and 8 of a 10-frame symbol; a remembered span may run from 0 to 8. */
function animated(span = false): SymbolDefinition {
  const definition: SymbolDefinition = {
    id: 'anim',
    name: 'Anim',
    width: 100,
    height: 50,
    shapes: [rectangle('a')],
    timeline: { duration: 10, keys: [4, 8].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) },
  };
  if (span) definition.timeline!.motionSpans = [{ start: 0, end: 8 } as never];
  return definition;
}

describe('which frame editors get the stage simplification capability', () => {
  const state = (change: Partial<StageSimplifyState> = {}): StageSimplifyState => ({
    capability: true,
    multiFrameEditing: false,
    sampledStage: false,
    playing: false,
    definition: animated(),
    inLibrary: true,
    layerId: '@base',
    frame: 4,
    ...change,
  });
  const locked = animated();
  locked.baseLayer = { name: 'Artwork', visible: true, locked: true };
  it.each([
    ['a stored key of a library timeline symbol', state(), true],
    ['the endpoint of a remembered span', state({ definition: animated(true), frame: 8 }), true],
    ['a held exposure between keys', state({ frame: 5 }), false],
    ['a key strictly inside a remembered span', state({ definition: animated(true), frame: 4 }), false],
    ['a static symbol', state({ definition: { ...animated(), timeline: undefined }, frame: 0 }), false],
    ['a locked layer', state({ definition: locked }), false],
    ['an opener without a stage context or capability', state({ capability: false }), false],
    ['multi-frame editing', state({ multiFrameEditing: true }), false],
    ['the sampled stage', state({ sampledStage: true }), false],
    ['playback', state({ playing: true }), false],
    ['a symbol not in the library', state({ inLibrary: false }), false],
  ])('%s', (_name, input, expected) => {
    expect(stageSimplifyEligible(input)).toBe(expected);
  });
});

function setup() {
  const project: Project = createProject();
  project.symbols = [animated()];
  const source = { project, history: {}, session: {}, revision: 3 };
  const hooks = { onValidate: () => {} };
  const draft = new SymbolTimelineDraft(
    {
      symbols: () => project.symbols!,
      assets: () => project.assets,
      validate: (candidate) => {
        hooks.onValidate();
        writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]);
      },
    },
    animated(),
  );
  const live: { source: StageFrameSource } = { source };
  const capability: StageSimplify = () => live.source;
  const opener = { capability: capability as StageSimplify | undefined };
  const publisher = new StageFramePublisher({
    draft,
    location: { layerId: '@base', frame: 4 },
    capability,
    currentCapability: () => opener.capability,
    context: () => 'owner-1',
    eligible: () => true,
  });
  return { draft, live, opener, hooks, publisher };
}

const keyAt = (draft: SymbolTimelineDraft, frame: number) => symbolLayers(draft.draft.value)[0].keys.find((key) => key.frame === frame)!.shapes;
const moved = [rectangle('a', { x: 45, y: 5 })];

describe('Apply of frame artwork edited with the stage simplification capability', () => {
  it('writes the artwork as the key of the frame, as one local undo step', () => {
    const { draft, publisher } = setup();
    expect(publisher.publish(cloneJson(moved), () => {})).toBeNull();
    expect(keyAt(draft, 4)).toEqual(moved);
    expect(draft.undoList.value).toHaveLength(1);
    expect(draft.status.value).toBe('');
  });

  it.each([
    ['the draft was edited after the editor opened', 'The original frame or child artwork changed before Apply.', (s: ReturnType<typeof setup>) => void s.draft.setSymbolDuration(12)],
    ['the opener’s revision moved on', 'The original frame or child artwork changed before Apply.', (s: ReturnType<typeof setup>) => void (s.live.source = { ...s.live.source, revision: 4 })],
    ['the opener now holds another capability', 'Original stage frame capability changed.', (s: ReturnType<typeof setup>) => void (s.opener.capability = () => s.live.source)],
    ['the opener’s source changes while the result is validated', 'Prepared frame/history changed.', (s: ReturnType<typeof setup>) => void (s.hooks.onValidate = () => void (s.live.source = { ...s.live.source, history: {} }))],
  ])('refuses when %s and keeps the draft', (_name, sentence, disturb) => {
    const state = setup();
    disturb(state);
    const before = state.draft.draft.value;
    const length = state.draft.undoList.value.length;
    expect(state.publisher.publish(cloneJson(moved), () => {})).toBe(sentence);
    expect(state.draft.draft.value).toBe(before);
    expect(state.draft.undoList.value).toHaveLength(length);
  });

  it('refuses when the editor’s own guard fails', () => {
    const { publisher } = setup();
    expect(
      publisher.publish(cloneJson(moved), () => {
        throw new Error('Original symbol artwork or inputs changed during Apply.');
      }),
    ).toBe('The original frame or child artwork changed before Apply.');
  });

  it('answers a second Apply started during the first with the re-entry sentence', () => {
    const state = setup();
    let inner: string | null | undefined;
    state.hooks.onValidate = () => {
      state.hooks.onValidate = () => {};
      inner = state.publisher.publish(cloneJson(moved), () => {});
    };
    expect(state.publisher.publish(cloneJson(moved), () => {})).toBeNull();
    expect(inner).toBe('Frame publication cannot reenter.');
  });
});
