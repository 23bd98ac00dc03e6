import { describe, expect, it } from 'vitest';
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import { keyAtFrame } from '../document/project';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { createRememberedMotion } from '../motion/rememberedMotion';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { keyShapes, timelineProject, type TestLayer } from './fixtures';
import { copyFrameBlock, moveTimelineFrames, pasteFrameBlock, type AnimatedFrameBlock } from './frameBlocks';

const tween = (start: number, end: number, extra: Partial<LiveMotionSpan> = {}): LiveMotionSpan => ({ id: `t${start}`, start, end, ease: 'linear', ...extra });

/** Layer "a" with keys at 0, 10 (a tween 0–10 when asked) and 20; layer "b" empty. */
function project(options: { live?: LiveMotionSpan[]; a?: Partial<Layer>; b?: Partial<Layer>; keys?: TestLayer['keys'] } = {}): Project {
  const base = timelineProject([{ id: 'a', keys: options.keys ?? { 0: ['r'], 10: ['r'], 20: ['s'] } }, { id: 'b' }]);
  const [a, b] = base.layers;
  const liveA: Partial<Layer> = options.live ? { liveMotionSpans: options.live } : {};
  return freezeDocument({ ...base, layers: [{ ...a, ...liveA, ...options.a }, { ...b, ...options.b }] }) as Project;
}

function unchanged(before: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(before);
  expect(() => run(before)).toThrow(message);
  expect(JSON.stringify(before)).toBe(text);
}

const frames = (next: Project, id: string) => Object.keys(keyShapes(next, id)).map(Number);

