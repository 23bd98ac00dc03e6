import { describe, expect, it } from 'vitest';
import { holdsBlendKeys } from './blendKeys';

/** Freezes a value and everything in it, as the editor's documents are. */
function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

/** What the whole saved document tells. */
const written = (value: unknown) => {
  const text = JSON.stringify(value);
  return text.includes('"blendMode":') || text.includes('"instanceBlend":');
};

describe('blend keys in a document', () => {
  const shape = { id: 's', kind: 'text', text: { content: 'a "blendMode": mention in the text' } };
  it.each([
    ['no blend key', { layers: [{ id: 'a', shapes: [shape] }] }, false],
    ['a layer blend mode', { layers: [{ id: 'a', blendMode: 'multiply', shapes: [shape] }] }, true],
    ['an instance blend deep in a symbol', { symbols: [{ layers: [{ keys: [{ shapes: [{ instanceBlend: 'screen' }] }] }] }] }, true],
    ['a blend key set to nothing', { layers: [{ id: 'a', blendMode: undefined }] }, false],
    ['a blend key set to null', { layers: [{ id: 'a', blendMode: null }] }, true],
    ['a value with its own saved form', { when: { toJSON: () => ({ blendMode: 'add' }) } }, true],
  ])('%s', (_name, document, expected) => {
    expect(holdsBlendKeys(document)).toBe(expected);
    expect(written(document)).toBe(expected);
  });

  it('answers for a new version of a document that shares the records of the one before', () => {
    const layer = deepFreeze({ id: 'b', shapes: [{ ...shape }] });
    const before = deepFreeze({ layers: [{ id: 'a', shapes: [{ ...shape }] }, layer] });
    expect(holdsBlendKeys(before)).toBe(false);
    const after = deepFreeze({ layers: [{ ...before.layers[0], blendMode: 'multiply' }, layer] });
    expect(holdsBlendKeys(after)).toBe(true);
    expect(holdsBlendKeys({ layers: [before.layers[0], layer] })).toBe(false);
  });

  it('looks again through a record that was changed in place', () => {
    const layer: { id: string; blendMode?: string } = { id: 'a' };
    const document = { layers: [layer] };
    expect(holdsBlendKeys(document)).toBe(false);
    layer.blendMode = 'multiply';
    expect(holdsBlendKeys(document)).toBe(true);
  });
});
