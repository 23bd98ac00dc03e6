// Plain-data helpers: deep copies, frozen snapshots, proofs that a value is
// plain JSON-like data, and the order-sensitive content stamp that prepared
// edits compare before they commit.

/** Deep copy through JSON text, so undefined fields vanish. */
export function cloneJson<T>(value: T): T {
  // A snapshot proven to be reproduced by a JSON copy is copied field by field: the same copy
  // without writing and reading the text, which costs several times as much in every engine.
  if (typeof value === 'object' && value !== null && jsonProven.has(value)) return copyField(value) as T;
  return JSON.parse(JSON.stringify(value)) as T;
}

/**
 * A new copy of a value inside a snapshot that a JSON copy reproduces: its
 * records and lists hold data fields only, each a value JSON keeps, so the
 * copy is the JSON copy. A field named `__proto__` is defined, as JSON.parse
 * defines it, rather than set.
 */
function copyField(node: unknown): unknown {
  if (typeof node !== 'object' || node === null) return node;
  if (Array.isArray(node)) {
    const list: unknown[] = [];
    for (let index = 0; index < node.length; index += 1) list.push(copyField(node[index]));
    return list;
  }
  const record: Record<string, unknown> = {};
  const keys = Object.keys(node);
  for (let index = 0; index < keys.length; index += 1) {
    const key = keys[index];
    const value = copyField((node as Record<string, unknown>)[key]);
    if (key === '__proto__') Object.defineProperty(record, key, { value, writable: true, enumerable: true, configurable: true });
    else record[key] = value;
  }
  return record;
}

/** Remembered JSON texts of registered snapshots (see `snapshotJson`). */
const jsonTexts = new WeakMap<object, string>();

/**
 * `JSON.stringify` of plain data, remembered for a registered snapshot
 * (frozen, so its text never changes): for values that are written again
 * and again, such as the endpoint keys a live span is proven against.
 */
export function snapshotJson(value: unknown): string {
  if (typeof value !== 'object' || value === null || !snapshots.has(value)) return JSON.stringify(value);
  let text = jsonTexts.get(value);
  if (text === undefined) {
    text = JSON.stringify(value);
    jsonTexts.set(value, text);
  }
  return text;
}

/**
 * True when no list or record inside the value lies more than `limit` levels
 * below it. The walk stops at the limit, so it recurses no deeper than that
 * however deep the value is (a cycle counts as too deep); like a JSON copy it
 * visits each reference to an object.
 */
export function isNestedWithin(value: unknown, limit: number): boolean {
  const within = (node: object, depth: number): boolean => {
    if (depth > limit) return false;
    if (Array.isArray(node)) {
      for (let index = 0; index < node.length; index += 1) {
        const child: unknown = node[index];
        if (typeof child === 'object' && child !== null && !within(child, depth + 1)) return false;
      }
      return true;
    }
    for (const key in node) {
      if (!Object.prototype.hasOwnProperty.call(node, key)) continue;
      const child: unknown = (node as Record<string, unknown>)[key];
      if (typeof child === 'object' && child !== null && !within(child, depth + 1)) return false;
    }
    return true;
  };
  return typeof value !== 'object' || value === null || within(value, 0);
}

/** The has/add half of a WeakSet: a set of objects, or one fact of the registered snapshots. */
interface ObjectSet {
  has(object: object): boolean;
  add(object: object): unknown;
}

/**
 * What is known of each registered snapshot, as bits of one entry per object
 * (a weak entry costs far more than a bit, and a frame of new shapes makes
 * hundreds): that it is registered, that it is a dense list, and that a JSON
 * copy reproduces it.
 */
const snapshotFacts = new WeakMap<object, number>();
const REGISTERED = 1;
const DENSE = 2;
const JSON_EXACT = 4;

/** One fact of the registered snapshots; added only to registered objects, so that `REGISTERED` holds for every entry. */
function snapshotFact(bit: number): ObjectSet {
  return {
    has: (object) => (((snapshotFacts.get(object) ?? 0) & bit) !== 0),
    add: (object) => snapshotFacts.set(object, (snapshotFacts.get(object) ?? 0) | bit),
  };
}

/** Objects that `freezeSnapshot` froze and registered. */
const snapshots: ObjectSet = { has: (object) => snapshotFacts.has(object), add: (object) => snapshotFacts.set(object, (snapshotFacts.get(object) ?? 0) | REGISTERED) };
/** Registered snapshots that already passed `assertPlainData`. */
const plainProven = new WeakSet<object>();
/** Registered snapshots and deeply frozen objects that already passed `assertLiveData`. */
const liveProven = new WeakSet<object>();

