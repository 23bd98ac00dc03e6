import { describe, expect, it } from 'vitest';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine } from './inProcessEngine';
import { createScriptSession, type RunOptions } from './scriptSession';

const config = { duration: 6, fps: 24, seed: 11 };
const compiled = new Map<string, string>();
const compile = (source: string) => {
  if (!compiled.has(source)) {
    const result = compileFrameSource(source, FRAME_LIBRARY, undefined, false);
    if (!result.body) throw new Error(result.diagnostics.map((d) => d.message).join('\n'));
    compiled.set(source, result.body);
  }
  return compiled.get(source)!;
};
const COUNT = 'state.runs = (typeof state.runs === "number" ? state.runs : 0) + 1;';

function session(frames: Record<number, string>, overrides: Partial<typeof config> = {}) {
  return createScriptSession(
    { ...config, ...overrides },
    Object.entries(frames).map(([frame, source]) => ({ frame: Number(frame), source: compile(source) })),
    { openBoundedEngine: inProcessEngine().start },
  );
}
const run = (target: ReturnType<typeof session>, ticks: number, options: RunOptions = {}) => target.runWithPresentation(ticks, { timeoutMs: 20_000, ...options });

describe('script session', () => {
  it('answers one presentation record and the unchanged checkpoint for a run of no ticks', async () => {
    const target = session({ 0: COUNT });
    const before = target.checkpoint();
    const result = await run(target, 0);
    expect(result.presentation).toEqual([{ frame: 0, tick: 0, playing: true, entryPending: true }]);
    expect(result.checkpoint).toEqual(before);
  });

  it('runs no tick when it starts on a stop frame', async () => {
    const result = await run(session({ 0: COUNT }), 5, { stopAtFrames: [0] });
    expect([result.presentation.length, result.stoppedAt, result.checkpoint.timeline.tick]).toEqual([1, 0, 0]);
  });

  it('runs a stopped entry once and once more for each input event', async () => {
    const target = session({ 3: `${COUNT}\ntimeline.stop();` });
    const first = await run(target, 8);
    expect([first.checkpoint.timeline.frame, first.checkpoint.timeline.tick, first.checkpoint.state.runs]).toEqual([3, 8, 1]);
    expect(first.presentation.map((record) => record.frame)).toEqual([0, 1, 2, 3, 3, 3, 3, 3, 3]);
    const second = await run(target, 3, { events: [{ tick: 8, data: { key: 'a' } }, { tick: 10, data: { key: 'b' } }] });
    expect(second.checkpoint.state.runs).toBe(3);
    expect(second.events).toEqual([{ tick: 8, data: { key: 'a' } }, { tick: 10, data: { key: 'b' } }]);
  });

  it('writes a text input into the text values before the body, which sees it as input', async () => {
    const target = session({ 0: 'const text = input.textInput;\nstate.seen = text ? text.value : "none";\ntimeline.stop();' });
    const textInput = { binding: 'title', value: 'Intro', selectionStart: 5, selectionEnd: 5, selectionDirection: 'none' as const };
    const result = await run(target, 1, { events: [{ tick: 0, data: {}, textInput }] });
    expect({ ...result.checkpoint.state, $tavrinText: { ...(result.checkpoint.state.$tavrinText as object) } }).toEqual({ $tavrinText: { title: 'Intro' }, seen: 'Intro' });
    expect(result.presentation[1].textValues).toEqual({ title: 'Intro' });
  });

  it('reports a body error with its frame and tick and keeps the checkpoint of before the run', async () => {
    const target = session({ 0: 'timeline.stop();', 4: 'throw new Error("boom");' }, { duration: 10 });
    const before = target.checkpoint();
    const error = await run(target, 10, { seeks: [{ tick: 9, frame: 4, playing: false }] }).catch((failure) => failure);
    expect([error.name, error.message, error.frame, error.tick]).toEqual(['ScriptFrameExecutionError', 'Frame 5, tick 9: boom', 4, 9]);
    expect(target.checkpoint()).toEqual(before);
    expect((await run(target, 1)).checkpoint.timeline.tick).toBe(1);
  });

  it('ends a run when a state stop matches', async () => {
    const result = await run(session({ 0: COUNT, 1: COUNT, 2: COUNT, 3: COUNT }), 6, { stopWhenState: [{ path: ['runs'], equals: 2 }, { path: ['other'], changed: true }] });
    expect([result.checkpoint.state.runs, result.stoppedOnState, result.checkpoint.timeline.frame]).toEqual([2, [0], 2]);
  });

  it.each([
    ['a seek and a playback command on one tick', { seeks: [{ tick: 1, frame: 2, playing: true }], playback: [{ tick: 1, playing: false }] }, 'A tick cannot contain both seek and playback commands.'],
    ['two events on one tick', { events: [{ tick: 1, data: {} }, { tick: 1, data: {} }] }, 'Script input ticks must be unique and ordered.'],
    ['an event outside the run', { events: [{ tick: 3, data: {} }] }, 'Invalid script input tick.'],
    ['event data that carries its own text input', { events: [{ tick: 0, data: { textInput: 'x' } }] }, 'Input text is reserved for field events.'],
    ['a seek past the timeline', { seeks: [{ tick: 0, frame: 6, playing: true }] }, 'Invalid script seek input.'],
    ['a stop frame past the timeline', { stopAtFrames: [6] }, 'Invalid script stop frames.'],
    ['a state stop on a reserved key', { stopWhenState: [{ path: ['__proto__'], equals: 1 }] }, 'Invalid script state stop path.'],
    ['a numeric stop without a number', { stopWhenState: [{ path: ['a'], comparison: 'lt', value: NaN }] }, 'Invalid numeric script state stop.'],
  ])('refuses %s before any tick runs', async (_, options, message) => {
    const target = session({ 0: COUNT });
    await expect(run(target, 3, options as RunOptions)).rejects.toThrow(message);
    expect(target.checkpoint().timeline.tick).toBe(0);
  });

  it('refuses a run while one is busy, and more than 1,000 ticks', async () => {
    const target = session({ 0: COUNT });
    const first = run(target, 1);
    await expect(run(target, 1)).rejects.toThrow('Script session is busy.');
    expect(() => target.restore(target.checkpoint())).toThrow('Script session is busy.');
    await first;
    await expect(run(target, 1_001)).rejects.toThrow('Run between zero and 1000 script ticks.');
  });

  it.each([
    ['another seed', { seed: 12 }],
    ['another frame table', {}],
  ])('refuses a checkpoint of a session with %s', (_, overrides) => {
    const other = session(Object.keys(overrides).length ? { 0: COUNT } : { 1: COUNT }, overrides);
    expect(() => session({ 0: COUNT }).restore(other.checkpoint())).toThrow('Checkpoint belongs to a different script program.');
  });

  it('refuses a playing checkpoint without a pending entry and an admission that answers later', async () => {
    const target = session({ 0: COUNT });
    expect(() => target.restore({ ...target.checkpoint(), entryPending: false })).toThrow('Playing entry checkpoint must have a pending entry.');
    await expect(target.runWithPresentation(1, {}, () => Promise.resolve() as never)).rejects.toThrow('Script source admission must be synchronous.');
  });

  it('repeats the same random numbers from the same checkpoint', async () => {
    const target = session({ 0: 'state.draw = runtime.random();' });
    const start = target.checkpoint();
    const first = (await run(target, 1)).checkpoint.state.draw;
    target.restore(start);
    expect((await run(target, 1)).checkpoint.state.draw).toBe(first);
  });

  it('fails the 257th change of the scripted sound in one run', async () => {
    const toggle = 'const sound = stage!.sound!;\nif (sound.positionSamples() === undefined) sound.play("beep");\nelse sound.stop();';
    const target = createScriptSession({ duration: 1, fps: 24, seed: 1 }, [{ frame: 0, source: compile(toggle) }], {
      stage: { width: 10, height: 10, layerCount: 1 },
      placements: { identity: 'none', at: () => [], spawnable: [], library: [{ link: 'beep', id: 'snd', kind: 'audio', name: 'Beep', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 4_800 }] },
      allowSound: true,
      openBoundedEngine: inProcessEngine().start,
    });
    const cues = (await run(target, 256)).soundCues!;
    expect([cues.length, cues[0], cues[1]]).toEqual([256, { tick: 1, value: ['snd', 1, 0, 1] }, { tick: 2, value: null }]);
    await expect(run(target, 257)).rejects.toThrow('Script sound cue budget exceeded.');
  }, 300_000);

  it('steps through a saved body at a source breakpoint and reports the frame and tick of each pause', async () => {
    const source = 'const a = 1;\nstate.a = a;';
    const target = session({ 0: source });
    const stepping = compileFrameSource(source, FRAME_LIBRARY, 1, false);
    const pauses: string[] = [];
    const breakpoint = {
      frame: 0,
      source: stepping.body!,
      points: stepping.statementLocations!,
      onPause: (pause: { frame: number; tick: number; point: { line: number }; actions: { step(): void } }) => {
        pauses.push(`${pause.frame}:${pause.tick}:${pause.point.line}`);
        pause.actions.step();
      },
    };
    const result = await target.runWithPresentation(1, { timeoutMs: 20_000 }, undefined, breakpoint);
    expect([pauses, result.checkpoint.state.a]).toEqual([['0:0:1', '0:0:2'], 1]);
    await expect(target.runWithPresentation(2, {}, undefined, breakpoint)).rejects.toThrow('A source breakpoint requires a pending saved frame body.');
    await expect(target.runWithPresentation(1, {}, undefined, breakpoint)).rejects.toThrow('A source breakpoint requires a matching saved frame body.');
  });
});

