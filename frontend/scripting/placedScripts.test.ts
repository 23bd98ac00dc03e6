import { describe, expect, it } from 'vitest';
import { compileInProcess } from './inProcessCompiler';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { compileWorkers } from './compileClient';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine } from './inProcessEngine';
import { instanceSeed, preparePlacedSymbolScripts, type NestedGraphicRecord, type PlacedScriptsRequest } from './placedScripts';
import { answerCompileRequest } from './compileWorker';
import { scriptedWorkers } from './scriptedWorkers';
import { createScriptSession, type RunOptions } from './scriptSession';

compileInProcess();

const DRAW = 'state.draws = [...(Array.isArray(state.draws) ? state.draws : []), [timeline.currentFrame, runtime.random()]];';
const COUNT = 'state.runs = (typeof state.runs === "number" ? state.runs : 0) + 1;';
const LOG_BUTTON = [
  'const hit = input.buttonActivation;',
  'const name = hit && typeof hit === "object" && "name" in hit && "instanceId" in hit ? String(hit.name) + "@" + String(hit.instanceId) : "-";',
  'state.log = (typeof state.log === "string" ? state.log : "") + timeline.currentFrame + ":" + name + " ";',
].join('\n');

function symbol(id: string, duration: number, scripts: Record<number, string>, extra: Partial<SymbolDefinition> = {}): SymbolDefinition {
  return {
    id,
    name: `Symbol ${id}`,
    width: 10,
    height: 10,
    shapes: [],
    timeline: { duration, keys: [], frameScripts: Object.entries(scripts).map(([frame, source]) => ({ frame: Number(frame), source })) },
    ...extra,
  };
}

function instance(id: string, symbolId: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'symbol', symbolId, x: 0, y: 0, width: 10, height: 10, rotation: 0, fill: '#000000', stroke: '#000000', strokeWidth: 0, points: [], ...extra } as Shape;
}

const layer = (id: string, keys: Layer['keys']): Layer => ({ id, name: id, visible: true, locked: false, keys });

const BUTTON = symbol('btn', 4, { 0: LOG_BUTTON, 1: LOG_BUTTON, 2: `${LOG_BUTTON}\ntimeline.gotoAndStop(0);` }, { buttonStates: { up: 0, over: 1, down: 2, hit: 3 } });
const playTarget = { token: JSON.stringify(['scene/0', 'b1', 'btn']), instanceId: 'b1', symbolId: 'btn', name: 'Play', lifetime: 1 };

function request(shapes: Shape[], symbols: SymbolDefinition[], extra: Partial<PlacedScriptsRequest> = {}): PlacedScriptsRequest {
  return { timeline: { layers: [layer('scene', [{ frame: 0, shapes }])], duration: 6 }, symbols, fps: 24, seed: 7, timeoutMs: 60_000, ...extra };
}

const compileBody = (source: string) => {
  const result = compileFrameSource(source, FRAME_LIBRARY, undefined, false);
  if (!result.body) throw new Error(result.diagnostics.map((d) => d.message).join('\n'));
  return result.body;
};

async function sessionOver(prepared: PlacedScriptsRequest, scene: Record<number, string> = {}) {
  const placed = await preparePlacedSymbolScripts(prepared);
  const session = createScriptSession(
    { duration: prepared.timeline.duration, fps: 24, seed: prepared.seed },
    Object.entries(scene).map(([frame, source]) => ({ frame: Number(frame), source: compileBody(source) })),
    { placed, openBoundedEngine: inProcessEngine().start },
  );
  const run = (ticks: number, options: RunOptions = {}) => session.runWithPresentation(ticks, { timeoutMs: 20_000, ...options });
  return { placed, session, run };
}

const records = (checkpoint: { nestedGraphics?: unknown[] }) => checkpoint.nestedGraphics as NestedGraphicRecord[];

