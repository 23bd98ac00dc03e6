// Plain-data helpers: deep copies, frozen snapshots, proofs that a value is
// plain JSON-like data, and the order-sensitive content stamp that prepared
// edits compare before they commit.

/** Deep copy through JSON text, so undefined fields vanish. */
export function cloneJson<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** Objects that `freezeSnapshot` froze and registered. */
const snapshots = new WeakSet<object>();
/** Registered snapshots that already passed `assertPlainData`. */
const plainProven = new WeakSet<object>();
/** Remembered stamps of registered snapshots. */
const stamps = new WeakMap<object, string>();

export function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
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

/**
 * Throws unless the value is plain data: plain records and dense plain arrays,
 * enumerable string-keyed data fields, finite numbers, serialisable values.
 */
export function assertPlainData(value: unknown): void {
  const seen = new Set<object>();
  const walk = (node: unknown): void => {
    if (node === null || node === undefined) return;
    const type = typeof node;
    if (type === 'string' || type === 'boolean') return;
    if (type === 'number') {
      if (!Number.isFinite(node)) throw new Error('Live motion requires finite original values.');
      return;
    }
    if (type !== 'object') throw new Error('Live motion requires serializable original data.');
    const object = node as object;
    if (plainProven.has(object)) return;
    if (seen.has(object)) throw new Error('Live motion requires serializable original data.');
    const array = Array.isArray(object);
    if (array ? !isPlainArray(object) : !isPlainRecord(object)) {
      throw new Error('Live graphics require original plain data records.');
    }
    if (Object.getOwnPropertySymbols(object).length > 0) throw new Error('Live motion requires data fields.');
    seen.add(object);
    const descriptors = Object.getOwnPropertyDescriptors(object) as Record<string, PropertyDescriptor>;
    if (array) {
      const list = object as unknown[];
      for (let i = 0; i < list.length; i += 1) {
        if (!(String(i) in descriptors)) throw new Error('Live graphics require original plain data records.');
      }
    }
    for (const key of Object.keys(descriptors)) {
      if (array && key === 'length') continue;
      const descriptor = descriptors[key];
      if (!('value' in descriptor)) throw new Error('Live motion requires original data fields, not accessors.');
      if (!descriptor.enumerable) throw new Error('Live graphics require enumerable original data.');
      walk(descriptor.value);
    }
    seen.delete(object);
    if (snapshots.has(object)) plainProven.add(object);
  };
  walk(value);
}

/**
 * Throws unless the value is live data: finite numbers, plain records (plain or
 * null prototype) with enumerable data fields, and dense plain arrays without
 * extra fields. Shared objects are visited once.
 */
export function assertLiveData(value: unknown): void {
  const seen = new Set<object>();
  const visitField = (record: object, key: PropertyKey): void => {
    const descriptor = Object.getOwnPropertyDescriptor(record, key) as PropertyDescriptor;
    if (!('value' in descriptor)) throw new Error('Live motion requires original data fields, not accessors.');
    if (!descriptor.enumerable) throw new Error('Live graphics require enumerable original data.');
    visit(descriptor.value);
  };
  const visit = (node: unknown): void => {
    if (typeof node === 'number') {
      if (!Number.isFinite(node)) throw new Error('Live motion requires finite original values.');
      return;
    }
    if (typeof node === 'function' || typeof node === 'symbol') throw new Error('Live motion requires serializable original data.');
    if (node === null || typeof node !== 'object' || seen.has(node)) return;
    seen.add(node);
    if (Array.isArray(node)) {
      if (!isPlainArray(node)) throw new Error('Live groups require dense original array data.');
      for (let index = 0; index < node.length; index += 1) {
        if (!Object.prototype.hasOwnProperty.call(node, index)) throw new Error('Live groups require dense original array data.');
      }
      if (Reflect.ownKeys(node).length !== node.length + 1) throw new Error('Live group arrays contain unsupported fields.');
      for (let index = 0; index < node.length; index += 1) visitField(node, index);
      return;
    }
    if (!isPlainRecord(node)) throw new Error('Live graphics require original plain data records.');
    for (const key of Reflect.ownKeys(node)) {
      if (typeof key === 'symbol') throw new Error('Live motion requires data fields.');
      visitField(node, key);
    }
  };
  visit(value);
}

