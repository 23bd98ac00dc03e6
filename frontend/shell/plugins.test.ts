import { describe, expect, it } from 'vitest';
import { pluginScanStatus, readEnabledPlugins, setPluginEnabled } from './plugins';

function memoryStorage(entries: Record<string, string> = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (key: string) => map.get(key) ?? null,
    setItem: (key: string, value: string) => void map.set(key, value),
    removeItem: (key: string) => void map.delete(key),
  };
}

const key = 'tavrin-enabled-plugins-v1:C:\\plugins';

describe('enabled plug-ins', () => {
  it.each([
    ['keeps only text entries', '["a", 3, null, "b"]', ['a', 'b']],
    ['reads a non-array as empty', '{"a":1}', []],
    ['reads broken JSON as empty', '[', []],
  ])('%s', (_name, stored, expected) => {
    expect(readEnabledPlugins('C:\\plugins', memoryStorage({ [key]: stored }))).toEqual(expected);
  });

  it('keeps one list per folder and removes the key when the last one is disabled', () => {
    const storage = memoryStorage();
    expect(setPluginEnabled('C:\\plugins', 'one', true, storage)).toEqual(['one']);
    expect(setPluginEnabled('D:\\other', 'two', true, storage)).toEqual(['two']);
    expect(readEnabledPlugins('C:\\plugins', storage)).toEqual(['one']);
    expect(setPluginEnabled('C:\\plugins', 'one', false, storage)).toEqual([]);
    expect(storage.map.has(key)).toBe(false);
  });
});

describe('pluginScanStatus', () => {
  it.each([
    [0, 'No plugin packages found.'],
    [1, 'Found 1 package. Plugin execution is unavailable in this build.'],
    [3, 'Found 3 packages. Plugin execution is unavailable in this build.'],
  ])('%i', (count, text) => {
    expect(pluginScanStatus(count)).toBe(text);
  });
});
