// The memories rich text layouts keep per way of measuring: laid out
// paragraphs, shaped lines and measured widths, each kind holding its most
// recently used entries, and the few most recent memories by key. The
// factory refers to nothing outside itself (see richRuntime.ts).
import type { LayoutMemory, LayoutMemoryKind } from './richRuntimeTypes';

export type LayoutMemories = ReturnType<typeof createLayoutMemories>;

export function createLayoutMemories() {
  const MEMORY_LIMITS: Record<LayoutMemoryKind, number> = { paragraph: 2_048, line: 8_192, measure: 32_768 };
  const MEMORIES_KEPT = 8;

  /** A map of at most `limit` entries that drops the least recently used one first. */
  function recentlyUsed<V>(limit: number) {
    const map = new Map<string, V>();
    return {
      get(key: string): V | undefined {
        const value = map.get(key);
        if (value === undefined) return undefined;
        // Most recently used last: the oldest entry is the first dropped.
        map.delete(key);
        map.set(key, value);
        return value;
      },
      set(key: string, value: V): void {
        map.delete(key);
        if (map.size >= limit) map.delete(map.keys().next().value!);
        map.set(key, value);
      },
    };
  }

  const memories = recentlyUsed<LayoutMemory>(MEMORIES_KEPT);

  function createLayoutMemory(): LayoutMemory {
    const kinds = {
      paragraph: recentlyUsed<unknown>(MEMORY_LIMITS.paragraph),
      line: recentlyUsed<unknown>(MEMORY_LIMITS.line),
      measure: recentlyUsed<unknown>(MEMORY_LIMITS.measure),
    };
    return {
      recall: <T,>(kind: LayoutMemoryKind, key: string) => kinds[kind].get(key) as T | undefined,
      keep: (kind, key, value) => kinds[kind].set(key, value),
    };
  }

  function layoutMemory(key: string): LayoutMemory {
    let memory = memories.get(key);
    if (!memory) memories.set(key, (memory = createLayoutMemory()));
    return memory;
  }

  return { createLayoutMemory, layoutMemory };
}
