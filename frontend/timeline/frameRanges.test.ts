import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import {
  applyFrameRangeOperation,
  copyFrameRange,
  cutFrameRange,
  duplicateFrameRange,
  insertFrameClip,
  moveFrameRange,
  pasteFrameRange,
  transferFrames,
  type FrameRangeClip,
} from './frameClips';
import { checked, clearFrameRange, deleteFrames, insertFrame, keyEveryFrame, retimeFrames, reverseFrames } from './frameRanges';
import { keyShapes, timelineProject, type TestLayer } from './fixtures';

const single = (keys: TestLayer['keys'], duration = 48, extra: Partial<Project> = {}) =>
  freezeDocument({ ...timelineProject([{ id: 'l', keys }], { duration }), ...extra });

function unchanged(project: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(project);
  expect(() => run(project)).toThrow(message);
  expect(JSON.stringify(project)).toBe(text);
}

describe('the validation gate of a key edit', () => {
  it('checks what a plain key edit brings besides the key order', () => {
    const before = single({ 0: [rectangle('a')] });
    const withKey = (shapes: Project['layers'][number]['keys'][number]['shapes']) =>
      freezeDocument({ ...before, layers: [{ ...before.layers[0], keys: [...before.layers[0].keys, { frame: 5, shapes }] }] });
    expect(checked(withKey([rectangle('a', { x: 10 })]), before).layers[0].keys).toHaveLength(2);
    expect(() => checked(withKey([rectangle('a', { width: Number.NaN })]), before)).toThrow('Invalid project: shape geometry');
    expect(() => checked(withKey([rectangle('a'), rectangle('a', { x: 10 })]), before)).toThrow('Invalid project: shape identity');
  });

  it('passes an edit that only lengthened the timeline, whose changed layers are none', () => {
    const before = single({ 0: [rectangle('a')] });
    const longer = freezeDocument({ ...before, duration: before.duration + 1 });
    expect(checked(longer, before).duration).toBe(before.duration + 1);
  });
});

