import { describe, expect, it } from 'vitest';
import { applyTextInput, cloneState, createText, readTextInput, readTextValues } from './scriptRuntime';

const sparse = [1, , 3]; // eslint-disable-line no-sparse-arrays
const cyclic: Record<string, unknown> = { a: 1 };
cyclic.self = cyclic;
const deep = (levels: number): unknown => (levels === 0 ? 1 : { next: deep(levels - 1) });
const withAccessor = Object.defineProperty({}, 'x', { get: () => 1, enumerable: true });
const hidden = Object.defineProperty({}, 'x', { value: 1, enumerable: false });

describe('script state copies', () => {
  it.each([
    ['an array root', [], 'Script state root must be an object.'],
    ['a text root', 'state', 'Script state root must be an object.'],
    ['a property set to undefined', { a: undefined }, 'Script state must be acyclic JSON.'],
    ['a function', { a: () => 1 }, 'Script state must be acyclic JSON.'],
    ['a big integer', { a: 1n }, 'Script state must be acyclic JSON.'],
    ['a cycle', cyclic, 'Script state must be acyclic JSON.'],
    ['NaN', { a: NaN }, 'Script state numbers must be finite.'],
    ['Infinity inside an array', { a: [Infinity] }, 'Script state numbers must be finite.'],
    ['a sparse array', { a: sparse }, 'Script state arrays must be dense.'],
    ['an array with a named property', { a: Object.assign([1], { extra: 2 }) }, 'Script state arrays must be dense.'],
    ['a date', { a: new Date(0) }, 'Script state must contain plain objects.'],
    ['a map', { a: new Map() }, 'Script state must contain plain objects.'],
    ['a constructor key', JSON.parse('{"constructor": 1}'), 'Unsupported script state key.'],
    ['a __proto__ key', JSON.parse('{"__proto__": 1}'), 'Unsupported script state key.'],
    ['a symbol key', { [Symbol('s')]: 1 }, 'Unsupported script state key.'],
    ['an accessor', { a: withAccessor }, 'Script state accessors are unsupported.'],
    ['a hidden property', { a: hidden }, 'Script state accessors are unsupported.'],
    ['33 levels of nesting', deep(33), 'Script state exceeds structural limits.'],
    ['10,001 values', { a: Array.from({ length: 10_000 }, () => 0) }, 'Script state exceeds structural limits.'],
  ])('refuses %s', (_, value, message) => {
    expect(() => cloneState(value)).toThrow(message);
  });

  it('copies 32 levels, shared subtrees and negative zero into objects without prototype', () => {
    const shared = { n: -0 };
    const copy = cloneState({ deep: deep(31), left: shared, right: shared, list: [true, null, 'x'] }) as Record<string, any>;
    expect(Object.getPrototypeOf(copy)).toBe(null);
    expect(Object.getPrototypeOf(copy.left)).toBe(null);
    expect(Object.is(copy.left.n, 0)).toBe(true);
    expect(copy.left).not.toBe(copy.right);
    expect(JSON.stringify(copy.list)).toBe('[true,null,"x"]');
  });

  it('accepts exactly 65,536 approximated bytes and refuses one more', () => {
    // {"a":"…"} costs 2 for the braces, 4 for the key and colon and the text's length + 2.
    expect(JSON.stringify(cloneState({ a: 'x'.repeat(65_528) })).length).toBe(65_536);
    expect(() => cloneState({ a: 'x'.repeat(65_529) })).toThrow('Script state exceeds 64 KiB.');
  });

  it.each([
    ['an escaped quote', '"', 4],
    ['a control character', '\u0001', 8],
    ['a two-byte character', 'é', 4],
    ['a three-byte character', '€', 5],
    ['a surrogate pair', '😀', 6],
    ['a lone surrogate', '\ud800', 8],
  ])('counts %s as its JSON bytes', (_, text, cost) => {
    const fits = 65_536 - 6 - cost + 2;
    expect(() => cloneState({ a: text + 'x'.repeat(fits - 2) })).not.toThrow();
    expect(() => cloneState({ a: text + 'x'.repeat(fits - 1) })).toThrow('Script state exceeds 64 KiB.');
  });
});

