import { afterEach, describe, expect, it } from 'vitest';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine, portWorkers } from './inProcessEngine';
import { runScriptFrame, type FrameError, type RunFrameOptions } from './runScriptFrame';
import type { ScriptState } from './scriptStateKit';
import type { TimelineCheckpoint } from './scriptTimelineKit';

const checkpoint: TimelineCheckpoint = { version: 1, duration: 10, fps: 24, seed: 7, frame: 0, playing: true, tick: 0, randomState: 7 };

function compile(source: string): string {
  const result = compileFrameSource(source, FRAME_LIBRARY, undefined, false);
  if (!result.body) throw new Error(result.diagnostics.map((d) => `${d.line}: ${d.message}`).join('\n'));
  return result.body;
}

function run(source: string, state: object = {}, options: RunFrameOptions = {}, at: TimelineCheckpoint = checkpoint) {
  const engine = inProcessEngine();
  return runScriptFrame(compile(source), at, state as ScriptState, { openBoundedEngine: engine.start, timeoutMs: 20_000, ...options });
}

const failureOf = (source: string, state: object = {}, options: RunFrameOptions = {}) =>
  run(source, state, options).then(
    () => 'no failure',
    (error: Error) => error.message,
  );

/** An engine worker that answers every request with what `answer` makes of it. */
const answeringEngine = (answer: (request: any) => unknown) =>
  portWorkers((request, port) => {
    const reply = answer(request);
    if (reply !== undefined) port.postMessage(reply);
  });

