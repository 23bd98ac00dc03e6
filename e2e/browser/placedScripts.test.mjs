// Placed symbol scripts in Chromium: the scripted symbols of a scene are
// compiled by the compile worker, every placed instance runs in its own
// bounded engine worker before the scene body, buttons answer the pointer,
// and a replay from the first checkpoint repeats every instance exactly.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { compileFrames, openEnginePage } from './engineBundle.mjs';

const shape = (id, symbolId, extra = {}) => ({ id, kind: 'symbol', symbolId, x: 0, y: 0, width: 10, height: 10, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 0, points: [], ...extra });
const scripted = (id, duration, scripts, extra = {}) => ({
  id,
  name: id,
  width: 10,
  height: 10,
  shapes: [],
  timeline: { duration, keys: [], frameScripts: Object.entries(scripts).map(([frame, source]) => ({ frame: Number(frame), source })) },
  ...extra,
});
const DRAW = 'state.draws = (typeof state.draws === "string" ? state.draws : "") + runtime.random().toFixed(6) + " ";';
const PRESS = 'const hit = input.buttonActivation;\nstate.log = (typeof state.log === "string" ? state.log : "") + timeline.currentFrame + (hit ? "!" : "") + " ";';
const symbols = [scripted('dice', 2, { 0: DRAW, 1: DRAW }), scripted('btn', 3, { 0: PRESS, 1: PRESS, 2: PRESS }, { buttonStates: { up: 0, over: 1, down: 2, hit: 0 } })];
const scene = { layers: [{ id: 'scene', name: 'scene', visible: true, locked: false, keys: [{ frame: 0, shapes: [shape('a', 'dice'), shape('b', 'dice'), shape('go', 'btn', { instanceName: 'go' })] }] }], duration: 8 };
const target = { token: JSON.stringify(['scene/0', 'go', 'btn']), instanceId: 'go', symbolId: 'btn', name: 'Go', lifetime: 1 };

describe('placed symbol scripts in Chromium', () => {
  let engine;
  let sceneBody;
  before(async () => {
    [sceneBody] = await compileFrames(['state.seen = typeof state.seen === "number" ? state.seen + 1 : 1;']);
    engine = await openEnginePage();
  });
  after(() => engine?.close());

  it('runs every placed instance with its own random sequence, answers the pointer, and repeats exactly in a replay', async () => {
    const outcome = await engine.page.evaluate(
      async ({ scene, symbols, sceneBody, target }) => {
        const { preparePlacedSymbolScripts, createScriptSession } = globalThis.__tavrinEngine;
        const placed = await preparePlacedSymbolScripts({ timeline: scene, symbols, fps: 24, seed: 3, directButtons: true, timeoutMs: 60_000 });
        const session = createScriptSession({ duration: 8, fps: 24, seed: 3 }, [{ frame: 0, source: sceneBody }], { placed });
        const start = session.checkpoint();
        const pointer = (type, over) => ({ type, pointerId: 1, button: 0, target: over });
        const options = {
          timeoutMs: 20_000,
          events: [{ tick: 1, data: {} }, { tick: 2, data: {} }],
          hostButtons: [
            { tick: 1, pointer: pointer('pointerdown', target) },
            { tick: 2, pointer: pointer('pointerup', target) },
          ],
        };
        const first = await session.runWithPresentation(4, options);
        session.restore(start);
        const replay = await session.runWithPresentation(4, options);
        return { identity: placed.identity, first: JSON.stringify(first.checkpoint), replay: JSON.stringify(replay.checkpoint), records: first.checkpoint.nestedGraphics, buttons: first.checkpoint.nestedButtons };
      },
      { scene, symbols, sceneBody, target },
    );
    assert.match(outcome.identity, /^[0-9a-f]{64}$/);
    assert.equal(outcome.replay, outcome.first);
    const byShape = Object.fromEntries(outcome.records.map((record) => [record.shapeId, record]));
    const draws = (id) => byShape[id].state.draws.trim().split(' ');
    assert.equal(draws('a').length, 4);
    assert.notDeepEqual(draws('a'), draws('b'));
    // Up on tick 0, down while pressed on tick 1, over with the activation on tick 2; no change on tick 3.
    assert.equal(byShape.go.state.log, '0 2 1! ');
    assert.equal(byShape.go.buttonVisual, 'over');
    assert.deepEqual(outcome.buttons, { version: 1, press: { version: 1, pressed: null }, hover: { pointerId: 1, target } });
  });
});
