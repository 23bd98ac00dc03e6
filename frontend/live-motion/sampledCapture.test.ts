import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { sampledTracks } from './fixtures/sampledTracks';
import {
  captureContextSelection,
  captureSampledGroups,
  captureSampledRoots,
  captureSampledSelection,
  type SampledSelectionOptions,
  type SampledSource,
  type SampledUnitRequest,
} from '../motion/sampledCapture';

const spanOf = (project: Project, layerId: string) => project.layers.find((layer) => layer.id === layerId)!.motionSpans![0].id;
const request = (layerId: string, shapeId: string): SampledUnitRequest => ({ layerId, shapeId });

describe('the sampled root capture', () => {
  it.each<[string, number, string[]]>([
    ['a frame on the first key', 0, []],
    ['a frame one frame into the spans', 1, []],
    ['a frame two frames into the spans', 2, ['square/a', 'pair/p1', 'pair/p2', 'pair/loose']],
    ['a frame strictly inside both halves', 4, ['square/a', 'pair/p1', 'pair/p2', 'pair/loose']],
    ['a frame one frame before the last key', 9, []],
    ['a frame on the last key', 10, []],
  ])('offers at %s exactly the items with three frames on each side', (_name, frame, offered) => {
    const project = sampledTracks();
    const capture = captureSampledRoots(() => ({ project, revision: 0 }), frame);
    expect(capture.choices.map((choice) => `${choice.layerId}/${choice.shapeId}`)).toEqual(offered);
  });

  it('shows the generated poses of the frame with the spans that generate them', () => {
    const project = sampledTracks();
    const capture = captureSampledRoots(() => ({ project, revision: 0 }), 4);
    expect(capture.scene.map((item) => [item.layerId, item.sampled, item.spanId, item.key.shapes.map((shape) => [shape.id, shape.x])])).toEqual([
      ['square', true, spanOf(project, 'square'), [['a', 40]]],
      ['pair', true, spanOf(project, 'pair'), [['p1', 40], ['p2', 60], ['loose', 40]]],
    ]);
    expect(capture.resolve('pair', 'p2')).toEqual({ layerId: 'pair', shapeId: 'p2', frame: 4, spanId: spanOf(project, 'pair'), start: 0, end: 10, revision: 0 });
  });

  it('leaves hidden tracks out of the scene and offers nothing on locked ones', () => {
    const hidden = sampledTracks({ layer: { id: 'square', visible: false } });
    expect(captureSampledRoots(() => ({ project: hidden, revision: 0 }), 4).scene.map((item) => item.layerId)).toEqual(['pair']);
    const locked = sampledTracks({ layer: { id: 'square', locked: true } });
    const capture = captureSampledRoots(() => ({ project: locked, revision: 0 }), 4);
    expect(capture.choices.map((choice) => choice.layerId)).toEqual(['pair', 'pair', 'pair']);
    expect(() => capture.resolve('square', 'a')).toThrow('Choose one sampled root artwork item on a visible, unlocked track.');
  });

  it('refuses tracks that share an identity', () => {
    const project = sampledTracks();
    project.layers[1].id = 'square';
    expect(() => captureSampledRoots(() => ({ project, revision: 0 }), 4)).toThrow('Ambiguous root track identity.');
  });

  it.each<[string, number, string, string]>([
    ['an item the key does not hold', 4, 'b', 'Choose one sampled root artwork item on a visible, unlocked track.'],
    ['an item one frame from the span end', 9, 'a', 'Promotion requires at least three frames in each half.'],
    ['an item on an authored key', 10, 'a', 'Choose one sampled root artwork item on a visible, unlocked track.'],
  ])('refuses %s', (_name, frame, shapeId, message) => {
    const project = sampledTracks();
    const capture = captureSampledRoots(() => ({ project, revision: 0 }), frame);
    expect(() => capture.resolve('square', shapeId)).toThrow(message);
  });
});

