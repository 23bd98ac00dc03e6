import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import {
  captureSampledSymbolSelection,
  openSelectionContext,
  prepareSymbolSelectionEdit,
  type SelectionStageState,
  type SymbolSelectionEdit,
  type SymbolSelectionSource,
} from './sampledSymbolSelection';
import { SampledSymbolStage } from './sampledSymbolStage';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

/** The square "sq" and the group "g" (members "g1", "g2") move 90 units right over frames 0–9, remembered. */
function squareAndPair(): SymbolDefinition {
  const at = (dx: number): Shape[] => [rectangle('sq', { x: dx }), rectangle('g1', { x: dx, y: 20, groups: ['g'] }), rectangle('g2', { x: dx + 10, y: 20, groups: ['g'] })];
  const source: SymbolDefinition = { id: 'walker', name: 'Walker', width: 100, height: 50, shapes: at(0), timeline: { duration: 10, keys: [{ frame: 9, shapes: at(90) }] } };
  return editSymbolRememberedMotion(source, ['@base'], 0, 9, 'create', { options: { affine: true } });
}

const sourceOf = (definition = squareAndPair(), frame = 4): SymbolSelectionSource => ({ definition, symbols: [definition], assets: [], revision: 0, frame });
const both = [
  { layerId: '@base', shapeId: 'sq' },
  { layerId: '@base', shapeId: 'g1' },
];
const keyAt = (definition: SymbolDefinition, frame: number) => symbolLayers(definition)[0].keys.find((key) => key.frame === frame);
const spans = (definition: SymbolDefinition) => definition.timeline!.motionSpans!.map((span) => [span.start, span.end]);

describe('selection set of a symbol', () => {
  it('offers the square and the group by its first member, and resolves both as one track', () => {
    const source = sourceOf();
    const selection = captureSampledSymbolSelection(() => source);
    expect(selection.choices).toEqual(both);
    const resolved = selection.resolveSelection(both);
    expect(resolved.units.map((unit) => [unit.kind, unit.shapeIds])).toEqual([
      ['root', ['sq']],
      ['group', ['g1', 'g2']],
    ]);
    expect(resolved.tracks).toEqual([{ layerId: '@base', spanId: expect.any(String), start: 0, end: 9, frame: 4, shapeIds: ['sq', 'g1', 'g2'] }]);
    expect(selection.resolveRotation(both).pivot).toEqual({ x: 50, y: 15 });
  });

  const edits: [string, (s: ReturnType<typeof captureSampledSymbolSelection>) => SymbolDefinition, (shape: Shape, sampled: Shape) => void][] = [
    ['translation', (s) => s.prepareTranslation(both, { x: 5, y: -2 }), (shape, sampled) => expect([shape.x, shape.y]).toEqual([sampled.x + 5, sampled.y - 2])],
    ['rotation', (s) => s.prepareRotation(both, 90), (shape, sampled) => expect(shape).not.toEqual(sampled)],
    ['scale', (s) => s.prepareScale(both, 2, 1), (shape, sampled) => expect(shape).not.toEqual(sampled)],
    ['skew', (s) => s.prepareSkew(both, 'x', 30), (shape, sampled) => expect(shape).not.toEqual(sampled)],
  ];
  it.each(edits)('%s promotes frame 4 into a key of the symbol, splits the span and changes every member there', (_name, prepare, check) => {
    const definition = squareAndPair();
    const source = sourceOf(definition);
    const original = cloneJson(definition);
    const selection = captureSampledSymbolSelection(() => source);
    const sampled = selection.scene.find((entry) => entry.layerId === '@base')!.key.shapes;
    const candidate = prepare(selection);
    expect(spans(candidate)).toEqual([
      [0, 4],
      [4, 9],
    ]);
    const promoted = keyAt(candidate, 4)!.shapes;
    expect(promoted.map((shape) => shape.id)).toEqual(['sq', 'g1', 'g2']);
    promoted.forEach((shape, index) => check(shape, sampled[index]));
    expect(keyAt(candidate, 0)).toEqual(keyAt(definition, 0));
    expect(keyAt(candidate, 9)).toEqual(keyAt(definition, 9));
    expect(symbolLayers(candidate)[0]).not.toHaveProperty('drawingMode');
    expect(source.definition).toEqual(original);
  });

  it('moves every track along new whole-track paths', () => {
    const source = sourceOf();
    const selection = captureSampledSymbolSelection(() => source);
    const path = { startX: 0, startY: 20, endX: 0, endY: 20 };
    const candidate = selection.prepareTrajectories(both, [{ layerId: '@base', shapeId: 'sq', path }]);
    expect(candidate.timeline!.motionSpans!.map((span) => [span.start, span.end, span.path])).toEqual([[0, 9, path]]);
  });

  it.each([
    ['requests that are not a list', () => 'sq', undefined, 'Choose actual original isolated unit requests.'],
    ['an empty selection', () => [], undefined, 'Choose original isolated sampled units.'],
    ['more units than there are choices', () => [...both, both[0]], undefined, 'Choose original isolated sampled units.'],
    ['an enclosing check that is not a function', () => both, { validate: 'yes' }, 'Enclosing validation must be callable.'],
    ['an asynchronous enclosing check', () => both, { validate: async () => {} }, 'Enclosing validation must be synchronous.'],
  ])('refuses %s', (_name, requests, options, message) => {
    const source = sourceOf();
    const selection = captureSampledSymbolSelection(() => source);
    expect(() => selection.prepareTranslation(requests(), { x: 5, y: 0 }, options as never)).toThrow(message);
  });

  it.each([
    ['a rotation by 360 degrees', (s: ReturnType<typeof captureSampledSymbolSelection>) => s.prepareRotation(both, 360), 'Enter a finite rotation that changes the sampled selection.'],
    ['scales of 1 and 1', (s: ReturnType<typeof captureSampledSymbolSelection>) => s.prepareScale(both, 1, 1), 'Enter finite nonzero scales that change the sampled selection.'],
    ['a zero offset', (s: ReturnType<typeof captureSampledSymbolSelection>) => s.prepareTranslation(both, { x: 0, y: 0 }), 'Enter a finite nonzero document offset.'],
  ])('refuses %s', (_name, prepare, message) => {
    const source = sourceOf();
    expect(() => prepare(captureSampledSymbolSelection(() => source))).toThrow(message);
  });

  it('refuses every use once the draft was replaced after the capture', () => {
    let source = sourceOf();
    const selection = captureSampledSymbolSelection(() => source);
    source = { ...source, definition: cloneJson(source.definition) };
    expect(() => selection.resolveSelection(both)).toThrow('The original isolated selection source changed.');
  });
});

