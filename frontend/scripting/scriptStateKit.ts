// The script state and dynamic text rules, written as one self-contained
// function: the page calls it for its own checks, and the frame driver carries
// its source text into the bounded engine, so both sides run the same code.
// Nothing inside may refer to a name outside the function except the
// language's own globals, which are captured before any frame body runs.

export type ScriptValue = null | boolean | number | string | ScriptValue[] | { [key: string]: ScriptValue };
export type ScriptState = { [key: string]: ScriptValue };

export interface TextInputRecord {
  binding: string;
  value: string;
  selectionStart: number;
  selectionEnd: number;
  selectionDirection: 'forward' | 'backward' | 'none';
}

export interface ScriptStateKit {
  cloneState(value: unknown): ScriptState;
  deepFreeze<T>(value: T): T;
  validBinding(value: unknown): value is string;
  validInstanceName(value: unknown): value is string;
  createText(state: ScriptState): { set(binding: string, content: string): void; setForInstance(instanceName: string, binding: string, content: string): void };
  readTextValues(state: ScriptState): Record<string, string> | undefined;
  readTextInput(value: unknown): TextInputRecord;
  applyTextInput(state: ScriptState, input: TextInputRecord): ScriptState;
  isPlainRecord(value: unknown): value is Record<string, unknown>;
  ownData(record: object, key: string): unknown;
}