describe('dynamic text', () => {
  it('stores the text under its binding and instance key', () => {
    const state = cloneState({});
    const text = createText(state);
    text.set('score', '100');
    text.setForInstance('player one', 'label', 'Ready');
    expect({ ...(state.$tavrinText as object) }).toEqual({ score: '100', '["player one","label"]': 'Ready' });
    expect(readTextValues(state)).toEqual({ score: '100', '["player one","label"]': 'Ready' });
  });

  it.each([
    ['a binding that begins with a digit', (text: ReturnType<typeof createText>) => text.set('1score', 'x'), 'Dynamic text needs a valid binding.'],
    ['the binding constructor', (text: ReturnType<typeof createText>) => text.set('constructor', 'x'), 'Dynamic text needs a valid binding.'],
    ['a blank instance name', (text: ReturnType<typeof createText>) => text.setForInstance('  ', 'score', 'x'), 'Dynamic text needs a valid instance name and binding.'],
    ['10,001 code units', (text: ReturnType<typeof createText>) => text.set('score', 'x'.repeat(10_001)), 'Dynamic text needs at most 10,000 text code units.'],
    ['a number as content', (text: ReturnType<typeof createText>) => text.set('score', 100 as never), 'Dynamic text needs at most 10,000 text code units.'],
  ])('refuses %s', (_, write, message) => {
    expect(() => write(createText(cloneState({})))).toThrow(message);
  });

  it('refuses a text record the script replaced with an array', () => {
    expect(() => createText(cloneState({ $tavrinText: [] })).set('score', '1')).toThrow('Invalid dynamic text state.');
  });

  it.each([
    [{ $tavrinText: [] }, 'Dynamic text values must be a plain record.'],
    [{ $tavrinText: { '1x': 'a' } }, 'Invalid dynamic text value.'],
    [{ $tavrinText: { '[ "a","b"]': 'a' } }, 'Invalid dynamic text value.'],
    [{ $tavrinText: { score: 1 } }, 'Invalid dynamic text value.'],
    [{ $tavrinText: Object.fromEntries(Array.from({ length: 7 }, (_, i) => [`b${i}`, 'é'.repeat(9_800)])) }, 'Dynamic text values exceed the script state budget.'],
  ])('checks text values after a dispatch (%#)', (state, message) => {
    expect(() => readTextValues(state as never)).toThrow(message);
  });

  it('counts an empty record as no text values', () => {
    expect(readTextValues(cloneState({ $tavrinText: {} }))).toBeUndefined();
  });
});

describe('text input', () => {
  const input = { binding: 'name', value: 'Ada', selectionStart: 3, selectionEnd: 3, selectionDirection: 'none' };
  it.each([
    [{ ...input, extra: 1 }, 'Unexpected input text data.'],
    [{ binding: 'name', value: 'Ada', selectionStart: 3, selectionEnd: 3 }, 'Input text requires explicit field data.'],
    [Object.defineProperty({ ...input }, 'value', { get: () => 'Ada', enumerable: true }), 'Input text requires explicit field data.'],
    [{ ...input, selectionEnd: 4 }, 'Invalid input text value or selection.'],
    [{ ...input, selectionStart: 2, selectionEnd: 1 }, 'Invalid input text value or selection.'],
    [{ ...input, selectionDirection: 'left' }, 'Invalid input text value or selection.'],
    [{ ...input, binding: '9' }, 'Invalid input text value or selection.'],
  ])('refuses a text input record (%#)', (record, message) => {
    expect(() => readTextInput(record)).toThrow(message);
  });

  it('writes the delivered value into a copy of the state', () => {
    const state = cloneState({ visits: 1 });
    const next = applyTextInput(state, readTextInput(input));
    expect(readTextValues(next)).toEqual({ name: 'Ada' });
    expect(state.$tavrinText).toBeUndefined();
  });
});
