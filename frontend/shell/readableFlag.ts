// A boolean that can be read and watched, shared by the start-up screen and
// the desktop menu strip it mounts.
/** A boolean that can be read and watched (the shape signals have). */
export interface ReadableFlag {
  readonly value: boolean;
  /** Calls listener now and on every change; returns the remover. */
  subscribe(listener: (value: boolean) => void): () => void;
}

export function createFlag(initial: boolean): ReadableFlag & { set(value: boolean): void } {
  let value = initial;
  const listeners = new Set<(value: boolean) => void>();
  return {
    get value() {
      return value;
    },
    subscribe(listener) {
      listeners.add(listener);
      listener(value);
      return () => listeners.delete(listener);
    },
    set(next) {
      if (next === value) return;
      value = next;
      for (const listener of [...listeners]) listener(value);
    },
  };
}
