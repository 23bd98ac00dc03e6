import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import { sourceOf, twoTracks } from './sampledSelectionFixture';
import { captureSampledSymbol } from './sampledSymbol';
import {
  openSelectionContext,
  readUnitRequests,
  runEnclosing,
  selectionResultToDefinition,
  symbolSelectionProject,
  type PreparedSelection,
  type SelectionStageState,
  type SymbolSelectionSource,
} from './sampledSymbolSelection';
import { SampledSymbolStage } from './sampledSymbolStage';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

describe('selection-set source of a symbol', () => {
  it('runs the symbol as a temporary project whose layers draw in object mode', () => {
    const project = symbolSelectionProject(sourceOf());
    expect(project.duration).toBe(10);
    expect(project.layers.map((layer) => [layer.id, layer.drawingMode])).toEqual([['@base', 'object'], ['top', 'object']]);
  });

  it.each([
    ['a symbol without a timeline', (s: SymbolSelectionSource) => void (s.definition = { ...s.definition, timeline: undefined }), 'Supply an original symbol definition, complete library/assets, revision and frame.'],
    ['a frame past the duration', (s: SymbolSelectionSource) => void (s.frame = 10), 'Supply an original symbol definition, complete library/assets, revision and frame.'],
    ['missing assets', (s: SymbolSelectionSource) => void (s.assets = undefined as never), 'Supply an original symbol definition, complete library/assets, revision and frame.'],
    ['a library without the symbol', (s: SymbolSelectionSource) => void (s.symbols = []), 'Supply the complete original symbol library with one target identity.'],
    ['a library holding it twice', (s: SymbolSelectionSource) => void (s.symbols = [s.definition, s.definition]), 'Supply the complete original symbol library with one target identity.'],
  ])('refuses %s', (_name, change, message) => {
    const source = sourceOf();
    change(source);
    expect(() => symbolSelectionProject(source)).toThrow(message);
  });

  it.each([
    ['a list of two of three choices', [{ layerId: '@base', shapeId: 'a' }, { layerId: 'top', shapeId: 't', extra: 1 }], 3, null],
    ['something other than a list', { length: 1 }, 3, 'Choose actual original isolated unit requests.'],
    ['an empty list', [], 3, 'Choose original isolated sampled units.'],
    ['more requests than choices', [{ layerId: 'x', shapeId: 'y' }, { layerId: 'x', shapeId: 'z' }], 1, 'Choose original isolated sampled units.'],
    ['a request without a shape id', [{ layerId: 'x' }], 3, 'Choose actual original isolated unit requests.'],
  ])('reads unit requests: %s', (_name, requests, choices, message) => {
    if (message === null) expect(readUnitRequests(requests, choices)).toEqual([{ layerId: '@base', shapeId: 'a' }, { layerId: 'top', shapeId: 't' }]);
    else expect(() => readUnitRequests(requests, choices)).toThrow(message);
  });

  it('notices a request list that grows while it is read', () => {
    const requests: unknown[] = [{ layerId: 'a', shapeId: 'b' }];
    Object.defineProperty(requests, 0, { get: () => (requests.push({ layerId: 'c', shapeId: 'd' }), { layerId: 'a', shapeId: 'b' }), enumerable: true });
    expect(() => readUnitRequests(requests, 5)).toThrow('The isolated selection changed while being read.');
  });

  it('converts the engine result back with absent drawing modes absent, and refuses a result without the base layer first', () => {
    const definition = twoTracks();
    const project = symbolSelectionProject(sourceOf(definition));
    const back = selectionResultToDefinition(definition, project, 'rotation');
    expect(back).toEqual(definition);
    expect(() => selectionResultToDefinition(definition, { ...project, layers: [...project.layers].reverse() })).toThrow('Original animated symbol tracks changed.');
  });

  it.each([
    ['a value that is not a function', 3, 'Enclosing validation must be callable.'],
    ['an asynchronous check', async () => {}, 'Enclosing validation must be synchronous.'],
  ])('refuses an enclosing check that is %s', (_name, validate, message) => {
    expect(() => runEnclosing(validate)).toThrow(message);
  });
});