/** A check's walk skips registered snapshots that passed it once, and remembers those that pass. */
function rememberedPasses(proven: WeakSet<object>): Pick<DataWalkPolicy, 'skip' | 'passed'> {
  return {
    skip: (object) => proven.has(object),
    passed: (object) => {
      if (snapshots.has(object)) proven.add(object);
    },
  };
}
/** Registered snapshot lists that their registering walk found dense data arrays (frozen, they stay so). */
const denseSnapshots = snapshotFact(DENSE);
/** Remembered stamps of registered snapshots. */
const stamps = new WeakMap<object, string>();

export function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** True for a promise or any other value with a `then` method: callbacks that must answer synchronously refuse it. */
export function isThenable(value: unknown): boolean {
  return (typeof value === 'object' || typeof value === 'function') && value !== null && typeof (value as { then?: unknown }).then === 'function';
}

/** True when any number inside the value (records and lists walked by their own values) is NaN or infinite. */
export function hasNonFiniteNumber(value: unknown): boolean {
  if (typeof value === 'number') return !Number.isFinite(value);
  if (typeof value !== 'object' || value === null) return false;
  return Object.values(value).some(hasNonFiniteNumber);
}

export function isPlainArray(value: unknown): value is unknown[] {
  return Array.isArray(value) && Object.getPrototypeOf(value) === Array.prototype;
}

/** True when `freezeSnapshot` registered this object. */
export function isRegisteredSnapshot(value: unknown): boolean {
  return typeof value === 'object' && value !== null && snapshots.has(value);
}

/** Own enumerable data field test (no accessor, enumerable). Absent counts as false. */
export function isOwnDataField(record: object, key: string): boolean {
  const descriptor = Object.getOwnPropertyDescriptor(record, key);
  return descriptor !== undefined && descriptor.enumerable === true && 'value' in descriptor;
}

/** Dense, plain array whose every index is an own enumerable data field and that has no other own keys. */
export function isDenseDataArray(value: unknown): value is unknown[] {
  if (!isPlainArray(value)) return false;
  const names = Object.getOwnPropertyNames(value);
  if (names.length !== value.length + 1 || Object.getOwnPropertySymbols(value).length > 0) return false;
  for (let i = 0; i < value.length; i += 1) {
    if (!isOwnDataField(value, String(i))) return false;
  }
  return true;
}

/** The rules of one walk over data, and the sentence each broken rule throws. */
export interface DataWalkPolicy {
  /** A NaN or an infinite number. */
  readonly nonFinite: string;
  /** A function, symbol or bigint, and anything nested deeper than `maxDepth`. */
  readonly unserializable: string;
  /** An object met again inside itself; without it each object is entered once and repeats pass. */
  readonly cycle?: string;
  /** A record whose prototype is neither Object.prototype nor null; without it any object passes. */
  readonly notPlainRecord?: string;
  /** A list that is not a plain Array; without it any list passes. */
  readonly notPlainList?: string;
  /** A missing list index; without it holes pass. */
  readonly hole?: string;
  /** A list with own keys besides its indices and length; without it they are walked. */
  readonly listField?: string;
  readonly symbolKey: string;
  readonly accessor: string;
  /** A non-enumerable field; without it such fields are walked. */
  readonly hidden?: string;
  /**
   * Which fields are read: every own key (the default), or only what JSON
   * reads — a record's enumerable string keys and a list's indices, where a
   * hole reads as undefined.
   */
  readonly fields?: 'own' | 'json';
  readonly maxDepth?: number;
  /** Objects already known to pass. */
  readonly skip?: (object: object) => boolean;
  /**
   * Runs after an object and everything in it passed; `settled` when `skip`
   * knows every object directly inside it, `dense` for a list whose own keys
   * (every own key read) are its indices, each an enumerable data field, and
   * its length; `exact` when every own key was read and the object is a
   * record with Object.prototype or a dense list whose fields are all
   * enumerable and hold values a JSON copy keeps, every object among them
   * already proven to be reproduced by one.
   */
  readonly passed?: (object: object, settled: boolean, dense: boolean, exact: boolean) => void;
}