describe('moving and copying frame blocks', () => {
  it.each([
    ['a key within its layer', [{ sourceId: 'a', targetId: 'a' }], 20, 20, 30, false, { a: [0, 10, 30], b: [0] }],
    ['a copy to a free frame of its layer', [{ sourceId: 'a', targetId: 'a' }], 20, 20, 25, true, { a: [0, 10, 20, 25], b: [0] }],
    ['a block to another layer', [{ sourceId: 'a', targetId: 'b' }], 10, 20, 5, false, { a: [0], b: [0, 5, 15] }],
    ['a key past the end, growing the timeline', [{ sourceId: 'a', targetId: 'a' }], 20, 20, 60, false, { a: [0, 10, 60], b: [0] }],
    ['two tracks swapped', [{ sourceId: 'a', targetId: 'b' }, { sourceId: 'b', targetId: 'a' }], 0, 0, 0, false, { a: [0, 10, 20], b: [0] }],
  ] as const)('moves %s', (_name, mappings, start, end, destination, copying, expected) => {
    const next = moveTimelineFrames(project(), mappings, start, end, destination, undefined, copying);
    expect({ a: frames(next, 'a'), b: frames(next, 'b') }).toEqual(expected);
    expect(next.duration).toBe(Math.max(48, destination + end - start + 1));
  });

  it('gives copied artwork fresh shape ids and keeps the moved artwork on the same layer', () => {
    const copied = moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'b' }], 20, 20, 20, undefined, true);
    const source = copied.layers[0].keys.find((key) => key.frame === 20)?.shapes[0];
    const target = copied.layers[1].keys.find((key) => key.frame === 20)?.shapes[0];
    expect(target?.id).not.toBe(source?.id);
    const moved = moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'a' }], 20, 20, 30);
    expect(moved.layers[0].keys.find((key) => key.frame === 30)?.shapes[0].id).toBe(source?.id);
  });

  it('a drop that changes nothing answers the same document', () => {
    const before = project();
    expect(moveTimelineFrames(before, [{ sourceId: 'a', targetId: 'a' }], 10, 20, 10)).toBe(before);
    expect(moveTimelineFrames(before, [{ sourceId: 'a', targetId: 'a' }], 10, 20, 10, undefined, true)).toBe(before);
  });

  it('carries a whole live tween to another layer and re-times a tween whose end key moves within its layer', () => {
    const moved = moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'b' }], 0, 10, 30);
    expect(moved.layers[1].liveMotionSpans?.map((span) => [span.start, span.end])).toEqual([[30, 40]]);
    expect(moved.layers[0].liveMotionSpans).toBeUndefined();
    const retimed = moveTimelineFrames(project({ live: [tween(0, 10, { xKeys: [{ offset: 4, value: 3 }] })] }), [{ sourceId: 'a', targetId: 'a' }], 10, 10, 15);
    expect(retimed.layers[0].liveMotionSpans?.map((span) => [span.start, span.end, span.xKeys?.[0].offset])).toEqual([[0, 15, 4]]);
    const shortened = moveTimelineFrames(project({ live: [tween(0, 10, { xKeys: [{ offset: 4, value: 3 }] })] }), [{ sourceId: 'a', targetId: 'a' }], 0, 0, 2);
    expect(shortened.layers[0].liveMotionSpans?.map((span) => [span.start, span.end, span.xKeys?.[0].offset])).toEqual([[2, 10, 2]]);
  });

  it.each([
    ['a copy overlapping its source', () => moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'a' }], 10, 20, 15, undefined, true), 'The copy overlaps its source frames. Choose a separate destination.'],
    ['two sources onto one target', () => moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'b' }, { sourceId: 'b', targetId: 'b' }], 0, 0, 1), 'Choose one unique destination for each source track.'],
    ['a range past the end', () => moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'a' }], 20, 48, 1), 'Invalid keyframe move range.'],
    ['a destination past the limit', () => moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'a' }], 10, 20, 99_990), 'Invalid keyframe move range.'],
    ['a locked target', () => moveTimelineFrames(project({ b: { locked: true } }), [{ sourceId: 'a', targetId: 'b' }], 0, 0, 1), 'Choose existing, unlocked source and destination layers.'],
    ['part of a live tween to another layer', () => moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'b' }], 5, 20, 5), 'Select the complete live tween to move it to another layer.'],
    ['a live tween’s end key alone to another layer', () => moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'b' }], 10, 10, 12), 'Select the complete live tween to move it to another layer.'],
    ['part of a live tween as a copy', () => moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'b' }], 5, 20, 5, undefined, true), 'Select the complete live tween to copy it.'],
    ['a drop onto part of a live tween', () => moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'a' }], 20, 20, 5), 'The drop would replace part of a live tween.'],
    ['a tween end key moved past its start', () => moveTimelineFrames(project({ live: [tween(10, 20)], keys: { 0: ['q'], 10: ['r'], 20: ['r'] } }), [{ sourceId: 'a', targetId: 'a' }], 20, 20, 5), 'Move a tween key before its next endpoint or onto it to replace it.'],
    ['a re-timed tween over another key', () => moveTimelineFrames(project({ live: [tween(0, 10)] }), [{ sourceId: 'a', targetId: 'a' }], 10, 10, 25), 'The moved tween would cross another keyframe. Include that keyframe in the selected block or drop onto it to replace it.'],
    ['an end key past an interior position key', () => moveTimelineFrames(project({ live: [tween(0, 10, { yKeys: [{ offset: 6, value: 1 }] })] }), [{ sourceId: 'a', targetId: 'a' }], 10, 10, 5), 'Moving this endpoint would cross an interior y position key.'],
    ['a start key past an interior fill colour key', () => moveTimelineFrames(project({ live: [tween(0, 10, { fillColorKeys: [{ offset: 3, color: '#ff0000' }] })] }), [{ sourceId: 'a', targetId: 'a' }], 0, 0, 4), 'Moving this endpoint would cross an interior fill color key.'],
    ['symbols into a merge-mode copy target', () => moveTimelineFrames(project({ keys: { 0: [], 20: [{ ...project().layers[0].keys[1].shapes[0], symbolId: 'sym' }] }, b: { drawingMode: 'merge' } }), [{ sourceId: 'a', targetId: 'b' }], 20, 20, 20, undefined, true), 'This frame contains symbols, text, or groups. Move it to an Object Drawing layer.'],
    ['an asynchronous admission', () => moveTimelineFrames(project(), [{ sourceId: 'a', targetId: 'a' }], 20, 20, 30, () => Promise.resolve()), 'Timeline movement admission must be synchronous.'],
  ] as const)('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });

  it('a refused move leaves its document unchanged', () => {
    unchanged(project({ live: [tween(0, 10)] }), (p) => moveTimelineFrames(p, [{ sourceId: 'a', targetId: 'a' }], 20, 20, 5), 'The drop would replace part of a live tween.');
    unchanged(project({ live: [tween(0, 10)] }), (p) => moveTimelineFrames(p, [{ sourceId: 'a', targetId: 'b' }], 5, 20, 5, undefined, true), 'Select the complete live tween to copy it.');
    unchanged(project({ live: [tween(0, 10)] }), (p) => moveTimelineFrames(p, [{ sourceId: 'a', targetId: 'b' }], 5, 20, 5), 'Select the complete live tween to move it to another layer.');
  });

  it('refuses a drop onto a key a live tween follows as its guide', () => {
    const followed = project({ b: { liveMotionSpans: undefined } });
    const guided = freezeDocument({
      ...followed,
      layers: [followed.layers[0], { ...followed.layers[1], keys: [{ frame: 0, shapes: [] }, { frame: 30, shapes: followed.layers[0].keys[0].shapes }, { frame: 40, shapes: followed.layers[0].keys[0].shapes }], liveMotionSpans: [tween(30, 40, { guide: { layerId: 'a', shapeId: 's', frame: 20 } })] }],
    }) as Project;
    expect(() => moveTimelineFrames(guided, [{ sourceId: 'b', targetId: 'a' }], 5, 5, 20, undefined, true)).toThrow('The drop would replace a linked guide key. Move its guide or unlink the follower first.');
  });
});

