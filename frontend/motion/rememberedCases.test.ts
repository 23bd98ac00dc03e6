import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionEasing } from '../document/easing';
import type { Project } from '../document/records';
import cases from './fixtures/rememberedCases.json';
import { reverseRememberedChain } from './rememberedChainReversal';
import { createRememberedMotion } from './rememberedMotion';
import type { GenerationRecipe } from './motionGeneration';
import { reverseRememberedMotion } from './rememberedReversal';
import { splitRememberedMotion } from './rememberedSplit';

interface Case {
  name: string;
  keys: [number, number, number][];
  duration: number;
  create: { start: number; end: number; ease: MotionEasing; recipe: GenerationRecipe }[];
  edit?: { frame: number; x: number };
  operation: { reverse?: [number, number]; chain?: [number, number]; split?: [number, number, number]; preserve?: boolean };
  spans: { start: number; end: number; ease: MotionEasing }[];
  expected: Record<string, { x: number; rotation?: number }>;
}

function documentOf(entry: Case): Project {
  const document = minimalProject();
  document.duration = entry.duration;
  document.layers[1] = {
    id: 'track',
    name: 'Track',
    visible: true,
    locked: false,
    keys: entry.keys.map(([frame, x, rotation]) => ({ frame, shapes: [rectangle('a', { x, rotation, width: 20 })] })),
  };
  return document;
}

describe('remembered motion fixture cases', () => {
  it.each((cases as unknown as Case[]).map((entry) => [entry.name, entry] as const))('%s', (_name, entry) => {
    const document = documentOf(entry);
    for (const span of entry.create) createRememberedMotion(document, ['track'], span.start, span.end, span.ease, span.recipe);
    const layer = document.layers[1];
    if (entry.edit) layer.keys.find((key) => key.frame === entry.edit!.frame)!.shapes[0].x = entry.edit.x;
    const { reverse, chain, split, preserve } = entry.operation;
    if (reverse) reverseRememberedMotion(document, ['track'], ...reverse);
    if (chain) reverseRememberedChain(document, ['track'], ...chain);
    if (split) splitRememberedMotion(document, ['track'], ...split, preserve === true);
    const spans = document.layers[1].motionSpans!;
    expect(spans.map(({ start, end }) => ({ start, end }))).toEqual(entry.spans.map(({ start, end }) => ({ start, end })));
    spans.forEach((span, index) => {
      const ease = entry.spans[index].ease;
      if (typeof ease === 'string') expect(span.ease).toBe(ease);
      else for (const name of ['x1', 'y1', 'x2', 'y2'] as const) expect((span.ease as unknown as Record<string, number>)[name]).toBeCloseTo(ease[name], 12);
    });
    const keys = document.layers[1].keys;
    expect(keys.map((key) => String(key.frame))).toEqual(Object.keys(entry.expected).sort((a, b) => Number(a) - Number(b)));
    for (const key of keys) {
      const expected = entry.expected[String(key.frame)];
      expect(key.shapes[0].x).toBeCloseTo(expected.x, 9);
      if (expected.rotation !== undefined) expect(key.shapes[0].rotation).toBeCloseTo(expected.rotation, 9);
    }
  });
});
