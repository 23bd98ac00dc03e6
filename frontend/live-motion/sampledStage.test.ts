import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { sampledTracks } from './fixtures/sampledTracks';
import {
  openSampledSelectionContext,
  prepareRememberedChildSymbols,
  prepareSampledStage,
  presentSampledStage,
  resolveSampledStagePick,
  sampledStageStamp,
  usableSampledPick,
  type SampledContextReading,
  type SampledStagePresentation,
} from './sampledStage';

const placed = (shapes: { id: string; x: number }[]) => shapes.map((shape) => [shape.id, shape.x]);

describe('what the sampled stage shows', () => {
  it.each<[string, boolean, string[]]>([
    ['roots', false, ['square/a', 'pair/p1', 'pair/p2', 'pair/loose']],
    ['complete outer groups', true, ['pair/p1', 'pair/p2']],
  ])('draws the generated poses and offers %s', (_name, groups, offered) => {
    const stage = prepareSampledStage(sampledTracks(), 4, groups);
    expect(placed(stage.rendered)).toEqual([['a', 40], ['p1', 40], ['p2', 60], ['loose', 40]]);
    expect(stage.choices.map((choice) => `${choice.layerId}/${choice.shapeId}`)).toEqual(offered);
  });

  it('draws the authored key on a frame that no span generates', () => {
    const stage = prepareSampledStage(sampledTracks(), 10, false);
    expect(placed(stage.rendered)).toEqual([['a', 100], ['p1', 100], ['p2', 120], ['loose', 100]]);
    expect(stage.choices).toEqual([]);
  });

  it('leaves hidden tracks out', () => {
    const stage = prepareSampledStage(sampledTracks({ layer: { id: 'pair', visible: false } }), 4, false);
    expect(placed(stage.rendered)).toEqual([['a', 40]]);
  });

  it('refuses to prepare while the wanted remembered children are not ready', () => {
    expect(() => prepareSampledStage(sampledTracks(), 4, false, { wanted: true })).toThrow('Wait for remembered child preparation before editing.');
    expect(prepareSampledStage(sampledTracks(), 4, false, { wanted: true, symbols: [] }).rendered).toHaveLength(4);
  });
});

describe('the presentation', () => {
  const text = JSON.stringify(sampledTracks());
  const stamp = (nested: boolean) => sampledStageStamp(text, 4, false, nested);
  const inputs = { on: true, text, frame: 4, groups: false, nested: false, preparation: null };

  it('is absent while the stage is off', () => {
    expect(presentSampledStage({ ...inputs, on: false })).toBeNull();
  });

  it('ties the presentation to the project text, frame and options', () => {
    expect(stamp(true)).toBe(`${text}:4:false:true`);
    const shown = presentSampledStage(inputs)!;
    expect([shown.stamp, shown.pending, shown.error, shown.choices.length, shown.rendered.length]).toEqual([stamp(false), false, '', 4, 4]);
  });

  it.each<[string, SampledStagePresentation['pending'], string, Parameters<typeof presentSampledStage>[0]['preparation']]>([
    ['no preparation yet', true, '', null],
    ['a preparation for another stamp', true, '', { stamp: 'older', pending: false, symbols: [] }],
    ['a running preparation', true, '', { stamp: `${text}:4:false:true`, pending: true }],
    ['a failed preparation', false, 'Sampled child presentation source changed.', { stamp: `${text}:4:false:true`, pending: false, error: 'Sampled child presentation source changed.' }],
  ])('shows nothing while nested artwork is wanted and there is %s', (_name, pending, error, preparation) => {
    const shown = presentSampledStage({ ...inputs, nested: true, preparation })!;
    expect(shown).toEqual({ stamp: stamp(true), scene: [], choices: [], rendered: [], pending, error });
  });

  it('shows the frame once the nested artwork is prepared for its stamp', () => {
    const shown = presentSampledStage({ ...inputs, nested: true, preparation: { stamp: stamp(true), pending: false, symbols: [] } })!;
    expect(shown.rendered).toHaveLength(4);
  });

  it('carries a sampling failure as its error and offers nothing', () => {
    const broken = sampledTracks();
    broken.layers[0].keys = broken.layers[0].keys.filter((key) => key.frame !== 5);
    const shown = presentSampledStage({ ...inputs, text: JSON.stringify(broken) })!;
    expect([shown.pending, shown.choices, shown.rendered]).toEqual([false, [], []]);
    expect(shown.error).not.toBe('');
  });
});

