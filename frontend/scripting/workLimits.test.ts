// Hostile frame bodies: each must end with its sentence, from the engine's
// own limits, whatever the body does to dodge them.
import { describe, expect, it } from 'vitest';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine, loadEngine } from './inProcessEngine';
import { runScriptFrame } from './runScriptFrame';
import { ENGINE_STARTED, serveEngineRequest, type EnginePort } from './boundedEngine';

const checkpoint = { version: 1 as const, duration: 10, fps: 24, seed: 7, frame: 0, playing: true, tick: 0, randomState: 7 };

function outcomeOf(source: string, timeoutMs = 20_000): Promise<string> {
  const compiled = compileFrameSource(source, FRAME_LIBRARY, undefined, false);
  if (!compiled.body) throw new Error(compiled.diagnostics.map((d) => d.message).join('\n'));
  return runScriptFrame(compiled.body, checkpoint, {}, { openBoundedEngine: inProcessEngine().start, timeoutMs }).then(
    () => 'completed',
    (error: Error) => error.message,
  );
}

describe('work limits of a dispatch', () => {
  it.each([
    ['a loop of 100,000 iterations', 'let n = 0;\nfor (let i = 0; i < 100000; i++) n++;', 'completed'],
    ['one iteration more', 'let n = 0;\nfor (let i = 0; i < 100001; i++) n++;', 'Script loop work limit exceeded.'],
    ['an endless loop', 'while (true) {}', 'Script loop work limit exceeded.'],
    ['an endless loop whose error is caught', 'try { while (true) {} } catch (e) {}\nstate.escaped = true;', 'Script loop work limit exceeded.'],
    ['a caught limit turned into another error', 'try { for (;;) {} } catch (e) { throw 7; }', 'Script loop work limit exceeded.'],
    ['recursion 256 deep', 'function down(n: number): number { return n === 0 ? 0 : down(n - 1); }\ndown(255);', 'completed'],
    ['recursion 257 deep', 'function down(n: number): number { return n === 0 ? 0 : down(n - 1); }\ndown(256);', 'Script function nesting limit exceeded.'],
    ['endless recursion', 'function again(): number { return again(); }\nagain();', 'Script function nesting limit exceeded.'],
    ['100,001 function entries', 'const calls = ("x" as any).repeat(100001).split("");\ncalls.forEach(function () {});', 'Script function work limit exceeded.'],
    ['an array of 1,048,576 elements', 'const a = new Array(1048576);\nstate.n = a.length;', 'completed'],
    ['a second such array', 'const a = new Array(1048576);\nconst b = Array(1);', 'Script temporary array allocation limit exceeded.'],
    ['an array made through the prototype constructor', 'const a = ([] as any).constructor(2000000);', 'Script temporary array allocation limit exceeded.'],
    ['a 1,024-character text repeated 1,024 times', 'const t = (new Array(1025).join("x") as any).repeat(1024);\nstate.n = t.length;', 'completed'],
    ['the same text repeated 1,025 times', 'const t = (new Array(1025).join("x") as any).repeat(1025);', 'Script temporary repeated text allocation limit exceeded.'],
    ['a regular expression that backtracks without end', 'state.r = /(a+)+$/.test("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!");', 'Script engine work limit exceeded.'],
    ['a text doubled past the engine\'s longest text', 'let t = "x";\nfor (let i = 0; i < 31; i++) t += t;\nstate.n = t.length;', 'Script engine text length limit exceeded. The frame script builds a text that is too long.'],
    ['a text padded past the engine\'s longest text', 'state.n = ("x" as any).padEnd(2 ** 30).length;', 'Script engine text length limit exceeded. The frame script builds a text that is too long.'],
    ['text nested past the engine stack', 'JSON.parse(("[" as any).repeat(100000) + ("]" as any).repeat(100000));', 'Script engine stack limit exceeded. The frame script nests calls or data too deeply.'],
    ['a getter that loops when the error is read', 'throw { get message() { while (true) {} return ""; } };', 'Script loop work limit exceeded.'],
  ])('%s', async (_, source, expected) => {
    expect(await outcomeOf(source)).toBe(expected);
  });

  it('stops a body that allocates without end at the memory limit', async () => {
    // Collection near the limit is slow on a busy machine: the deadline must not decide here.
    const message = await outcomeOf('const keep: number[][][] = [];\nfor (let i = 0; i < 100000; i++) {\n  const row = [i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i];\n  keep.push([row.slice(), row.slice(), row.slice(), row.slice(), row.slice(), row.slice()]);\n}\nstate.n = keep.length;', 60_000);
    expect(message).toBe('Script engine memory limit exceeded.');
  });
});

