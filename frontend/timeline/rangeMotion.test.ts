import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { OpacityBinding, Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { copyFrameRange, duplicateFrameRange, insertFrameClip, moveFrameRange, pasteFrameRange } from './frameClips';
import { deleteFrames, insertFrame, retimeFrames, reverseFrames } from './frameRanges';
import { timelineProject } from './fixtures';

/** Layer "l": blank at 0, rectangle "a" moving from x 0 at `from` to x 40 at `to` as one remembered span. */
function moving(from = 2, to = 6, duration = 48): Project {
  const project = cloneJson(timelineProject([{ id: 'l', keys: { 0: [], [from]: [rectangle('a', { x: 0 })], [to]: [rectangle('a', { x: 40 })] } }], { duration }));
  createRememberedMotion(project, ['l'], from, to, 'linear');
  return freezeDocument(project);
}

/** The x of "a" per key frame (null for an empty key). */
const xs = (project: Project) => Object.fromEntries(project.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x ?? null]));
const spans = (project: Project) => (project.layers[0].motionSpans ?? []).map((span) => [span.start, span.end]);

function unchanged(project: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(project);
  expect(() => run(project)).toThrow(message);
  expect(JSON.stringify(project)).toBe(text);
}

/** The same document with the generated key at `frame` moved by hand. */
function edited(project: Project, frame: number): Project {
  const copy = cloneJson(project);
  copy.layers[0].keys.find((key) => key.frame === frame)!.shapes[0].x += 1;
  return freezeDocument(copy);
}

function withBlankKey(project: Project, frame: number): Project {
  const copy = cloneJson(project);
  copy.layers[0].keys = [...copy.layers[0].keys, { frame, shapes: [] }].sort((a, b) => a.frame - b.frame);
  return freezeDocument(copy);
}

describe('remembered motion inside a reversed range', () => {
  it('runs the span backwards at its mirrored frames with the mirrored keys as its new baseline', () => {
    const project = moving();
    const next = reverseFrames(project, ['l'], 0, 9);
    expect(xs(next)).toEqual({ 0: 40, 3: 40, 4: 30, 5: 20, 6: 10, 7: 0, 8: null, 10: 40 });
    expect(spans(next)).toEqual([[3, 7]]);
    const span = next.layers[0].motionSpans![0];
    expect(span.id).toBe(project.layers[0].motionSpans![0].id);
    expect(span.baseline).toBe(JSON.stringify(next.layers[0].keys.filter((key) => key.frame > 3 && key.frame < 7)));
    // Reversing again shows the original frames (with keys where the poses are held).
    const again = reverseFrames(next, ['l'], 0, 9);
    expect(xs(again)).toEqual({ 0: null, 2: 0, 3: 10, 4: 20, 5: 30, 6: 40, 7: 40, 10: 40 });
    expect(spans(again)).toEqual([[2, 6]]);
  });

  it.each([
    ['a generated key edited by hand', (p: Project) => reverseFrames(edited(p, 4), ['l'], 0, 9), 'Reversal requires unchanged generated motion and endpoints.'],
    ['a range through the span', (p: Project) => reverseFrames(p, ['l'], 4, 9), 'Cannot reverse part of a remembered motion span.'],
    ['a range sharing the span end whose reversal puts other artwork there', (p: Project) => reverseFrames(withBlankKey(p, 9), ['l'], 6, 12), 'Reversal would replace a shared remembered endpoint.'],
  ])('refuses %s', (_name, run, message) => unchanged(moving(), run, message));

  it.each<[string, Record<number, string[]>, OpacityBinding['start'], string | undefined]>([
    ['artwork shown through the mirrored frames', { 0: ['a'] }, 1, undefined],
    ['artwork the reversal moves away from the channel', { 0: ['a'], 3: ['b'] }, 1, 'Opacity target must exist uniquely throughout its interval.'],
  ])('checks an opacity channel over its interval widened to the mirrored frames: %s', (_name, keys, start, message) => {
    const project = freezeDocument({
      ...timelineProject([{ id: 'l', keys }]),
      opacityBindings: [{ layerId: 'l', shapeId: 'a', start, end: 2, keys: [{ frame: start, opacity: 0.5 }] }],
    });
    if (message) unchanged(project, (p) => reverseFrames(p, ['l'], 0, 5), message);
    else expect(reverseFrames(project, ['l'], 0, 5).opacityBindings).toEqual([{ layerId: 'l', shapeId: 'a', start: 1, end: 4, keys: [{ frame: 1, opacity: 0.5 }] }]);
  });
});