describe('selection-set edits through the stage', () => {
  async function openStage() {
    const project = createProject();
    project.symbols = [squareAndPair()];
    const draft = new SymbolTimelineDraft(
      { symbols: () => project.symbols!, assets: () => project.assets, validate: (candidate) => writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]) },
      project.symbols[0],
    );
    draft.setView({ frame: 4 });
    const stage = new SampledSymbolStage({ draft, symbols: () => project.symbols!, assets: () => project.assets, context: () => ({ playing: false, artworkEditing: false, buttonTest: false, gesture: false }) });
    await stage.show();
    const read = (): SelectionStageState => ({ definition: draft.draft.value, symbols: project.symbols!, assets: project.assets, frame: 4, revision: 0, mode: 0, groups: false, pick: null, presentation: null, blocked: false });
    const context = openSelectionContext(read, () => {}, (candidate) => draft.opener.validate(candidate))!;
    const selection = captureSampledSymbolSelection(() => ({ ...context.source }));
    return { draft, stage, context, selection };
  }

  it.each<[SymbolSelectionEdit, string]>([
    [{ kind: 'translation', offset: { x: 5, y: 0 } }, 'Trajectory · 2 units · 1 tracks · 3 artwork members'],
    [{ kind: 'rotation', degrees: 90 }, 'Rotation 90° about (50, 15)'],
    [{ kind: 'scale', x: 2, y: 1 }, 'Scale 2 × 1 about (50, 15)'],
    [{ kind: 'skew', axis: 'y', degrees: 15 }, 'Skew y 15° about (50, 15)'],
  ])('%o is admitted as one local edit with the members selected at frame 4', async (edit, readout) => {
    const { draft, stage, context, selection } = await openStage();
    const prepared = prepareSymbolSelectionEdit(context, selection, both, edit);
    expect(stage.publishSelection(prepared, context)).toBe(true);
    expect(draft.draft.value).toEqual(prepared.candidate);
    expect(keyAt(draft.draft.value, 4)).toBeDefined();
    expect(stage.multiFrame.value?.members).toEqual([
      ['@base', 4, 'sq'],
      ['@base', 4, 'g1'],
      ['@base', 4, 'g2'],
    ]);
    expect(stage.readout.value).toBe(readout);
    expect(draft.undoList.value).toHaveLength(1);
  });

  it('refuses a prepared rotation whose candidate changed before admission and leaves the draft alone', async () => {
    const { draft, stage, context, selection } = await openStage();
    const before = draft.draft.value;
    const prepared = prepareSymbolSelectionEdit(context, selection, both, { kind: 'rotation', degrees: 45 });
    keyAt(prepared.candidate, 4)!.shapes[0].x += 1;
    expect(() => stage.publishSelection(prepared, context)).toThrow('The prepared isolated rotation candidate or owner changed. Prepare it again.');
    expect(draft.draft.value).toBe(before);
  });
});
