import { afterEach, describe, expect, it } from 'vitest';
import { compileInProcess } from './inProcessCompiler';
import type { WorkerLike } from '../base/workerRequest';
import { inProcessEngine, portWorkers } from './inProcessEngine';
import { prepareScriptPreview, type PreviewOptions, type PreviewPause } from './scriptPreview';

compileInProcess();
afterEach(() => {
  delete (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__;
});

const config = { duration: 6, fps: 24, seed: 3 };
const COUNT = 'state.runs = (typeof state.runs === "number" ? state.runs : 0) + 1;';

/** Engine workers that never answer and note the deadline each dispatch was given. */
function recordingEngine() {
  const deadlines: number[] = [];
  const { start } = portWorkers((request: { timeoutMs: number }) => void deadlines.push(request.timeoutMs));
  return { start, deadlines };
}

// One in-process engine for the file: its QuickJS module loads once, so no dispatch pays for the load within its one-second deadline.
const engine = inProcessEngine();

/** Engine workers that never answer. */
const silentEngine = () => portWorkers(() => undefined).start;

async function prepared(frames: Record<number, string>, options: PreviewOptions = {}, timeline = config) {
  const sources = Object.entries(frames).map(([frame, source]) => ({ frame: Number(frame), source }));
  const result = await prepareScriptPreview(timeline, sources, {}, { openBoundedEngine: engine.start, ...options });
  if (!result.preview) throw new Error(result.diagnostics.map((entry) => entry.message).join('\n'));
  return result.preview;
}

describe('preparing a script preview', () => {
  it('answers the diagnostics of saved sources that do not compile, without a preview', async () => {
    const result = await prepareScriptPreview(config, [{ frame: 2, source: 'const label: string = 1;' }]);
    expect(result.preview).toBeUndefined();
    expect(result.diagnostics).toMatchObject([{ frame: 2, line: 1, column: 7, message: "Type 'number' is not assignable to type 'string'." }]);
  });

  it('refuses in the desktop application', async () => {
    (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__ = {};
    await expect(prepareScriptPreview(config, [{ frame: 0, source: COUNT }])).rejects.toThrow('Script preview is not enabled in the native application.');
  });

  it.each([
    ['an empty namespace', { namespace: '' }, 'Invalid script program namespace.'],
    ['a namespace over 256 KiB', { namespace: 'é'.repeat(131_073) }, 'Invalid script program namespace.'],
    ['an admission that answers a promise', { validateSource: () => Promise.resolve() as never }, 'Script source admission must be synchronous.'],
    ['an admission that fails', { validateSource: () => { throw new Error('Scene script preview closed or changed.'); } }, 'Scene script preview closed or changed.'],
    ['a stage without width', { stage: { width: -1, height: 10, layerCount: 1 } }, 'Invalid script stage dimensions or layer count.'],
  ])('refuses %s', async (_name, options, message) => {
    await expect(prepareScriptPreview(config, [{ frame: 0, source: COUNT }], {}, options as PreviewOptions)).rejects.toThrow(message);
  });

  it('refuses an admission check that re-enters itself', async () => {
    let preview: { checkpoint(): unknown } | undefined;
    let inner: unknown;
    const validateSource = () => {
      if (!preview) return;
      try {
        preview.checkpoint();
      } catch (error) {
        inner = (error as Error).message;
      }
    };
    preview = await prepared({ 0: COUNT }, { validateSource });
    preview.checkpoint();
    expect(inner).toBe('Script preview admission reentered.');
  });
});

describe('running a script preview', () => {
  it.each([
    ['a batch deadline of 500 ms', 500, [500], 'Script preview batch timed out.'],
    ['the default batch deadline', undefined, [1_000], 'Frame 1, tick 0: Frame execution timed out.'],
    ['a batch deadline of 30 s', 30_000, [1_000], 'Frame 1, tick 0: Frame execution timed out.'],
  ])('runs each dispatch within the smaller of one second and %s', async (_name, timeoutMs, deadlines, message) => {
    const recording = recordingEngine();
    const preview = await prepared({ 0: COUNT }, { openBoundedEngine: recording.start });
    await expect(preview.runWithPresentation(1, { timeoutMs })).rejects.toThrow(message);
    expect(recording.deadlines).toEqual(deadlines);
  });

  it.each([0, 60_001, 1.5])('refuses a batch deadline of %s', async (timeoutMs) => {
    const preview = await prepared({ 0: COUNT });
    await expect(preview.runWithPresentation(1, { timeoutMs })).rejects.toThrow('Invalid preview deadline.');
  });

  it('ends a batch at its deadline and keeps the checkpoint of before it', async () => {
    const preview = await prepared({ 0: COUNT }, { openBoundedEngine: silentEngine() });
    const before = preview.checkpoint();
    await expect(preview.runWithPresentation(1, { timeoutMs: 50 })).rejects.toThrow('Script preview batch timed out.');
    expect(preview.checkpoint()).toEqual(before);
  });

  it('refuses a second batch while one runs, and a restore', async () => {
    const preview = await prepared({ 0: COUNT }, { openBoundedEngine: silentEngine() });
    const checkpoint = preview.checkpoint();
    const first = preview.runWithPresentation(1, { timeoutMs: 50 });
    await expect(preview.runWithPresentation(1)).rejects.toThrow('Script preview is busy.');
    expect(() => preview.restore(checkpoint)).toThrow('Script preview is busy.');
    await expect(first).rejects.toThrow('Script preview batch timed out.');
  });

  it('answers the reason of a caller abort', async () => {
    const preview = await prepared({ 0: COUNT }, { openBoundedEngine: silentEngine() });
    const controller = new AbortController();
    const batch = preview.runWithPresentation(1, { signal: controller.signal });
    controller.abort(new Error('Preview operation cancelled; completed state retained.'));
    await expect(batch).rejects.toThrow('Preview operation cancelled; completed state retained.');
  });

  it('aborts a running batch when disposed, and refuses everything afterwards', async () => {
    const preview = await prepared({ 0: COUNT }, { openBoundedEngine: silentEngine() });
    const batch = preview.runWithPresentation(1);
    preview.dispose();
    await expect(batch).rejects.toThrow('Script preview disposed.');
    expect(() => preview.checkpoint()).toThrow('Script preview is disposed.');
    await expect(preview.run(1)).rejects.toThrow('Script preview is disposed.');
    preview.dispose();
  });

  it('adds the saved source line and column to a failure that the map places', async () => {
    // The engine places an error where it was made: the call of Error on line 2.
    const preview = await prepared({ 1: 'const a: number = 1;\n    throw new Error("boom " + a);' });
    const error = await preview.runWithPresentation(3, { timeoutMs: 20_000 }).catch((failure) => failure);
    expect([error.name, error.message, error.sourceLocation]).toEqual(['ScriptFrameExecutionError', 'Frame 2, tick 1: boom 1 (source line 2, column 20; advisory)', { line: 2, column: 20 }]);
  });

  it('answers the preview checkpoint with the authored source identity', async () => {
    const preview = await prepared({ 0: COUNT }, { namespace: 'symbol:s1' });
    const result = await preview.runWithPresentation(1);
    expect(result.checkpoint.version).toBe(1);
    expect(JSON.parse(result.checkpoint.sourceIdentity)).toEqual({ namespace: 'symbol:s1', sourceIdentity: JSON.stringify({ version: 1, ...config, sources: [{ frame: 0, source: COUNT }] }), boundedEngine: true });
    expect(result.checkpoint.session.state).toEqual({ runs: 1 });
    expect(await preview.run(1)).toMatchObject({ session: { timeline: { tick: 2 } } });
  });
});

describe('preview checkpoints', () => {
  it('restores its own checkpoint and refuses one of other sources', async () => {
    const preview = await prepared({ 0: COUNT });
    const start = preview.checkpoint();
    await preview.run(2);
    preview.restore(start);
    expect(preview.checkpoint()).toEqual(start);
    const other = await prepared({ 0: `${COUNT}\n` });
    expect(() => preview.restore(other.checkpoint())).toThrow('Checkpoint belongs to different authored source.');
    expect(() => preview.restore({ ...start, version: 2 })).toThrow('Checkpoint belongs to different authored source.');
  });

  it('runs the admission when restoring', async () => {
    let open = true;
    const preview = await prepared({ 0: COUNT }, {
      validateSource: () => {
        if (!open) throw new Error('Scene script preview closed or changed.');
      },
    });
    const start = preview.checkpoint();
    open = false;
    expect(() => preview.restore(start)).toThrow('Scene script preview closed or changed.');
  });
});

describe('source breakpoints in a preview', () => {
  const source = 'const a = 1;\nstate.a = a;\nstate.b = a + 1;';

  it('pauses at the breakpoint line and steps to the end', async () => {
    const preview = await prepared({ 0: source });
    const lines: number[] = [];
    const result = await preview.runWithPresentation(1, {
      timeoutMs: 20_000,
      breakpoint: {
        frame: 0,
        line: 2,
        onPause: (pause: PreviewPause) => {
          lines.push(pause.point.line);
          pause.actions.step();
        },
      },
    });
    expect([lines, result.checkpoint.session.state]).toEqual([[2, 3], { a: 1, b: 2 }]);
  });

  it('seeks to the breakpoint frame when asked and no entry is pending there', async () => {
    const preview = await prepared({ 0: 'timeline.stop();', 3: source });
    await preview.run(1);
    const frames: string[] = [];
    const result = await preview.runWithPresentation(1, {
      timeoutMs: 20_000,
      breakpoint: { frame: 3, line: 1, seek: true, onPause: (pause: PreviewPause) => (frames.push(`${pause.frame}:${pause.tick}`), pause.actions.resume()) },
    });
    expect([frames, result.seeks]).toEqual([['3:1'], [{ tick: 1, frame: 3, playing: false }]]);
  });

  it.each([
    ['two ticks', 2, {}],
    ['a seek beside it', 1, { seeks: [{ tick: 0, frame: 0, playing: false }] }],
    ['an input event beside it', 1, { events: [{ tick: 0, data: {} }] }],
    ['a stop frame beside it', 1, { stopAtFrames: [2] }],
    ['a frame without saved source', 1, {}, 4],
    ['no pending entry there and no seek', 1, {}, 2],
    ['no pause handler', 1, {}, 0, true],
  ])('refuses a breakpoint batch with %s', async (_name, ticks, extra, frame = 0, noHandler = false) => {
    const preview = await prepared({ 0: source, 2: source });
    const breakpoint = { frame, line: 1, onPause: noHandler ? undefined : () => undefined } as never;
    await expect(preview.runWithPresentation(ticks, { ...extra, breakpoint })).rejects.toThrow('A source breakpoint requires a pending saved frame body.');
  });

  it('fails with the compiler sentence for a line without a statement', async () => {
    const preview = await prepared({ 0: `${source}\n\n// end` });
    await expect(preview.runWithPresentation(1, { breakpoint: { frame: 0, line: 5, onPause: () => undefined } })).rejects.toThrow('Choose the first line of an executable top-level statement.');
  });

  it('maps a failure while stepping back to the saved source', async () => {
    const preview = await prepared({ 0: 'const a = 1;\nstate.a = a;\n  throw new Error("stop");' });
    const error = await preview
      .runWithPresentation(1, { timeoutMs: 20_000, breakpoint: { frame: 0, line: 1, onPause: (pause: PreviewPause) => pause.actions.resume() } })
      .catch((failure) => failure);
    expect([error.message, error.instrumented]).toEqual(['Frame 1, tick 0: stop (source line 3, column 18; advisory)', true]);
  });

  it('aborts the batch when the admission fails before a pause action', async () => {
    let open = true;
    const preview = await prepared({ 0: source }, {
      validateSource: () => {
        if (!open) throw new Error('Saved sources changed. Close and reopen this panel.');
      },
    });
    const batch = preview.runWithPresentation(1, {
      timeoutMs: 20_000,
      breakpoint: {
        frame: 0,
        line: 1,
        onPause: (pause: PreviewPause) => {
          open = false;
          pause.actions.step();
        },
      },
    });
    await expect(batch).rejects.toThrow('Saved sources changed. Close and reopen this panel.');
  });
});