/** Builds one result per value, bottom up, while the walk checks it. */
export interface DataFold<R> {
  leaf(value: string | number | boolean | null | undefined): R;
  list(items: R[]): R;
  record(keys: string[], values: R[]): R;
  /** A result known for an object without walking it again. */
  remembered?(object: object): R | undefined;
  /** Runs with the result of an object that passed. */
  folded?(object: object, result: R): void;
}

/** Walks the value by the policy and throws its sentence at the first broken rule; with a fold, answers its result. */
export function walkData(value: unknown, policy: DataWalkPolicy): void;
export function walkData<R>(value: unknown, policy: DataWalkPolicy, fold: DataFold<R>): R;
export function walkData<R>(value: unknown, policy: DataWalkPolicy, fold?: DataFold<R>): R | undefined {
  const entered = new Set<object>();
  const json = policy.fields === 'json';
  // A registered snapshot passed the snapshot rules (plain, finite, acyclic data fields, no symbol
  // keys), which hold every rule of a policy that reads JSON fields and asks nothing more: its
  // fields are read as they are. A list is read so only when it was registered dense.
  const trusting = json && policy.hidden === undefined && policy.hole === undefined && policy.listField === undefined && policy.maxDepth === undefined && !policy.skip && !policy.passed;
  const walk = (node: unknown, depth: number): R | undefined => {
    const type = typeof node;
    if (node === null || type === 'undefined' || type === 'string' || type === 'boolean') {
      return fold?.leaf(node as string | boolean | null | undefined);
    }
    if (type === 'number') {
      if (!Number.isFinite(node)) throw new Error(policy.nonFinite);
      return fold?.leaf(node as number);
    }
    if (type !== 'object') throw new Error(policy.unserializable);
    const object = node as object;
    if (fold?.remembered) {
      const known = fold.remembered(object);
      if (known !== undefined) return known;
    }
    if (trusting && snapshots.has(object) && (!Array.isArray(object) || denseSnapshots.has(object))) {
      // Without a result to build, a trusted snapshot has nothing left to check.
      return fold ? walkSnapshot(object, depth) : undefined;
    }
    if (policy.skip?.(object)) return undefined;
    if (entered.has(object)) {
      if (policy.cycle !== undefined) throw new Error(policy.cycle);
      return undefined;
    }
    if (policy.maxDepth !== undefined && depth > policy.maxDepth) throw new Error(policy.unserializable);
    const list = Array.isArray(object);
    if (list ? policy.notPlainList !== undefined && !isPlainArray(object) : policy.notPlainRecord !== undefined && !isPlainRecord(object)) {
      throw new Error((list ? policy.notPlainList : policy.notPlainRecord) as string);
    }
    entered.add(object);
    const length = list ? (object as unknown[]).length : 0;
    const byIndex = json && list;
    // A record read as JSON reads it keeps its enumerable string keys: each own key's field is read once, below.
    const keys: (string | symbol)[] = byIndex ? [] : Reflect.ownKeys(object);
    if (list) {
      if (policy.hole !== undefined) {
        for (let index = 0; index < length; index += 1) {
          if (!Object.prototype.hasOwnProperty.call(object, index)) throw new Error(policy.hole);
        }
      }
      if (policy.listField !== undefined && (byIndex ? Reflect.ownKeys(object) : keys).length !== length + 1) throw new Error(policy.listField);
    }
    const names: string[] = [];
    const results: R[] = [];
    // Whether every record and list inside is one the policy knows to pass (see `passed`).
    let settled = true;
    // Own keys list the indices in order before `length`: as many keys as that means no others.
    let dense = list && !byIndex && keys.length === length + 1 && keys[length] === 'length';
    // Whether a JSON copy reproduces the object field for field (see `copiesExactly`), as far as the fields read tell.
    let exact = !json && (list || Object.getPrototypeOf(object) === Object.prototype);
    const count = byIndex ? length : keys.length;
    for (let position = 0; position < count; position += 1) {
      const key = byIndex ? position : keys[position];
      if (typeof key === 'symbol') {
        if (json) continue;
        throw new Error(policy.symbolKey);
      }
      if (list && key === 'length') continue;
      const descriptor = Object.getOwnPropertyDescriptor(object, key);
      if (json && !byIndex && descriptor?.enumerable !== true) continue;
      if (descriptor !== undefined && !('value' in descriptor)) throw new Error(policy.accessor);
      if (policy.hidden !== undefined && descriptor !== undefined && !descriptor.enumerable) throw new Error(policy.hidden);
      if (dense && descriptor?.enumerable !== true) dense = false;
      const child: unknown = descriptor?.value;
      // A field that holds no list or record is checked here as `walk` checks it, without a call:
      // the contours of a merged key hold hundreds of thousands of such fields.
      if (!fold && typeof child !== 'object') {
        if (typeof child === 'number') {
          if (!Number.isFinite(child)) throw new Error(policy.nonFinite);
        } else if (typeof child !== 'string' && typeof child !== 'boolean' && child !== undefined) throw new Error(policy.unserializable);
        if (exact && (descriptor?.enumerable !== true || !keepsInJson(child))) exact = false;
        continue;
      }
      const result = walk(child, depth + 1);
      if (settled && typeof child === 'object' && child !== null && !policy.skip?.(child)) settled = false;
      if (exact && (descriptor?.enumerable !== true || !keepsInJson(child) || (typeof child === 'object' && child !== null && !jsonProven.has(child)))) exact = false;
      if (fold) {
        if (!list) names.push(key as string);
        results.push(result as R);
      }
    }
    if (policy.cycle !== undefined) entered.delete(object);
    policy.passed?.(object, settled, dense, exact && (!list || dense));
    if (!fold) return undefined;
    const result = list ? fold.list(results) : fold.record(names, results);
    fold.folded?.(object, result);
    return result;
  };
  /** A trusted snapshot: its fields read directly, with none of the rules checked again. */
  const walkSnapshot = (object: object, depth: number): R | undefined => {
    const read = (child: unknown): R | undefined => (typeof child === 'object' && child !== null ? walk(child, depth + 1) : fold?.leaf(child as string | number | boolean | null | undefined));
    if (Array.isArray(object)) {
      const results: R[] = [];
      for (let index = 0; index < object.length; index += 1) {
        const result = read(object[index]);
        if (fold) results.push(result as R);
      }
      if (!fold) return undefined;
      const result = fold.list(results);
      fold.folded?.(object, result);
      return result;
    }
    const names = Object.keys(object);
    const results: R[] = [];
    for (let index = 0; index < names.length; index += 1) {
      const result = read((object as Record<string, unknown>)[names[index]]);
      if (fold) results.push(result as R);
    }
    if (!fold) return undefined;
    const result = fold.record(names, results);
    fold.folded?.(object, result);
    return result;
  };
  return walk(value, 0);
}