describe('the sampled group capture', () => {
  it('offers every member of a complete outer group and resolves any of them to the whole group', () => {
    const project = sampledTracks();
    const capture = captureSampledGroups(() => ({ project, revision: 3, frame: 4 }));
    expect(capture.choices).toEqual([request('pair', 'p1'), request('pair', 'p2')]);
    expect(capture.resolveGroup('pair', 'p2')).toEqual({
      layerId: 'pair',
      shapeId: 'p2',
      frame: 4,
      spanId: spanOf(project, 'pair'),
      start: 0,
      end: 10,
      revision: 3,
      groupId: 'pair',
      shapeIds: ['p1', 'p2'],
    });
    capture.dispose();
    expect(() => capture.resolveGroup('pair', 'p1')).toThrow('Sampled group capture is disposed or invalidated.');
  });

  it.each<[string, string, string]>([
    ['an ungrouped item', 'loose', 'Choose a complete sampled outer group.'],
    ['an item that is not there', 'gone', 'Choose one sampled root artwork item on a visible, unlocked track.'],
  ])('refuses %s', (_name, shapeId, message) => {
    const project = sampledTracks();
    const capture = captureSampledGroups(() => ({ project, revision: 0, frame: 4 }));
    expect(() => capture.resolveGroup('pair', shapeId)).toThrow(message);
  });

  it.each<[string, (project: Project) => unknown, string]>([
    ['a missing project', () => ({ revision: 0, frame: 4 }), 'Invalid sampled group source, revision or frame.'],
    ['a negative revision', (project) => ({ project, revision: -1, frame: 4 }), 'Invalid sampled group source, revision or frame.'],
    ['a fractional frame', (project) => ({ project, revision: 0, frame: 4.5 }), 'Invalid sampled group source, revision or frame.'],
    ['a frame at the duration', (project) => ({ project, revision: 0, frame: 20 }), 'Invalid sampled group source, revision or frame.'],
    [
      'a nonfinite number',
      (project) => {
        project.layers[0].keys[0].shapes[0].x = Number.NaN;
        return { project, revision: 0, frame: 4 };
      },
      'Sampled group source contains nonfinite original values.',
    ],
  ])('refuses a source with %s', (_name, source, message) => {
    const project = sampledTracks();
    const answer = source(project) as SampledSource;
    expect(() => captureSampledGroups(() => answer)).toThrow(message);
  });

  it('is invalid for good once its source changed or was read from inside a read', () => {
    const project = sampledTracks();
    const changed = captureSampledGroups(() => ({ project, revision: 0, frame: 4 }));
    project.layers[0].name = 'Renamed';
    expect(() => changed.resolveGroup('pair', 'p1')).toThrow('Sampled group source changed. Sample the frame again.');
    project.layers[0].name = 'Square';
    expect(() => changed.resolveGroup('pair', 'p1')).toThrow('Sampled group capture is disposed or invalidated.');

    const fresh = sampledTracks();
    let reenter = false;
    const nested = captureSampledGroups(() => {
      if (reenter) {
        reenter = false;
        nested.resolveGroup('pair', 'p1');
      }
      return { project: fresh, revision: 0, frame: 4 };
    });
    reenter = true;
    expect(() => nested.resolveGroup('pair', 'p1')).toThrow('Sampled group source cannot reenter.');
    expect(() => nested.resolveGroup('pair', 'p1')).toThrow('Sampled group capture is disposed or invalidated.');
  });
});