describe('delete frames', () => {
  it('deleting frames 40–47 of a 48-frame single-layer document shortens it to 40 frames', () => {
    const next = deleteFrames(single({ 0: ['a'], 42: ['b'] }), ['l'], 40, 47);
    expect(next.duration).toBe(40);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'] });
  });

  it.each([
    ['a label', { frameLabels: [{ frame: 44, name: 'end' }] }, 45],
    ['a comment', { frameComments: [{ frame: 41, text: 'note' }] }, 42],
    ['a script', { frameScripts: [{ frame: 47, source: 'stop();' }] }, 48],
    [
      'a sound clip',
      {
        assets: [{ id: 's', path: 'assets/audio/s.wav', audio: { name: 's', format: 'pcm16-wav' as const, sampleRate: 48_000, channels: 1 as const, frames: 48_000 } }],
        audioClips: [{ id: 'c', assetId: 's', startFrame: 20, offsetSamples: 0, gain: 1 }],
      },
      44,
    ],
  ])('%s at frame 40 or later keeps the timeline long enough to hold it', (_name, extra, duration) => {
    expect(deleteFrames(single({ 0: ['a'] }, 48, extra as Partial<Project>), ['l'], 40, 47).duration).toBe(duration);
  });

  it('deleting frames 10–19 of one layer among several keeps the duration and blanks its last ten frames', () => {
    const project = timelineProject([{ id: 'l', keys: { 0: ['a'], 15: ['b'] } }, { id: 'other', keys: { 0: ['o'] } }]);
    const next = deleteFrames(project, ['l'], 10, 19);
    expect(next.duration).toBe(48);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 10: ['b'], 38: [] });
    expect(keyShapes(next, 'other')).toEqual({ 0: ['o'] });
  });

  it.each([
    ['a held exposure closes up without a new key', { 0: ['a'] }, { 0: ['a'], 38: [] }],
    ['a key inside the range resumes at its start', { 0: ['a'], 15: ['b'] }, { 0: ['a'], 10: ['b'], 38: [] }],
    ['a key right after the range moves up', { 0: ['a'], 20: ['b'] }, { 0: ['a'], 10: ['b'], 38: [] }],
  ])('deleting frames 10–19: %s', (_name, keys, expected) => {
    const project = timelineProject([{ id: 'l', keys }, { id: 'other', keys: { 0: ['o'] } }]);
    expect(keyShapes(deleteFrames(project, ['l'], 10, 19), 'l')).toEqual(expected);
  });

  it('deleting frames inside a motion tween shortens the tween and adds no key', () => {
    const project = timelineProject([{ id: 'l', keys: { 0: ['a'], 30: ['a'] } }, { id: 'other', keys: { 0: ['o'] } }]);
    const tweened = freezeDocument({
      ...project,
      layers: [{ ...project.layers[0], keys: [{ ...project.layers[0].keys[0], openMotionTween: { affine: true, ease: 'linear' as const } }, project.layers[0].keys[1]] }, project.layers[1]],
    });
    const next = deleteFrames(tweened, ['l'], 10, 19);
    expect(next.layers[0].keys.map((key) => [key.frame, key.openMotionTween !== undefined])).toEqual([
      [0, true],
      [20, false],
      [38, false],
    ]);
  });

  it('refuses a locked layer, a bad range and a live span it would cut', () => {
    unchanged(timelineProject([{ id: 'l', locked: true }]), (p) => deleteFrames(p, ['l'], 0, 1), 'Select existing, unlocked timeline layers.');
    unchanged(single({ 0: ['a'] }), (p) => deleteFrames(p, ['l'], 5, 48), 'Invalid frame range.');
    unchanged(single({ 0: ['a'] }), (p) => deleteFrames(p, ['l'], 3, 2), 'Invalid frame range.');
  });

  it('refuses an opacity channel left in the blank tail', () => {
    const project = single({ 0: ['a'] }, 48, {
      opacityBindings: [{ layerId: 'l', shapeId: 'a', start: 30, end: 45, keys: [{ frame: 30, opacity: 1 }] }],
    });
    const withOther = freezeDocument({ ...project, layers: [...project.layers, timelineProject([{ id: 'o', keys: { 0: [], 47: ['x'] } }]).layers[0]] });
    unchanged(withOther, (p) => deleteFrames(p, ['l'], 0, 9), 'Frame removal would leave an opacity channel in the blank tail.');
  });

  it('moves remembered spans after the range and refuses part of one', () => {
    const spanned = (span: { start: number; end: number }) =>
      freezeDocument({
        ...single({ 0: ['a'], 20: ['a'], 21: ['a'], 22: ['a'] }),
        layers: [{ ...single({ 0: ['a'], 20: ['a'], 21: ['a'], 22: ['a'] }).layers[0], motionSpans: [{ id: 's', ...span, baseline: 'b', ease: 'linear' as const }] }],
      });
    expect(deleteFrames(spanned({ start: 20, end: 22 }), ['l'], 5, 9).layers[0].motionSpans?.[0]).toMatchObject({ start: 15, end: 17 });
    unchanged(spanned({ start: 20, end: 22 }), (p) => deleteFrames(p, ['l'], 21, 30), 'Cannot remove part of a remembered motion span.');
    // A generated key edited by hand no longer matches the span's baseline.
    unchanged(spanned({ start: 20, end: 22 }), (p) => deleteFrames(p, ['l'], 18, 25), 'Refresh remembered motion before removing its generated artwork.');
  });
});

