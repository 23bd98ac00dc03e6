import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from './fixtures/fixtures';
import { hasNestedMasks, validateLayerMasks } from './layerMasks';
import {
  setFrameComment,
  setFrameLabel,
  setFrameScript,
  utf8Length,
  validateFrameComments,
  validateFrameLabels,
  validateOpacityBindings,
} from './timelineRecords';
import { validateProject } from './validateProject';
import { setAudioClips } from './audioClipEdits';
import type { Layer, Project } from './records';

type Case = [name: string, mutate: (project: Project) => void, error: string | null];

function outcome(mutate: (project: Project) => void, error: string | null) {
  const project = minimalProject();
  mutate(project);
  const check = () => validateProject(project);
  if (error === null) expect(check).not.toThrow();
  else expect(check).toThrow(error);
}

describe('frame labels', () => {
  const cases: [string, unknown, string | null][] = [
    ['a valid list', [{ frame: 0, name: 'start' }, { frame: 5, name: 'walk' }], null],
    ['a label with a trailing blank', [{ frame: 0, name: 'start ' }], 'Choose a valid frame and a label of 1–80 characters.'],
    ['a label of 81 characters', [{ frame: 0, name: 'x'.repeat(81) }], 'Choose a valid frame and a label of 1–80 characters.'],
    ['a label of 80 characters', [{ frame: 0, name: 'x'.repeat(80) }], null],
    ['a label with a tab', [{ frame: 0, name: 'a\tb' }], 'Choose a valid frame and a label of 1–80 characters.'],
    ['a label at the duration', [{ frame: 48, name: 'end' }], 'Choose a valid frame and a label of 1–80 characters.'],
    ['frames not increasing', [{ frame: 5, name: 'a' }, { frame: 5, name: 'b' }], 'Choose a valid frame and a label of 1–80 characters.'],
    ['the same name twice', [{ frame: 0, name: 'a' }, { frame: 1, name: 'a' }], 'Frame label names must be unique in this timeline.'],
    ['a record with a third field', [{ frame: 0, name: 'a', note: 1 }], 'Invalid frame label record.'],
    ['a sparse list', [, { frame: 0, name: 'a' }], 'Invalid timeline frame labels.'],
    ['more labels than frames', Array.from({ length: 49 }, (_, i) => ({ frame: i, name: `l${i}` })), 'Invalid timeline frame labels.'],
  ];
  it.each(cases)('%s', (_name, labels, error) => {
    const check = () => validateFrameLabels(labels, 48);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('a frameLabels accessor is refused by the validator', () => {
    const project = minimalProject();
    Object.defineProperty(project, 'frameLabels', { get: () => [], enumerable: true });
    expect(() => validateProject(project)).toThrow('Frame labels require original data.');
  });

  it('setFrameLabel replaces, trims, sorts and removes', () => {
    let labels = setFrameLabel(undefined, 48, 5, '  walk ');
    expect(labels).toEqual([{ frame: 5, name: 'walk' }]);
    labels = setFrameLabel(labels, 48, 1, 'start');
    expect(labels).toEqual([{ frame: 1, name: 'start' }, { frame: 5, name: 'walk' }]);
    labels = setFrameLabel(labels, 48, 5, 'run');
    expect(labels).toEqual([{ frame: 1, name: 'start' }, { frame: 5, name: 'run' }]);
    expect(setFrameLabel([{ frame: 1, name: 'a' }], 48, 1, null)).toBeUndefined();
    expect(() => setFrameLabel(undefined, 48, 48, 'x')).toThrow('Choose an existing frame for its label.');
    expect(() => setFrameLabel(undefined, 48, 1, 5 as unknown as string)).toThrow('Enter a frame label.');
    expect(() => setFrameLabel([{ frame: 1, name: 'a' }], 48, 2, 'a')).toThrow('Frame label names must be unique in this timeline.');
  });
});

describe('frame comments', () => {
  const cases: [string, unknown, string | null][] = [
    ['a comment of 2000 characters', [{ frame: 0, text: 'x'.repeat(2000) }], null],
    ['a comment of 2001 characters', [{ frame: 0, text: 'x'.repeat(2001) }], 'Enter a comment of up to 2000 characters.'],
    ['tabs and line breaks', [{ frame: 0, text: 'a\tb\nc\rd' }], null],
    ['another control character', [{ frame: 0, text: 'a\u0007' }], 'Enter a comment of up to 2000 characters.'],
    ['a blank comment', [{ frame: 0, text: '   ' }], 'Enter a comment of up to 2000 characters.'],
    ['frames not increasing', [{ frame: 3, text: 'a' }, { frame: 2, text: 'b' }], 'Choose an existing frame for its comment.'],
    ['a record with a missing field', [{ frame: 0 }], 'Invalid frame comment record.'],
    ['not a list', 'text', 'Invalid timeline frame comments.'],
  ];
  it.each(cases)('%s', (_name, comments, error) => {
    const check = () => validateFrameComments(comments, 48);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('the texts of one timeline total at most 262,144 characters', () => {
    const fill = (total: number) =>
      Array.from({ length: Math.ceil(total / 2000) }, (_, i) => ({ frame: i, text: 'x'.repeat(Math.min(2000, total - i * 2000)) }));
    expect(() => validateFrameComments(fill(262_144), 200)).not.toThrow();
    expect(() => validateFrameComments(fill(262_145), 200)).toThrow('Timeline frame comments exceed their text budget.');
  });

  it('setFrameComment stores the text as given', () => {
    expect(setFrameComment(undefined, 48, 2, ' note ')).toEqual([{ frame: 2, text: ' note ' }]);
    expect(() => setFrameComment(undefined, 48, -1, 'x')).toThrow('Choose an existing frame for its comment.');
  });
});

describe('frame scripts', () => {
  it('a table of exactly 262,144 UTF-8 bytes passes and one byte more fails', () => {
    outcome((p) => void (p.frameScripts = [{ frame: 0, source: 'é'.repeat(131_072) }]), null);
    outcome((p) => void (p.frameScripts = [{ frame: 0, source: `${'é'.repeat(131_072)}x` }]), 'Invalid project: frame script source budget');
  });

  it('the byte budget applies to the sum over root, scenes and symbols', () => {
    outcome((p) => {
      p.frameScripts = [{ frame: 0, source: 'a'.repeat(200_000) }];
      p.symbols = [
        {
          id: 's',
          name: 'S',
          width: 1,
          height: 1,
          shapes: [rectangle('r')],
          timeline: { duration: 2, keys: [], frameScripts: [{ frame: 0, source: 'b'.repeat(62_145) }] },
        },
      ];
    }, 'Invalid project: frame script source budget');
  });

  const cases: Case[] = [
    ['scripts out of order', (p) => void (p.frameScripts = [{ frame: 2, source: '' }, { frame: 1, source: '' }]), 'Invalid project: frame script position/order'],
    ['a script at the duration', (p) => void (p.frameScripts = [{ frame: 48, source: '' }]), 'Invalid project: frame script position/order'],
    ['a script that is not a string', (p) => void (p.frameScripts = [{ frame: 0, source: 1 as unknown as string }]), 'Invalid project: frame script source'],
    ['a table that is not a list', (p) => void ((p as unknown as Record<string, unknown>).frameScripts = {}), 'Invalid project: frame script table'],
    ['scripts on a symbol itself', (p) => void (p.symbols = [{ id: 's', name: 'S', width: 1, height: 1, shapes: [rectangle('r')], frameScripts: [] } as never]), 'Invalid project: symbol frame scripts belong to an existing timeline'],
  ];
  it.each(cases)('%s', (_name, mutate, error) => outcome(mutate, error));

  it('setFrameScript adds, replaces and removes the root table', () => {
    const project = minimalProject();
    setFrameScript(project, 3, 'stop();');
    setFrameScript(project, 1, 'play();');
    expect(project.frameScripts).toEqual([{ frame: 1, source: 'play();' }, { frame: 3, source: 'stop();' }]);
    setFrameScript(project, 1, null);
    setFrameScript(project, 3, null);
    expect('frameScripts' in project).toBe(false);
    expect(() => setFrameScript(project, 48, 'x')).toThrow('Invalid project: frame script position');
  });

  it('utf8Length counts like TextEncoder', () => {
    for (const text of ['abc', 'é', '€', '😀', 'a\ud800b']) {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    }
  });
});

describe('layer masks', () => {
  const layers = (count: number, extra: Partial<Layer>[] = []): Layer[] =>
    Array.from({ length: count }, (_, i) => ({ id: `l${i}`, name: `L${i}`, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }], ...extra[i] }));
  const cases: [string, unknown, Layer[], string | null][] = [
    ['a mask over the layer below', [{ maskLayerId: 'l1', layerIds: ['l0'] }], layers(2), null],
    ['a mask over two layers', [{ maskLayerId: 'l2', layerIds: ['l0', 'l1'] }], layers(3), null],
    ['a target list that skips the layer below', [{ maskLayerId: 'l2', layerIds: ['l0'] }], layers(3), 'Mask targets must be distinct, contiguous original layers in the same folder.'],
    ['a target in another folder', [{ maskLayerId: 'l1', layerIds: ['l0'] }], layers(2, [{ folderId: 'f' }]), 'Mask targets must be distinct, contiguous original layers in the same folder.'],
    ['no targets', [{ maskLayerId: 'l1', layerIds: [] }], layers(2), 'Choose a complete nonempty mask target run.'],
    ['more targets than layers below', [{ maskLayerId: 'l1', layerIds: ['x', 'l0'] }], layers(2), 'Choose a complete nonempty mask target run.'],
    ['a missing mask layer', [{ maskLayerId: 'zz', layerIds: ['l0'] }], layers(2), 'Choose a unique original mask above its targets.'],
    ['a mask layer used twice', [{ maskLayerId: 'l1', layerIds: ['l0'] }, { maskLayerId: 'l1', layerIds: ['l0'] }], layers(2), 'Choose a unique original mask above its targets.'],
    ['a layer masked twice', [{ maskLayerId: 'l1', layerIds: ['l0'] }, { maskLayerId: 'l2', layerIds: ['l0', 'l1'] }], layers(3), 'Mask targets must be distinct, contiguous original layers in the same folder.'],
    ['a chain of masks', [{ maskLayerId: 'l1', layerIds: ['l0'] }, { maskLayerId: 'l2', layerIds: ['l1'] }], layers(3), null],
    ['a mask with a third field', [{ maskLayerId: 'l1', layerIds: ['l0'], x: 1 }], layers(2), 'Invalid saved mask.'],
    ['a mask record with other two fields', [{ mask: 'l1', layerIds: ['l0'] }], layers(2), 'A mask request needs only an original source and target layers.'],
    ['members that are not a list', [{ maskLayerId: 'l1', layerIds: 'l0' }], layers(2), 'Invalid saved mask members.'],
    ['a list that is not a list', { maskLayerId: 'l1' }, layers(2), 'Invalid saved mask list.'],
    ['more masks than layers', [{ maskLayerId: 'l1', layerIds: ['l0'] }, { maskLayerId: 'l0', layerIds: ['l1'] }, { maskLayerId: 'l0', layerIds: [] }], layers(2), 'Choose explicit original layer masks.'],
    ['repeated layer ids', [{ maskLayerId: 'l1', layerIds: ['l0'] }], [...layers(2), ...layers(1)], 'Mask layer identities must be unique.'],
  ];
  it.each(cases)('%s', (_name, masks, list, error) => {
    const check = () => validateLayerMasks({ layerMasks: masks }, list);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('answers a frozen list and tells nested masks', () => {
    const masks = validateLayerMasks({ layerMasks: [{ maskLayerId: 'l1', layerIds: ['l0'] }, { maskLayerId: 'l2', layerIds: ['l1'] }] }, layers(3));
    expect(Object.isFrozen(masks) && Object.isFrozen(masks[0])).toBe(true);
    expect(hasNestedMasks(masks as never)).toBe(true);
    expect(validateLayerMasks({}, layers(1))).toEqual([]);
  });

  it('a mask field given as an accessor is refused', () => {
    const owner = {};
    Object.defineProperty(owner, 'layerMasks', { get: () => [], enumerable: true });
    expect(() => validateLayerMasks(owner, layers(2))).toThrow('Saved masks require original data.');
  });
});

describe('sound clips', () => {
  const withAudio = (p: Project) => {
    p.assets = [{ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 1, frames: 1000 } }];
  };
  const clip = (extra: Record<string, unknown>) => (p: Project) => {
    withAudio(p);
    p.audioClips = [{ id: 'c', assetId: 'snd', startFrame: 0, offsetSamples: 0, gain: 1, ...extra }];
  };
  const cases: Case[] = [
    ['a clip', clip({}), null],
    ['an offset equal to the frame count', clip({ offsetSamples: 1000 }), null],
    ['an offset past the frame count', clip({ offsetSamples: 1001 }), 'Invalid project: audio clip timing'],
    ['a start at the duration', clip({ startFrame: 48 }), 'Invalid project: audio clip timing'],
    ['a gain of 16', clip({ gain: 16 }), null],
    ['a gain of -16', clip({ gain: -16 }), null],
    ['a gain of 16.5', clip({ gain: 16.5 }), 'Invalid project: audio clip gain'],
    ['a gain of -16.5', clip({ gain: -16.5 }), 'Invalid project: audio clip gain'],
    ['fades that fit after the offset', clip({ offsetSamples: 400, fadeInSamples: 600, fadeOutSamples: 600 }), null],
    ['a fade longer than what remains', clip({ offsetSamples: 400, fadeInSamples: 601 }), 'Invalid project: audio clip fade'],
    ['a clip of a bitmap asset', (p) => {
      p.assets = [{ id: 'snd', path: 'assets/bitmaps/a.json', bitmap: { name: 'a', width: 1, height: 1 } }];
      p.audioClips = [{ id: 'c', assetId: 'snd', startFrame: 0, offsetSamples: 0, gain: 1 }];
    }, 'Invalid project: audio clip asset reference'],
    ['an id of 201 characters', clip({ id: 'c'.repeat(201) }), 'Invalid project: audio clip identity'],
    ['clips that are not a list', (p) => void ((p as unknown as Record<string, unknown>).audioClips = {}), 'Invalid project: audio clip count'],
  ];
  it.each(cases)('%s', (_name, mutate, error) => outcome(mutate, error));

  it('setAudioClips stores validated clips and removes an empty list', () => {
    const project = minimalProject();
    withAudio(project);
    setAudioClips(project, [{ id: 'c', assetId: 'snd', startFrame: 1, offsetSamples: 0, gain: 1 }]);
    expect(project.audioClips).toHaveLength(1);
    expect(() => setAudioClips(project, [{ id: 'c', assetId: 'nope', startFrame: 1, offsetSamples: 0, gain: 1 }])).toThrow(
      'Invalid project: audio clip asset reference',
    );
    expect(project.audioClips).toHaveLength(1);
    setAudioClips(project, []);
    expect('audioClips' in project).toBe(false);
  });
});

describe('opacity bindings', () => {
  const binding = (extra: Record<string, unknown> = {}) => ({
    layerId: 'layer-1',
    shapeId: 'rect-1',
    start: 0,
    end: 9,
    keys: [{ frame: 0, opacity: 1 }, { frame: 9, opacity: 0, ease: 'hold' }],
    ...extra,
  });
  const cases: [string, unknown[], string | null][] = [
    ['a binding inside one exposure', [binding()], null],
    ['a binding whose target is missing from a later key', [binding({ end: 12, keys: [{ frame: 0, opacity: 1 }] })], 'Opacity target must exist uniquely throughout its interval.'],
    ['a binding on a missing layer', [binding({ layerId: 'nope' })], 'Missing opacity binding target.'],
    ['a binding interval past the duration', [binding({ end: 48 })], 'Invalid opacity binding interval.'],
    ['keys outside the interval', [binding({ start: 1 })], 'Opacity keys must lie inside their binding interval.'],
    ['an opacity of 1.5', [binding({ keys: [{ frame: 0, opacity: 1.5 }] })], 'Opacity must be a finite number between 0 and 1.'],
    ['repeated key frames', [binding({ keys: [{ frame: 0, opacity: 1 }, { frame: 0, opacity: 1 }] })], 'Opacity key frames must be unique, increasing integers inside the timeline.'],
    ['an unsupported ease', [binding({ keys: [{ frame: 0, opacity: 1, ease: 'ease' }] })], 'Choose a supported motion easing.'],
    ['no keys', [binding({ keys: [] })], 'An opacity track needs one or more distinct frames within its duration.'],
    ['overlapping bindings', [binding(), binding({ start: 9, end: 9, keys: [{ frame: 9, opacity: 1 }] })], 'Opacity bindings overlap on the same artwork.'],
    ['adjacent bindings', [binding({ end: 4, keys: [{ frame: 0, opacity: 1 }] }), binding({ start: 5, keys: [{ frame: 5, opacity: 1 }] })], null],
  ];
  it.each(cases)('%s', (_name, bindings, error) => {
    const project = minimalProject();
    const check = () => validateOpacityBindings(bindings, project.layers, project.duration);
    if (error === null) expect(check).not.toThrow();
    else expect(check).toThrow(error);
  });

  it('answers normalised intervals per layer and shape', () => {
    const project = minimalProject();
    const tracks = validateOpacityBindings([binding()], project.layers, project.duration);
    expect(tracks.get('layer-1')?.get('rect-1')).toEqual([
      { start: 0, end: 9, kind: 'rectangle', symbolId: undefined, keys: [{ frame: 0, opacity: 1, ease: 'linear' }, { frame: 9, opacity: 0, ease: 'hold' }] },
    ]);
  });

  it('the validator runs the binding checks', () => {
    outcome((p) => void (p.opacityBindings = [binding({ shapeId: "" })] as never), 'Missing opacity binding target.');
  });
});