describe('the engine worker', () => {
  function serve(request: unknown, actions: unknown[] = []) {
    const answers: unknown[] = [];
    const port: EnginePort = {
      onmessage: null,
      postMessage(message) {
        answers.push(message);
        if (message === ENGINE_STARTED) return;
        const next = actions.shift();
        if (next !== undefined) setTimeout(() => port.onmessage?.({ data: next }), 0);
      },
      close() {},
    };
    return serveEngineRequest(request, port, loadEngine).then(() => answers);
  }
  const valid = { program: '(()=>()=>JSON.stringify({ok:true}))()', source: '', timeoutMs: 1_000, debug: false };

  it.each([
    ['an empty program', { ...valid, program: '' }, 'Invalid engine-limited frame request.'],
    ['a deadline of 60,001 ms', { ...valid, timeoutMs: 60_001 }, 'Invalid engine-limited frame request.'],
    ['a source over 256 KiB', { ...valid, source: 'x'.repeat(262_145) }, 'Invalid engine-limited frame request.'],
    ['a body that does not parse', { ...valid, source: ')(' }, 'The engine could not load the compiled frame.'],
    ['a program that is no function', { ...valid, program: '42' }, 'The engine could not start the frame driver.'],
    ['an answer that is no text', { ...valid, program: '(()=>()=>42)()' }, 'Invalid script engine response.'],
    ['an answer over 256 KiB', { ...valid, program: '(()=>()=>"x".repeat(262145))()' }, 'Script engine response exceeds its budget.'],
    ['a pause outside a debug request', { ...valid, program: '(()=>()=>JSON.stringify({paused:true}))()' }, 'Unexpected script engine pause.'],
    ['a program that spins', { ...valid, program: '(()=>()=>{for(;;){}})()' }, 'Script engine work limit exceeded.'],
  ])('answers %s with its sentence', async (_, request, error) => {
    // A request the engine accepts is answered once the engine runs, after it says so.
    const started = error.startsWith('Invalid engine-limited') ? [] : [ENGINE_STARTED];
    expect(await serve(request)).toEqual([...started, { ok: false, error }]);
  });

  it('answers when the engine itself cannot start', async () => {
    const answers: unknown[] = [];
    const port: EnginePort = { onmessage: null, postMessage: (message) => void answers.push(message), close() {} };
    await serveEngineRequest(valid, port, () => Promise.reject(new Error('CompileError: WebAssembly is not allowed')));
    expect(answers).toEqual([{ ok: false, error: 'The script engine could not start.' }]);
  });

  it('refuses a debugger action it does not know', async () => {
    const request = { ...valid, debug: true, program: '(()=>()=>JSON.stringify({paused:true}))()' };
    expect(await serve(request, ['jump'])).toEqual([ENGINE_STARTED, { paused: true }, { ok: false, error: 'Invalid debugger action.' }]);
  });

  it('counts interrupt polls across pauses', async () => {
    // Each call spins a while; the polls of all calls together reach the limit.
    const request = { ...valid, debug: true, program: '(()=>()=>{for(let i=0;i<1500000;i++){}return JSON.stringify({paused:true})})()' };
    const answers = await serve(request, Array.from({ length: 20 }, () => 'step'));
    expect(answers.at(-1)).toEqual({ ok: false, error: 'Script engine work limit exceeded.' });
    expect(answers.length).toBeGreaterThan(1);
  });
});
