// The bounded script engine in Chromium: frame bodies run in the real engine
// worker; hostile ones end with their sentences while the page goes on
// handling its own work; without WebAssembly in the page's policy the engine
// says it cannot start.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { compileFrames, openEnginePage } from './engineBundle.mjs';

const checkpoint = { version: 1, duration: 10, fps: 24, seed: 7, frame: 0, playing: true, tick: 0, randomState: 7 };

/** Runs a body; answers its outcome and whether a page task queued at the start ran before it settled. */
const dispatch = (page, body) =>
  page.evaluate(
    async ({ body, checkpoint }) => {
      let pageTaskRan = false;
      setTimeout(() => (pageTaskRan = true), 0);
      try {
        // A deadline far beyond the work limits: what ends these bodies is the engine, not the clock.
        const outcome = await globalThis.__tavrinEngine.runScriptFrame(body, checkpoint, {}, { timeoutMs: 20_000 });
        return { state: JSON.parse(JSON.stringify(outcome.state)), frame: outcome.timeline.frame, pageTaskRan };
      } catch (error) {
        return { error: error.message, pageTaskRan };
      }
    },
    { body, checkpoint },
  );

describe('bounded script engine in Chromium', () => {
  let engine;
  let bodies;
  before(async () => {
    bodies = await compileFrames([
      'state.visits = 1;\ntavrinText.set("score", "100");\nstate.draw = runtime.random();\ntimeline.gotoAndStop(4);',
      'while (true) {}',
      'state.r = /(a+)+$/.test("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!");',
      'function again(): number { return again(); }\nagain();',
      'const keep: number[][][] = [];\nfor (let i = 0; i < 100000; i++) {\n  const row = [i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i];\n  keep.push([row.slice(), row.slice(), row.slice(), row.slice(), row.slice(), row.slice()]);\n}',
      'throw { message: 5 };',
    ]);
    engine = await openEnginePage();
  });
  after(() => engine?.close());

  it('runs a frame body in the engine worker and answers its state and frame', async () => {
    assert.deepEqual(await dispatch(engine.page, bodies[0]), { state: { visits: 1, $tavrinText: { score: '100' }, draw: 0.011704753153026104 }, frame: 4, pageTaskRan: true });
  });

  it('ends hostile bodies with their sentences while the page keeps working', async () => {
    const outcomes = [];
    for (const body of bodies.slice(1)) outcomes.push(await dispatch(engine.page, body));
    assert.deepEqual(outcomes, [
      { error: 'Script loop work limit exceeded.', pageTaskRan: true },
      { error: 'Script engine work limit exceeded.', pageTaskRan: true },
      { error: 'Script function nesting limit exceeded.', pageTaskRan: true },
      { error: 'Script engine memory limit exceeded.', pageTaskRan: true },
      { error: 'Frame script threw a value that is not an error.', pageTaskRan: true },
    ]);
    // Every dispatch's worker has ended: nothing runs on after it settles.
    assert.deepEqual(await dispatch(engine.page, bodies[0]).then((outcome) => outcome.frame), 4);
  });
});

describe('bounded script engine under a policy without WebAssembly', () => {
  it('says the engine cannot start', async () => {
    const [body] = await compileFrames(['state.n = 1;']);
    const engine = await openEnginePage({ policy: "default-src 'self'; script-src 'self'; connect-src 'self'" });
    try {
      assert.deepEqual(await dispatch(engine.page, body), { error: 'The script engine could not start.', pageTaskRan: true });
    } finally {
      await engine.close();
    }
  });
});
