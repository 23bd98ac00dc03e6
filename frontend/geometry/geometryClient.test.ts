import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleGeometryRequest, registerGeometryOperation } from './geometryDispatcher';
import { prewarmGeometryWorker, runGeometryRequest, warmGeometryWorkers, type GeometryWorkerLike } from './geometryClient';
import type { GeometryRequest, GeometryResponse } from './geometryProtocol';
import { GEOMETRY_REQUEST_KINDS, requestKind, toShapeReferences } from './geometryProtocol';
import './geometryOperations';
import { makeShape } from './testShapes';

class FakeWorker implements GeometryWorkerLike {
  posted: unknown[] = [];
  terminated = 0;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  onmessageerror: ((event: unknown) => void) | null = null;
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated += 1;
  }
  answer(data: unknown) {
    this.onmessage?.({ data });
  }
}

const request: GeometryRequest = { id: 1, shapes: [] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('runGeometryRequest', () => {
  it('never creates a worker for an already aborted signal', async () => {
    const create = vi.fn(() => new FakeWorker());
    const controller = new AbortController();
    controller.abort();
    const error = await runGeometryRequest(request, controller.signal, undefined, create).catch((e) => e);
    expect(error).toBeInstanceOf(DOMException);
    expect(error).toMatchObject({ name: 'AbortError', message: 'Geometry operation cancelled.' });
    expect(create).not.toHaveBeenCalled();
  });

  it('ignores answers with another id and still times out, terminating the worker', async () => {
    const worker = new FakeWorker();
    const pending = runGeometryRequest(request, undefined, worker).catch((e: Error) => e.message);
    worker.answer({ id: 2, result: [] });
    vi.advanceTimersByTime(15_000);
    expect(await pending).toBe('Geometry operation timed out. Split the artwork across layers.');
    expect(worker.terminated).toBe(1);
    expect(worker.onmessage).toBeNull();
  });

  it.each([
    [{ id: 1, result: undefined }, 'reject', 'Geometry worker returned no result.'],
    [{ id: 1, result: null }, 'resolve', null],
    [{ id: 1, error: 'Ambiguous paint boundary' }, 'reject', 'Ambiguous paint boundary'],
    [{ id: 1, result: [1, 2] }, 'resolve', [1, 2]],
  ])('answer %o settles with %s', async (data, outcome, value) => {
    const worker = new FakeWorker();
    const pending = runGeometryRequest(request, undefined, worker).then(
      (result) => ['resolve', result],
      (error: Error) => ['reject', error.message],
    );
    worker.answer(data);
    expect(await pending).toEqual([outcome, value]);
    expect(worker.terminated).toBe(1);
  });

  it('cancels on abort and reports worker failures in their own words', async () => {
    const controller = new AbortController();
    const worker = new FakeWorker();
    const cancelled = runGeometryRequest(request, controller.signal, worker).catch((e) => e);
    controller.abort();
    expect(((await cancelled) as DOMException).name).toBe('AbortError');
    expect(worker.terminated).toBe(1);
    worker.answer({ id: 1, result: [] });

    const failing = new FakeWorker();
    const failed = runGeometryRequest(request, undefined, failing).catch((e: Error) => e.message);
    failing.onerror?.({});
    expect(await failed).toBe('Geometry worker failed; the original drawing is unchanged.');
    const unreadable = new FakeWorker();
    const unread = runGeometryRequest(request, undefined, unreadable).catch((e: Error) => e.message);
    unreadable.onmessageerror?.({});
    expect(await unread).toBe('Geometry worker response could not be read.');
  });

  it('rejects with the posting error when the request cannot be cloned', async () => {
    const worker = new FakeWorker();
    worker.postMessage = () => {
      throw new Error('could not be cloned');
    };
    expect(await runGeometryRequest(request, undefined, worker).catch((e: Error) => e.message)).toBe('could not be cloned');
    expect(worker.terminated).toBe(1);
  });
});

describe('prewarmed worker', () => {
  it('creates one worker for two starts and ends it after 15 s unused', () => {
    const workers: FakeWorker[] = [];
    const holder = prewarmGeometryWorker(() => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    });
    holder.start();
    holder.start();
    vi.advanceTimersByTime(0);
    holder.start();
    vi.advanceTimersByTime(1);
    expect(workers).toHaveLength(1);
    vi.advanceTimersByTime(15_000);
    expect(workers[0].terminated).toBe(1);
    expect(holder.take()).toBeUndefined();
  });

  it('hands its worker over once and stops its idle timer', () => {
    const worker = new FakeWorker();
    const holder = prewarmGeometryWorker(() => worker);
    holder.start();
    vi.advanceTimersByTime(0);
    expect(holder.take()).toBe(worker);
    expect(worker.onerror).toBeNull();
    vi.advanceTimersByTime(20_000);
    expect(worker.terminated).toBe(0);
    expect(holder.take()).toBeUndefined();
  });
});

