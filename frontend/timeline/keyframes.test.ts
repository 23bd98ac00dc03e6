import { describe, expect, it } from 'vitest';
import { rectangle, symbolsProject } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Layer, Project } from '../document/records';
import { keyShapes, timelineProject, type TestLayer } from './fixtures';
import { adjacentKeyFrame, insertKeyframe, removeKeyframes } from './keyframes';
import { createEditorStore } from '../document/editorStore';
import { undoEdit } from '../document/editPipeline';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import { nearlyEqual } from '../base/nearlyEqual';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { keyframeEdit } from './timelineEdits';

const single = (keys: TestLayer['keys'], layer: Partial<Layer> = {}) => {
  const project = timelineProject([{ id: 'l', keys }]);
  return freezeDocument({ ...project, layers: [{ ...project.layers[0], ...layer }] }) as Project;
};

function unchanged(project: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(project);
  expect(() => run(project)).toThrow(message);
  expect(JSON.stringify(project)).toBe(text);
}

describe('keyframe commands', () => {
  it('a key on a cell that already holds one changes nothing', () => {
    const project = single({ 0: ['a'], 5: ['b'] });
    expect(insertKeyframe(project, 'l', 5, 'key')).toBe(project);
  });

  it('a key at frame 60 of a 48-frame document extends it to 61 frames with a copy of the last key', () => {
    const next = insertKeyframe(single({ 0: ['a'] }), 'l', 60, 'key');
    expect(next.duration).toBe(61);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 60: ['a'] });
  });

  it('a blank key on an existing key empties it and removes its open motion tween', () => {
    const project = single({ 0: ['a'] });
    const open = freezeDocument({ ...project, layers: [{ ...project.layers[0], keys: [{ frame: 0, shapes: [rectangle('a')], openMotionTween: { affine: true, ease: 'linear' as const } }] }] });
    const next = insertKeyframe(open, 'l', 0, 'blank');
    expect(next.layers[0].keys).toEqual([{ frame: 0, shapes: [] }]);
  });

  it('a key right after an open motion tween copies it; three frames later it makes a motion tween from that key', () => {
    const project = single({ 0: ['a'] });
    const open = freezeDocument({ ...project, layers: [{ ...project.layers[0], keys: [{ frame: 0, shapes: [rectangle('a')], openMotionTween: { affine: true, ease: 'linear' as const } }] }] });
    const next = insertKeyframe(open, 'l', 1, 'key');
    expect(next.layers[0].keys.map((key) => key.openMotionTween?.affine)).toEqual([true, true]);
    const tween = insertKeyframe(open, 'l', 3, 'key');
    expect(tween.layers[0].keys[0].openMotionTween).toBeUndefined();
    expect(tween.layers[0].liveMotionSpans).toMatchObject([{ start: 0, end: 3, ease: 'linear', options: { affine: true } }]);
  });

  it('a key after an open motion tween of a graphic symbol instance makes a tween with graphic continuity', () => {
    const project = symbolsProject();
    project.layers[0].keys[0].openMotionTween = { affine: false, ease: 'linear' };
    const next = insertKeyframe(freezeDocument(project), 'root', 6, 'key');
    expect(next.layers[0].liveMotionSpans).toMatchObject([{ start: 0, end: 6, symbolContinuity: 'graphics' }]);
    expect(next.layers[0].keys.map((key) => key.shapes[0].symbolPlayback)).toEqual([{ mode: 'loop', firstFrame: 3 }, { mode: 'loop', firstFrame: 9 }]);
  });

  it('"frame" grows the timeline by one and moves this layer’s later keys', () => {
    const next = insertKeyframe(single({ 0: ['a'], 5: ['b'] }), 'l', 2, 'frame');
    expect(next.duration).toBe(49);
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 6: ['b'] });
  });

  it('removes an open motion tween', () => {
    const project = single({ 0: ['a'] });
    const open = freezeDocument({ ...project, layers: [{ ...project.layers[0], keys: [{ frame: 0, shapes: [rectangle('a')], openMotionTween: { affine: true, ease: 'linear' as const } }] }] });
    expect(insertKeyframe(open, 'l', 4, 'remove-motion').layers[0].keys[0].openMotionTween).toBeUndefined();
  });

  const liveSpan = { liveMotionSpans: [{ id: 's', start: 0, end: 4, ease: 'linear' as const }] };
  it.each([
    ['a frame outside the limits', (p: Project) => insertKeyframe(p, 'l', 100_000, 'key'), 'Choose a frame from 1 to 100000 and a valid insertion type.'],
    ['an unknown kind', (p: Project) => insertKeyframe(p, 'l', 1, 'other' as never), 'Choose a frame from 1 to 100000 and a valid insertion type.'],
    ['a missing layer', (p: Project) => insertKeyframe(p, 'x', 1, 'key'), 'Timeline layer is locked or missing.'],
    ['a plain key inside a tween', (p: Project) => insertKeyframe(p, 'l', 2, 'plain'), 'Remove the tween before inserting a plain key inside it.'],
    ['a blank key on a live tween endpoint', (p: Project) => insertKeyframe(p, 'l', 4, 'blank'), 'A blank key cannot be a tween endpoint. Remove the adjacent tween before clearing its artwork.'],
    ['removing a shape tween from a motion tween', (p: Project) => insertKeyframe(p, 'l', 2, 'remove-shape'), 'The selected cell no longer owns that tween.'],
  ])('refuses %s', (_name, run, message) => unchanged(single({ 0: ['a'], 4: ['a'] }, liveSpan), run, message));

  it('removes a live tween that owns the cell, keeping its keys', () => {
    const next = insertKeyframe(single({ 0: ['a'], 4: ['a'] }, liveSpan), 'l', 2, 'remove-motion');
    expect(next.layers[0].liveMotionSpans).toBeUndefined();
    expect(keyShapes(next, 'l')).toEqual({ 0: ['a'], 4: ['a'] });
  });
});

