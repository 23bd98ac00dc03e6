// The document-model helpers the geometry kernel uses, in one place. The
// live-data check is a local stand-in until the document model offers it.

export { assertPlainData, cloneJson } from '../document/plainData';
export { newId } from '../document/project';

function isPlainRecord(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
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