describe('the sampled selection', () => {
  const capture = (project = sampledTracks(), revision = 2) => captureSampledSelection(() => ({ project, revision, frame: 4 }));

  it('offers one choice per unit, naming a group by its first member', () => {
    expect(capture().choices).toEqual([request('square', 'a'), request('pair', 'p1'), request('pair', 'loose')]);
  });

  it('leaves merge drawing tracks out of the choices', () => {
    const project = sampledTracks({ layer: { id: 'square', drawingMode: 'merge' } });
    expect(capture(project).choices).toEqual([request('pair', 'p1'), request('pair', 'loose')]);
  });

  it('resolves units in layer and paint order and gathers each track’s members', () => {
    const project = sampledTracks();
    const resolved = capture(project).resolveRotation([request('pair', 'loose'), request('pair', 'p2'), request('square', 'a')]);
    const pair = spanOf(project, 'pair');
    const square = spanOf(project, 'square');
    expect(resolved).toEqual({
      frame: 4,
      revision: 2,
      units: [
        { kind: 'root', layerId: 'square', shapeId: 'a', shapeIds: ['a'], frame: 4, spanId: square, start: 0, end: 10, revision: 2 },
        { kind: 'group', layerId: 'pair', shapeId: 'p1', shapeIds: ['p1', 'p2'], groupId: 'pair', frame: 4, spanId: pair, start: 0, end: 10, revision: 2 },
        { kind: 'root', layerId: 'pair', shapeId: 'loose', shapeIds: ['loose'], frame: 4, spanId: pair, start: 0, end: 10, revision: 2 },
      ],
      tracks: [
        { layerId: 'square', spanId: square, start: 0, end: 10, frame: 4, shapeIds: ['a'] },
        { layerId: 'pair', spanId: pair, start: 0, end: 10, frame: 4, shapeIds: ['p1', 'p2', 'loose'] },
      ],
      // The joint bounds of a (40–50, 0–10), the pair (40–70, 40–50) and loose (40–50, 80–90) at frame 4.
      pivot: { x: 55, y: 45 },
    });
    expect(capture(project).resolveSelection([request('square', 'a')])).not.toHaveProperty('pivot');
  });

  it.each<[string, unknown, string]>([
    ['requests that are not a list', { layerId: 'square', shapeId: 'a' }, 'Choose actual sampled unit requests.'],
    ['no request', [], 'Choose a nonempty selection within the original eligible artwork.'],
    ['more requests than eligible items', Array.from({ length: 5 }, () => request('square', 'a')), 'Choose a nonempty selection within the original eligible artwork.'],
    ['an empty identity', [request('square', '')], 'Choose existing sampled track and artwork identities.'],
    ['a request that is no record', [null], 'Choose existing sampled track and artwork identities.'],
    ['two members of one group', [request('pair', 'p1'), request('pair', 'p2')], 'Sampled selection units overlap or repeat.'],
    ['the same item twice', [request('square', 'a'), request('square', 'a')], 'Sampled selection units overlap or repeat.'],
    ['a track that does not exist', [request('gone', 'a')], 'Sampled selection requires visible unlocked object tracks.'],
  ])('refuses %s', (_name, requests, message) => {
    expect(() => capture().resolveSelection(requests as SampledUnitRequest[])).toThrow(message);
  });

  it.each<[string, Partial<Parameters<typeof sampledTracks>[0]>, string]>([
    ['locked', { layer: { id: 'square', locked: true } }, 'Sampled selection requires visible unlocked object tracks.'],
    ['drawn in merge mode', { layer: { id: 'square', drawingMode: 'merge' } }, 'Sampled selection requires visible unlocked object tracks.'],
  ])('refuses a track that is %s', (_name, options, message) => {
    expect(() => capture(sampledTracks(options)).resolveSelection([request('square', 'a')])).toThrow(message);
  });

  it.each<[string, unknown, string]>([
    ['options that are no record', 'fast', 'Invalid sampled selection options.'],
    ['a validator that is not a function', { validate: true }, 'Sampled selection validation must be callable.'],
    ['an asynchronous validator', { validate: () => Promise.reject(new Error('late')) }, 'Sampled selection validation must be synchronous.'],
    [
      'a validator that fails',
      {
        validate: () => {
          throw new Error('Editor moved.');
        },
      },
      'Editor moved.',
    ],
  ])('refuses %s', (_name, options, message) => {
    expect(() => capture().resolveSelection([request('square', 'a')], options as SampledSelectionOptions)).toThrow(message);
  });

  it('runs the validator before, after every unit and after the answer', () => {
    let calls = 0;
    capture().resolveSelection([request('square', 'a'), request('pair', 'p1')], { validate: () => void (calls += 1) });
    expect(calls).toBe(4);
  });

  it('fails closed when a validator reenters the selection', () => {
    const selection = capture();
    const reenter = () => void selection.resolveSelection([request('square', 'a')]);
    expect(() => selection.resolveSelection([request('square', 'a')], { validate: reenter })).toThrow('Sampled selection preparation cannot reenter.');
    expect(() => selection.choices).toThrow('Sampled selection capture is disposed or invalidated.');
  });

  it.each<[string, (source: SampledSource) => SampledSource, string]>([
    ['a new revision', (source) => ({ ...source, revision: source.revision + 1 }), 'Sampled selection source changed. Sample the frame again.'],
    ['another frame', (source) => ({ ...source, frame: 5 }), 'Sampled selection source changed. Sample the frame again.'],
    ['an edit in place', (source) => (source.project.layers[1].name = 'Moved', source), 'Sampled selection source changed. Sample the frame again.'],
  ])('is invalid for good after %s', (_name, change, message) => {
    let source: SampledSource = { project: sampledTracks(), revision: 0, frame: 4 };
    const selection = captureSampledSelection(() => source);
    source = change(source);
    expect(() => selection.resolveSelection([request('square', 'a')])).toThrow(message);
    expect(() => selection.assertCurrent()).toThrow('Sampled selection capture is disposed or invalidated.');
  });

  it('refuses the answer when the source changed while the units were resolved', () => {
    const project = sampledTracks();
    const selection = captureSampledSelection(() => ({ project, revision: 0, frame: 4 }));
    const editElsewhere = () => void (project.layers[1].name = 'Edited meanwhile');
    expect(() => selection.resolveSelection([request('square', 'a')], { validate: editElsewhere })).toThrow('Sampled selection source changed. Sample the frame again.');
  });

  it.each<[string, number, number, string]>([
    ['a frame past the end', 0, 20, 'Invalid sampled selection source, revision or frame.'],
    ['an unsafe revision', 2 ** 53, 4, 'Invalid sampled selection source, revision or frame.'],
  ])('refuses a source with %s', (_name, revision, frame, message) => {
    const project = sampledTracks();
    expect(() => captureSampledSelection(() => ({ project, revision, frame }))).toThrow(message);
  });

  it('answers detached copies, so a caller cannot change the capture', () => {
    const selection = capture();
    selection.choices.pop();
    const resolved = selection.resolveSelection([request('square', 'a')]);
    resolved.units[0].shapeIds.push('b');
    expect(selection.choices).toHaveLength(3);
    expect(selection.resolveSelection([request('square', 'a')]).units[0].shapeIds).toEqual(['a']);
  });
});

describe('a selection taken from a context', () => {
  it('works on the context snapshot and fails once the context moved', () => {
    const project = sampledTracks();
    let moved = false;
    const context = {
      frame: 4,
      revision: 1,
      stamp: 'stage:0',
      snapshot: () => structuredClone(project),
      sample: () => ({ scene: [], choices: [], rendered: [] }),
      validate: () => {
        if (moved) throw new Error('The original sampled selection context changed. Select it again.');
      },
    };
    const selection = captureContextSelection(context);
    expect(selection.resolveSelection([request('pair', 'loose')]).units.map((unit) => unit.shapeId)).toEqual(['loose']);
    moved = true;
    expect(() => selection.resolveSelection([request('pair', 'loose')])).toThrow('The original sampled selection context changed. Select it again.');
  });
});