const plainDataPolicy: DataWalkPolicy = {
  nonFinite: 'Live motion requires finite original values.',
  unserializable: 'Live motion requires serializable original data.',
  cycle: 'Live motion requires serializable original data.',
  notPlainRecord: 'Live graphics require original plain data records.',
  notPlainList: 'Live graphics require original plain data records.',
  hole: 'Live graphics require original plain data records.',
  symbolKey: 'Live motion requires data fields.',
  accessor: 'Live motion requires original data fields, not accessors.',
  hidden: 'Live graphics require enumerable original data.',
  ...rememberedPasses(plainProven),
};

/**
 * Throws unless the value is plain data: plain records and dense plain arrays,
 * enumerable string-keyed data fields, finite numbers, serialisable values.
 */
export function assertPlainData(value: unknown): void {
  walkData(value, plainDataPolicy);
}

const liveDataPolicy: DataWalkPolicy = {
  nonFinite: 'Live motion requires finite original values.',
  unserializable: 'Live motion requires serializable original data.',
  notPlainRecord: 'Live graphics require original plain data records.',
  notPlainList: 'Live groups require dense original array data.',
  hole: 'Live groups require dense original array data.',
  listField: 'Live group arrays contain unsupported fields.',
  symbolKey: 'Live motion requires data fields.',
  accessor: 'Live motion requires original data fields, not accessors.',
  hidden: 'Live graphics require enumerable original data.',
  skip: (object) => liveProven.has(object),
  // A registered snapshot, or a frozen object whose records and lists are all remembered (so nothing
  // inside it can change), is not walked again: an editor's documents are deeply frozen.
  passed: (object, settled) => {
    if (snapshots.has(object) || (settled && Object.isFrozen(object))) liveProven.add(object);
  },
};

/**
 * Throws unless the value is live data: finite numbers, plain records (plain or
 * null prototype) with enumerable data fields, and dense plain arrays without
 * extra fields. Shared objects are visited once; frozen snapshots and deeply
 * frozen objects that passed once pass at once.
 */
export function assertLiveData(value: unknown): void {
  walkData(value, liveDataPolicy);
}