describe('placed symbol scripts in a session', () => {
  it('runs a placed graphic whose local frame does not change once, not every tick', async () => {
    const { run } = await sessionOver(request([instance('g1', 'counter', { symbolPlayback: { mode: 'single', firstFrame: 1 } })], [symbol('counter', 3, { 1: COUNT })]));
    const result = await run(5);
    expect(records(result.checkpoint)).toEqual([{ key: expect.any(String), layerId: 'scene', shapeId: 'g1', symbolId: 'counter', frame: 1, randomState: expect.any(Number), state: { runs: 1 } }]);
  });

  it('runs a looping graphic on each new local frame', async () => {
    const { run } = await sessionOver(request([instance('g1', 'counter')], [symbol('counter', 2, { 0: COUNT, 1: COUNT })]));
    expect(records((await run(5)).checkpoint)[0].state).toEqual({ runs: 5 });
  });

  it('gives two instances different random sequences and one instance the same one in every replay', async () => {
    const { session, run } = await sessionOver(request([instance('a', 'dice'), instance('b', 'dice')], [symbol('dice', 2, { 0: DRAW, 1: DRAW })]));
    const start = session.checkpoint();
    const first = records((await run(4)).checkpoint);
    const [a, b] = first.map((record) => (record.state.draws as [number, number][]).map((draw) => draw[1]));
    expect(a).toHaveLength(4);
    expect(a).not.toEqual(b);
    session.restore(start);
    expect(records((await run(4)).checkpoint)).toEqual(first);
  });

  it('seeds each instance with the FNV-1a hash of its key from the scene seed', async () => {
    const { placed } = await sessionOver(request([instance('g1', 'counter')], [symbol('counter', 1, { 0: COUNT })]));
    const { run } = await sessionOver(request([instance('g1', 'counter')], [symbol('counter', 1, { 0: '' })]));
    const record = records((await run(1)).checkpoint)[0];
    expect(record.randomState).toBe(instanceSeed(record.key, 7));
    expect([instanceSeed('', 7), instanceSeed('a', 0x811c9dc5)]).toEqual([7, 0xe40c292c]);
    expect(placed.identity).toMatch(/^[0-9a-f]{64}$/);
  });

  it('runs scripted children of a named graphic parent at the parent-local frame', async () => {
    const parent = symbol('holder', 4, {}, { shapes: [instance('c1', 'counter', { symbolPlayback: { mode: 'single', firstFrame: 0 } })], timeline: { duration: 4, keys: [{ frame: 2, shapes: [] }] } });
    const { placed, run } = await sessionOver(request([instance('p1', 'holder', { instanceName: 'holder' })], [parent, symbol('counter', 1, { 0: COUNT })]));
    expect(placed.hasChildren).toBe(true);
    const result = await run(3);
    // The child is shown on the parent's frames 0 and 1 only; after that its record is dropped.
    expect(result.presentation.map((record) => record.frame)).toEqual([0, 1, 2, 3]);
    expect(records(result.checkpoint)).toEqual([]);
    const shown = await sessionOver(request([instance('p1', 'holder', { instanceName: 'holder' })], [parent, symbol('counter', 1, { 0: COUNT })]));
    const early = await shown.run(1);
    expect(records(early.checkpoint).map((record) => [record.shapeId, record.state])).toEqual([['p1/c1', { runs: 1 }]]);
  });

  it('leaves the children of an unnamed graphic parent alone', async () => {
    const parent = symbol('holder', 1, {}, { shapes: [instance('c1', 'counter')] });
    const { placed } = await sessionOver(request([instance('p1', 'holder')], [parent, symbol('counter', 1, { 0: COUNT })]));
    expect(placed.hasChildren).toBe(false);
  });

  it('starts a placed movie clip on its own clock the tick after it is first seen', async () => {
    const { run } = await sessionOver(request([instance('m1', 'clip', { symbolPlayback: { mode: 'movie', firstFrame: 0 } })], [symbol('clip', 3, { 0: COUNT, 1: COUNT, 2: COUNT })]));
    const result = await run(4);
    const [record] = records(result.checkpoint);
    expect([record.originTick, record.frame, record.state.runs]).toEqual([1, 2, 3]);
  });

  it('runs placed scripts before the scene body and names the failing instance with its local frame', async () => {
    const { session, run } = await sessionOver(request([instance('g1', 'broken')], [symbol('broken', 2, { 1: 'throw new Error("boom");' })]), { 0: 'throw new Error("scene");' });
    const before = session.checkpoint();
    const error = await run(3).catch((failure) => failure);
    expect([error.name, error.message]).toEqual(['ScriptFrameExecutionError', 'Frame 1, tick 0: scene']);
    const { run: later } = await sessionOver(request([instance('g1', 'broken')], [symbol('broken', 2, { 1: 'throw new Error("boom");' })]), { 1: 'throw new Error("scene");' });
    const placedFirst = await later(3).catch((failure) => failure);
    expect(placedFirst.message).toBe('Frame 2, tick 1: Graphic g1, local frame 2: boom');
    expect(session.checkpoint()).toEqual(before);
  });

  it('fails a tick with more than 64 active placed scripts', async () => {
    const shapes = Array.from({ length: 65 }, (_, index) => instance(`g${index}`, 'counter'));
    const { run } = await sessionOver(request(shapes, [symbol('counter', 1, { 0: COUNT })]));
    await expect(run(1)).rejects.toThrow('Frame 1, tick 0: Too many active placed symbol scripts.');
  });
});

