import { describe, expect, it } from 'vitest';
import { adoptSnapshotList, assertLiveData, assertPlainData, cloneJson, cloneSharingSnapshots, contentStamp, freezeSnapshot, freezeSnapshotList, isRegisteredSnapshot, readOnlyJsonCopy, sameContent, snapshotJson } from './plainData';

describe('contentStamp', () => {
  it('is sensitive to key order and equal for equal data in equal order', () => {
    expect(contentStamp({ a: 1, b: 2 })).not.toBe(contentStamp({ b: 2, a: 1 }));
    expect(contentStamp({ a: 1, b: [true, null, 'x'] })).toBe(contentStamp({ a: 1, b: [true, null, 'x'] }));
  });

  it.each([
    ['a number and its text', 1, '1'],
    ['null and undefined', null, undefined],
    ['an empty list and an empty record', [], {}],
    ['a list with a hole and one with undefined', [1, , 3], [1, 2, 3]],
  ])('tells apart %s', (_name, a, b) => {
    expect(contentStamp(a)).not.toBe(contentStamp(b));
  });

  it('writes the typed structure as JSON text', () => {
    expect(contentStamp({ a: [1] })).toBe('[["object"],[["a",[["array",1],[["0",["number",1]]]]]]]');
    expect(JSON.parse(contentStamp('x'))).toEqual(['string', 'x']);
  });

  it('writes long texts inside lists and records exactly as short ones', () => {
    const long = 'x'.repeat(3000);
    expect(contentStamp({ a: [long], b: 1 })).toBe(`[["object"],[["a",[["array",1],[["0",["string",${JSON.stringify(long)}]]]]],["b",["number",1]]]]`);
  });

  it('stamps an edited document from its remembered records as a full reading of a fresh copy does', () => {
    const shapes = (key: number) => Array.from({ length: 60 }, (_, index) => ({ id: `s${key}-${index}`, x: index, note: 'n'.repeat(40) }));
    const document = freezeSnapshot({ name: 'Doc', layers: [{ id: 'a', keys: [{ frame: 0, shapes: shapes(0) }, { frame: 5, shapes: shapes(1) }] }, { id: 'b', keys: [{ frame: 0, shapes: shapes(2) }] }] });
    const before = contentStamp(document);
    expect(before).toBe(contentStamp(cloneJson(document)));
    // One shape moved: the layer, its key list, the key and the shape are new; everything else is the same frozen record.
    const [first, second] = document.layers;
    const key = { ...first.keys[1], shapes: first.keys[1].shapes.map((shape, index) => (index === 7 ? { ...shape, x: 99 } : shape)) };
    const edited = freezeSnapshot({ ...document, layers: [{ ...first, keys: [first.keys[0], key] }, second] });
    const after = contentStamp(edited);
    expect(after).toBe(contentStamp(cloneJson(edited)));
    expect(after).not.toBe(before);
    expect(contentStamp(freezeSnapshot({ ...document, layers: [...document.layers] }))).toBe(before);
  });

  it.each([
    ['a non-finite number', { a: Infinity }, 'Selection trajectories contain nonfinite original values.'],
    ['an accessor', Object.defineProperty({}, 'a', { get: () => 1, enumerable: true }), 'Selection trajectory ownership requires data fields.'],
    ['a function', { a: () => 1 }, 'Selection trajectories require serializable original data.'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => contentStamp(value)).toThrow(message);
  });

  it('remembers the stamp of a frozen snapshot instead of reading it again', () => {
    let reads = 0;
    const list = new Proxy([1, 2, 3], {
      getOwnPropertyDescriptor(target, key) {
        reads += 1;
        return Reflect.getOwnPropertyDescriptor(target, key);
      },
    });
    const snapshot = freezeSnapshot({ a: list });
    expect(contentStamp(snapshot)).toBe(contentStamp({ a: [1, 2, 3] }));
    const afterFirst = reads;
    expect(afterFirst).toBeGreaterThan(0);
    expect(contentStamp(snapshot)).toBe(contentStamp({ a: [1, 2, 3] }));
    expect(reads).toBe(afterFirst);
  });
});