describe('frame dispatch', () => {
  it('runs a body with its state, text, random numbers and timeline and advances one tick', async () => {
    const outcome = await run(
      'state.visits = (typeof state.visits === "number" ? state.visits : 0) + 1;\ntavrinText.set("score", "100");\nstate.draw = runtime.random();\ntimeline.gotoAndStop(4);',
      { visits: 2 },
    );
    expect(outcome.timeline).toEqual({ ...checkpoint, frame: 4, playing: false, tick: 1, randomState: (7 + 0x6d2b79f5) >>> 0 });
    expect(JSON.parse(JSON.stringify(outcome.state))).toEqual({ visits: 3, $tavrinText: { score: '100' }, draw: 0.011704753153026104 });
  });

  it('holds the sought frame in entry dispatch and reports the pending entry', async () => {
    const sought = await run('timeline.gotoAndPlay(6);', {}, { entryDispatch: true });
    expect([sought.timeline.frame, sought.entryPending]).toEqual([6, true]);
    const stopped = await run('timeline.stop();', {}, { entryDispatch: true });
    expect([stopped.timeline.frame, stopped.entryPending]).toEqual([0, false]);
  });

  it.each([
    ['a state property set to undefined', '(state as any).gone = undefined;', 'Script state must be acyclic JSON.'],
    ['a state number set to NaN', 'state.n = NaN;', 'Script state numbers must be finite.'],
    ['a sparse array', 'const list: number[] = []; list[2] = 1; state.list = list;', 'Script state arrays must be dense.'],
    ['a goto past the timeline', 'timeline.gotoAndStop(timeline.totalFrames);', 'Script frame must be an integer within the timeline.'],
    ['an unknown label', 'timeline.gotoAndStop("outro");', 'Unknown script frame label.'],
    ['a result with a then function', 'return { then() {} } as any;', 'Async frame results are unsupported.'],
    ['an assignment to the input', '(input as any).clicked = true;', 'object is not extensible'],
    ['an inherited method on state objects', 'const o = state.o as any; o.hasOwnProperty("x");', 'not a function'],
    ['a thrown number', 'throw 42;', '42'],
    ['a thrown record without a message', 'throw { message: 5 };', 'Frame script threw a value that is not an error.'],
    ['text evaluated as code', '(function () {}).constructor("return 1")();', 'Frame scripts cannot evaluate text as code.'],
    ['eval', '(0, (globalThis as any).eval)("1");', 'not a function'],
  ])('fails on %s', async (_, source, message) => {
    expect(await failureOf(source, { o: {} })).toBe(message);
  });

  it('gives the body none of the page, the network, storage or the host', async () => {
    const names = ['window', 'self', 'document', 'fetch', 'XMLHttpRequest', 'WebSocket', 'postMessage', 'importScripts', 'localStorage', 'indexedDB', '__TAVRIN_IPC__', 'require', 'process', 'std', 'os', 'Worker', 'eval'];
    const outcome = await run(`const g = globalThis as any;\nstate.found = ${JSON.stringify(names)}.filter((name) => typeof g[name] !== "undefined");`);
    expect([...(outcome.state.found as string[])]).toEqual([]);
  });

  it('draws the language\'s random numbers from the seeded sequence', async () => {
    const draw = 'state.a = Math.random();\nstate.b = runtime.random();';
    const [first, second] = [await run(draw), await run(draw)];
    expect({ ...first.state }).toEqual({ ...second.state });
    expect(first.state.a).toBe(0.011704753153026104);
  });

  it('gives the body a deep frozen copy of the input, without text input unless delivered', async () => {
    const outcome = await run('state.frozen = Object.isFrozen(input) && Object.isFrozen(input.list); state.text = "textInput" in input;', {}, { input: { list: [1, { a: 2 }] } });
    expect({ ...outcome.state }).toEqual({ frozen: true, text: false });
  });

  it('reports the line of a failure in the compiled body', async () => {
    const body = 'function __tavrinFrame(timeline, state, input) {\n  let a = 1;\n  a++;\n  a++;\n  throw new Error("at five");\n}\nreturn __tavrinFrame(timeline,state,input);\n';
    const engine = inProcessEngine();
    const error: FrameError = await runScriptFrame(body, checkpoint, {}, { openBoundedEngine: engine.start, timeoutMs: 20_000 }).catch((failure) => failure);
    expect(error.message).toBe('at five');
    expect(error.generatedLocation?.line).toBe(5);
  });

  it('refuses every dispatch in the desktop program before a worker starts', async () => {
    const engine = inProcessEngine();
    (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__ = {};
    try {
      await expect(runScriptFrame(compile(''), checkpoint, {}, { openBoundedEngine: engine.start })).rejects.toThrow('Script preview is not enabled in the native application.');
    } finally {
      delete (globalThis as { __TAVRIN_IPC__?: unknown }).__TAVRIN_IPC__;
    }
    expect(engine.log.started).toBe(0);
  });

  it.each([0, 60_001, 1.5])('refuses a deadline of %s ms', async (timeoutMs) => {
    await expect(run('', {}, { timeoutMs })).rejects.toThrow('Invalid frame deadline.');
  });

  it('refuses a body over 256 KiB and an aborted signal before a worker starts', async () => {
    const engine = inProcessEngine();
    await expect(runScriptFrame('x'.repeat(262_145), checkpoint, {}, { openBoundedEngine: engine.start })).rejects.toThrow('Frame source exceeds 256 KiB.');
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: engine.start, signal: AbortSignal.abort() })).rejects.toThrow();
    expect(engine.log.started).toBe(0);
  });

  it('times out a silent engine and ends its worker', async () => {
    const engine = answeringEngine(() => undefined);
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: engine.start, timeoutMs: 5 })).rejects.toThrow('Frame execution timed out.');
    expect(engine.log).toEqual({ started: 1, terminated: 1 });
  });

  it('cancels with the signal and ends the worker', async () => {
    const engine = answeringEngine(() => undefined);
    const controller = new AbortController();
    const dispatch = runScriptFrame('', checkpoint, {}, { openBoundedEngine: engine.start, signal: controller.signal });
    controller.abort();
    await expect(dispatch).rejects.toThrow();
    expect(engine.log.terminated).toBe(1);
  });

  it.each([
    ['a tick that does not advance by one', { ok: true, checkpoint: { ...checkpoint, tick: 2 }, state: '{}' }, 'Invalid frame tick.'],
    ['a checkpoint of another timeline', { ok: true, checkpoint: { ...checkpoint, seed: 8, tick: 1 }, state: '{}' }, 'Invalid or incompatible script timeline checkpoint.'],
    ['a state that is no text', { ok: true, checkpoint: { ...checkpoint, tick: 1 }, state: {} }, 'Invalid script state response.'],
    ['a state over 64 KiB of text', { ok: true, checkpoint: { ...checkpoint, tick: 1 }, state: `{"a":"${'x'.repeat(65_536)}"}` }, 'Invalid script state response.'],
    ['a hidden key of no placement', { ok: true, checkpoint: { ...checkpoint, tick: 1 }, state: '{"$tavrinHiddenPlacements":["x"]}' }, 'Unknown script placement visibility target.'],
    ['a failure without text', { ok: false }, 'Invalid frame response.'],
    ['a pause outside a debug run', { paused: true, scope: 0, index: 0, state: '{}', locals: '{"values":[],"omitted":0}' }, 'Invalid frame breakpoint response.'],
    ['no record', 'done', 'Invalid frame response.'],
  ])('refuses an engine answer with %s', async (_, answer, message) => {
    const engine = answeringEngine(() => answer);
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: engine.start })).rejects.toThrow(message);
    expect(engine.log.terminated).toBe(1);
  });

  it('takes the engine start once, then its answer; a second start is refused', async () => {
    const started = { started: true };
    const answer = { ok: true, checkpoint: { ...checkpoint, tick: 1 }, state: '{}' };
    const once = portWorkers((_request, port) => [started, answer].forEach((message) => port.postMessage(message)));
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: once.start })).resolves.toMatchObject({ timeline: { tick: 1 } });
    const twice = portWorkers((_request, port) => [started, started, answer].forEach((message) => port.postMessage(message)));
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: twice.start })).rejects.toThrow('Invalid frame response.');
  });

  it('refuses an entry dispatch answer without its pending flag', async () => {
    const engine = answeringEngine(() => ({ ok: true, checkpoint: { ...checkpoint, tick: 1 }, state: '{}' }));
    await expect(runScriptFrame('', checkpoint, {}, { openBoundedEngine: engine.start, entryDispatch: true })).rejects.toThrow('Invalid entry dispatch response.');
  });

  it('refuses a stored sound when sound is off', async () => {
    await expect(run('', { $tavrinSound: ['snd', 0, 0, 1] })).rejects.toThrow('This sound is unavailable in the script preview.');
  });
});

describe('stage in a dispatch', () => {
  const placements = [{ id: 's1', name: 'player', symbolId: 'ball', layerId: 'l1', visible: true, visibilityKey: 'k1', authoredTransform: { x: 0, y: 0, rotation: 0 } }];
  it('moves and hides a placement through the stage and leaves the stage undefined without a record', async () => {
    const outcome = await run('stage!.setTransform("player", { x: 5, y: 6, rotation: 7 });\nstage!.setVisible("player", false);\nstate.width = stage!.width;', {}, {
      stage: { width: 550, height: 400, layerCount: 1 },
      placements,
    });
    expect(JSON.parse(JSON.stringify(outcome.state))).toEqual({ $tavrinPlacementTransforms: [['k1', 5, 6, 7]], $tavrinHiddenPlacements: ['k1'], width: 550 });
    expect({ ...(await run('state.none = stage === undefined;')).state }).toEqual({ none: true });
  });
});
