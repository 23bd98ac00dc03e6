import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { adjacentKeyFrame, insertKeyframe } from './keyframes';
import { timelineProject } from './fixtures';

const plain = () => timelineProject([{ id: 'l', keys: { 0: ['a'], 5: ['b'] } }]);

describe('keyframe preparation checks its source', () => {
  it.each<[string, (project: Project) => () => unknown, string]>([
    ['an admission that finds the source changed', () => () => {
      throw new Error('stale');
    }, 'Original keyframe source changed or reentered.'],
    ['an asynchronous admission', () => () => Promise.resolve(), 'Keyframe admission must be synchronous.'],
    ['a document changed while the key is prepared', (project) => {
      let calls = 0;
      return () => {
        calls += 1;
        if (calls === 2) project.name = 'Changed';
      };
    }, 'Original keyframe source changed or reentered.'],
  ])('refuses %s', (_name, make, message) => {
    const project = cloneJson(plain());
    expect(() => insertKeyframe(project, 'l', 3, 'key', make(project))).toThrow(message);
  });

  it('refuses a second keyframe command while one prepares', () => {
    let inner = '';
    const project = plain();
    const outer = () =>
      insertKeyframe(project, 'l', 3, 'key', () => {
        if (inner !== '') return;
        inner = 'none';
        try {
          insertKeyframe(project, 'l', 4, 'key');
        } catch (error) {
          inner = (error as Error).message;
        }
      });
    expect(outer().layers[0].keys.map((key) => key.frame)).toEqual([0, 3, 5]);
    expect(inner).toBe('Keyframe preparation cannot reenter.');
    // The guard is released afterwards.
    expect(insertKeyframe(project, 'l', 3, 'key').layers[0].keys.map((key) => key.frame)).toEqual([0, 3, 5]);
  });
});

describe('keys inside automatically refreshed spans of a symbol timeline', () => {
  /** Layer "l": rectangle "a" at x = 10 × frame over an automatically refreshed remembered span 2–8. */
  function symbolTimeline(): Project {
    const project = cloneJson(timelineProject([{ id: 'l', keys: { 0: [], 2: [rectangle('a', { x: 20 })], 8: [rectangle('a', { x: 80 })] } }]));
    createRememberedMotion(project, ['l'], 2, 8, 'linear');
    project.layers[0].motionSpans![0].autoRefresh = true;
    project.symbols = [{ id: 'sym', name: 'Walker', width: 10, height: 10, shapes: [rectangle('s')] }];
    return freezeDocument(project);
  }
  const spans = (project: Project) => (project.layers[0].motionSpans ?? []).map((span) => [span.start, span.end, span.autoRefresh]);

  it.each(['key', 'plain'] as const)('a "%s" key splits the span into two regenerated spans', (kind) => {
    const project = symbolTimeline();
    const next = insertKeyframe(project, 'l', 5, kind, undefined, { symbolId: 'sym' });
    expect(spans(next)).toEqual([[2, 5, true], [5, 8, true]]);
    expect(next.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x])).toEqual(project.layers[0].keys.map((key) => [key.frame, key.shapes[0]?.x]));
  });

  it('outside a symbol timeline leaves the generated key already there as it is', () => {
    const project = symbolTimeline();
    expect(insertKeyframe(project, 'l', 5, 'key')).toBe(project);
  });

  it('steps over the generated keys to the neighbouring keys when asked', () => {
    const layer = symbolTimeline().layers[0];
    expect([adjacentKeyFrame(layer, 5, -1, true), adjacentKeyFrame(layer, 5, 1, true), adjacentKeyFrame(layer, 5, -1), adjacentKeyFrame(layer, 5, 1)]).toEqual([2, 8, 4, 6]);
  });

  it('refuses a blank key inside the span', () => {
    const project = symbolTimeline();
    const text = JSON.stringify(project);
    expect(() => insertKeyframe(project, 'l', 5, 'blank', undefined, { symbolId: 'sym' })).toThrow('Remove the tween before inserting a blank key inside it.');
    expect(JSON.stringify(project)).toBe(text);
  });
});

describe('inserting a frame inside a live tween', () => {
  it('lengthens the tween by one frame and moves the tweens after it', () => {
    const base = timelineProject([{ id: 'l', keys: { 0: [rectangle('a', { x: 0 })], 10: [rectangle('a', { x: 100 })], 20: [rectangle('a', { x: 0 })] } }]);
    const project = freezeDocument({
      ...base,
      layers: [{ ...base.layers[0], liveMotionSpans: [{ id: 'one', start: 0, end: 10, ease: 'linear' as const, xKeys: [{ offset: 7, value: 30 }] }, { id: 'two', start: 10, end: 20, ease: 'linear' as const }] }],
    });
    const next = insertKeyframe(project, 'l', 5, 'frame');
    expect(next.duration).toBe(49);
    expect(next.layers[0].keys.map((key) => key.frame)).toEqual([0, 11, 21]);
    expect(next.layers[0].liveMotionSpans!.map((span) => [span.id, span.start, span.end, span.xKeys?.[0].offset])).toEqual([
      ['one', 0, 11, 8],
      ['two', 11, 21, undefined],
    ]);
  });
});

describe('a key in the held frames after a remembered tween', () => {
  it.each<[string, 'movie' | 'loop', string]>([
    ['movie clips', 'movie', 'movies'],
    ['graphic symbols', 'loop', 'graphics'],
  ])('continues it with a linear live tween whose symbol continuity follows the key holding %s', (_name, mode, continuity) => {
    const instance = (x: number) => ({ ...rectangle('i', { x }), kind: 'symbol' as const, symbolId: 'm', symbolPlayback: { mode, firstFrame: 0 } });
    const project = cloneJson({
      ...timelineProject([{ id: 'l', keys: { 0: [instance(0)], 4: [instance(40)] } }]),
      symbols: [{ id: 'm', name: 'Spinner', width: 10, height: 10, shapes: [rectangle('s')], timeline: { duration: 5, keys: [] } }],
    }) as Project;
    createRememberedMotion(project, ['l'], 0, 4, 'in');
    const next = insertKeyframe(freezeDocument(project), 'l', 8, 'key');
    expect(next.layers[0].liveMotionSpans!.map((span) => [span.start, span.end, span.ease, span.symbolContinuity])).toEqual([[4, 8, 'linear', continuity]]);
  });
});