describe('sameContent', () => {
  const shared = freezeSnapshot({ id: 's', points: [{ x: 1, y: 2 }] });
  it.each([
    ['equal records with their fields in another order', { a: 1, b: 2 }, { b: 2, a: 1 }],
    ['a number and its text', 1, '1'],
    ['zero and negative zero', { a: 0 }, { a: -0 }],
    ['null and undefined', null, undefined],
    ['an empty list and an empty record', [], {}],
    ['a list with a hole and one with undefined', [1, , 3], [1, undefined, 3]],
    ['a record with an undefined field and one without it', { a: undefined }, {}],
    ['a record with a hidden field and one without it', Object.defineProperty({ a: 1 }, 'b', { value: 2, enumerable: false }), { a: 1 }],
    ['a list with a field of its own and the plain list', Object.assign([1], { extra: 2 }), [1]],
    ['a copy sharing a frozen snapshot', { layers: [{ shapes: [shared] }] }, { layers: [{ shapes: [shared] }] }],
    ['a copy holding a fresh copy of the snapshot', { shapes: [shared] }, { shapes: [cloneJson(shared)] }],
    ['a copy with another snapshot', { shapes: [shared] }, { shapes: [freezeSnapshot({ id: 's', points: [{ x: 1, y: 3 }] })] }],
    ['a long list and one differing in its last item', Array.from({ length: 600 }, (_, i) => i), [...Array.from({ length: 599 }, (_, i) => i), 'x']],
  ])('answers as the content stamps compare: %s', (_name, a, b) => {
    expect(sameContent(a, b)).toBe(contentStamp(a) === contentStamp(b));
    expect(sameContent(b, a)).toBe(contentStamp(a) === contentStamp(b));
  });

  it('does not read the frozen snapshots the two values share', () => {
    let reads = 0;
    const snapshot = freezeSnapshot(
      new Proxy({ id: 's', x: 1 }, {
        get(object, key, receiver) {
          reads += 1;
          return Reflect.get(object, key, receiver);
        },
      }),
    );
    reads = 0;
    expect(sameContent({ frame: 0, shapes: [snapshot] }, { frame: 0, shapes: [snapshot] })).toBe(true);
    expect(reads).toBe(0);
  });

  it.each([
    ['a non-finite number in the first value', { a: [Infinity] }, { a: [1] }, 'Selection trajectories contain nonfinite original values.'],
    ['an accessor in the second value', { a: 1 }, Object.defineProperty({}, 'a', { get: () => 1, enumerable: true }), 'Selection trajectory ownership requires data fields.'],
    ['a function', { a: () => 1 }, { a: 1 }, 'Selection trajectories require serializable original data.'],
  ])('refuses %s with the content stamp sentence', (_name, a, b, message) => {
    expect(() => sameContent(a, b)).toThrow(message);
  });

  it('refuses a cycle with the content stamp sentence', () => {
    const cyclic: Record<string, unknown> = { a: 1 };
    cyclic.self = cyclic;
    expect(() => sameContent(cyclic, cyclic)).toThrow('Selection trajectories require serializable original data.');
  });
});

describe('freezeSnapshot', () => {
  it('deep-freezes plain data and answers the same value', () => {
    const value = { a: { b: [1, { c: 2 }] } };
    expect(freezeSnapshot(value)).toBe(value);
    expect(Object.isFrozen(value.a.b[1])).toBe(true);
  });

  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  it.each([
    ['a cycle', cyclic, 'Immutable snapshots cannot contain cycles.'],
    ['NaN', { a: NaN }, 'Immutable snapshots require finite serializable data.'],
    ['a date', { a: new Date(0) }, 'Immutable snapshots require original plain data.'],
    ['an accessor', Object.defineProperty({}, 'a', { get: () => 1, enumerable: true }), 'Immutable snapshots require original data fields.'],
    ['a symbol key', { [Symbol('s')]: 1 }, 'Immutable snapshots require original data fields.'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => freezeSnapshot(value)).toThrow(message);
  });
});

describe('assertPlainData', () => {
  it('accepts plain records, dense lists, null-prototype records and finite numbers', () => {
    expect(() => assertPlainData({ a: [1, 'x', null, { b: false }], c: Object.create(null) })).not.toThrow();
  });

  it.each([
    ['a class instance', { a: new Map() }, 'Live graphics require original plain data records.'],
    ['a sparse list', { a: [1, , 3] }, 'Live graphics require original plain data records.'],
    ['a non-enumerable field', Object.defineProperty({}, 'a', { value: 1, enumerable: false }), 'Live graphics require enumerable original data.'],
    ['an infinite number', { a: -Infinity }, 'Live motion requires finite original values.'],
    ['a symbol key', { [Symbol('s')]: 1 }, 'Live motion requires data fields.'],
    ['an accessor', Object.defineProperty({}, 'a', { get: () => 1, enumerable: true }), 'Live motion requires original data fields, not accessors.'],
    ['a function', { a: () => 1 }, 'Live motion requires serializable original data.'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => assertPlainData(value)).toThrow(message);
  });
});