describe('remembered motion inside a retimed range', () => {
  it.each<[string, number, number, number, [number, number], Record<number, number | null>]>([
    ['stretched to 20 frames', 9, 20, 58, [4, 12], { 0: null, 4: 0, 5: 5, 6: 10, 7: 15, 8: 20, 9: 25, 10: 30, 11: 35, 12: 40, 20: 40 }],
    ['compressed to 7 frames', 9, 7, 48, [1, 4], { 0: null, 1: 0, 2: 40 / 3, 3: 80 / 3, 4: 40, 7: 40, 45: null }],
    // The span ends at the range's last frame, which maps to the new last frame; no continuation key is needed.
    ['ending at the range end, stretched to 14 frames', 6, 14, 55, [4, 13], Object.fromEntries([[0, null], ...Array.from({ length: 10 }, (_, i) => [4 + i, (i * 40) / 9])])],
  ])('regenerates the span at its mapped endpoints: %s', (_name, end, length, duration, range, expected) => {
    const next = retimeFrames(moving(), ['l'], 0, end, length);
    expect(next.duration).toBe(duration);
    expect(spans(next)).toEqual([range]);
    const shown = xs(next);
    expect(Object.keys(shown).map(Number)).toEqual(Object.keys(expected).map(Number));
    for (const [frame, x] of Object.entries(expected)) {
      if (x === null) expect(shown[Number(frame)]).toBeNull();
      else expect(shown[Number(frame)]).toBeCloseTo(x, 9);
    }
    const layer = next.layers[0];
    expect(layer.motionSpans![0].baseline).toBe(JSON.stringify(layer.keys.filter((key) => key.frame > range[0] && key.frame < range[1])));
  });

  it('leaves a span ending at the range start in place and moves a span after the range', () => {
    expect(spans(retimeFrames(moving(), ['l'], 6, 9, 8))).toEqual([[2, 6]]);
    expect(spans(retimeFrames(moving(), ['l'], 0, 1, 4))).toEqual([[4, 8]]);
  });

  it.each([
    ['a span compressed below three frames', (p: Project) => retimeFrames(p, ['l'], 2, 9, 3), 'Retiming must leave at least three frames in every remembered span.'],
    ['part of a span', (p: Project) => retimeFrames(p, ['l'], 4, 9, 12), 'Cannot retime part of a remembered motion span.'],
    ['a one-frame range on a span endpoint', (p: Project) => retimeFrames(p, ['l'], 6, 6, 3), 'Select the complete remembered motion span to retime its endpoint.'],
    ['a generated key edited by hand', (p: Project) => retimeFrames(edited(p, 3), ['l'], 0, 9, 20), 'Refresh remembered motion before retiming its generated artwork.'],
  ])('refuses %s', (_name, run, message) => unchanged(moving(), run, message));
});

describe('remembered motion carried or moved by range operations', () => {
  const baselineHolds = (project: Project) => {
    const layer = project.layers[0];
    for (const span of layer.motionSpans ?? []) {
      expect(span.baseline).toBe(JSON.stringify(layer.keys.filter((key) => key.frame > span.start && key.frame < span.end)));
    }
  };

  it.each<[string, (p: Project) => Project, [number, number][]]>([
    ['deleting frames before it', (p) => deleteFrames(p, ['l'], 0, 1), [[0, 4]]],
    ['inserting a frame before it', (p) => insertFrame(p, 'l', 0), [[3, 7]]],
    ['retiming frames before it', (p) => retimeFrames(p, ['l'], 0, 1, 5), [[5, 9]]],
    ['duplicating the range holding it', (p) => duplicateFrameRange(p, ['l'], 0, 9), [[2, 6], [12, 16]]],
    ['moving the range holding it onto blank frames', (p) => moveFrameRange(withBlankKey(p, 7), ['l'], 1, 6, 20), [[21, 25]]],
  ])('keeps its generated keys as its baseline after %s', (_name, run, expected) => {
    const next = run(moving());
    expect(spans(next)).toEqual(expected);
    baselineHolds(next);
    // The span is still recognised as unchanged: reversing it works.
    const [start, end] = expected[expected.length - 1];
    expect(() => reverseFrames(next, ['l'], start, end)).not.toThrow();
  });

  it('refuses a pasted span whose recipe cannot reproduce its captured artwork', () => {
    const project = moving();
    const frames = copyFrameRange(project, ['l'], 0, 9);
    frames.tracks[0].clip.keys.find((key) => key.frame === 4)!.shapes[0].x += 7;
    unchanged(project, (p) => insertFrameClip(p, 'l', 20, frames.tracks[0].clip), 'Pasted motion cannot reconstruct its captured artwork on this track.');
    unchanged(project, (p) => pasteFrameRange(p, 20, frames), 'Pasted motion cannot reconstruct its captured artwork on this track.');
  });

  it('moves an opacity channel lying inside a moved range with its frames', () => {
    const project = freezeDocument({
      ...timelineProject([{ id: 'l', keys: { 0: [], 2: ['a'], 6: [] } }]),
      opacityBindings: [{ layerId: 'l', shapeId: 'a', start: 3, end: 5, keys: [{ frame: 4, opacity: 0.5 }] }],
    });
    expect(moveFrameRange(project, ['l'], 2, 5, 20).opacityBindings).toEqual([{ layerId: 'l', shapeId: 'a', start: 21, end: 23, keys: [{ frame: 22, opacity: 0.5 }] }]);
  });
});