describe('placed buttons', () => {
  const directButton = (shapes: Shape[] = [instance('b1', 'btn', { instanceName: 'play' })]) => request(shapes, [BUTTON], { directButtons: true });
  const pointer = (type: string, over: typeof playTarget | null, pointerId = 1) => ({ type, pointerId, button: 0, target: over });
  const at = (tick: number, value: unknown) => ({ events: [{ tick, data: {} }], hostButtons: [{ tick, pointer: value }] });
  const log = (checkpoint: { nestedGraphics?: unknown[] }) => records(checkpoint)[0].state.log;

  it('runs the up frame, the over frame on hover, the down frame on press and the activation on release', async () => {
    const { run } = await sessionOver(directButton());
    await run(1);
    await run(1, at(1, pointer('pointermove', playTarget)));
    await run(1, at(2, pointer('pointerdown', playTarget)));
    const released = await run(1, at(3, pointer('pointerup', playTarget)));
    expect(log(released.checkpoint)).toBe('0:- 1:- 2:- 1:Play@b1 ');
    expect(released.checkpoint.nestedButtons).toEqual({ version: 1, press: { version: 1, pressed: null }, hover: { pointerId: 1, target: playTarget } });
  });

  it('keeps the down frame although the button script goes to another frame', async () => {
    const { run } = await sessionOver(directButton());
    const pressed = await run(1, at(0, pointer('pointerdown', playTarget)));
    const held = await run(2);
    expect([records(pressed.checkpoint)[0].frame, records(held.checkpoint)[0].frame, records(held.checkpoint)[0].buttonVisual]).toEqual([2, 2, 'down']);
    expect(log(held.checkpoint)).toBe('2:- ');
  });

  it('ends a press released outside without activation', async () => {
    const { run } = await sessionOver(directButton());
    await run(1, at(0, pointer('pointerdown', playTarget)));
    const released = await run(1, at(1, pointer('pointerup', null)));
    expect(log(released.checkpoint)).toBe('2:- 0:- ');
    expect(released.checkpoint.nestedButtons).toEqual({ version: 1, press: { version: 1, pressed: null }, hover: null });
  });

  it('takes a target named by the drawing\'s own token for the shown button', async () => {
    const { run } = await sessionOver(directButton());
    const drawn = { ...playTarget, token: JSON.stringify(['scene', 'b1', 'btn', [['scene', 0, 6]]]) };
    await run(1, at(0, pointer('pointerdown', drawn)));
    const released = await run(1, at(1, pointer('pointerup', drawn)));
    expect(log(released.checkpoint)).toBe('2:- 1:Play@b1 ');
    expect(released.checkpoint.nestedButtons).toEqual({ version: 1, press: { version: 1, pressed: null }, hover: { pointerId: 1, target: playTarget } });
  });

  it('treats a target that no shown button has as no target', async () => {
    const { run } = await sessionOver(directButton());
    const moved = await run(1, at(0, pointer('pointerdown', { ...playTarget, token: 'elsewhere' })));
    expect(moved.checkpoint.nestedButtons).toEqual({ version: 1, press: { version: 1, pressed: null }, hover: null });
  });

  it('runs a movie clip of the over frame while the button shows it and restarts it when shown again', async () => {
    const hoverButton = symbol('hover', 3, {}, {
      buttonStates: { up: 0, over: 1, down: 2, hit: 0 },
      timeline: { duration: 3, keys: [{ frame: 1, shapes: [instance('g', 'glow', { symbolPlayback: { mode: 'movie', firstFrame: 0 } })] }, { frame: 2, shapes: [] }] },
    });
    const hoverTarget = { token: JSON.stringify(['scene/0', 'b1', 'hover']), instanceId: 'b1', symbolId: 'hover', name: 'Hover', lifetime: 1 };
    const { placed, run } = await sessionOver(request([instance('b1', 'hover', { instanceName: 'hover' })], [hoverButton, symbol('glow', 2, { 0: COUNT, 1: COUNT })], { directButtons: true }));
    expect([placed.hasButtons, placed.hasChildren]).toEqual([true, true]);
    expect(records((await run(1)).checkpoint)).toEqual([]);
    const hovered = records((await run(3, at(1, pointer('pointermove', hoverTarget)))).checkpoint);
    expect(hovered.map((record) => [record.shapeId, record.originTick, record.frame, record.state])).toEqual([['b1/g', 2, 1, { runs: 2 }]]);
    expect(records((await run(1, at(4, pointer('pointermove', null)))).checkpoint)).toEqual([]);
    const again = records((await run(1, at(5, pointer('pointermove', hoverTarget)))).checkpoint);
    expect(again.map((record) => [record.originTick, record.frame, record.state])).toEqual([[6, 0, { runs: 1 }]]);
  });

  it('runs a button inside a movie clip by the clip clock and reports it retired when the clip moves past it', async () => {
    const reel = symbol('reel', 3, {}, { shapes: [instance('b', 'btn', { instanceName: 'inner' })], timeline: { duration: 3, keys: [{ frame: 2, shapes: [] }] } });
    const { placed, run, session } = await sessionOver(request([instance('m1', 'reel', { symbolPlayback: { mode: 'movie', firstFrame: 0 } })], [reel, BUTTON], { directButtons: true }));
    expect([placed.hasMovieParents, placed.hasButtons]).toEqual([true, true]);
    const result = await run(3);
    const clock = (result.checkpoint.nestedMovieParents as [string, number][])[0];
    expect(clock[1]).toBe(1);
    expect(result.presentation.map((record) => record.retiredMovieButtons ?? null)).toEqual([null, null, null, [JSON.stringify(['scene/0', 'm1/b', 'btn', [0]])]]);
    expect(records(result.checkpoint)).toEqual([]);
    const earlier = await sessionOver(request([instance('m1', 'reel', { symbolPlayback: { mode: 'movie', firstFrame: 0 } })], [reel, BUTTON], { directButtons: true }));
    const shown = records((await earlier.run(2)).checkpoint);
    expect(shown.map((record) => [record.shapeId, record.buttonVisual, record.state.log])).toEqual([['m1/b', 'up', '0:- ']]);
    expect(() => placed.copyMovieParents([[clock[0], 4]], 3)).toThrow('Invalid Movie parent checkpoint.');
    expect(() => placed.copyMovieParents([['elsewhere', 0]], 3)).toThrow('Invalid Movie parent checkpoint.');
    expect(() => placed.copyMovieParents([clock, clock], 3)).toThrow('Invalid Movie parent checkpoint.');
    expect(placed.copyMovieParents([clock], 3)).toEqual([clock]);
    expect(() => session.restore({ ...session.checkpoint(), nestedMovieParents: [[clock[0], 9]] })).toThrow('Invalid Movie parent checkpoint.');
  });

  it('runs named buttons nested deep inside unnamed static graphics', async () => {
    const inner = symbol('inner', 1, {}, { shapes: [instance('b', 'btn', { instanceName: 'deep' })] });
    const outer = symbol('outer', 1, {}, { shapes: [instance('i1', 'inner')] });
    const { run } = await sessionOver(request([instance('f1', 'outer')], [outer, inner, BUTTON], { directButtons: true }));
    const [record] = records((await run(1)).checkpoint);
    expect([JSON.parse(record.key)[0], record.shapeId, record.buttonVisual, record.state.log]).toEqual(['deep-fixed-button', 'f1/i1/b', 'up', '0:- ']);
  });

  it('runs a named button of a looping graphic during each of its exposures, afresh each time', async () => {
    const blink = symbol('blink', 3, {}, { shapes: [instance('b', 'btn', { instanceName: 'blinking' })], timeline: { duration: 3, keys: [{ frame: 2, shapes: [] }] } });
    const { run } = await sessionOver(request([instance('g1', 'blink')], [blink, BUTTON], { directButtons: true }));
    const first = records((await run(1)).checkpoint);
    expect(first.map((record) => [JSON.parse(record.key)[0], record.shapeId, record.state.log])).toEqual([['animated-button', 'g1/b', '0:- ']]);
    expect(records((await run(1)).checkpoint)).toEqual([]);
    const again = records((await run(2)).checkpoint);
    expect(again.map((record) => record.state.log)).toEqual(['0:- ']);
  });

  it('refuses a malformed host pointer before any tick runs', async () => {
    const { run, session } = await sessionOver(directButton());
    await expect(run(2, at(1, { type: 'click', pointerId: 1, button: 0, target: null }))).rejects.toThrow('Invalid button hover input.');
    expect(session.checkpoint().timeline.tick).toBe(0);
  });

  it('has no buttons without the direct button switch', async () => {
    const { placed, session } = await sessionOver(request([instance('b1', 'btn', { instanceName: 'play' })], [BUTTON]));
    expect([placed.hasButtons, 'nestedButtons' in session.checkpoint()]).toEqual([false, false]);
  });

  it('retires hover and press targets of buttons that are hidden or no longer shown', async () => {
    const placed = await preparePlacedSymbolScripts({ ...directButton(), timeline: { layers: [layer('scene', [{ frame: 0, shapes: [instance('b1', 'btn', { instanceName: 'play' })] }, { frame: 3, shapes: [] }])], duration: 6 } });
    const held = { version: 1, press: { version: 1, pressed: { pointerId: 1, target: playTarget } }, hover: { pointerId: 1, target: playTarget } };
    const idle = { version: 1, press: { version: 1, pressed: null }, hover: null };
    expect([placed.retireButtonTargets(held, 1, new Set()), placed.retireButtonTargets(held, 3, new Set()), placed.retireButtonTargets(held, 1, new Set([playTarget.token]))]).toEqual([held, idle, idle]);
  });
});