describe('cloneJson', () => {
  it('makes a deep copy without undefined fields', () => {
    const value = { a: { b: 1 }, c: undefined };
    const copy = cloneJson(value);
    expect(copy).toEqual({ a: { b: 1 } });
    expect(copy.a).not.toBe(value.a);
    expect('c' in copy).toBe(false);
  });

  it.each([
    ['a shape', () => freezeSnapshot({ id: 's', kind: 'rectangle', x: 1.5, y: -2, points: [], transform: [1, 0, 0, 1] })],
    ['nested lists and records', () => freezeSnapshot({ frame: 3, shapes: [{ id: 'a', nodes: [{ x: 1, y: [2, [3]] }] }, { id: 'b', fill: null, on: true }] })],
    ['a field named __proto__ as JSON reads it', () => freezeSnapshot(JSON.parse('{"a":1,"__proto__":{"b":2}}'))],
    ['a lone surrogate and index-like keys', () => freezeSnapshot({ text: 'x\ud800y', 2: 'two', 1: 'one' })],
    ['a snapshot that JSON copies with changes (undefined and negative zero)', () => freezeSnapshot({ a: undefined, b: -0, c: [1, -0] })],
  ])('copies %s of a frozen snapshot as a JSON copy does, into new records it may change', (_name, make) => {
    const value = make();
    const copy = cloneJson(value) as Record<string, unknown>;
    expect(copy).toStrictEqual(JSON.parse(JSON.stringify(value)));
    expect(Object.keys(copy)).toEqual(Object.keys(JSON.parse(JSON.stringify(value))));
    expect(Object.getPrototypeOf(copy)).toBe(Object.prototype);
    expect(Object.isFrozen(copy)).toBe(false);
    expect(copy).not.toBe(value);
    for (const key of Object.keys(copy)) if (typeof copy[key] === 'object' && copy[key] !== null) expect(copy[key]).not.toBe((value as Record<string, unknown>)[key]);
  });
});

describe('readOnlyJsonCopy', () => {
  const bare = () => Object.assign(Object.create(null) as Record<string, unknown>, { x: 1 });
  it.each([
    ['a frozen snapshot of plain data', () => freezeSnapshot({ frame: 0, shapes: [{ id: 's', x: 1, points: [] }] }), true],
    ['a frozen snapshot with an undefined field', () => freezeSnapshot({ frame: 0, shapes: [{ id: 's', x: 1, note: undefined }] }), false],
    ['a frozen snapshot with a negative zero', () => freezeSnapshot({ frame: 0, shapes: [{ id: 's', x: -0 }] }), false],
    ['a frozen snapshot holding a record without prototype', () => freezeSnapshot({ frame: 0, shape: bare() }), false],
    ['a frozen snapshot with a hidden field', () => freezeSnapshot(Object.defineProperty({ x: 1 }, 'secret', { value: 2, enumerable: false })), false],
    ['a frozen snapshot with a hole', () => freezeSnapshot({ points: [1, , 3] }), false],
    ['a frozen snapshot list of many records', () => freezeSnapshot(Array.from({ length: 2000 }, (_, i) => ({ id: `s${i}`, x: i }))), true],
    ['a frozen snapshot list with a hole at its end', () => freezeSnapshot({ points: Object.assign([1, 2], { length: 3 }) }), false],
    ['a frozen snapshot list with a field of its own', () => freezeSnapshot({ points: Object.assign([1, 2], { extra: 3 }) }), false],
    ['a frozen snapshot list with a hidden field', () => freezeSnapshot({ points: Object.defineProperty([1, 2], 'extra', { value: 3, enumerable: false }) }), false],
    ['a frozen snapshot list with a hidden item', () => freezeSnapshot({ points: Object.defineProperty([1, 2], 1, { value: 2, enumerable: false }) }), false],
    ['a frozen snapshot with a negative zero two levels down', () => freezeSnapshot({ shapes: [{ id: 's', transform: [1, 0, -0, 1] }] }), false],
    ['a frozen snapshot holding a snapshot frozen before it with an undefined field', () => freezeSnapshot({ shapes: [freezeSnapshot({ id: 's', note: undefined })] }), false],
    ['a frozen snapshot holding a snapshot frozen before it', () => freezeSnapshot({ shapes: [freezeSnapshot({ id: 's', points: [1] })] }), true],
    ['a record that is not a snapshot', () => ({ frame: 0, shapes: [{ id: 's', x: 1 }] }), false],
    ['a deeply frozen record that is not registered', () => Object.freeze({ frame: 0 }), false],
  ])('equals a JSON copy and answers %s itself only when the copy would be exact', (_name, make, itself) => {
    const value = make();
    const copy = readOnlyJsonCopy(value);
    expect(copy).toStrictEqual(cloneJson(value));
    expect(JSON.stringify(copy)).toBe(JSON.stringify(value));
    expect(copy === value).toBe(itself);
  });
});

