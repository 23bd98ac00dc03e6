import { describe, expect, it } from 'vitest';
import { contentKey, contentWitness, matchesContent } from './contentKeys';
import { cloneJson, contentStamp, freezeSnapshot, freezeSnapshotList } from './plainData';

const numbers = (count: number) => Array.from({ length: count }, (_, index) => index);
const shapes = (key: number) => Array.from({ length: 40 }, (_, index) => ({ id: `s${key}-${index}`, x: index, y: 2 * index, note: 'n'.repeat(30) }));

type Document = { name: string; layers: { id: string; keys: { frame: number; shapes: ReturnType<typeof shapes> }[]; spans?: { id: string; path: { x: number; y: number } }[] }[] };

function document(): Document {
  return freezeSnapshot({
    name: 'Doc',
    layers: [
      { id: 'a', keys: [{ frame: 0, shapes: shapes(0) }, { frame: 5, shapes: shapes(1) }], spans: [{ id: 'span', path: { x: 0, y: -60 } }] },
      { id: 'b', keys: [{ frame: 0, shapes: shapes(2) }] },
    ],
  });
}

/** The document with its first layer replaced by the edit's result; every other record is shared. */
const withFirstLayer = (source: Document, edit: (layer: Document['layers'][number]) => Document['layers'][number]) =>
  freezeSnapshot({ ...source, layers: [edit(source.layers[0]), source.layers[1]] });