/** Layer "l": a rectangle moving from x 0 to x 100 and turning 90 degrees over a live tween 0–10. */
function liveTween(ease: MotionEasing): Project {
  const project = single({ 0: ['a'], 10: ['a'] });
  const layer = project.layers[0];
  return freezeDocument({
    ...project,
    layers: [
      {
        ...layer,
        keys: [
          { frame: 0, shapes: [rectangle('a', { x: 0 })] },
          { frame: 10, shapes: [rectangle('a', { x: 100, rotation: 90 })] },
        ],
        liveMotionSpans: [{ id: 's', start: 0, end: 10, ease }],
      },
    ],
  }) as Project;
}

/** What the layer shows at a frame: the live tween covering it, else the key in effect. */
function shownAt(project: Project, frame: number) {
  const layer = project.layers[0];
  const span = (layer.liveMotionSpans ?? []).find((entry) => entry.start <= frame && frame <= entry.end);
  if (!span) return keyAtFrame(layer, frame).shapes;
  const sampler = createLiveMotionSampler(project, layer.id, span as LiveMotionSpan);
  try {
    return sampler.sample(frame);
  } finally {
    sampler.dispose();
  }
}

describe('a key inside a live tween', () => {
  it.each<[string, MotionEasing, number, [number, number][]]>([
    ['a linear tween in the middle', 'linear', 5, [[0, 5], [5, 10]]],
    ['a linear tween one frame after its start', 'linear', 1, [[1, 10]]],
    ['a linear tween one frame before its end', 'linear', 9, [[0, 9]]],
    ['an ease-in tween off the middle', 'in', 3, [[0, 3], [3, 10]]],
  ])('splits %s without changing any frame', (_name, ease, frame, halves) => {
    const project = liveTween(ease);
    const next = insertKeyframe(project, 'l', frame, 'key');
    expect(next.layers[0].keys.map((key) => key.frame)).toEqual([0, frame, 10]);
    expect((next.layers[0].liveMotionSpans ?? []).map((span) => [span.start, span.end])).toEqual(halves);
    expect(next.layers[0].liveMotionSpans![0].id).toBe('s');
    for (let at = 0; at <= 10; at += 1) expect(nearlyEqual(shownAt(next, at), shownAt(project, at)), `frame ${at}`).toBe(true);
  });

  it('is one undo step labelled "Insert keyframe" that selects the new key', () => {
    const project = liveTween('linear');
    const store = createEditorStore(project);
    keyframeEdit(store, 'key', 'l', 4);
    expect(store.state.undoLabel.value).toBe('Insert keyframe');
    expect(store.state.document.value.layers[0].liveMotionSpans).toHaveLength(2);
    expect(store.state.frame.value).toBe(4);
    undoEdit(store);
    expect(JSON.stringify(store.state.document.value)).toBe(JSON.stringify(project));
  });

  it.each([
    ['a blank key', 'blank', 'A blank key cannot be a tween endpoint. Remove the adjacent tween before clearing its artwork.'],
    ['a plain key', 'plain', 'Remove the tween before inserting a plain key inside it.'],
  ] as const)('refuses %s and leaves the tween whole', (_name, kind, message) => unchanged(liveTween('linear'), (p) => insertKeyframe(p, 'l', 5, kind), message));
});

describe('remove keyframes', () => {
  it('over frames 0–5 never removes the key at frame 0', () => {
    expect(keyShapes(removeKeyframes(single({ 0: ['a'], 3: ['b'], 8: ['c'] }), ['l'], 0, 5), 'l')).toEqual({ 0: ['a'], 8: ['c'] });
  });

  it('refuses to cut a tween and a bad range', () => {
    const project = single({ 0: ['a'], 4: ['a'] }, { liveMotionSpans: [{ id: 's', start: 0, end: 4, ease: 'linear' }] });
    unchanged(project, (p) => removeKeyframes(p, ['l'], 3, 6), 'Select the complete tween before removing keyframes that belong to it.');
    unchanged(project, (p) => removeKeyframes(p, ['l'], 6, 3), 'Choose an existing frame range.');
  });

  it('finds the neighbouring key frames', () => {
    const layer = single({ 0: ['a'], 3: ['b'], 8: ['c'] }).layers[0];
    expect([adjacentKeyFrame(layer, 5, -1), adjacentKeyFrame(layer, 5, 1), adjacentKeyFrame(layer, 8, 1), adjacentKeyFrame(layer, 0, -1)]).toEqual([3, 8, 8, 0]);
  });
});