describe('readOnlyJsonCopy of a new snapshot', () => {
  it('answers it without reading it again: it was proven while it was frozen', () => {
    let reads = 0;
    const counted = <T extends object>(target: T) =>
      new Proxy(target, {
        get(object, key, receiver) {
          reads += 1;
          return Reflect.get(object, key, receiver);
        },
      });
    const value = freezeSnapshot(counted({ frame: 3, shapes: counted([counted({ id: 's', x: 1, transform: [1, 0, 0, 1] })]) }));
    reads = 0;
    expect(readOnlyJsonCopy(value)).toBe(value);
    expect(reads).toBe(0);
  });
});

describe('readOnlyJsonCopy of values holding snapshots', () => {
  const exact = () => freezeSnapshot({ id: 'kept', points: [{ x: 1, y: 2 }] });
  const inexact = () => freezeSnapshot({ id: 'copied', note: undefined });
  const protoKey = () => JSON.parse('{"__proto__": {"x": 1}, "y": 2}') as unknown;
  const cyclic = () => {
    const record: Record<string, unknown> = { shared: exact() };
    record.self = record;
    return record;
  };
  it.each<[string, () => unknown, ((value: never) => unknown) | undefined]>([
    ['a fresh record holding a frozen snapshot', () => ({ layerId: 'a', shapes: exact() }), (value: { shapes: unknown }) => value.shapes],
    ['a fresh list of entries holding frozen snapshots', () => [{ layerId: 'a', shapes: [exact(), exact()] }], (value: { shapes: unknown[] }[]) => value[0].shapes[1]],
    ['a fresh record holding a snapshot a copy would change', () => ({ shapes: [inexact()] }), undefined],
    ['fields JSON leaves out or writes as null', () => ({ a: undefined, b: () => 1, c: Symbol('s'), d: [undefined, () => 1, Symbol('t'), NaN, -Infinity, -0], e: -0, f: NaN, g: null, h: exact() }), undefined],
    ['a list with holes', () => ({ points: Object.assign([1, , 3], { length: 5 }), kept: exact() }), undefined],
    ['values JSON writes through toJSON', () => ({ at: new Date(0), nested: { toJSON: () => 'text' }, kept: exact() }), undefined],
    ['an accessor field', () => ({ get x() { return 3; }, kept: exact() }), undefined],
    ['a record without prototype', () => Object.assign(Object.create(null) as object, { x: 1, kept: exact() }), undefined],
    ['a map and a class instance', () => ({ map: new Map([[1, 2]]), instance: new (class { x = 1; })(), kept: exact() }), undefined],
    ['a field named __proto__', protoKey, undefined],
    ['a list with a field of its own', () => Object.assign([exact()], { extra: 1 }), undefined],
  ])('equals a JSON copy of %s', (_name, make, shared) => {
    const value = make();
    const copy = readOnlyJsonCopy(value);
    expect(copy).toStrictEqual(cloneJson(value));
    expect(JSON.stringify(copy)).toBe(JSON.stringify(value));
    expect(copy).not.toBe(value);
    if (shared) expect(shared(copy as never)).toBe(shared(value as never));
  });

  it.each([
    ['a cycle', cyclic],
    ['a bigint', () => ({ kept: exact(), n: 1n })],
  ])('refuses %s as a JSON copy does', (_name, make) => {
    const value = make();
    expect(() => readOnlyJsonCopy(value)).toThrow((() => { try { cloneJson(value); } catch (error) { return (error as Error).message; } return 'no refusal'; })());
  });
});