describe('the pick', () => {
  const text = JSON.stringify(sampledTracks());

  it.each<[string, boolean, string, object]>([
    ['a root', false, 'p2', { stamp: 's', layerId: 'pair', shapeId: 'p2' }],
    ['a complete outer group', true, 'p2', { stamp: 's', layerId: 'pair', shapeId: 'p2', groupId: 'pair', shapeIds: ['p1', 'p2'] }],
  ])('resolves %s', (_name, groups, shapeId, expected) => {
    expect(resolveSampledStagePick(text, 4, groups, 's', 'pair', shapeId)).toEqual(expected);
  });

  it.each<[string, boolean, number, string, string]>([
    ['an ungrouped item as a group', true, 4, 'loose', 'Choose a complete sampled outer group.'],
    ['an item too close to the span end', false, 9, 'p1', 'Promotion requires at least three frames in each half.'],
  ])('refuses %s', (_name, groups, frame, shapeId, message) => {
    expect(() => resolveSampledStagePick(text, frame, groups, 's', 'pair', shapeId)).toThrow(message);
  });

  const ready: SampledStagePresentation = { stamp: 's', scene: [], choices: [], rendered: [], pending: false, error: '' };
  const pick = { stamp: 's', layerId: 'pair', shapeId: 'p1' };
  it.each<[string, SampledStagePresentation | null, boolean]>([
    ['its own ready presentation', ready, true],
    ['a presentation of another stamp', { ...ready, stamp: 't' }, false],
    ['a pending presentation', { ...ready, pending: true }, false],
    ['a failed presentation', { ...ready, error: 'Broken.' }, false],
    ['no presentation', null, false],
  ])('is usable with %s: %s', (_name, presentation, usable) => {
    expect(usableSampledPick(pick, presentation)).toBe(usable ? pick : null);
  });
});

describe('the selection context', () => {
  function reading(project: Project): SampledContextReading {
    const signature = JSON.stringify(project);
    return { project, signature, frame: 4, revision: 2, policy: 5, groups: false, pick: null, children: false, prepared: null, stamp: sampledStageStamp(signature, 4, false, false), blocked: false };
  }

  it('is absent while something blocks it', () => {
    const project = sampledTracks();
    expect(openSampledSelectionContext(() => ({ ...reading(project), blocked: true }))).toBeNull();
  });

  it('answers a copy of the project, the stamp with the policy and the frame sampled with roots', () => {
    const project = sampledTracks();
    const first = reading(project);
    const context = openSampledSelectionContext(() => first)!;
    expect([context.frame, context.revision, context.stamp]).toEqual([4, 2, `${first.stamp}:5`]);
    const copy = context.snapshot();
    expect(copy).toEqual(project);
    expect(copy).not.toBe(project);
    expect(context.sample(copy, 4).choices).toHaveLength(4);
    expect(() => context.validate()).not.toThrow();
  });

  it.each<[string, (now: SampledContextReading) => SampledContextReading, string]>([
    ['the policy moved', (now) => ({ ...now, policy: 6 }), 'The original sampled selection context changed. Select it again.'],
    ['a block appeared', (now) => ({ ...now, blocked: true }), 'The original sampled selection context changed. Select it again.'],
    ['another frame is shown', (now) => ({ ...now, frame: 5 }), 'The original sampled selection context changed. Select it again.'],
    [
      'the project changed in place',
      (now) => {
        now.project.layers[0].name = 'Moved';
        return now;
      },
      'The sampled selection source changed.',
    ],
  ])('fails to validate once %s', (_name, change, message) => {
    const first = reading(sampledTracks());
    let now = first;
    const context = openSampledSelectionContext(() => now)!;
    now = change({ ...first });
    expect(() => context.validate()).toThrow(message);
  });
});

describe('remembered nested artwork', () => {
  it('prepares the symbols of a project without symbol motion as they are', async () => {
    const symbols = await prepareRememberedChildSymbols(JSON.stringify(sampledTracks()), 4, false, new AbortController().signal, () => {});
    expect(symbols).toEqual([]);
  });

  it('fails when its check fails', async () => {
    const check = () => {
      throw new Error('Sampled child presentation source changed.');
    };
    await expect(prepareRememberedChildSymbols(JSON.stringify(sampledTracks()), 4, false, new AbortController().signal, check)).rejects.toThrow('Sampled child presentation source changed.');
  });
});
