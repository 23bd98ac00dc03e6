import { afterEach, describe, expect, it, vi } from 'vitest';
import { compileFrameSourceAsync, compileScriptProgram, compileWorkers, decodeCompiledFrame, warmCompileWorkers } from './compileClient';
import { answerCompileRequest } from './compileWorker';
import { scriptedWorkers } from './scriptedWorkers';

const realStart = compileWorkers.start;
afterEach(() => {
  compileWorkers.start = realStart;
  vi.useRealTimers();
});

/** Compile workers that answer every message through `reply` (or stay silent). */
function fakeWorkers(reply: (message: unknown) => unknown | undefined) {
  const workers = scriptedWorkers(reply);
  compileWorkers.start = workers.start;
  return workers.log;
}

const ok = (extra: object = {}) => JSON.stringify({ body: 'x\n', sourceMap: '{}', sourceLineOffset: 1, diagnostics: [], ...extra });
const diagnostic = { code: 2322, message: 'Bad.', line: 1, column: 1 };

describe('decodeCompiledFrame', () => {
  it.each([
    ['a null reply', null, 'Invalid compiler response.'],
    ['text that is not JSON', '{', 'Invalid compiler response.'],
    ['a wrong line offset', JSON.stringify({ sourceLineOffset: 0, diagnostics: [] }), 'Invalid compiler diagnostics.'],
    ['51 diagnostics', JSON.stringify({ sourceLineOffset: 1, diagnostics: Array(51).fill(diagnostic) }), 'Invalid compiler diagnostics.'],
    ['a column of 0', JSON.stringify({ sourceLineOffset: 1, diagnostics: [{ ...diagnostic, column: 0 }] }), 'Invalid compiler diagnostics.'],
    ['a failure with a body', JSON.stringify({ sourceLineOffset: 1, diagnostics: [diagnostic], body: '' }), 'Invalid compiler failure output.'],
    ['a success without a map', JSON.stringify({ sourceLineOffset: 1, diagnostics: [], body: '' }), 'Invalid compiled output.'],
    ['locations out of order', ok({ statementLocations: [{ line: 2, column: 1 }, { line: 1, column: 4 }] }), 'Invalid compiler statement locations.'],
    ['spans without locations', ok({ debugSourceSpans: [[0, 0, 1]] }), 'Invalid compiler debug source spans.'],
    ['overlapping spans', ok({ statementLocations: [{ line: 1, column: 1 }], debugSourceSpans: [[0, 0, 4], [3, 4, 1]] }), 'Invalid compiler debug source spans.'],
    ['a call site past the locations', ok({ statementLocations: [{ line: 1, column: 1 }], debugFunctions: [{ name: 'f', points: [{ line: 1, column: 1 }], calls: [1] }] }), 'Invalid compiler function call site.'],
    ['a function without a name', ok({ statementLocations: [{ line: 1, column: 1 }], debugFunctions: [{ name: '', points: [{ line: 1, column: 1 }], calls: [0] }] }), 'Invalid compiler function data.'],
  ])('refuses %s', (_name, reply, message) => {
    expect(() => decodeCompiledFrame(reply)).toThrow(message);
  });

  it('keeps only the known fields', () => {
    expect(decodeCompiledFrame(ok({ extra: 1 }))).toEqual({ body: 'x\n', sourceMap: '{}', sourceLineOffset: 1, diagnostics: [] });
  });
});

describe('compileFrameSourceAsync', () => {
  it('compiles through one worker that it then ends', async () => {
    const log = fakeWorkers((message) => answerCompileRequest(message));
    const frame = await compileFrameSourceAsync('timeline.stop();');
    expect(frame.diagnostics).toEqual([]);
    expect(frame.body).toContain('timeline.stop();');
    expect(log).toMatchObject({ started: 1, terminated: 1, messages: ['timeline.stop();'] });
  });

  it('sends a record for a standalone compile', async () => {
    const log = fakeWorkers((message) => answerCompileRequest(message));
    const frame = await compileFrameSourceAsync('stage;', { standalone: true });
    expect(frame.diagnostics[0]?.code).toBe(2552);
    expect(log.messages).toEqual([{ source: 'stage;', breakpointLine: undefined, standalone: true }]);
  });

  it('rejects a null reply', async () => {
    fakeWorkers(() => null);
    await expect(compileFrameSourceAsync('')).rejects.toThrow('Invalid compiler response.');
  });

  it.each([0, 60_001, 1.5])('refuses the deadline %s before any worker starts', async (timeoutMs) => {
    const log = fakeWorkers(() => ok());
    await expect(compileFrameSourceAsync('', { timeoutMs })).rejects.toThrow('Invalid compiler deadline.');
    expect(log.started).toBe(0);
  });

  it('refuses a bad breakpoint line and an oversized body first', async () => {
    await expect(compileFrameSourceAsync('', { breakpointLine: 0, timeoutMs: 0 })).rejects.toThrow('Invalid source breakpoint line.');
    await expect(compileFrameSourceAsync('é'.repeat(131_073), { timeoutMs: 0 })).rejects.toThrow('Frame source exceeds 256 KiB.');
  });

  it('cancels with an AbortError and ends the worker', async () => {
    const log = fakeWorkers(() => undefined);
    const controller = new AbortController();
    const pending = compileFrameSourceAsync('', { signal: controller.signal });
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: 'Compilation cancelled.' });
    expect(log.terminated).toBe(1);
  });

  it('times out', async () => {
    vi.useFakeTimers();
    fakeWorkers(() => undefined);
    const pending = compileFrameSourceAsync('', { timeoutMs: 5 });
    const settled = expect(pending).rejects.toThrow('Compilation timed out.');
    await vi.advanceTimersByTimeAsync(10);
    await settled;
  });

  it('checks that a breakpoint compile paused on the requested line', async () => {
    fakeWorkers(() => ok({ statementLocations: [{ line: 3, column: 1 }] }));
    await expect(compileFrameSourceAsync('', { breakpointLine: 2 })).rejects.toThrow('Compiler breakpoint does not match the request.');
  });
});