describe('freezeSnapshotList', () => {
  const records = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `s${i}`, x: i }));
  const replaced = (list: readonly unknown[], index: number, item: unknown) => list.map((each, at) => (at === index ? item : each));
  /** The list holds the items, frozen and registered, and reads, copies and keys as a fresh snapshot of them does. */
  const expectFreshSnapshotOf = (list: readonly unknown[], items: readonly unknown[]) => {
    expect(list).toStrictEqual(Array.from(items));
    expect(Object.isFrozen(list) && isRegisteredSnapshot(list)).toBe(true);
    const fresh = freezeSnapshot(cloneSharingSnapshots(Array.from(items)));
    expect(readOnlyJsonCopy(list) === list).toBe(readOnlyJsonCopy(fresh) === fresh);
    expect(cloneSharingSnapshots(list) === list).toBe(cloneSharingSnapshots(fresh) === fresh);
    expect(contentStamp(list)).toBe(contentStamp(fresh));
  };
  it.each<[string, () => unknown[] | undefined, (previous: readonly unknown[] | undefined) => unknown[], boolean]>([
    ['a fresh list of records', () => undefined, () => records(600), true],
    ['the earlier list with one record replaced', () => freezeSnapshot(records(600)), (previous) => replaced(previous!, 300, { id: 'moved', x: 1 }), true],
    ['the earlier list with a record holding an undefined field', () => freezeSnapshot(records(600)), (previous) => replaced(previous!, 300, { id: 'moved', note: undefined }), false],
    ['the earlier list with a negative zero', () => freezeSnapshot(records(600)), (previous) => replaced(previous!, 5, -0), false],
    ['an earlier list holding an undefined field, one other record replaced', () => freezeSnapshot(replaced(records(600), 9, { id: 'bad', note: undefined })), (previous) => replaced(previous!, 300, { id: 'moved' }), false],
    ['a list of another length than the earlier one', () => freezeSnapshot(records(600)), (previous) => previous!.slice(1), true],
    ['a list with a hole, which reads as undefined', () => undefined, () => Object.assign([1, 2], { length: 3 }), false],
  ])('registers a frozen copy of %s that reads, copies and keys as a fresh snapshot does', (_name, before, make) => {
    const previous = before();
    if (previous) readOnlyJsonCopy(previous);
    const items = make(previous);
    const list = freezeSnapshotList(items, previous);
    expect(list).not.toBe(items);
    expectFreshSnapshotOf(list, items);
  });

  it.each<[string, () => unknown[] | undefined, (previous: readonly unknown[] | undefined) => unknown[], 'previous' | 'itself' | 'copy']>([
    ['the very items of the earlier list', () => freezeSnapshot(records(600)), (previous) => [...previous!], 'previous'],
    ['the earlier list with one record replaced', () => freezeSnapshot(records(600)), (previous) => replaced(previous!, 300, { id: 'moved', x: 1 }), 'itself'],
    ['the earlier list with a negative zero', () => freezeSnapshot(records(600)), (previous) => replaced(previous!, 5, -0), 'itself'],
    ['a fresh list of records', () => undefined, () => records(600), 'itself'],
    ['a list with a hole', () => undefined, () => Object.assign([1, 2], { length: 3 }), 'copy'],
    ['a frozen list', () => undefined, () => Object.freeze(records(3)) as unknown[], 'copy'],
  ])('adopting %s answers the %s, registered as a fresh snapshot', (_name, before, make, answer) => {
    const previous = before();
    if (previous) readOnlyJsonCopy(previous);
    const items = make(previous);
    const list = adoptSnapshotList(items, previous);
    expect(answer === 'previous' ? list === previous : answer === 'itself' ? list === items : list !== items && list !== previous).toBe(true);
    expectFreshSnapshotOf(list, items);
  });

  it('freezes the items that are not snapshots yet and refuses what a snapshot refuses', () => {
    const item = { id: 'a', points: [{ x: 1 }] };
    freezeSnapshotList([item]);
    expect(Object.isFrozen(item.points[0]) && isRegisteredSnapshot(item)).toBe(true);
    expect(() => freezeSnapshotList([{ x: NaN }])).toThrow('Immutable snapshots require finite serializable data.');
  });
});

describe('snapshotJson', () => {
  it.each([
    ['a frozen snapshot', () => freezeSnapshot({ frame: 0, shapes: [{ id: 's', x: 1, note: undefined }] })],
    ['plain data', () => ({ frame: 0, shapes: [{ id: 's', x: -0 }] })],
    ['a list with a hole', () => [1, , 3]],
    ['undefined', () => undefined],
  ])('writes %s as JSON.stringify does, each time', (_name, make) => {
    const value = make();
    expect(snapshotJson(value)).toBe(JSON.stringify(value));
    expect(snapshotJson(value)).toBe(JSON.stringify(value));
  });
});