describe('preparing placed symbol scripts', () => {
  const selfHolding = symbol('loop', 1, { 0: COUNT });
  selfHolding.shapes = [instance('again', 'loop', { instanceName: 'again' })];

  it.each([
    ['a symbol with source diagnostics', request([instance('g1', 'bad')], [{ ...symbol('bad', 1, { 0: 'const x: number = "text";' }), name: 'Badge' }]), 'Placed symbol Badge has source diagnostics.'],
    ['a named graphic that holds itself', request([instance('g1', 'loop', { instanceName: 'top' })], [selfHolding]), 'Nested script symbol depth limit.'],
    ['an instance of a missing symbol', request([instance('g1', 'nowhere')], []), 'Missing symbol definition.'],
    ['more than 100,000 routes', request(Array.from({ length: 100_001 }, (_, index) => instance(`g${index}`, 'plain')), [symbol('plain', 1, {})]), 'Nested symbol placement capture exceeds its budget.'],
    ['compiled programs over their budget', request([instance('a', 'big1'), instance('b', 'big2')], [symbol('big1', 1, { 0: `state.s = "${'x'.repeat(140_000)}";` }), symbol('big2', 1, { 0: `state.s = "${'y'.repeat(140_000)}";` })]), 'Nested graphic scripts exceed the compiled program budget.'],
  ])('refuses %s', async (_name, value, message) => {
    await expect(preparePlacedSymbolScripts(value)).rejects.toThrow(message);
  });

  it.each([
    ['two spans of one instance that overlap', [{ id: 'x', layerId: 'scene', path: 'g1/b', start: 0, end: 3 }, { id: 'x', layerId: 'scene', path: 'g1/b', start: 2, end: 4 }]],
    ['a span that wraps into an earlier one', [{ id: 'x', layerId: 'scene', path: 'g1/b', start: 1, end: 2 }, { id: 'x', layerId: 'scene', path: 'g1/b', start: 4, end: 8 }]],
  ])('refuses %s', async (_name, spans) => {
    await expect(preparePlacedSymbolScripts({ ...request([], []), animatedButtons: spans })).rejects.toThrow('Overlapping animated Button exposures.');
  });

  it('accepts spans of one instance that touch and spans of different instances that overlap', async () => {
    const spans = [
      { id: 'x', layerId: 'scene', path: 'g1/b', start: 0, end: 2 },
      { id: 'x', layerId: 'scene', path: 'g1/b', start: 2, end: 6 },
      { id: 'y', layerId: 'scene', path: 'g2/b', start: 1, end: 3 },
    ];
    await expect(preparePlacedSymbolScripts({ ...request([], []), animatedButtons: spans })).resolves.toBeDefined();
  });

  it('refuses a compilation that runs out of its shared deadline', async () => {
    compileWorkers.start = scriptedWorkers(() => undefined).start;
    await expect(preparePlacedSymbolScripts({ ...request([instance('g1', 'counter')], [symbol('counter', 1, { 0: COUNT })]), timeoutMs: 5 })).rejects.toThrow('Nested graphic compilation timed out.');
  });

  it('compiles each scripted symbol once however often it is placed', async () => {
    const workers = scriptedWorkers((message) => answerCompileRequest(message));
    compileWorkers.start = workers.start;
    await preparePlacedSymbolScripts(request([instance('a', 'counter'), instance('b', 'counter'), instance('c', 'counter')], [symbol('counter', 2, { 0: COUNT, 1: COUNT })]));
    expect(workers.log.started).toBe(2);
  });

  it('changes its identity with the placements and keeps it for the same document', async () => {
    const counter = symbol('counter', 1, { 0: COUNT });
    const [one, same, other] = await Promise.all([
      preparePlacedSymbolScripts(request([instance('a', 'counter')], [counter])),
      preparePlacedSymbolScripts(request([instance('a', 'counter')], [counter])),
      preparePlacedSymbolScripts(request([instance('b', 'counter')], [counter])),
    ]);
    expect(one.identity).toBe(same.identity);
    expect(one.identity).not.toBe(other.identity);
  });
});

