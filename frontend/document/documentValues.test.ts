import { describe, expect, it } from 'vitest';
import { freezeDocument, jsonText, keepsJsonText, sameJsonText, unsharedBytes } from './documentValues';
import { symbolsProject } from './fixtures/fixtures';

const deep = (depth: number): unknown => (depth === 0 ? { leaf: [1, 'é'] } : { [`k${depth}`]: [deep(depth - 1), null] });

describe('document values', () => {
  it.each([
    ['fields JSON leaves out', { a: undefined, b: () => 1, c: 1 }],
    ['array items JSON writes as null', [undefined, Number.NaN, Infinity, -0, () => 1]],
    ['texts that need escapes', { 'quote"key': 'line\nbreak \u2028 é \ud800' }],
    ['records deeper than the remembered ones', deep(9)],
    ['a whole document', symbolsProject()],
  ])('writes the same text as JSON.stringify: %s', (_name, value) => {
    const expected = JSON.stringify(value);
    expect(jsonText(freezeDocument(value))).toBe(expected);
    expect(jsonText(freezeDocument(value))).toBe(expected);
  });

  it.each([
    [{ a: 1, b: 2 }, { b: 2, a: 1 }, false],
    [{ a: 0 }, { a: -0 }, true],
    [{ a: 1, b: undefined }, { a: 1 }, true],
    [[1, undefined], [1, null], true],
    [{ a: [1, { b: 'x' }] }, { a: [1, { b: 'y' }] }, false],
    [{ a: '1' }, { a: 1 }, false],
  ])('compares %j and %j by their JSON text', (a, b, same) => {
    expect(sameJsonText(a, b)).toBe(same);
    expect(JSON.stringify(a) === JSON.stringify(b)).toBe(same);
  });

  it('weighs only the records of the old value that the new one does not hold', () => {
    const shared = { points: [{ x: 1, y: 2 }] };
    const before = freezeDocument({ name: 'é', shapes: [shared, { id: 'gone' }] });
    const after = freezeDocument({ name: 'é', shapes: [shared], moved: before.shapes[1] });
    // Only the record and the list that changed count: their own syntax, not the shared shape.
    const utf8 = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
    expect(unsharedBytes(before, after)).toBe(utf8(before) - utf8(shared) - utf8(before.shapes[1]));
    expect(unsharedBytes(before, before)).toBe(0);
    expect(unsharedBytes(before, JSON.parse(JSON.stringify(before)))).toBe(utf8(before));
  });

  const key = (frame: number) => ({ frame, shapes: [{ id: `s${frame}`, points: [{ x: frame, y: 0 }] }] });
  const keys = Array.from({ length: 40 }, (_, frame) => key(frame));
  const utf8 = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).length;
  const sum = (values: unknown[]) => values.reduce<number>((total, value) => total + utf8(value), 0);
  it.each<[string, unknown[], unknown[]]>([
    ['a key inserted in the middle', [...keys.slice(0, 7), key(100), ...keys.slice(7)], keys],
    ['keys inserted at the start and at the end', [key(100), ...keys, key(101)], keys],
    ['a key removed from the middle', [...keys.slice(0, 7), ...keys.slice(8)], [...keys.slice(0, 7), ...keys.slice(8)]],
    ['the first key removed', keys.slice(1), keys.slice(1)],
    ['the same key twice', [...keys.slice(0, 3), keys[2], ...keys.slice(3)], keys],
    ['twenty keys inserted', [...keys.slice(0, 5), ...Array.from({ length: 20 }, (_, i) => key(100 + i)), ...keys.slice(5)], keys],
  ])('weighs a list with %s as the records it no longer holds', (_case, after, held) => {
    const before = freezeDocument({ keys });
    expect(unsharedBytes(before, freezeDocument({ keys: after }))).toBe(utf8(before) - sum(held));
  });

  it('weighs a key replaced by two in a longer list without the shapes the first of them took over', () => {
    const before = freezeDocument({ keys });
    const taken = { frame: 7, shapes: keys[7].shapes };
    const after = freezeDocument({ keys: [...keys.slice(0, 7), taken, key(100), ...keys.slice(8)] });
    expect(unsharedBytes(before, after)).toBe(utf8(before) - sum([...keys.slice(0, 7), ...keys.slice(8)]) - utf8(keys[7].shapes));
  });

  it.each<[string, () => { now: object; before: object }, boolean]>([
    [
      'the same frozen document',
      () => {
        const doc = freezeDocument({ name: 'a', layers: [{ id: 'l' }] });
        return { now: doc, before: doc };
      },
      true,
    ],
    ['another record with the same text', () => ({ now: { name: 'a', layers: [{ id: 'l' }] }, before: freezeDocument({ name: 'a', layers: [{ id: 'l' }] }) }), true],
    ['another record with another text', () => ({ now: { name: 'b', layers: [{ id: 'l' }] }, before: freezeDocument({ name: 'a', layers: [{ id: 'l' }] }) }), false],
    [
      'the same record changed inside since',
      () => {
        const doc = { name: 'a', layers: [{ id: 'l' }] };
        Object.freeze(doc);
        doc.layers[0].id = 'moved';
        return { now: doc, before: doc };
      },
      false,
    ],
  ])('keeps the text of the document read before: %s', (_name, make, kept) => {
    const { now, before } = make();
    expect(keepsJsonText(now, before, JSON.stringify({ name: 'a', layers: [{ id: 'l' }] }))).toBe(kept);
  });
});