const snapshotPolicy: DataWalkPolicy = {
  nonFinite: 'Immutable snapshots require finite serializable data.',
  unserializable: 'Immutable snapshots require finite serializable data.',
  cycle: 'Immutable snapshots cannot contain cycles.',
  notPlainRecord: 'Immutable snapshots require original plain data.',
  notPlainList: 'Immutable snapshots require original plain data.',
  symbolKey: 'Immutable snapshots require original data fields.',
  accessor: 'Immutable snapshots require original data fields.',
  skip: (object) => snapshots.has(object),
  passed: (object, _settled, dense, exact) => {
    Object.freeze(object);
    // Proven while it is frozen, a new record is not read again when it is first copied.
    snapshotFacts.set(object, REGISTERED | (dense ? DENSE : 0) | (exact ? JSON_EXACT : 0));
  },
};

/**
 * Whether a copy of the object would hold the same fields, prototypes and
 * values: a registered snapshot (frozen, so this never changes) of plain
 * records and dense plain lists with enumerable data fields only, all the way
 * down, each field value one the copy `keeps`. Proofs are remembered in
 * `proven`.
 */
function copiesExactly(node: object, proven: ObjectSet, keeps: (value: unknown) => boolean, implied?: ObjectSet): boolean {
  if (proven.has(node) || implied?.has(node)) return true;
  if (!snapshots.has(node)) return false;
  const list = Array.isArray(node);
  const copies = (value: unknown) => keeps(value) && (typeof value !== 'object' || value === null || copiesExactly(value, proven, keeps, implied));
  if (list) {
    // A dense data array holds its items as own data fields at its indices and nothing else.
    if (!denseSnapshots.has(node) && !isDenseDataArray(node)) return false;
    for (let index = 0; index < node.length; index += 1) if (!copies(node[index])) return false;
  } else {
    if (Object.getPrototypeOf(node) !== Object.prototype) return false;
    // A snapshot holds data fields under string keys only (its walk refused accessors and symbols):
    // as many enumerable keys as own keys means every field is one a copy keeps.
    const keys = Object.keys(node);
    if (keys.length !== Reflect.ownKeys(node).length) return false;
    for (const key of keys) if (!copies((node as Record<string, unknown>)[key])) return false;
  }
  proven.add(node);
  return true;
}

/** Registered snapshots that a structured clone copies field for field, besides those a JSON copy reproduces. */
const cloneProven = new WeakSet<object>();
const keepsAll = () => true;
// What a JSON copy reproduces exactly, a structured clone (which keeps every value) reproduces too.
const clonesExactly = (node: object): boolean => copiesExactly(node, cloneProven, keepsAll, jsonProven);

/**
 * `structuredClone` of plain data that takes over, instead of copying, every
 * registered snapshot a clone would reproduce exactly; objects `writable`
 * names are always copied (their fields by the same rule) so that the caller
 * may change them. Equal to a structured clone in every field, and the
 * snapshots it shares keep their remembered stamps and proofs.
 */
export function cloneSharingSnapshots<T>(value: T, writable: (object: object) => boolean = () => false): T {
  const copied = new Map<object, unknown>();
  const copy = (node: unknown): unknown => {
    // Functions and symbols refuse as the structured clone refuses them.
    if (typeof node === 'function' || typeof node === 'symbol') return structuredClone(node);
    if (typeof node !== 'object' || node === null) return node;
    if (!writable(node) && clonesExactly(node)) return node;
    const known = copied.get(node);
    if (known !== undefined) return known;
    const list = Array.isArray(node);
    const prototype = Object.getPrototypeOf(node);
    if (list ? prototype !== Array.prototype || !isDenseDataArray(node) : prototype !== Object.prototype && prototype !== null) return structuredClone(node);
    const result: Record<string, unknown> | unknown[] = list ? new Array((node as unknown[]).length) : {};
    copied.set(node, result);
    for (const key of list ? (node as unknown[]).keys() : Object.keys(node)) {
      (result as Record<string, unknown>)[key as string] = copy((node as Record<string, unknown>)[key as string]);
    }
    return result;
  };
  return copy(value) as T;
}

/** Registered snapshots that a JSON copy reproduces field for field: it drops undefined values and writes negative zeros as zero. */
const jsonProven = snapshotFact(JSON_EXACT);
const keepsInJson = (value: unknown) => value !== undefined && !Object.is(value, -0);
const jsonCopiesExactly = (node: object): boolean => copiesExactly(node, jsonProven, keepsInJson);