/** Deep-freezes plain data and registers it as an immutable snapshot. Answers the same value. */
export function freezeSnapshot<T>(value: T): T {
  const onPath = new Set<object>();
  const walk = (node: unknown): void => {
    if (node === null || node === undefined) return;
    const type = typeof node;
    if (type === 'string' || type === 'boolean') return;
    if (type === 'number') {
      if (!Number.isFinite(node)) throw new Error('Immutable snapshots require finite serializable data.');
      return;
    }
    if (type !== 'object') throw new Error('Immutable snapshots require finite serializable data.');
    const object = node as object;
    if (snapshots.has(object)) return;
    if (onPath.has(object)) throw new Error('Immutable snapshots cannot contain cycles.');
    const array = Array.isArray(object);
    if (array ? !isPlainArray(object) : !isPlainRecord(object)) {
      throw new Error('Immutable snapshots require original plain data.');
    }
    if (Object.getOwnPropertySymbols(object).length > 0) {
      throw new Error('Immutable snapshots require original data fields.');
    }
    onPath.add(object);
    const descriptors = Object.getOwnPropertyDescriptors(object) as Record<string, PropertyDescriptor>;
    for (const key of Object.keys(descriptors)) {
      if (array && key === 'length') continue;
      const descriptor = descriptors[key];
      if (!('value' in descriptor)) throw new Error('Immutable snapshots require original data fields.');
      walk(descriptor.value);
    }
    onPath.delete(object);
    Object.freeze(object);
    snapshots.add(object);
  };
  walk(value);
  return value;
}

/**
 * The JSON text of a typed structure of the value: equal exactly when two
 * values hold the same data with keys in the same order.
 */
export function contentStamp(value: unknown): string {
  const onPath = new Set<object>();
  const stamp = (node: unknown): string => {
    if (node === null) return '["null"]';
    switch (typeof node) {
      case 'string':
        return `["string",${JSON.stringify(node)}]`;
      case 'boolean':
        return node ? '["boolean",true]' : '["boolean",false]';
      case 'undefined':
        return '["undefined",null]';
      case 'number':
        if (!Number.isFinite(node)) throw new Error('Selection trajectories contain nonfinite original values.');
        return `["number",${JSON.stringify(node)}]`;
      case 'object':
        break;
      default:
        throw new Error('Selection trajectories require serializable original data.');
    }
    const object = node as object;
    const remembered = stamps.get(object);
    if (remembered !== undefined) return remembered;
    if (onPath.has(object)) throw new Error('Selection trajectories require serializable original data.');
    onPath.add(object);
    let text: string;
    if (Array.isArray(object)) {
      const parts: string[] = [];
      for (let i = 0; i < object.length; i += 1) {
        const descriptor = Object.getOwnPropertyDescriptor(object, i);
        if (descriptor !== undefined && !('value' in descriptor)) {
          throw new Error('Selection trajectory ownership requires data fields.');
        }
        parts.push(`["${i}",${stamp(descriptor === undefined ? undefined : descriptor.value)}]`);
      }
      text = `[["array",${object.length}],[${parts.join(',')}]]`;
    } else {
      const parts: string[] = [];
      for (const key of Object.keys(object)) {
        const descriptor = Object.getOwnPropertyDescriptor(object, key) as PropertyDescriptor;
        if (!('value' in descriptor)) throw new Error('Selection trajectory ownership requires data fields.');
        parts.push(`[${JSON.stringify(key)},${stamp(descriptor.value)}]`);
      }
      text = `[["object"],[${parts.join(',')}]]`;
    }
    onPath.delete(object);
    if (snapshots.has(object)) stamps.set(object, text);
    return text;
  };
  return stamp(value);
}
