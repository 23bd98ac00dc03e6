import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import { createRememberedMotion } from '../motion/rememberedMotion';
import { removeKeyframes } from './keyframes';
import { timelineProject } from './fixtures';

/**
 * Layer "l": rectangle "a" at x = 10 × frame on keys 0, 2, 6 and 10, with
 * remembered spans 2–6 and 6–10 (refreshed automatically unless `auto` is
 * false, the second with `secondEase`).
 */
function remembered(auto = true, secondEase: MotionEasing = 'linear', rotation?: { direction: 'clockwise'; turns: number }): Project {
  const at = (frame: number) => [rectangle('a', { x: frame * 10 })];
  const project = cloneJson(timelineProject([{ id: 'l', keys: { 0: at(0), 2: at(2), 6: at(6), 10: at(10) } }]));
  createRememberedMotion(project, ['l'], 2, 6, 'linear', rotation ? { rotation } : {});
  createRememberedMotion(project, ['l'], 6, 10, secondEase);
  for (const span of project.layers[0].motionSpans!) if (auto) span.autoRefresh = true;
  project.symbols = [{ id: 'sym', name: 'Walker', width: 10, height: 10, shapes: [rectangle('s')] }];
  return freezeDocument(project);
}

/** Layer "l": rectangle "a" moving right by 10 per frame over live tweens 0–5 and 5–10. */
function live(second: Partial<LiveMotionSpan> = {}, lastShape = 'a'): Project {
  const project = timelineProject([{ id: 'l', keys: { 0: [rectangle('a', { x: 0 })], 5: [rectangle('a', { x: 50 })], 10: [rectangle(lastShape, { x: 100 })] } }]);
  return freezeDocument({
    ...project,
    layers: [{ ...project.layers[0], liveMotionSpans: [{ id: 'first', start: 0, end: 5, ease: 'linear' }, { id: 'second', start: 5, end: 10, ease: 'linear', ...second }] }],
  });
}

const spans = (project: Project) => [...(project.layers[0].motionSpans ?? []), ...(project.layers[0].liveMotionSpans ?? [])].map((span) => [span.start, span.end]);
const xs = (project: Project) => project.layers[0].keys.map((key) => [key.frame, Math.round(key.shapes[0].x * 1e9) / 1e9]);

function unchanged(project: Project, run: (project: Project) => unknown, message: string) {
  const text = JSON.stringify(project);
  expect(() => run(project)).toThrow(message);
  expect(JSON.stringify(project)).toBe(text);
}

function editedAt(project: Project, frame: number): Project {
  const copy = cloneJson(project);
  copy.layers[0].keys.find((key) => key.frame === frame)!.shapes[0].x += 1;
  return freezeDocument(copy);
}

describe('removing keyframes joins the tweens they connect', () => {
  it.each<[string, number, number, [number, number][]]>([
    ['the key two automatic spans share', 6, 6, [[2, 10]]],
    ['the start key of an automatic span, from the key before it', 2, 2, [[0, 6], [6, 10]]],
  ])('regenerates one remembered span across %s', (_name, start, end, expected) => {
    const project = remembered();
    const next = removeKeyframes(project, ['l'], start, end);
    expect(spans(next)).toEqual(expected);
    // The joined span keeps the first span's identity, stays automatic and regenerates every frame between its keys.
    const joined = next.layers[0].motionSpans![0];
    expect(joined).toMatchObject({ id: project.layers[0].motionSpans![0].id, autoRefresh: true });
    expect(xs(next)).toEqual(Array.from({ length: 11 }, (_, frame) => [frame, frame * 10]).filter(([frame]) => frame !== 1 || start === 2));
  });

  it('joins two live tweens across their shared key into one that still samples', () => {
    const next = removeKeyframes(live(), ['l'], 5, 5);
    expect(next.layers[0].keys.map((key) => key.frame)).toEqual([0, 10]);
    expect(next.layers[0].liveMotionSpans).toEqual([{ id: 'first', start: 0, end: 10, ease: 'linear' }]);
  });

  it.each<[string, () => Project, number, string]>([
    ['a non-automatic span’s endpoint', () => remembered(false), 6, 'Select the complete tween before removing keyframes that belong to it.'],
    ['automatic spans with different eases', () => remembered(true, 'in'), 6, 'Match the settings of the neighboring tweens before clearing their shared key.'],
    ['automatic spans with a turning rotation', () => remembered(true, 'linear', { direction: 'clockwise', turns: 1 }), 6, 'Clear the custom path, matching, or channel keys before joining this tween.'],
    ['an automatic span whose generated key was edited', () => editedAt(remembered(), 4), 6, 'Refresh remembered motion before removing its generated keys.'],
    ['live tweens with different eases', () => live({ ease: 'in' }), 5, 'Match the settings of the neighboring tweens before clearing their shared key.'],
    ['live tweens with channel keys', () => live({ xKeys: [{ offset: 2, value: 30 }] } as Partial<LiveMotionSpan>), 5, 'Clear the custom path, matching, or channel keys before joining this tween.'],
    ['live tweens whose outer keys hold other artwork', () => live({}, 'b'), 5, 'Select the complete tween before removing keyframes that belong to it.'],
  ])('refuses to join across %s', (_name, make, frame, message) => unchanged(make(), (p) => removeKeyframes(p, ['l'], frame, frame), message));

  it('removes a span lying inside the range after checking its generated keys', () => {
    const next = removeKeyframes(remembered(false), ['l'], 1, 10);
    expect(spans(next)).toEqual([]);
    expect(xs(next)).toEqual([[0, 0]]);
    unchanged(editedAt(remembered(false), 8), (p) => removeKeyframes(p, ['l'], 1, 10), 'Refresh remembered motion before removing its generated keys.');
  });
});

describe('removing keyframes of a symbol timeline', () => {
  it('leaves the generated keys of automatic spans and refuses an unknown symbol', () => {
    const project = remembered();
    expect(JSON.stringify(removeKeyframes(project, ['l'], 3, 5, { symbolId: 'sym' }))).toBe(JSON.stringify(project));
    unchanged(project, (p) => removeKeyframes(p, ['l'], 3, 5), 'Select the complete tween before removing keyframes that belong to it.');
    unchanged(project, (p) => removeKeyframes(p, ['l'], 6, 6, { symbolId: 'gone' }), 'The original symbol is missing.');
    expect(spans(removeKeyframes(project, ['l'], 3, 7, { symbolId: 'sym' }))).toEqual([[2, 10]]);
  });
});