/** Whether a JSON copy of the value would reproduce it exactly, which holds for a registered snapshot of plain data only. */
export function copiesItselfAsJson(value: unknown): boolean {
  return typeof value === 'object' && value !== null && jsonCopiesExactly(value);
}

/** What `mirrorJson` answers for a value that JSON does not copy field by field as plain data. */
const NOT_MIRRORED = Symbol('not mirrored');

/**
 * A JSON copy of plain records and plain lists that takes over every
 * registered snapshot inside them that a JSON copy reproduces exactly. The
 * records and lists around those are copied as JSON copies them: fields
 * read in key order, undefined, function and symbol fields left out (written
 * as null in a list, as are holes and non-finite numbers), negative zero
 * written as zero. Anything JSON reads otherwise (an accessor, a `toJSON`
 * method, another prototype, a bigint, a cycle, a field named `__proto__`)
 * answers NOT_MIRRORED.
 */
function mirrorJson(node: object, entered: Set<object>): unknown {
  if (jsonCopiesExactly(node)) return node;
  const list = isPlainArray(node);
  if (entered.has(node) || (!list && !isPlainRecord(node)) || typeof (node as { toJSON?: unknown }).toJSON === 'function') return NOT_MIRRORED;
  entered.add(node);
  const keys = list ? Array.from({ length: node.length }, (_, index) => String(index)) : Object.keys(node);
  const copy: Record<string, unknown> | unknown[] = list ? [] : {};
  for (const key of keys) {
    const descriptor = Object.getOwnPropertyDescriptor(node, key);
    if ((descriptor !== undefined && !('value' in descriptor)) || key === '__proto__') return NOT_MIRRORED;
    const value: unknown = (node as Record<string, unknown>)[key];
    let mirrored: unknown;
    if (value === null || typeof value === 'string' || typeof value === 'boolean') mirrored = value;
    else if (typeof value === 'number') mirrored = Number.isFinite(value) ? value + 0 : null;
    else if (typeof value === 'bigint') return NOT_MIRRORED;
    else if (typeof value === 'object') {
      mirrored = mirrorJson(value, entered);
      if (mirrored === NOT_MIRRORED) return NOT_MIRRORED;
    } else if (list) mirrored = null;
    else continue;
    if (list) (copy as unknown[]).push(mirrored);
    else (copy as Record<string, unknown>)[key] = mirrored;
  }
  entered.delete(node);
  return copy;
}

/**
 * `cloneJson` for a reader that never changes the copy: a registered
 * snapshot that a JSON copy would reproduce exactly is answered itself
 * (frozen, with its remembered stamps and proofs), and so is every such
 * snapshot inside plain records and lists, which are copied around them;
 * anything else is copied through JSON text. A document made from a frozen
 * one with a few records replaced is copied in proportion to those records.
 */
export function readOnlyJsonCopy<T>(value: T): T {
  if (typeof value !== 'object' || value === null) return cloneJson(value);
  const mirrored = mirrorJson(value, new Set());
  return mirrored === NOT_MIRRORED ? cloneJson(value) : (mirrored as T);
}

/** Deep-freezes plain data and registers it as an immutable snapshot. Answers the same value. */
export function freezeSnapshot<T>(value: T): T {
  walkData(value, snapshotPolicy);
  return value;
}

/**
 * Registered lists that `freezeSnapshotList` made from an earlier registered
 * list of the same length, with the earlier list and the positions whose
 * items differ. Only the latest link is kept: a list's own entry is dropped
 * when a later list is made from it, so no chain of earlier lists stays alive.
 */
const listChanges = new WeakMap<object, { base: readonly unknown[]; changed: readonly number[] }>();

/** `proven` gains `list` when it holds `base` and every changed item copies by the same rule; true then. */
function carryProof(list: readonly unknown[], base: readonly unknown[], changed: readonly number[], proven: ObjectSet, keeps: (value: unknown) => boolean, implied?: ObjectSet): boolean {
  if (!proven.has(base) && !implied?.has(base)) return false;
  for (const index of changed) {
    const item = list[index];
    if (!keeps(item) || (typeof item === 'object' && item !== null && !copiesExactly(item, proven, keeps, implied))) return false;
  }
  proven.add(list);
  return true;
}