describe('reverse, retime, clear and key every frame', () => {
  it('reversing frames 0–3 with keys at 0 and 2 swaps their artwork and keeps old key 2 from frame 4', () => {
    const next = reverseFrames(single({ 0: ['a'], 2: ['b'] }), ['l'], 0, 3);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['b'], 2: ['a'], 4: ['b'] });
  });

  it('retiming frames 0–9 to 5 frames compresses, blanks the tail; to 20 frames stretches and grows the timeline', () => {
    const project = single({ 0: ['a'], 5: ['b'] });
    const shorter = retimeFrames(project, ['l'], 0, 9, 5);
    expect(shorter.duration).toBe(48);
    expect(keyShapes(shorter, 'l')).toEqual({ 0: ['a'], 2: ['b'], 5: ['b'], 43: [] });
    const longer = retimeFrames(project, ['l'], 0, 9, 20);
    expect(longer.duration).toBe(58);
    expect(keyShapes(longer, 'l')).toEqual({ 0: ['a'], 10: ['b'], 20: ['b'] });
  });

  it.each([
    ['three keys compressed into one frame', (p: Project) => retimeFrames(p, ['l'], 0, 2, 1), 'Compression would collapse keyframes. Choose a longer duration.'],
    ['a length past 100000 frames', (p: Project) => retimeFrames(p, ['l'], 0, 2, 100_000), 'Retimed duration must fit within 100000 frames.'],
    ['a length of zero', (p: Project) => retimeFrames(p, ['l'], 0, 2, 0), 'Retimed duration must fit within 100000 frames.'],
  ])('retime refuses %s', (_name, run, message) => unchanged(single({ 0: ['a'], 1: ['b'], 2: ['c'] }), run, message));

  it('clearing puts an empty key at the first cleared frame and a continuation key after it', () => {
    expect(keyShapes(clearFrameRange(single({ 0: ['a'], 6: ['b'] }), ['l'], 2, 7), 'l')).toEqual({ 0: ['a'], 2: [], 8: ['b'] });
  });

  it('keys every frame without a key, holding the shapes in effect', () => {
    const layer = single({ 0: ['a'], 3: ['b'] }).layers[0];
    expect(keyEveryFrame(layer, 1, 4).keys.map((key) => `${key.frame}:${key.shapes[0].id}`)).toEqual(['0:a', '1:a', '2:a', '3:b', '4:b']);
  });

  it('inserting a frame grows the timeline and moves only this layer’s later keys', () => {
    const project = timelineProject([{ id: 'l', keys: { 0: ['a'], 5: ['b'] } }, { id: 'o', keys: { 0: [], 5: ['c'] } }]);
    const next = insertFrame(project, 'l', 3);
    expect(next.duration).toBe(49);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 6: ['b'] });
    expect(keyShapes(next, 'o')).toEqual({ 0: [], 5: ['c'] });
    unchanged(single({ 0: ['a'] }, 100_000), (p) => insertFrame(p, 'l', 0), 'Timeline duration limit exceeded.');
    unchanged(single({ 0: ['a'] }), (p) => insertFrame(p, 'l', 48), 'Invalid keyframe position.');
  });
});

describe('copied frames', () => {
  it('inserting a copied 4-frame clip at the duration appends it without a continuation key', () => {
    const clip: FrameRangeClip = { duration: 4, keys: [{ frame: 0, shapes: [rectangle('c')] }, { frame: 2, shapes: [] }] };
    const next = insertFrameClip(single({ 0: ['a'] }, 10), 'l', 10, clip);
    expect(next.duration).toBe(14);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 10: ['c'], 12: [] });
  });

  it('a clip inserted inside the timeline shifts later keys and resumes what was shown at the insertion frame', () => {
    const clip: FrameRangeClip = { duration: 2, keys: [{ frame: 0, shapes: [rectangle('c')] }] };
    expect(keyShapes(insertFrameClip(single({ 0: ['a'], 4: ['b'] }, 10), 'l', 2, clip), 'l')).toEqual({ 0: ['a'], 2: ['c'], 4: ['a'], 6: ['b'] });
  });

  it('copies the shapes in effect at the start, then the keys after it; duplicate pastes after the range', () => {
    const project = single({ 0: ['a'], 3: ['b'] }, 10);
    expect(copyFrameRange(project, ['l'], 2, 4).tracks[0].clip).toEqual({ duration: 3, keys: [{ frame: 0, shapes: [rectangle('a')] }, { frame: 1, shapes: [rectangle('b')] }] });
    const next = duplicateFrameRange(project, ['l'], 2, 4);
    expect(next.duration).toBe(13);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 3: ['b'], 5: ['a'], 6: ['b'], 8: ['b'] });
  });

  it('refuses clipboards that do not fit', () => {
    const project = timelineProject([{ id: 'l' }, { id: 'm' }], { duration: 10 });
    const clip = (duration: number): FrameRangeClip => ({ duration, keys: [{ frame: 0, shapes: [] }] });
    const uneven = { projectId: 'doc', tracks: [{ layerId: 'l', clip: clip(2) }, { layerId: 'm', clip: clip(3) }] };
    unchanged(project, (p) => pasteFrameRange(p, 0, uneven), 'Invalid multi-layer clipboard for this project.');
    unchanged(project, (p) => pasteFrameRange(p, 0, { projectId: 'other', tracks: [{ layerId: 'l', clip: clip(2) }] }), 'Invalid multi-layer clipboard for this project.');
    unchanged(project, (p) => insertFrameClip(p, 'l', 11, clip(2)), 'Timeline insertion exceeds limits.');
    unchanged(project, (p) => insertFrameClip(p, 'l', 0, { duration: 2, keys: [{ frame: 1, shapes: [] }] }), 'Invalid clipboard exposure ordering.');
  });

  it('moves a range onto blank frames and refuses frames that still show artwork', () => {
    const project = single({ 0: ['a'], 2: [] }, 20);
    const next = moveFrameRange(project, ['l'], 0, 1, 10);
    expect(keyShapes(next, 'l')).toEqual({ 0: [], 2: [], 10: ['a'], 12: [] });
    unchanged(single({ 0: ['a'], 4: ['b'] }, 20), (p) => moveFrameRange(p, ['l'], 0, 1, 10), 'Destination contains artwork.');
    unchanged(project, (p) => moveFrameRange(p, ['l'], 0, 1, 99_999), 'Invalid move destination.');
  });

  it('cuts frames: the copy travels and the range is cleared', () => {
    const { project, frames } = cutFrameRange(single({ 0: ['a'], 2: ['b'] }, 10), ['l'], 0, 1);
    expect(frames.tracks[0].clip.keys[0].shapes[0].id).toBe('a');
    expect(keyShapes(project, 'l')).toEqual({ 0: [], 2: ['b'] });
  });
});