describe('warm workers', () => {
  it('serves a request with a worker that answered before, else one started ahead, and ends a worker that failed', async () => {
    const workers: FakeWorker[] = [];
    const warm = warmGeometryWorkers(() => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    });
    const run = () => runGeometryRequest(request, undefined, undefined, warm.take, warm.give);
    // Nothing started yet: the first request makes its worker, and a spare starts after it.
    const first = run();
    vi.advanceTimersByTime(0);
    expect(workers).toHaveLength(2);
    workers[0].answer({ id: 1, result: 'first' });
    await expect(first).resolves.toBe('first');
    // The worker that answered is kept; the spare is not needed any more.
    expect([workers[0].terminated, workers[1].terminated]).toEqual([0, 1]);
    const second = run();
    expect([workers.length, workers[0].posted]).toEqual([2, [request, request]]);
    workers[0].answer({ id: 1, error: 'Shapes overlap too finely.' });
    await expect(second).rejects.toThrow('Shapes overlap too finely.');
    expect(workers[0].terminated).toBe(1);
    // Without a worker that answered, the next request gets a new one; kept workers go after a minute unused.
    const third = run();
    expect(workers).toHaveLength(3);
    workers[2].answer({ id: 1, result: 'third' });
    await expect(third).resolves.toBe('third');
    vi.advanceTimersByTime(60_000);
    expect(workers[2].terminated).toBe(1);
  });
});

describe('dispatcher', () => {
  it('selects the first truthy kind in table order', () => {
    expect(requestKind({ id: 1, bucket: { paint: 1, point: { x: 0, y: 0 }, gap: 0 }, fit: { selected: [], tolerance: 1 } })).toBe('fit');
    expect(requestKind({ id: 1, erase: { trail: [], radius: 1, mode: 'normal', merge: true }, convert: [] })).toBe('convert');
    expect(requestKind({ id: 1, shapes: [] })).toBe('normalize');
  });

  it('posts exactly one answer, with the operation error as text', () => {
    const posted: GeometryResponse[] = [];
    const shapes = [makeShape({ kind: 'rectangle' })];
    handleGeometryRequest({ id: 1, shapes, convert: [] }, (response) => posted.push(response));
    const restore = registerGeometryOperation('fit', () => {
      throw new Error('Curve-fit work limit reached');
    });
    try {
      handleGeometryRequest({ id: 1, shapes, fit: { selected: [], tolerance: 1 }, bucket: {} as never }, (response) => posted.push(response));
    } finally {
      restore();
    }
    expect(posted).toEqual([
      { id: 1, result: shapes },
      { id: 1, error: 'Curve-fit work limit reached' },
    ]);
  });

  it('serves every request kind', () => {
    for (const kind of [...GEOMETRY_REQUEST_KINDS, undefined]) {
      const posted: GeometryResponse[] = [];
      const request = { id: 1, shapes: [] } as unknown as Record<string, unknown>;
      if (kind) request[kind] = kind === 'convert' ? [] : { unusable: true };
      handleGeometryRequest(request as unknown as GeometryRequest, (response) => posted.push(response));
      expect(posted).toHaveLength(1);
      expect(posted[0]).not.toEqual({ id: 1, error: 'This geometry operation is not available in this geometry worker.' });
    }
  });

  it('refers to unchanged input shapes by index', () => {
    const a = makeShape({ kind: 'rectangle', id: 'a' });
    const b = makeShape({ kind: 'rectangle', id: 'b' });
    const changed = { ...b, x: 3 };
    expect(toShapeReferences([a, b], [changed, a])).toEqual([changed, 0]);
  });
});