/**
 * A new frozen snapshot list holding the items of `items` in order (a hole
 * reads as undefined): what `freezeSnapshot` of a copy of `items` registers,
 * without walking the items that already are registered snapshots (the
 * others are frozen in place). With `previous`, a registered dense list of
 * the same length (such as the list an earlier frame presented), what was
 * proven of `previous` (that a JSON or a structured copy reproduces it)
 * carries over, checked only for the items that differ, and the content key
 * of the new list is derived from that of `previous` (see
 * `snapshotListChanges`): a list that differs from the last one in a few
 * items costs those items, not its length.
 */
export function freezeSnapshotList<T>(items: readonly T[], previous?: readonly T[]): T[] {
  // Spread at once (a hole reads as undefined); the items are then only read.
  return registerList([...items], previous) as T[];
}

/**
 * `freezeSnapshotList` for a dense plain list the caller hands over and never
 * changes again: when `previous` (a registered dense list) holds the very
 * same items in the same order, `previous` is answered; else the list itself
 * is frozen and registered as `freezeSnapshotList` would register a copy of
 * it. A list that is frozen, not a plain array or has a hole is copied.
 */
export function adoptSnapshotList<T>(items: T[], previous?: readonly T[]): readonly T[] {
  if (Object.isFrozen(items) || !isPlainArray(items)) return freezeSnapshotList(items, previous);
  return registerList(items, previous, true) ?? freezeSnapshotList(items, previous);
}

/**
 * Freezes and registers `list` (items not yet registered are frozen in
 * place), relating it to `previous` when that is a registered dense list of
 * the same length. With `reuse`, answers `previous` when no item differs, and
 * undefined when the list has a hole (nothing is registered then).
 */
function registerList<T>(list: T[], previous: readonly T[] | undefined, reuse = false): readonly T[] | undefined {
  const length = list.length;
  const base = previous !== undefined && previous.length === length && snapshots.has(previous) && denseSnapshots.has(previous) ? previous : undefined;
  const changed: number[] = [];
  for (let index = 0; index < length; index += 1) {
    const item = list[index];
    // An item of the earlier list is registered already.
    if (base && base[index] === item) continue;
    if (reuse && item === undefined && !(index in list)) return undefined;
    if (typeof item !== 'object' || item === null || !snapshots.has(item)) walkData(item, snapshotPolicy);
    if (base) changed.push(index);
  }
  if (reuse && base && changed.length === 0) return base;
  Object.freeze(list);
  snapshotFacts.set(list, REGISTERED | DENSE);
  if (base) {
    // A list a JSON copy reproduces is one a structured clone reproduces: it is proven once.
    if (!carryProof(list, base, changed, jsonProven, keepsInJson)) carryProof(list, base, changed, cloneProven, keepsAll, jsonProven);
    listChanges.delete(base);
    listChanges.set(list, { base, changed });
  }
  return list;
}

/**
 * For a list that `freezeSnapshotList` made from an earlier one (and no later
 * list was made from since): that list and the positions whose items differ.
 */
export function snapshotListChanges(list: object): { base: readonly unknown[]; changed: readonly number[] } | undefined {
  return listChanges.get(list);
}

/** Every list and record inside the value is frozen (registered snapshots count as frozen). */
function isDeeplyFrozen(value: unknown): boolean {
  const pending: unknown[] = [value];
  const seen = new Set<object>();
  while (pending.length > 0) {
    const node = pending.pop();
    if (typeof node !== 'object' || node === null || snapshots.has(node) || seen.has(node)) continue;
    if (!Object.isFrozen(node)) return false;
    seen.add(node);
    for (const key of Object.keys(node)) pending.push((node as Record<string, unknown>)[key]);
  }
  return true;
}

/**
 * Registers a value that is already deeply frozen (as the editor's documents
 * are) as a snapshot, so that its stamp is remembered after the first one.
 * Answers false, registering and freezing nothing, when some record in it can
 * still change.
 */
export function adoptFrozenSnapshot(value: unknown): boolean {
  if (!isDeeplyFrozen(value)) return false;
  freezeSnapshot(value);
  return true;
}

/** The rules of the content stamp's walk, shared by the content keys. */
export const stampPolicy: DataWalkPolicy = {
  nonFinite: 'Selection trajectories contain nonfinite original values.',
  unserializable: 'Selection trajectories require serializable original data.',
  cycle: 'Selection trajectories require serializable original data.',
  symbolKey: 'Selection trajectory ownership requires data fields.',
  accessor: 'Selection trajectory ownership requires data fields.',
  fields: 'json',
};

