// Small stand-ins for document-model helpers that the geometry kernel needs.
// They follow the document model's contracts and are swapped for its own
// functions once those exist.

/** A deep copy made through JSON text. */
export function cloneJson<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** A fresh random UUID text. */
export function newId(): string {
  return globalThis.crypto.randomUUID();
}

function isPlainRecord(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** Throws when the value is not plain data (prototypes, accessors, hidden fields, non-finite numbers). */
export function assertPlainData(value: unknown): void {
  const message = 'Live graphics require original plain data records.';
  const seen = new Set<object>();
  const visit = (item: unknown): void => {
    if (typeof item === 'number') {
      if (!Number.isFinite(item)) throw new Error(message);
      return;
    }
    if (item === null || typeof item === 'string' || typeof item === 'boolean') return;
    if (typeof item !== 'object') throw new Error(message);
    if (seen.has(item)) return;
    seen.add(item);
    if (!Array.isArray(item) && !isPlainRecord(item)) throw new Error(message);
    for (const key of Reflect.ownKeys(item)) {
      if (Array.isArray(item) && key === 'length') continue;
      const descriptor = Object.getOwnPropertyDescriptor(item, key)!;
      if (typeof key === 'symbol' || !descriptor.enumerable || !('value' in descriptor)) throw new Error(message);
      visit(descriptor.value);
    }
  };
  visit(value);
}

/** Throws the live-data sentence for the first value that is not dense, plain, finite data. */
export function assertLiveData(value: unknown): void {
  const seen = new Set<object>();
  const visit = (item: unknown): void => {
    if (typeof item === 'number') {
      if (!Number.isFinite(item)) throw new Error('Live motion requires finite original values.');
      return;
    }
    if (typeof item === 'function' || typeof item === 'symbol') {
      throw new Error('Live motion requires serializable original data.');
    }
    if (item === null || typeof item !== 'object') return;
    if (seen.has(item)) return;
    seen.add(item);
    if (Array.isArray(item)) {
      if (Object.getPrototypeOf(item) !== Array.prototype) throw new Error('Live groups require dense original array data.');
      const keys = Reflect.ownKeys(item);
      for (let index = 0; index < item.length; index += 1) {
        if (!Object.prototype.hasOwnProperty.call(item, index)) throw new Error('Live groups require dense original array data.');
      }
      if (keys.length !== item.length + 1) throw new Error('Live group arrays contain unsupported fields.');
      for (let index = 0; index < item.length; index += 1) {
        const descriptor = Object.getOwnPropertyDescriptor(item, index)!;
        if (!('value' in descriptor)) throw new Error('Live motion requires original data fields, not accessors.');
        visit(descriptor.value);
      }
      return;
    }
    if (!isPlainRecord(item)) throw new Error('Live graphics require original plain data records.');
    for (const key of Reflect.ownKeys(item)) {
      if (typeof key === 'symbol') throw new Error('Live motion requires data fields.');
      const descriptor = Object.getOwnPropertyDescriptor(item, key)!;
      if (!('value' in descriptor)) throw new Error('Live motion requires original data fields, not accessors.');
      if (!descriptor.enumerable) throw new Error('Live graphics require enumerable original data.');
      visit(descriptor.value);
    }
  };
  visit(value);
}