export function scriptStateKit(): ScriptStateKit {
  const objectPrototype = Object.prototype;
  const { getPrototypeOf, getOwnPropertyDescriptor, create, freeze, isFrozen, defineProperty } = Object;
  const ownKeys = Reflect.ownKeys;
  const isArray = Array.isArray;
  const isFinite = Number.isFinite;
  const stringify = JSON.stringify;
  const utf8 = (text: string): number => {
    let bytes = 0;
    for (let index = 0; index < text.length; index++) {
      const unit = text.charCodeAt(index);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length && (text.charCodeAt(index + 1) & 0xfc00) === 0xdc00) {
        bytes += 4;
        index++;
      } else bytes += 3;
    }
    return bytes;
  };

  const VALUE_LIMIT = 10_000;
  const DEPTH_LIMIT = 32;
  const SIZE_LIMIT = 65_536;
  const TEXT_LIMIT = 10_000;
  const TEXT_KEY = '$tavrinText';
  const structural = 'Script state exceeds structural limits.';
  const acyclic = 'Script state must be acyclic JSON.';

  const fail = (message: string): never => {
    throw new Error(message);
  };

  /** The JSON length of a string, counted from its code units. */
  function stringCost(text: string): number {
    let cost = text.length + 2;
    for (let index = 0; index < text.length; index++) {
      const unit = text.charCodeAt(index);
      if (unit === 0x22 || unit === 0x5c || unit === 8 || unit === 9 || unit === 10 || unit === 12 || unit === 13) cost += 1;
      else if (unit < 0x20) cost += 5;
      else if (unit < 0x80) continue;
      else if (unit < 0x800) cost += 1;
      else if (unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length && (text.charCodeAt(index + 1) & 0xfc00) === 0xdc00) {
        cost += 2;
        index++;
      } else if (unit >= 0xd800 && unit <= 0xdfff) cost += 5;
      else cost += 2;
    }
    return cost;
  }

  function cloneState(root: unknown): ScriptState {
    if (typeof root !== 'object' || root === null || isArray(root)) fail('Script state root must be an object.');
    let visited = 0;
    let budget = SIZE_LIMIT;
    const path: object[] = [];
    const spend = (cost: number): void => {
      budget -= cost;
      if (budget < 0) fail('Script state exceeds 64 KiB.');
    };
    const dataOf = (source: object, key: PropertyKey): unknown => {
      const descriptor = getOwnPropertyDescriptor(source, key);
      if (!descriptor || !('value' in descriptor) || !descriptor.enumerable) fail('Script state accessors are unsupported.');
      return descriptor!.value;
    };
    const copy = (value: unknown, depth: number): ScriptValue => {
      visited++;
      if (visited > VALUE_LIMIT || depth > DEPTH_LIMIT) fail(structural);
      if (value === null) {
        spend(4);
        return null;
      }
      if (typeof value === 'boolean') {
        spend(value ? 4 : 5);
        return value;
      }
      if (typeof value === 'number') {
        if (!isFinite(value)) fail('Script state numbers must be finite.');
        const number = value === 0 ? 0 : value;
        spend(String(number).length);
        return number;
      }
      if (typeof value === 'string') {
        spend(stringCost(value));
        return value;
      }
      if (typeof value !== 'object') fail(acyclic);
      const source = value as object;
      for (let index = 0; index < path.length; index++) if (path[index] === source) fail(acyclic);
      path[path.length] = source;
      const keys = ownKeys(source);
      spend(2);
      let result: ScriptValue;
      if (isArray(source)) {
        const length = source.length;
        if (length > VALUE_LIMIT - visited) fail(structural);
        const items: ScriptValue[] = [];
        let position = 0;
        for (let index = 0; index < keys.length; index++) {
          const key = keys[index];
          if (key === 'length') continue;
          if (key !== String(position)) fail('Script state arrays must be dense.');
          if (position > 0) spend(1);
          defineProperty(items, position, { value: copy(dataOf(source, key), depth + 1), writable: true, enumerable: true, configurable: true });
          position++;
        }
        if (position !== length) fail('Script state arrays must be dense.');
        result = items;
      } else {
        const prototype = getPrototypeOf(source);
        if (prototype !== objectPrototype && prototype !== null) fail('Script state must contain plain objects.');
        if (keys.length > VALUE_LIMIT + 1) fail(structural);
        const record = create(null) as Record<string, ScriptValue>;
        for (let index = 0; index < keys.length; index++) {
          const key = keys[index];
          if (typeof key !== 'string' || key === '__proto__' || key === 'prototype' || key === 'constructor') fail('Unsupported script state key.');
          if (index > 0) spend(1);
          spend(stringCost(key as string) + 1);
          defineProperty(record, key, { value: copy(dataOf(source, key), depth + 1), writable: true, enumerable: true, configurable: true });
        }
        result = record;
      }
      path.length--;
      return result;
    };
    return copy(root, 0) as ScriptState;
  }

  function deepFreeze<T>(value: T): T {
    if (typeof value === 'object' && value !== null && !isFrozen(value)) {
      freeze(value);
      const keys = ownKeys(value);
      for (let index = 0; index < keys.length; index++) deepFreeze((value as Record<PropertyKey, unknown>)[keys[index] as string]);
    }
    return value;
  }

  const BINDING = /^[a-zA-Z_][a-zA-Z0-9_]{0,63}$/;
  const validBinding = (value: unknown): value is string =>
    typeof value === 'string' && BINDING.test(value) && value !== '__proto__' && value !== 'constructor' && value !== 'prototype';
  const validInstanceName = (value: unknown): value is string => typeof value === 'string' && value.length <= 200 && value.trim().length > 0;
  const isPlainRecord = (value: unknown): value is Record<string, unknown> => {
    if (typeof value !== 'object' || value === null || isArray(value)) return false;
    const prototype = getPrototypeOf(value);
    return prototype === objectPrototype || prototype === null;
  };
  /** An own enumerable data property's value, or undefined. */
  const ownData = (record: object, key: string): unknown => {
    const descriptor = getOwnPropertyDescriptor(record, key);
    return descriptor && 'value' in descriptor && descriptor.enumerable ? descriptor.value : undefined;
  };

  function writeText(state: ScriptState, key: string, content: unknown): void {
    if (typeof content !== 'string' || content.length > TEXT_LIMIT) fail('Dynamic text needs at most 10,000 text code units.');
    let record = ownData(state, TEXT_KEY);
    if (record === undefined) {
      record = create(null);
      defineProperty(state, TEXT_KEY, { value: record, writable: true, enumerable: true, configurable: true });
    }
    if (typeof record !== 'object' || record === null || isArray(record)) fail('Invalid dynamic text state.');
    defineProperty(record as object, key, { value: content, writable: true, enumerable: true, configurable: true });
  }

  function createText(state: ScriptState) {
    return freeze({
      set(binding: string, content: string): void {
        if (!validBinding(binding)) fail('Dynamic text needs a valid binding.');
        writeText(state, binding, content);
      },
      setForInstance(instanceName: string, binding: string, content: string): void {
        if (!validInstanceName(instanceName) || !validBinding(binding)) fail('Dynamic text needs a valid instance name and binding.');
        writeText(state, stringify([instanceName, binding]), content);
      },
    });
  }

  const validInstanceKey = (key: string): boolean => {
    if (key.length > 1_280) return false;
    let parsed: unknown;
    try {
      parsed = JSON.parse(key);
    } catch {
      return false;
    }
    return isArray(parsed) && parsed.length === 2 && validInstanceName(parsed[0]) && validBinding(parsed[1]) && stringify(parsed) === key;
  };

  /** The dynamic text values a state carries, or undefined when it has none. */
  function readTextValues(state: ScriptState): Record<string, string> | undefined {
    const record = ownData(state, TEXT_KEY);
    if (record === undefined) return undefined;
    if (!isPlainRecord(record)) fail('Dynamic text values must be a plain record.');
    const keys = ownKeys(record as object);
    if (keys.length === 0) return undefined;
    const values = create(null) as Record<string, string>;
    let total = 0;
    for (let index = 0; index < keys.length; index++) {
      const key = keys[index];
      if (typeof key !== 'string' || !(validBinding(key) || validInstanceKey(key))) fail('Invalid dynamic text value.');
      const value = ownData(record as object, key as string);
      if (typeof value !== 'string' || value.length > TEXT_LIMIT) fail('Invalid dynamic text value.');
      total += (key as string).length + (value as string).length;
      values[key as string] = value as string;
    }
    if (total > SIZE_LIMIT || utf8(stringify(values)) > SIZE_LIMIT) fail('Dynamic text values exceed the script state budget.');
    return values;
  }

  const TEXT_FIELDS = ['binding', 'value', 'selectionStart', 'selectionEnd', 'selectionDirection'];
  function readTextInput(value: unknown): TextInputRecord {
    if (!isPlainRecord(value)) fail('Input text requires explicit field data.');
    const record = value as Record<string, unknown>;
    for (let index = 0; index < TEXT_FIELDS.length; index++) {
      const descriptor = getOwnPropertyDescriptor(record, TEXT_FIELDS[index]);
      if (!descriptor || !('value' in descriptor) || !descriptor.enumerable) fail('Input text requires explicit field data.');
    }
    if (ownKeys(record).length !== TEXT_FIELDS.length) fail('Unexpected input text data.');
    const { binding, value: text, selectionStart: start, selectionEnd: end, selectionDirection: direction } = record;
    if (
      !validBinding(binding) ||
      typeof text !== 'string' ||
      text.length > TEXT_LIMIT ||
      !Number.isInteger(start) ||
      !Number.isInteger(end) ||
      (start as number) < 0 ||
      (start as number) > (end as number) ||
      (end as number) > text.length ||
      (direction !== 'forward' && direction !== 'backward' && direction !== 'none')
    )
      fail('Invalid input text value or selection.');
    return { binding: binding as string, value: text as string, selectionStart: start as number, selectionEnd: end as number, selectionDirection: direction as TextInputRecord['selectionDirection'] };
  }

  /** A copy of the state with the text input's value written under its binding. */
  function applyTextInput(state: ScriptState, input: TextInputRecord): ScriptState {
    const next = cloneState(state);
    createText(next).set(input.binding, input.value);
    return cloneState(next);
  }

  return { cloneState, deepFreeze, validBinding, validInstanceName, createText, readTextValues, readTextInput, applyTextInput, isPlainRecord, ownData };
}