describe('compileScriptProgram', () => {
  const timeline = { duration: 10, fps: 24, seed: 0 };

  it('compiles every body into one program', async () => {
    fakeWorkers((message) => answerCompileRequest(message));
    const result = await compileScriptProgram({ ...timeline, frameLabels: [{ frame: 2, name: 'loop' }] }, [
      { frame: 0, source: 'state.visits = 1;' },
      { frame: 4, source: 'timeline.gotoAndPlay("loop");' },
    ]);
    expect(result).toMatchObject({ diagnostics: [], checkedFrames: 2, totalFrames: 2 });
    expect(result.program?.frames.map((frame) => frame.frame)).toEqual([0, 4]);
    expect(result.program?.config).toEqual({ duration: 10, fps: 24, seed: 0, frameLabels: [{ frame: 2, name: 'loop' }] });
    expect(JSON.parse(result.program?.sourceIdentity ?? '')).toEqual({
      version: 1, duration: 10, fps: 24, seed: 0, frameLabels: [{ frame: 2, name: 'loop' }],
      sources: [{ frame: 0, source: 'state.visits = 1;' }, { frame: 4, source: 'timeline.gotoAndPlay("loop");' }],
    });
  });

  it('stops at 100 diagnostics', async () => {
    fakeWorkers((message) => answerCompileRequest(message));
    const bad = Array.from({ length: 55 }, (_, index) => `const v${index}: string = 1;`).join('\n');
    const result = await compileScriptProgram(timeline, [0, 1, 2, 3].map((frame) => ({ frame, source: bad })));
    expect(result).toMatchObject({ checkedFrames: 2, totalFrames: 4 });
    expect(result.diagnostics).toHaveLength(100);
    expect(result.diagnostics[50]).toMatchObject({ frame: 1, code: 2322 });
    expect(result.program).toBeUndefined();
  });

  it.each([
    ['repeated frames', [{ frame: 3, source: '' }, { frame: 3, source: '' }], 'Invalid program source.'],
    ['frames out of order', [{ frame: 5, source: '' }, { frame: 2, source: '' }], 'Invalid program source.'],
    ['a frame at the duration', [{ frame: 10, source: '' }], 'Invalid program source.'],
    ['sources past 256 KiB together', [{ frame: 0, source: 'x'.repeat(200_000) }, { frame: 1, source: 'x'.repeat(100_000) }], 'Program source exceeds 256 KiB.'],
  ])('refuses %s', async (_name, sources, message) => {
    await expect(compileScriptProgram(timeline, sources)).rejects.toThrow(message);
  });

  it('refuses a bad timeline and a bad deadline', async () => {
    await expect(compileScriptProgram({ duration: 0, fps: 24, seed: 0 }, [])).rejects.toThrow('Invalid script timeline configuration.');
    await expect(compileScriptProgram(timeline, [], { timeoutMs: 0 })).rejects.toThrow('Invalid program deadline.');
  });

  it('reports its own deadline, not the body cancellation', async () => {
    vi.useFakeTimers();
    let answered = 0;
    fakeWorkers(() => (answered++ < 3 ? ok() : undefined));
    const pending = compileScriptProgram(timeline, [0, 1, 2, 3].map((frame) => ({ frame, source: '' })), { timeoutMs: 50 });
    const settled = expect(pending).rejects.toThrow('Program compilation timed out.');
    await vi.advanceTimersByTimeAsync(60);
    await settled;
  });
});

describe('warm compile workers', () => {
  it('compile in a worker started ahead, one worker per compile, with the next one already loading', async () => {
    const realLaunch = compileWorkers.launch;
    const workers = scriptedWorkers((message) => answerCompileRequest(message));
    compileWorkers.launch = workers.start;
    try {
      warmCompileWorkers();
      expect(workers.log).toMatchObject({ started: 1, messages: [] });
      const frame = await compileFrameSourceAsync('timeline.stop();');
      expect(frame).toEqual(JSON.parse(answerCompileRequest('timeline.stop();') ?? ''));
      expect(workers.log).toMatchObject({ started: 2, terminated: 1, messages: ['timeline.stop();'] });
      const result = await compileScriptProgram({ duration: 10, fps: 24, seed: 0 }, [
        { frame: 0, source: 'state.visits = 1;' },
        { frame: 4, source: 'timeline.stop();' },
      ]);
      expect(result).toMatchObject({ diagnostics: [], checkedFrames: 2 });
      expect(workers.log).toMatchObject({ started: 4, terminated: 3 });
    } finally {
      compileWorkers.launch = realLaunch;
    }
  });
});
