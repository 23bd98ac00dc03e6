import { describe, expect, it } from 'vitest';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { readLocals } from './frameDriver';
import { inProcessEngine, portWorkers } from './inProcessEngine';
import { decodeDebugLocals, runScriptFrame, type FramePause } from './runScriptFrame';

const checkpoint = { version: 1 as const, duration: 10, fps: 24, seed: 7, frame: 0, playing: true, tick: 0, randomState: 7 };
const source = ['function twice(n: number): number {', '  const d = n * 2;', '  return d;', '}', 'const a = 1;', 'const b = twice(a);', 'state.b = b;'].join('\n');

/** Runs the body from line 5, handing each pause to `onPause`. */
async function runFromLine5(onPause: (pause: FramePause) => void) {
  const compiled = compileFrameSource(source, FRAME_LIBRARY, 5, false);
  return runScriptFrame(compiled.body!, checkpoint, {}, {
    openBoundedEngine: inProcessEngine().start,
    timeoutMs: 20_000,
    debug: { points: compiled.statementLocations!, functions: compiled.debugFunctions, onPause },
  });
}

/** Answers each pause with the next action; returns where it paused. */
async function stepThrough(actions: string[]) {
  const seen: string[] = [];
  const pauses: FramePause[] = [];
  const outcome = await runFromLine5((pause) => {
    pauses.push(pause);
    seen.push(`${pause.stack[0].name}:${pause.point.line}`);
    const action = (actions.shift() ?? 'resume') as keyof FramePause['actions'];
    pause.actions[action]!();
  });
  return { seen, pauses, outcome };
}

describe('source breakpoints', () => {
  it('"resume" runs the rest of the body without further pauses', async () => {
    const { seen, outcome } = await stepThrough(['resume']);
    expect(seen).toEqual(['Frame script:5']);
    expect({ ...outcome.state }).toEqual({ b: 2 });
  });

  it('"step" at a statement that calls a function does not pause inside it', async () => {
    expect((await stepThrough(['step', 'step', 'step'])).seen).toEqual(['Frame script:5', 'Frame script:6', 'Frame script:7']);
  });

  it('"into" pauses inside the function with the caller below it on the stack', async () => {
    const { seen, pauses } = await stepThrough(['step', 'into', 'step', 'out', 'resume']);
    expect(seen).toEqual(['Frame script:5', 'Frame script:6', 'twice:2', 'twice:3', 'Frame script:7']);
    const inside = pauses[3];
    expect(inside.stack.map((frame) => `${frame.name}:${frame.point.line}`)).toEqual(['twice:3', 'Frame script:6']);
    expect(inside.locals.values).toEqual([
      { name: 'n', type: 'number', value: '1' },
      { name: 'd', type: 'number', value: '2' },
    ]);
    expect(inside.stack[1].locals.values).toEqual([{ name: 'a', type: 'number', value: '1' }]);
    expect(Object.keys(pauses[1].actions).sort()).toEqual(['into', 'resume', 'step']);
    expect(Object.keys(inside.actions).sort()).toEqual(['out', 'resume', 'step']);
  });

  it('ignores a second action of the same pause', async () => {
    let pauses = 0;
    await runFromLine5((pause) => {
      pauses++;
      pause.actions.step();
      pause.actions.resume();
    });
    expect(pauses).toBe(3);
  });

  it('refuses a pause the last action does not allow', async () => {
    const answers = [
      { paused: true, scope: 0, index: 0, state: '{}', locals: '{"values":[],"omitted":0}' },
      { paused: true, scope: 0, index: 2, state: '{}', locals: '{"values":[],"omitted":0}' },
    ];
    const { start } = portWorkers((_, port) => {
      port.onmessage = () => port.postMessage(answers.shift());
      port.postMessage(answers.shift());
    });
    const dispatch = runScriptFrame('', checkpoint, {}, {
      openBoundedEngine: start,
      debug: { points: [{ line: 1, column: 1 }, { line: 2, column: 1 }, { line: 3, column: 1 }], onPause: (pause) => pause.actions.step() },
    });
    await expect(dispatch).rejects.toThrow('Invalid frame breakpoint response.');
  });
});

describe('debugger locals', () => {
  it('reads each value as the debugger shows it', () => {
    const long = 'x'.repeat(300);
    const text = readLocals(
      [
        ['s', () => long],
        ['z', () => -0],
        ['t', () => true],
        ['o', () => ({})],
        ['n', () => null],
        ['f', () => () => 1],
        ['later', () => 1],
      ],
      6,
      2,
    );
    const locals = decodeDebugLocals(text);
    expect(locals.values.map(({ type, value }) => `${type} ${value.length > 20 ? value.length : value}`)).toEqual(['string 259', 'number -0', 'boolean true', 'object object', 'null null', 'function function']);
    expect(locals.omitted).toBe(2);
  });

  it.each([
    ['a count above the bindings', () => readLocals([], 1, 0), 'Invalid debugger local scope.'],
    ['a negative omitted count', () => readLocals([], 0, -1), 'Invalid debugger local scope.'],
    ['values that are no record', () => decodeDebugLocals('[]'), 'Invalid debugger local values.'],
    ['an unknown type', () => decodeDebugLocals('{"values":[{"name":"a","type":"date","value":"x"}],"omitted":0}'), 'Invalid debugger local value.'],
    ['a repeated name', () => decodeDebugLocals('{"values":[{"name":"a","type":"null","value":"null"},{"name":"a","type":"null","value":"null"}],"omitted":0}'), 'Invalid debugger local value.'],
  ])('refuses %s', (_, read, message) => {
    expect(read).toThrow(message);
  });
});