describe('nested graphic checkpoint', () => {
  const prepared = () => preparePlacedSymbolScripts(request([instance('g1', 'counter'), instance('m1', 'counter', { symbolPlayback: { mode: 'movie', firstFrame: 0 } }), instance('b1', 'btn', { instanceName: 'play' })], [symbol('counter', 2, { 0: COUNT }), BUTTON], { directButtons: true }));

  it('reads records of each kind and refuses anything else', async () => {
    const placed = await prepared();
    const { run } = await sessionOver(request([instance('g1', 'counter'), instance('m1', 'counter', { symbolPlayback: { mode: 'movie', firstFrame: 0 } }), instance('b1', 'btn', { instanceName: 'play' })], [symbol('counter', 2, { 0: COUNT }), BUTTON], { directButtons: true }));
    const valid = records((await run(2)).checkpoint);
    expect(valid.map((record) => [record.shapeId, record.originTick, record.buttonVisual])).toEqual([
      ['g1', undefined, undefined],
      ['m1', 1, undefined],
      ['b1', undefined, 'up'],
    ]);
    const [graphic, movie, button] = valid;
    const cases: [string, unknown, number][] = [
      ['not a list', {}, 2],
      ['65 records', Array(65).fill(graphic), 2],
      ['a duplicate record', [graphic, graphic], 2],
      ['an unknown key', [{ ...graphic, key: 'other' }], 2],
      ['another shape id', [{ ...graphic, shapeId: 'g2' }], 2],
      ['a frame outside the program', [{ ...graphic, frame: 2 }], 2],
      ['a random state above 32 bits', [{ ...graphic, randomState: 2 ** 32 }], 2],
      ['an extra field', [{ ...graphic, extra: true }], 2],
      ['a graphic with an origin tick', [{ ...graphic, originTick: 0 }], 2],
      ['a movie without its origin', [{ ...movie, originTick: undefined }], 2],
      ['a movie origin after the tick', [movie], 0],
      ['a button without a visual', [{ ...button, buttonVisual: undefined }], 2],
      ['a button visual that does not match its frame', [{ ...button, buttonVisual: 'down' }], 2],
      ['a state that is not plain data', [{ ...graphic, state: { f: () => 1 } }], 2],
    ];
    for (const [name, value, tick] of cases) expect(() => placed.copy(value, tick), name).toThrow('Invalid nested graphic checkpoint.');
    expect(placed.copy(valid, 2)).toEqual(valid);
  });

  it('refuses session checkpoints whose nested parts are wrong', async () => {
    const { session } = await sessionOver(request([instance('b1', 'btn', { instanceName: 'play' })], [BUTTON], { directButtons: true }));
    const checkpoint = session.checkpoint();
    const { nestedGraphics: _graphics, ...withoutGraphics } = checkpoint;
    expect(() => session.restore(withoutGraphics)).toThrow('Invalid nested graphic checkpoint.');
    expect(() => session.restore({ ...checkpoint, nestedMovieParents: [] })).toThrow('Unexpected Movie parent checkpoint.');
    expect(() => session.restore({ ...checkpoint, nestedButtons: { version: 1, press: { version: 1, pressed: { pointerId: 1, target: null } }, hover: null } })).toThrow('A pressed button requires a target.');
  });
});
