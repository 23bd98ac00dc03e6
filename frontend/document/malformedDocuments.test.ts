import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle, symbolsProject } from './fixtures/fixtures';
import { upgradeProject } from './upgradeProject';
import { MAX_DOCUMENT_DEPTH, validateProject } from './validateProject';
import { seededRandom } from '../base/seededRandom';

type Doc = Record<string, any>;

/** A plain Error whose message is one of the validator's sentences, never a runtime fault. */
function expectSentence(error: unknown): void {
  expect(error).toBeInstanceOf(Error);
  expect((error as Error).constructor).toBe(Error);
  expect((error as Error).message).toMatch(/^(Invalid project: [a-z0-9][^\n]*|[A-Z][^\n]*\.)$/);
}

/** The error each loader throws for the document, or null when it loads. */
function outcomes(make: () => unknown): (unknown | null)[] {
  return [validateProject, upgradeProject].map((load) => {
    try {
      load(make());
      return null;
    } catch (error) {
      return error;
    }
  });
}

/** Minimal document whose first layer has a live span between two nonempty keys. */
function liveProject(): Doc {
  const project = minimalProject() as unknown as Doc;
  project.layers[0].keys[1].shapes = [rectangle('rect-1')];
  project.layers[0].liveMotionSpans = [{ id: 'live', start: 0, end: 10, ease: 'linear' }];
  return project;
}

function symbolLayerKeys(keys: unknown): () => Doc {
  return () => {
    const project = symbolsProject() as unknown as Doc;
    project.symbols[0].timeline.layers[0].keys = keys;
    return project;
  };
}

/** JSON text of a document with a value nested `depth` lists deep, parsed as a loader would receive it. */
function deepDocument(depth: number): Doc {
  const text = JSON.stringify(minimalProject()).replace(/}$/, `,"extra":${'['.repeat(depth)}0${']'.repeat(depth)}}`);
  return JSON.parse(text) as Doc;
}

describe('malformed documents are refused with a sentence', () => {
  it('the live-span fixture itself loads', () => {
    expect(outcomes(liveProject)).toEqual([null, null]);
    expect(outcomes(() => deepDocument(MAX_DOCUMENT_DEPTH - 8))).toEqual([null, null]);
  });

  const cases: [name: string, make: () => unknown, sentence: string][] = [
    ['a symbol layer whose keys are a string', symbolLayerKeys('keys'), 'Invalid project: initial keyframe'],
    ['a symbol layer whose keys are a number', symbolLayerKeys(7), 'Invalid project: initial keyframe'],
    ['a symbol layer whose first key has no shapes', symbolLayerKeys([{ frame: 0 }]), 'Invalid project: shapes'],
    ['opacity bindings that are a number beside a live span', () => ({ ...liveProject(), opacityBindings: 5 }), 'Expected an array of opacity bindings.'],
    ['an opacity binding that is null beside a live span', () => ({ ...liveProject(), opacityBindings: [null] }), 'Invalid opacity binding.'],
    ['a live span on a layer without keys', () => {
      const project = liveProject();
      delete project.layers[0].keys;
      return project;
    }, 'Invalid project: initial keyframe'],
    ['a live span over a key whose shapes are 1e308', () => {
      const project = liveProject();
      project.layers[0].keys[0].shapes = 1e308;
      return project;
    }, 'Invalid project: shapes'],
    ['a value nested 5,000 lists deep', () => deepDocument(5000), 'Invalid project: nesting deeper than 256 levels'],
    ['a legacy document nested 100,000 lists deep', () => ({ ...deepDocument(100_000), schemaVersion: 20 }), 'Invalid project: nesting deeper than 256 levels'],
  ];
  it.each(cases)('%s', (_name, make, sentence) => {
    for (const error of outcomes(make)) {
      expectSentence(error);
      expect((error as Error).message).toBe(sentence);
    }
  });
});

/** Every container in the document down to 40 levels with the keys it holds. */
function slots(value: unknown, found: [Doc, string][] = [], depth = 0): [Doc, string][] {
  if (typeof value !== 'object' || value === null || depth > 40) return found;
  for (const key of Object.keys(value)) {
    found.push([value as Doc, key]);
    slots((value as Doc)[key], found, depth + 1);
  }
  return found;
}

describe('fuzzed documents answer a sentence or load', () => {
  it('a fixed-seed run of mutated fixtures never throws anything but a validation sentence', () => {
    const random = seededRandom(0x7a51);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
    const nest = (depth: number): unknown => JSON.parse(`${'['.repeat(depth)}0${']'.repeat(depth)}`);
    const replacements: (() => unknown)[] = [
      () => 'text',
      () => '',
      () => 0,
      () => -1,
      () => 1e308,
      () => 0.5,
      () => null,
      () => true,
      () => [],
      () => [{ frame: 0 }],
      () => [null],
      () => ({}),
      () => ({ frame: 0, shapes: 'x' }),
      () => nest(20),
      () => nest(3000),
    ];
    const bases = [minimalProject, symbolsProject, liveProject];
    let loaded = 0;
    let refused = 0;
    for (let round = 0; round < 400; round += 1) {
      const document = pick(bases)() as unknown as Doc;
      const mutations = 1 + Math.floor(random() * 3);
      for (let step = 0; step < mutations; step += 1) {
        const [owner, key] = pick(slots(document));
        if (random() < 0.25) {
          if (Array.isArray(owner)) owner.splice(Number(key), 1);
          else delete owner[key];
        } else {
          owner[key] = pick(replacements)();
        }
      }
      if (random() < 0.2) document.schemaVersion = pick([20, 30, 38, 47, 53, 58]);
      for (const error of outcomes(() => document)) {
        if (error === null) {
          loaded += 1;
          continue;
        }
        refused += 1;
        try {
          expectSentence(error);
        } catch (failure) {
          throw new Error(`round ${round}: ${(error as Error).stack}`, { cause: failure });
        }
      }
    }
    expect(refused).toBeGreaterThan(400);
    expect(loaded).toBeGreaterThan(0);
  });
});