/**
 * Texts longer than this are linked into the text of the list or record
 * that holds them rather than copied into it, so that a document whose
 * records remember their stamps is stamped again in proportion to what
 * changed, not to its size.
 */
const LINKED_TEXT = 1024;
const long = (text: string) => text.length > LINKED_TEXT;

/** The text `head`, then each part behind its prefix, separated by commas and closed: built by concatenation, which links long parts. */
function linked(head: string, parts: readonly string[], prefix: (index: number) => string): string {
  let text = head;
  for (let index = 0; index < parts.length; index += 1) text = text + (index > 0 ? ',' : '') + prefix(index) + parts[index] + ']';
  return text + ']]';
}

/** The stamp of a value that is not a list or record. */
export function stampLeaf(value: string | number | boolean | null | undefined): string {
  if (value === null) return '["null"]';
  if (value === undefined) return '["undefined",null]';
  if (typeof value === 'boolean') return value ? '["boolean",true]' : '["boolean",false]';
  // A finite number's JSON text is its string; others are written as JSON writes them.
  if (typeof value === 'number') return Number.isFinite(value) ? `["number",${value}]` : `["number",${JSON.stringify(value)}]`;
  return `["string",${JSON.stringify(value)}]`;
}

/** The JSON texts of field names, which a document repeats in every record of a kind. */
const nameTexts = new Map<string, string>();
/** Names kept before the table starts afresh, so that records with ever new field names cannot grow it without bound. */
const NAME_TEXTS_KEPT = 4096;

/** `JSON.stringify` of a field name, remembered. */
export function nameText(name: string): string {
  let text = nameTexts.get(name);
  if (text === undefined) {
    if (nameTexts.size >= NAME_TEXTS_KEPT) nameTexts.clear();
    text = JSON.stringify(name);
    nameTexts.set(name, text);
  }
  return text;
}

const stampFold: DataFold<string> = {
  leaf: stampLeaf,
  list(items) {
    const head = `[["array",${items.length}],[`;
    if (!items.some(long)) return `${head}${items.map((item, index) => `["${index}",${item}]`).join(',')}]]`;
    return linked(head, items, (index) => `["${index}",`);
  },
  record(keys, values) {
    const head = '[["object"],[';
    if (!values.some(long)) return `${head}${keys.map((key, index) => `[${nameText(key)},${values[index]}]`).join(',')}]]`;
    return linked(head, values, (index) => `[${nameText(keys[index])},`);
  },
  remembered: (object) => stamps.get(object),
  folded(object, text) {
    if (snapshots.has(object)) stamps.set(object, text);
  },
};

/**
 * The JSON text of a typed structure of the value: equal exactly when two
 * values hold the same data with keys in the same order.
 */
export function contentStamp(value: unknown): string {
  return walkData(value, stampPolicy, stampFold);
}

/**
 * Whether the content stamps of two values are equal, refused with the
 * stamp's sentences (those of `a` first). Neither value is stamped: the two
 * are read side by side down to the records and lists they share, which hold
 * the same content however large they are, so a copy that takes over the
 * frozen snapshots of the original is compared in proportion to what it
 * copied.
 */
export function sameContent(a: unknown, b: unknown): boolean {
  walkData(a, stampPolicy);
  walkData(b, stampPolicy);
  return sameChecked(a, b);
}

/** `sameContent` of two values that passed the stamp's rules (finite, acyclic, data fields only). */
function sameChecked(a: unknown, b: unknown): boolean {
  // The same object has the same content; leaves of equal stamps are equal values (NaN was refused).
  if (a === b) return true;
  if (typeof a !== 'object' || a === null || typeof b !== 'object' || b === null) return false;
  const list = Array.isArray(a);
  if (list !== Array.isArray(b)) return false;
  if (list) {
    const left = a as unknown[];
    const right = b as unknown[];
    if (left.length !== right.length) return false;
    // A hole reads as undefined, as the stamp reads it.
    for (let index = 0; index < left.length; index += 1) if (!sameChecked(left[index], right[index])) return false;
    return true;
  }
  // The stamp reads a record's enumerable string keys in order.
  const names = Object.keys(a);
  const others = Object.keys(b);
  if (names.length !== others.length) return false;
  for (let index = 0; index < names.length; index += 1) {
    if (names[index] !== others[index]) return false;
    if (!sameChecked((a as Record<string, unknown>)[names[index]], (b as Record<string, unknown>)[names[index]])) return false;
  }
  return true;
}