describe('animated frame blocks', () => {
  it('copies keys with their whole tween and pastes them with fresh ids, growing the timeline', () => {
    const before = project({ live: [tween(0, 10)] });
    const { clipboard, project: same } = copyFrameBlock(before, ['a'], 0, 10, false);
    expect(same).toBe(before);
    expect(clipboard).toEqual({ kind: 'animated', projectId: 'doc', duration: 11, tracks: ['a'] });
    const pasted = pasteFrameBlock(before, 45, ['b'], clipboard);
    expect(pasted.duration).toBe(56);
    expect(frames(pasted, 'b')).toEqual([0, 45, 55]);
    expect(pasted.layers[1].liveMotionSpans?.map((span) => [span.start, span.end])).toEqual([[45, 55]]);
    expect(pasted.layers[1].keys[1].shapes[0].id).not.toBe(before.layers[0].keys[0].shapes[0].id);
  });

  it('a cut removes the keys and tweens and keeps a key at frame 0', () => {
    const { clipboard, project: cut } = copyFrameBlock(project({ live: [tween(0, 10)] }), ['a'], 0, 10, true);
    expect(cut.layers[0].keys.map((key) => [key.frame, key.shapes.length])).toEqual([[0, 0], [20, 1]]);
    expect(cut.layers[0].liveMotionSpans).toBeUndefined();
    expect(frames(pasteFrameBlock(cut, 0, ['a'], clipboard), 'a')).toEqual([0, 10, 20]);
  });

  it.each([
    ['a range cutting through a tween', (p: Project) => copyFrameBlock(p, ['a'], 5, 20, false), 'Select the complete tween, including both endpoints, before copying or cutting frames.'],
    ['repeated layers', (p: Project) => copyFrameBlock(p, ['a', 'a'], 0, 10, false), 'Select an existing frame range.'],
    ['a locked layer', (p: Project) => copyFrameBlock({ ...p, layers: [p.layers[0], { ...p.layers[1], locked: true }] }, ['a', 'b'], 0, 10, false), 'Select existing, unlocked timeline layers.'],
    ['a range without keys', (p: Project) => copyFrameBlock(p, ['a'], 11, 15, true), 'Select authored keys to copy or cut.'],
    ['an unknown clipboard', (p: Project) => pasteFrameBlock(p, 0, ['b'], { kind: 'animated', projectId: 'doc', duration: 1, tracks: ['a'] }), 'Copy or cut an animated frame block first.'],
    ['too few targets', (p: Project) => pasteFrameBlock(p, 0, [], copyFrameBlock(p, ['a'], 0, 10, false).clipboard), 'Choose enough valid destination layers for this animated frame block.'],
    ['a paste past the limit', (p: Project) => pasteFrameBlock(p, 99_995, ['b'], copyFrameBlock(p, ['a'], 0, 10, false).clipboard), 'Choose enough valid destination layers for this animated frame block.'],
    ['another document', (p: Project) => pasteFrameBlock({ ...p, id: 'other' }, 0, ['b'], copyFrameBlock(p, ['a'], 0, 10, false).clipboard), 'Choose enough valid destination layers for this animated frame block.'],
    ['a locked target', (p: Project) => pasteFrameBlock({ ...p, layers: [p.layers[0], { ...p.layers[1], locked: true }] }, 0, ['b'], copyFrameBlock(p, ['a'], 0, 10, false).clipboard), 'Choose existing, unlocked destination layers.'],
    ['a paste over part of a live tween', (p: Project) => pasteFrameBlock(p, 5, ['a'], copyFrameBlock(p, ['a'], 20, 20, false).clipboard), 'The drop would replace part of a live tween.'],
  ] as const)('refuses %s and changes nothing', (_name, run, message) => {
    unchanged(project({ live: [tween(0, 10)] }), run, message);
  });
});