describe('assertLiveData', () => {
  it('accepts dense lists, plain and null-prototype records, and one object reached twice', () => {
    const shared = { x: 1, y: 2 };
    expect(() => assertLiveData({ points: [shared, shared], extra: Object.create(null), label: 'a', flag: true })).not.toThrow();
  });

  const decorated = [1, 2] as number[] & { note?: string };
  decorated.note = 'x';
  class Custom extends Array {}
  it.each([
    ['an infinite number', { width: Infinity }, 'Live motion requires finite original values.'],
    ['NaN inside a list', [[1, NaN]], 'Live motion requires finite original values.'],
    ['a function', { draw: () => 1 }, 'Live motion requires serializable original data.'],
    ['a symbol value', { tag: Symbol('t') }, 'Live motion requires serializable original data.'],
    ['a bigint', { count: 1n }, 'Live motion requires serializable original data.'],
    ['a sparse list', { points: [1, , 3] }, 'Live groups require dense original array data.'],
    ['a list of another class', { points: Custom.from([1]) }, 'Live groups require dense original array data.'],
    ['a list with an extra field', { points: decorated }, 'Live group arrays contain unsupported fields.'],
    ['a class instance', { at: new Date(0) }, 'Live graphics require original plain data records.'],
    ['a symbol key', { [Symbol('s')]: 1 }, 'Live motion requires data fields.'],
    ['an accessor', Object.defineProperty({}, 'x', { get: () => 1, enumerable: true }), 'Live motion requires original data fields, not accessors.'],
    ['a non-enumerable field', Object.defineProperty({}, 'x', { value: 1, enumerable: false }), 'Live graphics require enumerable original data.'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => assertLiveData(value)).toThrow(message);
  });

  // A checked record is remembered only when nothing inside it can change afterwards.
  it('walks a frozen record again when a list inside it is not frozen', () => {
    const points = [1, 2];
    const record = Object.freeze({ points, box: Object.freeze({ x: 1 }) });
    assertLiveData(record);
    points.push(NaN);
    expect(() => assertLiveData(record)).toThrow('Live motion requires finite original values.');
    expect(() => assertLiveData([record])).toThrow('Live motion requires finite original values.');
  });
});

describe('cloneSharingSnapshots', () => {
  const frozen = () =>
    freezeSnapshot({ layers: [{ id: 'a', keys: [{ frame: 0, shapes: [{ id: 's', x: 1 }] }], spans: [{ id: 'm', path: { x: 0 } }] }], symbols: [{ id: 'y' }] });

  it('equals a structured clone, shares frozen records and copies the writable ones', () => {
    const document = frozen();
    const [layer] = document.layers;
    const writable = new Set<object>([document, document.layers, layer, layer.spans]);
    const clone = cloneSharingSnapshots(document, (object) => writable.has(object));
    expect(clone).toStrictEqual(structuredClone(document));
    expect(contentStamp(clone)).toBe(contentStamp(document));
    for (const copy of [clone, clone.layers, clone.layers[0], clone.layers[0].spans]) expect(Object.isFrozen(copy)).toBe(false);
    expect(clone.layers[0].keys).toBe(layer.keys);
    expect(clone.layers[0].spans[0]).toBe(layer.spans[0]);
    expect(clone.symbols).toBe(document.symbols);
    clone.layers[0].spans.push({ id: 'n', path: { x: 1 } });
    expect(document.layers[0].spans).toHaveLength(1);
  });

  it('copies what a structured clone would not reproduce as it is', () => {
    const bare = Object.assign(Object.create(null) as Record<string, unknown>, { x: 1 });
    const hidden = Object.defineProperty({ x: 1 }, 'secret', { value: 2, enumerable: false });
    const document = freezeSnapshot({ bare, hidden, plain: { x: 1 } });
    const clone = cloneSharingSnapshots(document);
    expect(clone).toStrictEqual(structuredClone(document));
    expect(Object.getPrototypeOf(clone.bare)).toBe(Object.prototype);
    expect(Object.keys(Object.getOwnPropertyDescriptors(clone.hidden))).toEqual(['x']);
    expect(clone.plain).toBe(document.plain);
  });

  it('refuses a function as a structured clone does', () => {
    expect(() => cloneSharingSnapshots({ run: () => 1 })).toThrow(expect.objectContaining({ name: 'DataCloneError' }));
  });
});
