import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkerLike } from '../base/workerRequest';
import { FRAME_LIBRARY } from './frameLibrary';
import { createSourceLanguageClient, endIdleLanguageWorker, languageWorkers } from './languageClient';
import { createSourceLanguageService } from './languageService';
import { answerLanguageMessage } from './languageWorker';
import { scriptedWorkers } from './scriptedWorkers';

const realStart = languageWorkers.start;
afterEach(() => {
  endIdleLanguageWorker();
  languageWorkers.start = realStart;
  vi.useRealTimers();
});

const service = createSourceLanguageService(FRAME_LIBRARY);

/** Language workers that say they are ready and answer through `answer` (or hold the message when it answers undefined). */
function fakeWorkers(answer: (data: { id: number; request: unknown }) => unknown) {
  const workers = scriptedWorkers(answer, { ready: true });
  languageWorkers.start = workers.start;
  return workers.log;
}

const complete = (source: string, offset = source.length) => service.request({ kind: 'complete', source, offset });

describe('source language service', () => {
  it('offers the members that start with the typed prefix first', () => {
    const result = complete('timeline.go');
    expect(result.kind === 'complete' && result.items.slice(0, 2)).toEqual([
      { label: 'gotoAndPlay', kind: 'method' },
      { label: 'gotoAndStop', kind: 'method' },
    ]);
    expect(result.kind === 'complete' && result.items.map((item) => item.label)).toContain('currentFrame');
  });

  it('counts a byte-order mark in offsets', () => {
    const result = complete('\ufefftimeline.');
    expect(result.kind === 'complete' && result.items.map((item) => item.label)).toContain('gotoAndStop');
  });

  it('never offers the frame function', () => {
    const result = complete('');
    expect(result.kind === 'complete' && result.items.map((item) => item.label)).not.toContain('__tavrinFrame');
  });

  it('shows the declaration and its documentation on hover', () => {
    const source = 'runtime.random();';
    expect(service.request({ kind: 'hover', source, offset: 9 })).toEqual({ kind: 'hover', text: '(method) ScriptRuntime.random(): number' });
  });

  it('answers the compiler verdict as diagnostics', () => {
    expect(service.request({ kind: 'diagnostics', source: 'const a: string = 1;' })).toEqual({
      kind: 'diagnostics',
      diagnostics: [{ code: 2322, message: "Type 'number' is not assignable to type 'string'.", line: 1, column: 7 }],
    });
  });

  it('answers after a run of edits as a service that sees the last text first', () => {
    const long = Array.from({ length: 40 }, (_, index) => `const value${index} = runtime.random() * ${index};`).join('\n');
    const edits = [
      `${long}\ntimeline.`,
      `${long}\ntimeline.go`,
      `// note\n${long}\ntimeline.go`,
      `${long.replace('value7', 'renamed7')}\nrenamed7.to`,
      `${long.slice(0, 400)}\r\nstate.`,
      `timeline.st\n${long}`,
      'timeline.',
    ];
    const edited = createSourceLanguageService(FRAME_LIBRARY);
    for (const source of edits) {
      const offset = source.includes('timeline.st\n') ? 'timeline.st'.length : source.length;
      const fresh = createSourceLanguageService(FRAME_LIBRARY);
      expect(edited.request({ kind: 'complete', source, offset })).toEqual(fresh.request({ kind: 'complete', source, offset }));
      expect(edited.request({ kind: 'hover', source, offset: offset - 3 })).toEqual(fresh.request({ kind: 'hover', source, offset: offset - 3 }));
      fresh.dispose();
    }
  });

  it.each([
    [{ kind: 'rename', source: '' }, 'Invalid source language request.'],
    [{ kind: 'complete', source: 1 }, 'Invalid source language request.'],
    [{ kind: 'complete', source: 'ab', offset: 3 }, 'Invalid source language position.'],
    [{ kind: 'hover', source: 'ab' }, 'Invalid source language position.'],
  ])('refuses %j', (request, message) => {
    expect(() => service.request(request)).toThrow(message);
  });

  it('answers errors as sentences and ignores messages without an id', () => {
    expect(answerLanguageMessage(service, { id: 3, request: { kind: 'x' } })).toEqual({ id: 3, error: 'Invalid source language request.' });
    expect(answerLanguageMessage(service, { id: 0, request: {} })).toBeNull();
    expect(answerLanguageMessage(service, undefined)).toBeNull();
  });
});