describe('contentKey', () => {
  it.each([
    ['equal records with their fields in another order', { a: 1, b: 2 }, { b: 2, a: 1 }],
    ['a number and its text', 1, '1'],
    ['null and undefined', null, undefined],
    ['an empty list and an empty record', [], {}],
    ['a list with a hole and one with undefined', [1, , 3], [1, undefined, 3]],
    ['a text that reads like a key and a nested list', ['#1'], [[]]],
    ['a field name with a colon and two fields', { 'a:["null"],"b"': null }, { a: null, b: null }],
    ['one list and the same list one level deeper', [1, 2], [[1, 2]]],
    ['equal data', { a: [true, null, 'x', { b: 1.5 }] }, { a: [true, null, 'x', { b: 1.5 }] }],
    ['a long text and the same long text', { a: 'x'.repeat(3000) }, { a: 'x'.repeat(3000) }],
    ['a long text and one differing in its last letter', { a: `${'x'.repeat(3000)}y` }, { a: `${'x'.repeat(3000)}z` }],
    ['a long list and the same list rebuilt', numbers(600), numbers(600)],
    ['a long list and one differing in its last item', numbers(600), [...numbers(599), 'x']],
    ['a long list and the list of its runs', numbers(512), [numbers(512).slice(0, 256), numbers(512).slice(256)]],
    ['a list one longer than a run and a run', numbers(257), numbers(256)],
    ['a long list and the same items one level deeper', numbers(300), [numbers(300)]],
  ])('is the same object exactly when the content stamps are equal: %s', (_name, a, b) => {
    expect(contentKey(a) === contentKey(b)).toBe(contentStamp(a) === contentStamp(b));
  });

  it.each([
    ['nothing: the same records rebuilt', (source: Document) => withFirstLayer(source, (layer) => cloneJson(layer)), false],
    ['nothing: a fresh copy of the whole document', (source: Document) => cloneJson(source), false],
    ['one shape moved', (source: Document) => withFirstLayer(source, (layer) => ({ ...layer, keys: [layer.keys[0], { ...layer.keys[1], shapes: layer.keys[1].shapes.map((shape, index) => (index === 7 ? { ...shape, x: 99 } : shape)) }] })), true],
    ['a span path moved', (source: Document) => withFirstLayer(source, (layer) => ({ ...layer, spans: [{ id: 'span', path: { x: 1, y: -60 } }] })), true],
    ['a span path rewritten with its fields swapped', (source: Document) => withFirstLayer(source, (layer) => ({ ...layer, spans: [{ id: 'span', path: { y: -60, x: 0 } }] })), true],
    ['a span removed', (source: Document) => withFirstLayer(source, ({ spans: _spans, ...layer }) => layer), true],
    ['two keys swapped', (source: Document) => withFirstLayer(source, (layer) => ({ ...layer, keys: [layer.keys[1], layer.keys[0]] })), true],
  ])('of a document changes when and only when a record changes: %s', (_name, edit, changes) => {
    const before = document();
    const after = edit(before);
    expect(contentKey(after) !== contentKey(before)).toBe(changes);
    expect(contentStamp(after) !== contentStamp(before)).toBe(changes);
    // The records the edit left alone keep their keys.
    expect(contentKey(after.layers[1])).toBe(contentKey(before.layers[1]));
  });

  it('gives a short record the same key whether it was first keyed alone or inside a list', () => {
    const shape = freezeSnapshot({ id: 's', x: 1, points: [] });
    const list = contentKey(freezeSnapshot([shape, shape]));
    expect(contentKey(shape)).toBe(contentKey({ id: 's', x: 1, points: [] }));
    expect(contentKey([{ ...shape }, cloneJson(shape)])).toBe(list);
    const alone = freezeSnapshot({ id: 't', x: 2, points: [] });
    const first = contentKey(alone);
    expect(contentKey([alone])).toBe(contentKey([{ id: 't', x: 2, points: [] }]));
    expect(contentKey(alone)).toBe(first);
  });

  it('keys an edited snapshot by reading only its new records', () => {
    const before = document();
    contentKey(before);
    let reads = 0;
    const counted = () =>
      new Proxy(
        { id: 'moved', x: 1, y: 2, note: '' },
        {
          getOwnPropertyDescriptor(target, key) {
            reads += 1;
            return Reflect.getOwnPropertyDescriptor(target, key);
          },
        },
      );
    contentKey(counted());
    const oneShape = reads;
    const shape = counted();
    const after = withFirstLayer(before, (layer) => ({ ...layer, keys: [layer.keys[0], { ...layer.keys[1], shapes: [...layer.keys[1].shapes.slice(0, 39), shape] }] }));
    reads = 0;
    contentKey(after);
    // The moved shape is read once; every other record is the earlier document's.
    expect(reads).toBe(oneShape);
    contentKey(after);
    expect(reads).toBe(oneShape);
    expect(contentKey(after)).toBe(contentKey(cloneJson(after)));
  });

  it('keys a long list made from a keyed one with a few items replaced as a fresh copy of it', () => {
    const before = freezeSnapshotList(Array.from({ length: 1000 }, (_, index) => freezeSnapshot({ id: `s${index}`, x: index })));
    contentKey(before);
    let list = before;
    for (const index of [0, 255, 256, 999]) {
      list = freezeSnapshotList(list.map((item, at) => (at === index ? { id: 'moved', x: index } : item)), list);
      expect(contentKey(list)).toBe(contentKey(cloneJson(list)));
      expect(contentKey(list)).not.toBe(contentKey(before));
    }
    // Putting the first items back gives the first list's key again.
    expect(contentKey(freezeSnapshotList(before, list))).toBe(contentKey(before));
  });

  it.each([
    ['a non-finite number', { a: [Infinity] }, 'Selection trajectories contain nonfinite original values.'],
    ['an accessor', Object.defineProperty({}, 'a', { get: () => 1, enumerable: true }), 'Selection trajectory ownership requires data fields.'],
    ['a function', { a: () => 1 }, 'Selection trajectories require serializable original data.'],
  ])('refuses %s with the content stamp sentence', (_name, value, message) => {
    expect(() => contentStamp(value)).toThrow(message);
    expect(() => contentKey(value)).toThrow(message);
  });

  it.each([
    ['a frozen document and itself', (source: Document) => source, false],
    ['a frozen document and a copy sharing its layers', (source: Document) => ({ ...source, layers: [...source.layers] }), false],
    ['a frozen document and a fresh copy of it', (source: Document) => cloneJson(source), false],
    ['a frozen document and a copy with one shape moved', (source: Document) => withFirstLayer(source, (layer) => ({ ...layer, keys: [layer.keys[0], { ...layer.keys[1], shapes: layer.keys[1].shapes.map((shape, index) => (index === 7 ? { ...shape, x: 99 } : shape)) }] })), true],
  ])('a witness of %s tells them apart exactly when their keys differ', (_name, edit, changes) => {
    const before = document();
    const witness = contentWitness(before);
    const after = edit(before);
    expect(matchesContent(after, witness)).toBe(!changes);
    expect(contentKey(after) !== contentKey(before)).toBe(changes);
  });

  it('a witness of a value that is not frozen sees it change', () => {
    const value = { frame: 0, shapes: [{ id: 's', x: 1 }] };
    const witness = contentWitness(value);
    expect(matchesContent(cloneJson(value), witness)).toBe(true);
    value.shapes[0].x = 2;
    expect(matchesContent(value, witness)).toBe(false);
  });
});