describe('selection context', () => {
  function stageState(): SelectionStageState {
    const definition = twoTracks();
    return { definition, symbols: [definition], assets: [], frame: 4, revision: 0, mode: 1, groups: false, pick: null, presentation: {}, blocked: false };
  }

  it('is not made while the stage is blocked', () => {
    expect(openSelectionContext(() => ({ ...stageState(), blocked: true }), () => {}, () => {})).toBeNull();
  });

  it.each([
    ['the editing mode', (s: SelectionStageState) => void (s.mode = 2), 'The original isolated selection context changed. Select it again.'],
    ['the frame', (s: SelectionStageState) => void (s.frame = 5), 'The original isolated selection context changed. Select it again.'],
    ['the draft content in place', (s: SelectionStageState) => void (s.definition.name = 'Renamed'), 'The original isolated selection source changed.'],
  ])('admission fails after a change of %s and then refuses every use', (_name, change, message) => {
    const state = stageState();
    const context = openSelectionContext(() => state, () => {}, () => {})!;
    context.validate();
    change(state);
    expect(() => context.validate()).toThrow(message);
    expect(() => context.validate()).toThrow('Isolated selection admission cannot reenter or reuse an invalidated context.');
    expect(() => context.operation(() => 1)).toThrow('Isolated selection preparation cannot reenter or reuse an invalidated context.');
  });

  it('refuses an asynchronous enclosing check and a preparation that re-enters', () => {
    const state = stageState();
    expect(() => openSelectionContext(() => state, (async () => {}) as never, () => {})!.validate()).toThrow('Isolated selection admission must be synchronous.');
    const context = openSelectionContext(() => state, () => {}, () => {})!;
    expect(() => context.operation(() => context.operation(() => 1))).toThrow('Isolated selection preparation cannot reenter or reuse an invalidated context.');
    expect(() => context.operation(() => 1)).toThrow('Isolated selection preparation cannot reenter or reuse an invalidated context.');
  });
});

describe('admitting a selection edit', () => {
  async function openStage() {
    const project = createProject();
    project.symbols = [twoTracks()];
    const draft = new SymbolTimelineDraft(
      { symbols: () => project.symbols!, assets: () => project.assets, validate: (candidate) => writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]) },
      project.symbols[0],
    );
    draft.setView({ frame: 4 });
    const flags = { playing: false, artworkEditing: false, buttonTest: false, gesture: false };
    const stage = new SampledSymbolStage({ draft, symbols: () => project.symbols!, assets: () => project.assets, context: () => flags });
    await stage.show();
    const read = (): SelectionStageState => ({ definition: draft.draft.value, symbols: project.symbols!, assets: project.assets, frame: 4, revision: 0, mode: 0, groups: false, pick: null, presentation: null, blocked: false });
    const context = openSelectionContext(read, () => {}, (candidate) => draft.opener.validate(candidate))!;
    // A rotation of the base track's unit, standing in for the selection engine's candidate.
    const source = { definition: draft.draft.value, symbols: project.symbols!, revision: 0, frame: 4 };
    const capture = captureSampledSymbol(() => source);
    const first = capture.preparePromotion(capture.resolve('@base', 'a'), { degrees: 90 });
    const prepared: PreparedSelection = {
      kind: 'rotation',
      candidate: first,
      frame: 4,
      tracks: [{ layerId: '@base', shapeIds: ['a'] }],
      units: 1,
      transform: { degrees: 90, pivot: { x: 45, y: 5 } },
      validate: () => {},
    };
    return { draft, stage, context, prepared, flags };
  }

  it('turns on multi-frame editing with the rotated members selected at that frame and the range set to it', async () => {
    const { draft, stage, context, prepared } = await openStage();
    draft.setView({ frame: 4, layer: 'top', from: 1, through: 9 });
    expect(stage.publishSelection(prepared, context)).toBe(true);
    expect(draft.view.value).toMatchObject({ frame: 4, layer: '@base', tracks: ['@base'], from: 5, through: 5 });
    expect(stage.multiFrame.value).toEqual({ mode: 'Move selection', members: [['@base', 4, 'a']] });
    expect(stage.readout.value).toBe('Rotation 90° about (45, 5)');
    expect(draft.undoList.value).toHaveLength(1);
    expect(stage.open.value).toBe(false);
  });

  it('reads a trajectory admission as units, tracks and members', async () => {
    const { stage, context, prepared } = await openStage();
    const trajectories: PreparedSelection = { ...prepared, kind: 'symbol-selection-trajectories', transform: undefined };
    expect(() => stage.publishSelection(trajectories, context)).toThrow('Use the dedicated isolated trajectory publisher.');
    expect(stage.publishTrajectories(trajectories, context)).toBe(true);
    expect(stage.readout.value).toBe('Trajectory · 1 units · 1 tracks · 1 artwork members');
  });

  it('refuses while playing and when the draft changed after the context was made', async () => {
    const playing = await openStage();
    playing.flags.playing = true;
    expect(() => playing.stage.publishSelection(playing.prepared, playing.context)).toThrow('The isolated selection editing context changed.');
    const edited = await openStage();
    edited.draft.setSymbolDuration(9);
    expect(() => edited.stage.publishSelection(edited.prepared, edited.context)).toThrow('The isolated selection editing context changed.');
    expect(edited.draft.duration).toBe(9);
  });
});