describe('cutting tweens where a moved block leaves or lands', () => {
  /** Layer "a": rectangle "r" moving from x 0 to x 100 over a live tween 0–10, then "s" at 20; layer "b" as given. */
  function moving(b: Partial<Layer> = {}): Project {
    const base = timelineProject([{ id: 'a' }, { id: 'b' }]);
    const at = (x: number, id = 'r') => [rectangle(id, { x })];
    const a: Layer = { ...base.layers[0], keys: [{ frame: 0, shapes: at(0) }, { frame: 10, shapes: at(100) }, { frame: 20, shapes: at(0, 's') }], liveMotionSpans: [tween(0, 10)] };
    return freezeDocument({ ...base, layers: [a, { ...base.layers[1], ...b }] }) as Project;
  }

  /** What a layer shows at a frame: the live tween covering it, else the key in effect. */
  function shownAt(document: Project, layerId: string, frame: number) {
    const layer = document.layers.find((candidate) => candidate.id === layerId) as Layer;
    const span = (layer.liveMotionSpans ?? []).find((entry) => entry.start <= frame && frame <= entry.end);
    if (!span) return keyAtFrame(layer, frame).shapes;
    const sampler = createLiveMotionSampler(document, layer.id, span);
    try {
      return sampler.sample(frame);
    } finally {
      sampler.dispose();
    }
  }
  const spans = (document: Project, layerId: string) => (document.layers.find((layer) => layer.id === layerId)?.liveMotionSpans ?? []).map((span) => [span.start, span.end]);

  it('carries a whole live tween to another layer, leaving the layer’s later keys in place', () => {
    const before = moving();
    const next = moveTimelineFrames(before, [{ sourceId: 'a', targetId: 'b' }], 0, 10, 0);
    expect(frames(next, 'a')).toEqual([0, 20]);
    expect(spans(next, 'a')).toEqual([]);
    expect(frames(next, 'b')).toEqual([0, 10]);
    expect(spans(next, 'b')).toEqual([[0, 10]]);
    for (let frame = 0; frame <= 10; frame += 1) expect(nearlyEqual(shownAt(next, 'b', frame).map((shape) => shape.x), shownAt(before, 'a', frame).map((shape) => shape.x)), `b at ${frame}`).toBe(true);
  });

  it('splits a destination tween around the dropped key', () => {
    const b = moving().layers[0];
    const next = moveTimelineFrames(moving({ keys: b.keys.slice(0, 2), liveMotionSpans: b.liveMotionSpans }), [{ sourceId: 'a', targetId: 'b' }], 20, 20, 5);
    expect(frames(next, 'b')).toEqual([0, 4, 5, 6, 10]);
    expect(spans(next, 'b')).toEqual([[0, 4], [6, 10]]);
    expect(keyShapes(next, 'b')[5]).toHaveLength(1);
  });

  it('detaches a remembered span the moved block cuts through, keeping its keys', () => {
    const base = cloneJson(timelineProject([{ id: 'a', keys: { 0: [], 2: [rectangle('r', { x: 0 })], 6: [rectangle('r', { x: 40 })] } }, { id: 'b' }]));
    createRememberedMotion(base, ['a'], 2, 6, 'linear');
    const next = moveTimelineFrames(freezeDocument(base), [{ sourceId: 'a', targetId: 'b' }], 4, 10, 4);
    expect(next.layers[0].motionSpans).toBeUndefined();
    expect(frames(next, 'a')).toEqual([0, 2, 3]);
    expect(frames(next, 'b')).toEqual([0, 4, 5, 6]);
  });

  it('splits a live tween first when one frame inside it moves within the layer', () => {
    const before = moving();
    const next = moveTimelineFrames(before, [{ sourceId: 'a', targetId: 'a' }], 5, 5, 7);
    expect(frames(next, 'a')).toEqual([0, 7, 10, 20]);
    expect(spans(next, 'a')).toEqual([[0, 7], [7, 10]]);
    expect(nearlyEqual(shownAt(next, 'a', 7), shownAt(before, 'a', 5))).toBe(true);
  });
});

