import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { Point, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import {
  captureSampledSymbol,
  checkSampledSymbolSource,
  sampledStageZoom,
  type SampledSymbolSource,
} from './sampledSymbol';
import { SampledSymbolStage } from './sampledSymbolStage';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

const bezier = (id: string, x: number): Shape => ({
  ...rectangle(id, { x }),
  kind: 'bezier',
  nodes: [
    { x: 0, y: 0, out: { x: 5, y: 0 } },
    { x: 10, y: 10, in: { x: 5, y: 10 } },
  ],
});

/**
 * A symbol whose base layer moves "a", the group "g" (members "g1", "g2") and the Bezier "b" 80 units right over
 * frames 0–8, remembered; frame 4 lies inside the span.
 */
function movingSymbol(groupPivots?: [Point, Point]): SymbolDefinition {
  const pivots = groupPivots !== undefined;
  const pivot = (point: Point) => (pivots ? { pivot: point } : {});
  const at = (dx: number) => [
    rectangle('a', { x: dx, ...pivot({ x: 5, y: 5 }) }),
    rectangle('g1', { x: dx, y: 20, groups: ['g'], ...pivot(groupPivots?.[0] ?? { x: 0, y: 0 }) }),
    rectangle('g2', { x: dx + 10, y: 20, groups: ['g'], ...pivot(groupPivots?.[1] ?? { x: 0, y: 0 }) }),
    { ...bezier('b', dx), ...pivot({ x: 5, y: 5 }) },
  ];
  const source: SymbolDefinition = { id: 'walker', name: 'Walker', width: 100, height: 50, shapes: at(0), timeline: { duration: 12, keys: [{ frame: 8, shapes: at(80) }] } };
  return editSymbolRememberedMotion(source, ['@base'], 0, 8, 'create', { options: { affine: true, nodes: true, ...(pivots ? { pivots: true } : {}) } });
}

function sourceOf(definition = movingSymbol(), frame = 4): SampledSymbolSource {
  return { definition, symbols: [definition], revision: 0, frame };
}

/** A capture over one fixed source. */
function sampleOf(definition = movingSymbol()) {
  const source = sourceOf(definition);
  return captureSampledSymbol(() => source);
}

const keyAt = (definition: SymbolDefinition, frame: number) => symbolLayers(definition)[0].keys.find((key) => key.frame === frame)!;
const spans = (definition: SymbolDefinition) => definition.timeline!.motionSpans!.map((span) => [span.start, span.end]);

describe('sampled symbol source', () => {
  it('answers the stamp of definition and library and zooms the stage to fit the symbol', () => {
    const source = sourceOf();
    expect(checkSampledSymbolSource(source)).toBe(JSON.stringify([source.definition, source.symbols]));
    expect(sampledStageZoom({ width: 100, height: 50 })).toBe(5);
    expect(sampledStageZoom({ width: 0, height: 0 })).toBe(290);
  });

  const big = (count: number): SymbolDefinition => ({ id: 'big', name: 'Big', width: 1, height: 1, shapes: new Array<Shape>(count).fill(rectangle('f')) });
  it.each([
    ['a frame past the duration', (s: SampledSymbolSource) => void (s.frame = 12), 'Invalid sampled symbol source, revision or frame.'],
    ['a negative revision', (s: SampledSymbolSource) => void (s.revision = -1), 'Invalid sampled symbol source, revision or frame.'],
    ['a non-finite library value', (s: SampledSymbolSource) => void (s.symbols = [...s.symbols, { ...big(1), width: Number.NaN }]), 'Sampled symbol source contains nonfinite original values.'],
    ['two symbols with one id', (s: SampledSymbolSource) => void (s.symbols = [s.definition, s.definition]), 'Ambiguous sampled symbol library identity.'],
    ['a library past the artwork budget', (s: SampledSymbolSource) => void (s.symbols = [s.definition, big(100_000)]), 'Sampled symbol motion exceeds the project symbol artwork budget.'],
  ])('refuses %s', (_name, change, message) => {
    const source = sourceOf();
    change(source);
    expect(() => checkSampledSymbolSource(source)).toThrow(message);
  });
});

describe('sampled symbol promotion', () => {
  it('promotes the sampled pose into a key, splits the span there and moves the unit in the new key', () => {
    const source = sourceOf();
    const before = JSON.stringify(source.definition);
    const capture = captureSampledSymbol(() => source);
    expect(capture.choices).toContainEqual({ layerId: '@base', shapeId: 'a' });
    const unit = capture.resolve('@base', 'a');
    expect(unit).toMatchObject({ definitionId: 'walker', layerId: '@base', shapeId: 'a', start: 0, end: 8, frame: 4 });
    const out = capture.preparePromotion(unit, { offset: { x: 0, y: 15 } });
    expect(JSON.stringify(source.definition)).toBe(before);
    expect(spans(out)).toEqual([[0, 4], [4, 8]]);
    expect(keyAt(out, 4).shapes.find((shape) => shape.id === 'a')).toMatchObject({ x: 40, y: 15 });
    expect(keyAt(out, 4).shapes.find((shape) => shape.id === 'g1')).toMatchObject({ x: 40, y: 20 });
    expect(keyAt(out, 2).shapes.find((shape) => shape.id === 'a')!.y).toBeCloseTo(7.5);
  });

  it.each([
    ['a zero offset', { offset: { x: 0, y: 0 } }, 'Enter a finite, nonzero offset.'],
    ['a rotation by 360°', { degrees: 360 }, 'Enter a finite rotation that changes the pose.'],
    ['scales of 1 and 1', { scales: { x: 1, y: 1 } }, 'Enter finite nonzero scales that change the pose.'],
    ['a zero scale', { scales: { x: 0, y: 2 } }, 'Enter finite nonzero scales that change the pose.'],
    ['an offset too small for the artwork', { offset: { x: 1e-30, y: 0 } }, 'Offset cannot be represented on the selected artwork.'],
  ])('refuses %s', (_name, change, message) => {
    const capture = sampleOf();
    expect(() => capture.preparePromotion(capture.resolve('@base', 'a'), change)).toThrow(message);
  });

  it('accepts scales of 1 and 2', () => {
    const capture = sampleOf();
    const out = capture.preparePromotion(capture.resolve('@base', 'a'), { scales: { x: 1, y: 2 } });
    expect(spans(out)).toEqual([[0, 4], [4, 8]]);
  });

  it('edits a complete outer group together and refuses group changes that change nothing', () => {
    const capture = sampleOf();
    const group = capture.resolveGroup('@base', 'g2');
    expect(group.memberIds).toEqual(['g1', 'g2']);
    const out = capture.prepareGroupPromotion(group, { offset: { x: 0, y: -20 } });
    expect(keyAt(out, 4).shapes.filter((shape) => shape.groups?.[0] === 'g').map((shape) => shape.y)).toEqual([0, 0]);
    expect(() => capture.prepareGroupPromotion(group, { degrees: -720 })).toThrow('Enter a finite rotation that changes the group pose.');
    expect(() => capture.prepareGroupPromotion(group, { skew: { axis: 'x', degrees: 180 } })).toThrow('Choose a skew axis and a finite angle that changes the group pose.');
    expect(() => capture.resolveGroup('@base', 'a')).toThrow('Sampled group membership, ancestry or paint order is incomplete.');
  });

  it('sets one pivot for a whole group and refuses a position every member already has', () => {
    const capture = sampleOf(movingSymbol([{ x: 5, y: 5 }, { x: 5, y: 5 }]));
    const group = capture.resolveGroup('@base', 'g1');
    const out = capture.prepareGroupPivotPosition(group, { x: 50, y: 30 });
    const members = keyAt(out, 4).shapes.filter((shape) => shape.groups);
    expect(members.map((shape) => [shape.x + shape.pivot!.x, shape.y + shape.pivot!.y])).toEqual([[50, 30], [50, 30]]);
    const already = sampleOf(movingSymbol([{ x: 5, y: 5 }, { x: -5, y: 5 }]));
    expect(() => already.prepareGroupPivotPosition(already.resolveGroup('@base', 'g1'), { x: 45, y: 25 })).toThrow('Group pivot position does not change any original member.');
  });

  it('moves a sampled Bezier node in document coordinates and names missing nodes and handles', () => {
    const capture = sampleOf();
    const node = capture.resolveNode('@base', 'b', 1);
    const out = capture.prepareNodePosition(node, { x: 60, y: 30 });
    expect(keyAt(out, 4).shapes.find((shape) => shape.id === 'b')!.nodes![1]).toMatchObject({ x: 20, y: 30 });
    expect(() => capture.resolveNode('@base', 'b', 2)).toThrow('Choose an original sampled Bezier node.');
    expect(() => capture.resolveNode('@base', 'a', 0)).toThrow('Choose an original sampled Bezier node.');
    expect(() => capture.resolveTangent('@base', 'b', 0, 'in')).toThrow('Choose an existing original single-contour Bezier handle.');
    expect(capture.resolveTangent('@base', 'b', 0, 'out')).toMatchObject({ nodeIndex: 0, part: 'out' });
  });

  it('keeps waypoint paths for the waypoint editor', () => {
    const definition = movingSymbol();
    definition.timeline!.motionSpans![0].path = { startX: 0, startY: 0, endX: 80, endY: 0, waypoints: [{ x: 40, y: 30 }] };
    const capture = sampleOf(definition);
    expect(() => capture.prepareTrajectory(capture.resolve('@base', 'a'), { startX: 0, startY: 0, endX: 80, endY: 0 })).toThrow('Use a waypoint editor for this saved trajectory; cubic controls cannot replace waypoint data.');
  });

  it('becomes invalid once the source changes and refuses every later use', () => {
    const source = sourceOf();
    const capture = captureSampledSymbol(() => source);
    source.definition = movingSymbol();
    expect(() => capture.resolve('@base', 'a')).toThrow('Sampled symbol source changed. Sample the frame again.');
    expect(capture.disposed).toBe(true);
    expect(() => capture.resolve('@base', 'a')).toThrow('Sampled symbol capture is disposed or invalidated.');
  });
});

describe('admitting a sampled edit into the draft', () => {
  function open() {
    const project = createProject();
    project.symbols = [movingSymbol()];
    const draft = new SymbolTimelineDraft(
      { symbols: () => project.symbols!, assets: () => project.assets, validate: (candidate) => writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]) },
      project.symbols[0],
    );
    draft.setView({ frame: 4 });
    const context = { playing: false, artworkEditing: false, buttonTest: false, gesture: false };
    const stage = new SampledSymbolStage({ draft, symbols: () => project.symbols!, assets: () => project.assets, context: () => context });
    return { draft, stage, context };
  }

  it('opens ready to pick, admits one local undo step with the edited selection and closes', async () => {
    const { draft, stage } = open();
    await stage.show();
    expect(stage.message.value).toBe('Pick sampled artwork on the canvas or in the list. Selection does not change artwork.');
    const capture = stage.capture!;
    const node = capture.resolveNode('@base', 'b', 0);
    expect(stage.admitSampledPose(node, () => capture.prepareNodePosition(node, { x: 45, y: 5 }))).toBe(true);
    expect(spans(draft.draft.value)).toEqual([[0, 4], [4, 8]]);
    expect(draft.undoList.value).toHaveLength(1);
    expect(draft.view.value).toMatchObject({ frame: 4, layer: '@base' });
    expect(stage.sharedSelection.value).toEqual(['b']);
    expect(stage.selectedNode.value).toEqual({ index: 0 });
    expect(stage.open.value).toBe(false);
    expect(capture.disposed).toBe(true);
  });

  it.each([
    ['while playing', (c: ReturnType<typeof open>) => void (c.context.playing = true), 'Symbol editing context changed. Pick the pose again.'],
    ['during a canvas gesture', (c: ReturnType<typeof open>) => void (c.context.gesture = true), 'Symbol editing context changed. Pick the pose again.'],
    ['after the frame moved', (c: ReturnType<typeof open>) => c.draft.setView({ frame: 5 }), 'Symbol editing context changed. Pick the pose again.'],
  ])('refuses %s and leaves the draft', async (_name, change, message) => {
    const setup = open();
    await setup.stage.show();
    const capture = setup.stage.capture!;
    const unit = capture.resolve('@base', 'a');
    const before = setup.draft.draft.value;
    change(setup);
    expect(() => setup.stage.admitSampledPose(unit, () => capture.preparePromotion(unit, { degrees: 45 }))).toThrow(message);
    expect(setup.draft.draft.value).toBe(before);
  });

  it('refuses an edit when the draft changed during its preparation', async () => {
    const { draft, stage } = open();
    await stage.show();
    const capture = stage.capture!;
    const unit = capture.resolve('@base', 'a');
    expect(() =>
      stage.admitSampledPose(unit, () => {
        const candidate = capture.preparePromotion(unit, { degrees: 45 });
        draft.setSymbolDuration(11);
        return candidate;
      }),
    ).toThrow('Symbol editing source changed. Cancel and reopen the timeline.');
    expect(draft.duration).toBe(11);
  });

  it.each<[string, (stage: SampledSymbolStage) => void, 'prepare' | 'verify']>([
    ['selection-set mode turned on before preparing', (stage) => stage.switchMode(true), 'prepare'],
    ['the group mode switched before preparing', (stage) => stage.switchMode(false), 'prepare'],
    ['the group mode switched while preparing', (stage) => stage.switchMode(false), 'verify'],
  ])('refuses a promotion when %s', async (_name, change, at) => {
    const { draft, stage } = open();
    await stage.show();
    const capture = stage.capture!;
    const unit = capture.resolve('@base', 'a');
    const mode = stage.modeCounter.value;
    const verified: string[] = [];
    if (at === 'prepare') change(stage);
    const publish = () =>
      stage.admitSampledPose(
        unit,
        () => {
          const candidate = capture.preparePromotion(unit, { degrees: 45 });
          if (at === 'verify') change(stage);
          return candidate;
        },
        { mode, verify: () => void verified.push('verify') },
      );
    expect(publish).toThrow('The sampled symbol editing mode changed.');
    expect(verified).toEqual([]);
    expect(draft.undoList.value).toHaveLength(0);
    expect(stage.open.value).toBe(true);
  });

  it('runs the editor\'s verify step before admitting, and its refusal leaves the draft', async () => {
    const { draft, stage } = open();
    await stage.show();
    const capture = stage.capture!;
    const unit = capture.resolve('@base', 'a');
    const before = draft.draft.value;
    const prepare = () => capture.preparePromotion(unit, { degrees: 45 });
    expect(() => stage.admitSampledPose(unit, prepare, { verify: () => { throw new Error('Sampled symbol pivot or target changed.'); } })).toThrow('Sampled symbol pivot or target changed.');
    expect(draft.draft.value).toBe(before);
    expect(stage.admitSampledPose(unit, prepare, { verify: (candidate) => expect(candidate.id).toBe('walker') })).toBe(true);
  });

  it('a fatal error stops the stage until it is reopened', async () => {
    const { stage } = open();
    await stage.show();
    const capture = stage.capture!;
    stage.fail('Sampled symbol source changed. Sample the frame again.');
    expect([stage.fatal.value, stage.ready.value, stage.open.value, stage.capture, capture.disposed]).toEqual([
      'Sampled symbol source changed. Sample the frame again.',
      false,
      true,
      undefined,
      true,
    ]);
    await stage.show();
    expect([stage.fatal.value, stage.ready.value, stage.message.value]).toEqual(['', true, 'Pick sampled artwork on the canvas or in the list. Selection does not change artwork.']);
  });

  it('a presentation that cannot be prepared is fatal', async () => {
    const { stage } = open();
    const showing = stage.show();
    stage.capture!.dispose();
    await showing;
    expect(stage.fatal.value).toBe('Sampled symbol capture is disposed or invalidated.');
    expect(stage.ready.value).toBe(false);
  });

  it('editing the draft elsewhere after opening makes the next pick fail', async () => {
    const { draft, stage } = open();
    await stage.show();
    draft.setSymbolDuration(11);
    expect(() => stage.capture!.resolve('@base', 'a')).toThrow('Sampled symbol source changed. Sample the frame again.');
  });
});

describe('sampled symbol trajectories', () => {
  it('applies a waypoint path to the unit span as one candidate', () => {
    const capture = sampleOf();
    const path = { startX: 0, startY: 0, endX: 80, endY: 0, waypoints: [{ x: 40, y: 30 }] };
    const out = capture.prepareTrajectory(capture.resolve('@base', 'a'), path);
    expect(out.timeline!.motionSpans![0].path).toEqual(path);
    expect(out.timeline!.layers).toBeUndefined();
    expect(keyAt(out, 4).shapes.find((shape) => shape.id === 'a')!.y).not.toBe(0);
  });
});
