import { afterEach, describe, expect, it, vi } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { createLiveStage } from './liveStage';

// Resources that arrive at once when `arrive` is set, else never: the lease then waits until its signal aborts.
const leases = { arrive: false, released: 0, listeners: [] as (() => void)[] };
vi.mock('../stage/maskResources', () => ({
  createMaskResourceBank: () => ({ dispose() {}, disposed: false, stats: () => ({}) }),
  acquireMaskResources: (_bank: unknown, _scene: unknown, signal: AbortSignal) =>
    leases.arrive
      ? Promise.resolve({
          images: new Map(),
          pixels: 0,
          check() {},
          admit() {},
          listen: (callback: () => void) => leases.listeners.push(callback),
          release: () => (leases.released += 1),
        })
      : new Promise((_, reject) => signal.addEventListener('abort', () => reject(new Error('Mask resource lease closed.')))),
}));

afterEach(() => {
  vi.useRealTimers();
  leases.arrive = false;
  leases.listeners = [];
  leases.released = 0;
});

describe('live stage readiness', () => {
  it('fails a preparation still waiting for its resources after 60 seconds', async () => {
    vi.useFakeTimers();
    const stage = createLiveStage(freezeDocument(liveMotionProject()), () => undefined);
    const waiting = stage.prepare(7, () => undefined);
    const outcome = expect(waiting).rejects.toThrow('Live stage readiness timed out.');
    await vi.advanceTimersByTimeAsync(59_999);
    expect(() => stage.check(7)).toThrow('Live stage resources are not ready.');
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
  });

  it('drops the ready frame and reports when its lease is revoked', async () => {
    leases.arrive = true;
    let invalidated = 0;
    const stage = createLiveStage(freezeDocument(liveMotionProject()), () => undefined, () => (invalidated += 1));
    await stage.prepare(7, () => undefined);
    stage.check(7);
    leases.listeners[0]();
    expect(invalidated).toBe(1);
    expect(leases.released).toBe(1);
    expect(() => stage.check(7)).toThrow('Live stage resources are not ready.');
  });
});