describe('frame block moves and copies check what they were given', () => {
  const mappings = () => [{ sourceId: 'a', targetId: 'a' }];

  it.each<[string, (document: Project, list: { sourceId: string; targetId: string }[]) => () => unknown, string]>([
    ['an admission that finds the source changed', () => () => {
      throw new Error('stale');
    }, 'Original timeline movement source or destination changed.'],
    ['mappings changed while it prepares', (_document, list) => {
      let calls = 0;
      return () => {
        calls += 1;
        if (calls === 2) list[0].targetId = 'b';
      };
    }, 'Timeline movement capture changed.'],
    ['the document changed while it prepares', (document) => {
      let calls = 0;
      return () => {
        calls += 1;
        if (calls === 3) document.name = 'Changed';
      };
    }, 'Timeline changed before the keyframe move finished.'],
  ])('refuses %s', (_name, make, message) => {
    const document = cloneJson(project());
    const list = mappings();
    expect(() => moveTimelineFrames(document, list, 20, 20, 30, make(document, list))).toThrow(message);
  });

  it('refuses to start a move while another one prepares', () => {
    let inner: unknown;
    const document = project();
    moveTimelineFrames(document, mappings(), 20, 20, 30, () => {
      if (inner !== undefined) return;
      inner = 'none';
      try {
        moveTimelineFrames(document, mappings(), 10, 10, 15);
      } catch (error) {
        inner = (error as Error).message;
      }
    });
    expect(inner).toBe('Timeline frame movement cannot reenter.');
  });

  /** Layer "a" with a remembered span 2–6 whose stored keys match its baseline but not its recipe. */
  function misremembered(): Project {
    const base = cloneJson(timelineProject([{ id: 'a', keys: { 0: [], 2: [rectangle('r', { x: 0 })], 6: [rectangle('r', { x: 40 })] } }, { id: 'b' }]));
    createRememberedMotion(base, ['a'], 2, 6, 'linear');
    const layer = base.layers[0];
    layer.keys.find((key) => key.frame === 4)!.shapes[0].x = 33;
    layer.motionSpans![0].baseline = JSON.stringify(layer.keys.filter((key) => key.frame > 2 && key.frame < 6));
    return freezeDocument(base);
  }

  it.each([
    ['moving it to another layer', (p: Project) => moveTimelineFrames(p, [{ sourceId: 'a', targetId: 'b' }], 0, 10, 20), 'Refresh remembered motion before moving its keyframes.'],
  ])('refuses a remembered span its recipe no longer reproduces when %s', (_name, run, message) => unchanged(misremembered(), run, message));

  it('pastes a remembered span that reproduces its keys where it lands, with a baseline of its own keys there', () => {
    const base = cloneJson(timelineProject([{ id: 'a', keys: { 0: [], 2: [rectangle('r', { x: 0 })], 6: [rectangle('r', { x: 40 })], 7: [] } }, { id: 'b' }]));
    createRememberedMotion(base, ['a'], 2, 6, 'linear');
    const document = freezeDocument(base);
    const { clipboard } = copyFrameBlock(document, ['a'], 2, 6, false);
    const pasted = pasteFrameBlock(document, 20, ['b'], clipboard);
    const layer = pasted.layers[1];
    expect(layer.motionSpans?.map((span) => [span.start, span.end])).toEqual([[20, 24]]);
    expect(layer.motionSpans![0].baseline).toBe(JSON.stringify(layer.keys.filter((key) => key.frame > 20 && key.frame < 24)));
  });
});