describe('deleting frames of a symbol timeline', () => {
  /** The moving layer as a symbol's timeline, its span refreshed automatically, with a small library. */
  function symbolTimeline(rotation?: MotionRotation): Project {
    const project = cloneJson(timelineProject([{ id: 'l', keys: { 0: [], 2: [rectangle('a', { x: 0 })], 6: [rectangle('a', { x: 40 })] } }]));
    createRememberedMotion(project, ['l'], 2, 6, 'linear', rotation ? { rotation } : {});
    project.layers[0].motionSpans![0].autoRefresh = true;
    project.symbols = [{ id: 'sym', name: 'Walker', width: 10, height: 10, shapes: [rectangle('s')] }];
    return freezeDocument(project);
  }

  it.each<[string, number, number, [number, number][], Record<number, number | null>]>([
    ['its end frames', 5, 9, [[2, 4]], { 0: null, 2: 0, 3: 10, 4: 20, 5: 40, 43: null }],
    ['its start frames', 0, 3, [[0, 2]], { 0: 20, 1: 30, 2: 40, 44: null }],
    ['frames inside it', 3, 4, [[2, 4]], { 0: null, 2: 0, 3: 20, 4: 40, 46: null }],
    ['frames leaving fewer than three', 3, 5, [], { 0: null, 2: 0, 3: 40, 45: null }],
  ])('shortens an automatically refreshed span to what survives the deletion of %s', (_name, start, end, expectedSpans, expected) => {
    const next = deleteFrames(symbolTimeline(), ['l'], start, end, { symbolId: 'sym' });
    expect(spans(next)).toEqual(expectedSpans);
    const shown = xs(next);
    expect(Object.keys(shown).map(Number)).toEqual(Object.keys(expected).map(Number));
    for (const [frame, x] of Object.entries(expected)) expect(shown[Number(frame)] === null ? null : Math.round(shown[Number(frame)]! * 1e9) / 1e9).toBe(x);
    for (const span of next.layers[0].motionSpans ?? []) expect(span).toMatchObject({ autoRefresh: true, baseline: JSON.stringify(next.layers[0].keys.filter((key) => key.frame > span.start && key.frame < span.end)) });
  });

  it.each<[string, () => Project, (p: Project) => unknown, string]>([
    [
      'an endpoint of a span with a turning rotation',
      () => symbolTimeline({ direction: 'clockwise', turns: 1 }),
      (p) => deleteFrames(p, ['l'], 5, 9, { symbolId: 'sym' }),
      'Remove the custom tween before deleting its endpoint frames.',
    ],
    [
      'a span without the pose its shortened end needs',
      () => {
        const project = cloneJson(symbolTimeline());
        project.layers[0].keys = project.layers[0].keys.filter((key) => key.frame < 3 || key.frame > 5);
        project.layers[0].motionSpans![0].baseline = '[]';
        return freezeDocument(project);
      },
      (p) => deleteFrames(p, ['l'], 5, 9, { symbolId: 'sym' }),
      'The shortened tween is missing its surviving endpoint poses.',
    ],
    ['part of a span outside a symbol timeline', () => symbolTimeline(), (p) => deleteFrames(p, ['l'], 5, 9), 'Cannot remove part of a remembered motion span.'],
  ])('refuses %s', (_name, make, run, message) => unchanged(make(), run, message));

  it.each([
    [100_000 - 6, undefined],
    [100_000 - 5, 'Motion would exceed the existing project symbol artwork budget.'],
  ])('holds the library symbol artwork budget when a continuation key adds a shape (other symbol: %i shapes)', (others, message) => {
    const project = cloneJson(symbolTimeline());
    project.symbols!.push({ id: 'big', name: 'Crowd', width: 10, height: 10, shapes: Array.from({ length: others }, (_, index) => rectangle(`c${index}`)) });
    // Five shapes on the layer; the key at frame 8 resumes at frame 7 with a sixth.
    project.layers[0].keys.push({ frame: 8, shapes: [rectangle('b')] });
    const run = () => deleteFrames(project, ['l'], 7, 8, { symbolId: 'sym' });
    if (message) expect(run).toThrow(message);
    else expect(run().layers[0].keys.find((key) => key.frame === 7)?.shapes).toHaveLength(1);
    // Validating a library of a hundred thousand shapes takes seconds on a loaded machine.
  }, 60_000);
});

describe('live tweens after deleted frames', () => {
  it('move up with their keys and still reach their endpoints', () => {
    const base = timelineProject([{ id: 'l', keys: { 0: [], 5: [rectangle('a', { x: 0 })], 10: [rectangle('a', { x: 50 })] } }]);
    const project = freezeDocument({ ...base, layers: [{ ...base.layers[0], liveMotionSpans: [{ id: 't', start: 5, end: 10, ease: 'linear' as const }] }] });
    const next = deleteFrames(project, ['l'], 1, 2);
    expect(next.layers[0].keys.map((key) => key.frame)).toEqual([0, 3, 8, 46]);
    expect(next.layers[0].liveMotionSpans).toEqual([{ id: 't', start: 3, end: 8, ease: 'linear' }]);
  });
});
