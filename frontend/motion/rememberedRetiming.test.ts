import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Layer, LayerKey, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import cases from './fixtures/chainRetimingCases.json';
import { createRememberedMotion, refreshRememberedMotion } from './rememberedMotion';
import { exchangeRememberedChains, moveRememberedChain, parseSpanFrameCounts, retimeRememberedChain } from './rememberedRetiming';

type KeyRow = (number | string | null)[];

/** A key per row [frame, x or null for a blank key, shape id?]. */
const keysOf = (rows: KeyRow[], id: string): LayerKey[] =>
  rows.map(([frame, x, shapeId]) => ({ frame: frame as number, shapes: x === null ? [] : [rectangle((shapeId as string) ?? id, { x: x as number })] }));

const layer = (id: string, rows: KeyRow[], shapeId: string): Layer => ({ id, name: id, visible: true, locked: false, keys: keysOf(rows, shapeId) });
/** Rows of [frame, x] with x to a millionth: interpolation may leave the last bit of a double. */
const rowsOf = (target: Layer) => target.keys.map((key) => [key.frame, key.shapes[0] ? Math.round(key.shapes[0].x * 1e6) / 1e6 : null]);
const spansOf = (target: Layer) => (target.motionSpans ?? []).map((span) => [span.start, span.end]);

function documentFor(entry: { track: KeyRow[]; other?: KeyRow[]; spans: number[][]; otherSpans?: number[][] }): Project {
  const document = minimalProject();
  document.layers = [layer('track', entry.track, 'a'), ...(entry.other ? [layer('other', entry.other, 'b')] : [])];
  for (const [start, end] of entry.spans) createRememberedMotion(document, ['track'], start, end, 'linear');
  for (const [start, end] of entry.otherSpans ?? []) createRememberedMotion(document, ['other'], start, end, 'linear');
  return document;
}

function run(document: Project, command: (string | number | boolean | number[])[]): void {
  const [kind, first, last, third, fourth, fifth] = command as [string, number, number, number, unknown, unknown];
  if (kind === 'retime') retimeRememberedChain(document, ['track'], first, last, third, fourth as boolean, fifth as number[] | undefined);
  else if (kind === 'move') moveRememberedChain(document, ['track'], first, last, third, fourth as string | undefined);
  else exchangeRememberedChains(document, ['track'], first, last, third, fourth as string | undefined);
}

describe('retiming, moving and exchanging remembered chains', () => {
  it.each(cases.map((entry) => [entry.name, entry] as const))('%s', (_name, entry) => {
    const document = documentFor(entry);
    const before = JSON.stringify(document.layers);
    if ('error' in entry) {
      expect(() => run(document, entry.command)).toThrow(entry.error);
      expect(JSON.stringify(document.layers)).toBe(before);
      return;
    }
    run(document, entry.command);
    const expected = entry.expected!;
    expect(rowsOf(document.layers[0])).toEqual(expected.track);
    expect(spansOf(document.layers[0])).toEqual(expected.spans);
    if ('other' in expected) {
      expect(rowsOf(document.layers[1])).toEqual(expected.other);
      expect(spansOf(document.layers[1])).toEqual(expected.otherSpans);
    }
    expect(() => validateProject(document)).not.toThrow();
    // Every span written is again exactly what its recipe generates at its new place.
    for (const target of document.layers) {
      for (const span of target.motionSpans ?? []) expect(() => refreshRememberedMotion(document, [target.id], span.start, span.end)).not.toThrow();
    }
  });

  it('scales channel key offsets with the span and keeps their interval eases', () => {
    const document = documentFor({ track: [[0, 0], [10, 100]], spans: [[0, 10]] });
    const span = document.layers[0].motionSpans![0];
    span.xKeys = [{ offset: 5, value: 300 }];
    span.xKeyEases = ['in', 'out'];
    refreshRememberedMotion(document, ['track'], 0, 10);
    retimeRememberedChain(document, ['track'], 0, 10, 21);
    const retimed = document.layers[0].motionSpans![0];
    expect(retimed).toMatchObject({ start: 0, end: 20, xKeys: [{ offset: 10, value: 300 }], xKeyEases: ['in', 'out'] });
    expect(document.layers[0].keys.find((key) => key.frame === 10)!.shapes[0].x).toBe(300);
  });

  it('refuses a chain whose generated keys were edited, writing nothing', () => {
    const document = documentFor({ track: [[0, 0], [4, 40], [5, null]], spans: [[0, 4]] });
    document.layers[0].keys[2].shapes[0].x = 999;
    const before = JSON.stringify(document.layers);
    expect(() => retimeRememberedChain(document, ['track'], 0, 4, 9, true)).toThrow('Generated keys changed; detach the span to preserve those edits.');
    expect(() => moveRememberedChain(document, ['track'], 0, 4, 10)).toThrow('Generated keys changed; detach the span to preserve those edits.');
    expect(JSON.stringify(document.layers)).toBe(before);
  });

  it.each<[string, string | number[] | undefined]>([
    ['', undefined],
    [' 5, 9 ', [5, 9]],
    ['5,2', 'Span frame counts must be comma-separated integers of at least three.'],
    ['5;9', 'Span frame counts must be comma-separated integers of at least three.'],
  ])('reads the span counts %j', (text, expected) => {
    if (typeof expected === 'string') expect(() => parseSpanFrameCounts(text)).toThrow(expected);
    else expect(parseSpanFrameCounts(text)).toEqual(expected);
  });

  it.each<[string, () => void, string]>([
    ['a count below three', () => retimeRememberedChain(documentFor({ track: [[0, 0], [4, 40]], spans: [[0, 4]] }), ['track'], 0, 4, 0, false, [2]), 'Each span frame count must be an integer of at least three.'],
    ['a move past the timeline', () => moveRememberedChain(documentFor({ track: [[0, 0], [4, 40]], spans: [[0, 4]] }), ['track'], 0, 4, 45), 'Move the complete remembered span within the existing timeline.'],
    ['a cross-track move of two tracks', () => {
      const document = documentFor({ track: [[0, 0], [4, 40]], other: [[0, null]], spans: [[0, 4]] });
      moveRememberedChain(document, ['track', 'other'], 0, 4, 10, 'other');
    }, 'Choose one source track for a cross-track move.'],
    ['a move onto a locked layer', () => {
      const document = documentFor({ track: [[0, 0], [4, 40]], other: [[0, null]], spans: [[0, 4]] });
      document.layers[1].locked = true;
      moveRememberedChain(document, ['track'], 0, 4, 10, 'other');
    }, 'Choose a visible, unlocked destination track.'],
    ['a move onto a layer of the other drawing mode', () => {
      const document = documentFor({ track: [[0, 0], [4, 40]], other: [[0, null]], spans: [[0, 4]] });
      document.layers[1].drawingMode = 'object';
      moveRememberedChain(document, ['track'], 0, 4, 10, 'other');
    }, 'Source and destination must use the same drawing mode.'],
  ])('refuses %s', (_name, action, message) => {
    expect(action).toThrow(message);
  });
});
