import { describe, expect, it } from 'vitest';
import { createLayoutMemories } from './layoutMemories';

describe('layout memories', () => {
  it('keeps the eight most recently used memories by key, the oldest dropped first', () => {
    const memories = createLayoutMemories();
    const first = memories.layoutMemory('key 0');
    first.keep('line', 'x', 1);
    for (let key = 1; key < 8; key += 1) memories.layoutMemory(`key ${key}`).keep('line', 'x', key);
    expect(memories.layoutMemory('key 0')).toBe(first);
    memories.layoutMemory('key 8');
    expect(memories.layoutMemory('key 0')).toBe(first);
    expect(memories.layoutMemory('key 2').recall('line', 'x')).toBe(2);
    expect(memories.layoutMemory('key 1').recall('line', 'x')).toBeUndefined();
  });

  it('keeps each kind apart and drops its least recently used entry at its limit', () => {
    const memory = createLayoutMemories().createLayoutMemory();
    memory.keep('paragraph', 'a', 'paragraph a');
    memory.keep('line', 'a', 'line a');
    for (let index = 1; index < 2_048; index += 1) memory.keep('paragraph', `p${index}`, index);
    expect(memory.recall('paragraph', 'a')).toBe('paragraph a');
    memory.keep('paragraph', 'one more', 0);
    expect([memory.recall('paragraph', 'a'), memory.recall('paragraph', 'p1'), memory.recall('line', 'a')]).toEqual(['paragraph a', undefined, 'line a']);
  });
});