describe('transfer between tracks', () => {
  const pair = () => timelineProject([{ id: 'src', keys: { 0: ['a'], 2: [] } }, { id: 'dst' }], { duration: 10 });

  it('copies onto another layer with fresh shape ids; moves clear the source', () => {
    const copied = transferFrames(pair(), [{ source: 'src', destination: 'dst' }], 0, 1, 4, 'copy');
    const dst = copied.layers[1];
    expect(dst.keys.map((key) => key.frame)).toEqual([0, 4, 6]);
    expect(dst.keys[1].shapes[0].id).not.toBe('a');
    const moved = transferFrames(pair(), [{ source: 'src', destination: 'dst' }], 0, 1, 4, 'move');
    expect(keyShapes(moved, 'src')).toEqual({ 0: [], 2: [] });
  });

  it.each([
    ['a destination among the sources', [{ source: 'src', destination: 'src' }], 'copy', 'Destination tracks must be separate from the selected source tracks.'],
    ['a swap that is no permutation', [{ source: 'src', destination: 'dst' }], 'swap', 'Swap requires a permutation of selected tracks at the source frame.'],
    ['two sources onto one destination', [{ source: 'src', destination: 'dst' }, { source: 'x', destination: 'dst' }], 'copy', 'Choose one unique destination for each source track.'],
    ['a missing layer', [{ source: 'src', destination: 'gone' }], 'copy', 'Choose existing, unlocked source and destination layers.'],
  ] as const)('refuses %s', (_name, mappings, mode, message) => unchanged(pair(), (p) => transferFrames(p, mappings, 0, 1, 4, mode), message));

  it('refuses layers with different drawing modes', () => {
    const project = freezeDocument({ ...pair(), layers: [pair().layers[0], { ...pair().layers[1], drawingMode: 'merge' as const }] });
    unchanged(project, (p) => transferFrames(p, [{ source: 'src', destination: 'dst' }], 0, 1, 4, 'copy'), 'Source and destination must use the same drawing mode.');
  });
});

describe('dispatch', () => {
  it('runs the named operation', () => {
    const project = single({ 0: ['a'], 2: ['b'] }, 10);
    expect(applyFrameRangeOperation(project, ['l'], 0, 1, 'remove').layers[0].keys[0].shapes[0].id).toBe('b');
    expect(applyFrameRangeOperation(project, ['l'], 0, 1, 'duplicate').duration).toBe(12);
    expect(() => applyFrameRangeOperation(project, ['gone'], 0, 1, 'clear')).toThrow('Select existing, unlocked timeline layers.');
  });
});
