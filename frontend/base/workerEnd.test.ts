import { readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { sourceFiles } from './frontendSourceFiles';
import { detachWorker, endWorker, type EndableWorker } from './workerEnd';

const frontendRoot = join(__dirname, '..');

/** A worker stand-in that records, at its end, which handlers were still attached. */
function fakeWorker() {
  const heard: string[] = [];
  const ends: string[][] = [];
  const worker = {
    onmessage: ((event: { data: unknown }) => heard.push(`message ${String(event.data)}`)) as ((event: { data: unknown }) => void) | null,
    onerror: (() => heard.push('error')) as (() => void) | null,
    onmessageerror: (() => heard.push('messageerror')) as (() => void) | null,
    terminate() {
      ends.push((['onmessage', 'onerror', 'onmessageerror'] as const).filter((name) => worker[name] !== null));
    },
    /** What a worker that had already answered would deliver after it was let go. */
    deliverLate() {
      worker.onmessage?.({ data: 'late' });
      worker.onerror?.();
      worker.onmessageerror?.();
    },
  };
  return { worker, heard, ends };
}

describe('ending a worker', () => {
  it('detaches every handler before it terminates the worker, once', () => {
    const { worker, heard, ends } = fakeWorker();
    endWorker(worker);
    expect(ends).toEqual([[]]);
    worker.deliverLate();
    expect(heard).toEqual([]);
  });

  it('keeps a worker taken back for a later request running, with nothing of the last request attached', () => {
    const { worker, heard, ends } = fakeWorker();
    expect(detachWorker(worker)).toBe(worker);
    worker.deliverLate();
    expect({ heard, ends }).toEqual({ heard: [], ends: [] });
  });

  it.each([undefined, null])('does nothing without a worker (%s)', (none) => {
    expect(() => endWorker(none as EndableWorker | undefined)).not.toThrow();
  });

  it('is the only place a front-end module terminates a worker', () => {
    const offenders = sourceFiles(frontendRoot)
      .filter((file) => !file.endsWith(join('base', 'workerEnd.ts')))
      .filter((file) => /\.terminate\(\)/.test(readFileSync(file, 'utf8')))
      .map((file) => relative(frontendRoot, file));
    expect(offenders).toEqual([]);
  });
});