describe('source language client', () => {
  it('refuses a ninth pending request while the eight others proceed', async () => {
    const held: { id: number; request: unknown }[] = [];
    fakeWorkers((data) => void held.push(data));
    const client = createSourceLanguageClient();
    const requests = Array.from({ length: 8 }, () => client.request({ kind: 'diagnostics', source: '' }));
    await expect(client.request({ kind: 'diagnostics', source: '' })).rejects.toThrow('Source language requests are busy.');
    expect(held).toHaveLength(8);
    client.dispose();
    await Promise.allSettled(requests);
  });

  it('ends the worker and every pending request when one request times out', async () => {
    vi.useFakeTimers();
    const log = fakeWorkers(() => undefined);
    const client = createSourceLanguageClient();
    const first = expect(client.request({ kind: 'diagnostics', source: '' })).rejects.toThrow('Source language request timed out.');
    await vi.advanceTimersByTimeAsync(2_000);
    const second = expect(client.request({ kind: 'hover', source: 'a', offset: 0 })).rejects.toThrow('Source language request timed out.');
    await vi.advanceTimersByTimeAsync(2_001);
    await Promise.all([first, second]);
    expect(log).toMatchObject({ started: 1, terminated: 1 });
  });

  it('counts deadlines from the moment the worker is ready', async () => {
    vi.useFakeTimers();
    let worker: WorkerLike | undefined;
    languageWorkers.start = () => {
      worker = { onmessage: null, onerror: null, onmessageerror: null, postMessage: () => undefined, terminate: () => undefined };
      return worker;
    };
    const client = createSourceLanguageClient();
    let failure: unknown;
    client.request({ kind: 'diagnostics', source: '' }).catch((error) => (failure = error));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(failure).toBeUndefined();
    worker?.onmessage?.({ data: { ready: true } });
    await vi.advanceTimersByTimeAsync(4_001);
    expect(failure).toEqual(new Error('Source language request timed out.'));
  });

  it('refuses an answer of another kind', async () => {
    fakeWorkers((data) => ({ id: data.id, result: { kind: 'hover', text: '' } }));
    const client = createSourceLanguageClient();
    await expect(client.request({ kind: 'complete', source: 'a', offset: 1 })).rejects.toThrow('Invalid source language response.');
  });

  it('answers through the worker and starts a fresh one after a cancel', async () => {
    const log = fakeWorkers((data) => answerLanguageMessage(service, data));
    const client = createSourceLanguageClient();
    expect(await client.request({ kind: 'hover', source: 'timeline', offset: 2 })).toEqual({ kind: 'hover', text: '(parameter) timeline: TavrinTimeline' });
    client.cancel();
    await client.request({ kind: 'diagnostics', source: '' });
    expect(log).toMatchObject({ started: 2, terminated: 1 });
  });

  it('starts its worker when warmed and hands it, loaded, to the next client after dispose', async () => {
    vi.useFakeTimers();
    const log = fakeWorkers((data) => answerLanguageMessage(service, data));
    const first = createSourceLanguageClient();
    first.warm();
    expect(log).toMatchObject({ started: 1, messages: [] });
    await vi.advanceTimersByTimeAsync(0);
    first.dispose();
    const second = createSourceLanguageClient();
    second.warm();
    const answer = second.request({ kind: 'hover', source: 'timeline', offset: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(await answer).toEqual({ kind: 'hover', text: '(parameter) timeline: TavrinTimeline' });
    expect(log).toMatchObject({ started: 1, terminated: 0 });
    second.cancel();
    expect(log).toMatchObject({ started: 1, terminated: 1 });
  });

  it('refuses requests after dispose and malformed ones', async () => {
    fakeWorkers(() => undefined);
    const client = createSourceLanguageClient();
    await expect(client.request({ kind: 'complete', source: 'a' })).rejects.toThrow('Invalid source language request.');
    client.dispose();
    await expect(client.request({ kind: 'diagnostics', source: '' })).rejects.toThrow('Source language editor is closed.');
  });
});
