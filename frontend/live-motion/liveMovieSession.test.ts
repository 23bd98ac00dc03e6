import { afterEach, describe, expect, it, vi } from 'vitest';
import { freezeDocument } from '../document/documentValues';
import type { Project } from '../document/records';
import { box, nestedFixture } from '../presentation/fixtures/presentationFixtures';
import { createLiveMovieSession } from './liveMovieSession';

// The renderer leases and paints through canvases; here it only answers.
vi.mock('../stage/liveMovieRenderer', () => ({
  createLiveMovieRenderer: () => ({ prepare: async () => clock.prepare(), check() {}, publish() {}, cancel() {}, dispose() {} }),
}));

const clock = { now: 0, prepareMs: 0, prepare() { clock.now += clock.prepareMs; } };

/**
 * The presentation fixture (10 fps, 100 × 100; button b1 at (0, 0)–(10, 10))
 * with a live layer below it sliding a square from (60, 50) to (0, 0) over frames 0–10.
 */
function movieDocument(): Project {
  const project = nestedFixture();
  project.layers = [
    { id: 'live', name: 'live', visible: true, locked: false, keys: [{ frame: 0, shapes: [box('cover', '#222222', 60, 50)] }, { frame: 10, shapes: [box('cover', '#222222', 0, 0)] }], liveMotionSpans: [{ id: 'slide', start: 0, end: 10, ease: 'linear' }] },
    ...project.layers,
  ];
  return freezeDocument(project);
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const canvas = {
  getBoundingClientRect: () => ({ x: 0, y: 0, left: 0, top: 0, width: 100, height: 100 }),
  setPointerCapture() {},
  hasPointerCapture: () => false,
  releasePointerCapture() {},
  focus() {},
} as unknown as HTMLCanvasElement;
const pointer = (x: number, y: number) => ({ button: 0, pointerId: 1, clientX: x, clientY: y }) as PointerEvent;
const key = (name: string) => ({ key: name, repeat: false, preventDefault() {}, stopPropagation() {} }) as unknown as KeyboardEvent;

/** A started session with its preview clocks paused. */
async function pausedSession(close = () => {}) {
  const session = createLiveMovieSession({ snapshot: movieDocument(), at: 38, validate() {}, close, canvas: () => canvas, later: (run) => run() });
  session.start();
  await settle();
  session.toggleClocks();
  await settle();
  expect(session.status.value).toBe('Live movie ready. Scripts are disabled.');
  return session;
}

afterEach(() => vi.restoreAllMocks());

describe('createLiveMovieSession', () => {
  it('schedules the next advance one frame period after a render began, or a whole period after a slow one', async () => {
    vi.spyOn(performance, 'now').mockImplementation(() => clock.now);
    const cases: [prepareMs: number, delay: number][] = [
      [30, 70],
      [100, 100],
      [150, 100],
    ];
    for (const [prepareMs, delay] of cases) {
      clock.prepareMs = prepareMs;
      const timeout = vi.spyOn(globalThis, 'setTimeout');
      const session = createLiveMovieSession({ snapshot: movieDocument(), at: 0, validate() {}, close() {}, canvas: () => canvas, later: (run) => run() });
      session.start();
      await settle();
      expect(timeout.mock.calls.find(([, wait]) => wait !== 0)?.[1]).toBe(delay);
      session.dispose();
      timeout.mockRestore();
    }
    clock.prepareMs = 0;
  });

  it('counts an activation only for a release on the pressed button', async () => {
    const cases: [moves: [number, number][], release: [number, number], activations: number][] = [
      [[], [5, 5], 1],
      [[[50, 90]], [50, 90], 0],
      [[[50, 90], [5, 5]], [5, 5], 0],
    ];
    for (const [moves, release, activations] of cases) {
      const session = await pausedSession();
      session.pointerDown(pointer(5, 5));
      await settle();
      expect(session.focused.value).toBe(session.shown.value?.presentation.buttons.find((entry) => entry.shape.id === 'b1')?.token);
      expect(session.shown.value?.input.down).toBe(session.focused.value);
      for (const [x, y] of moves) {
        session.pointerMove(pointer(x, y));
        await settle();
      }
      session.pointerUp(pointer(...release));
      await settle();
      expect(session.activations.value).toBe(activations);
      expect(session.shown.value?.input.down).toBeNull();
      session.dispose();
    }
  });

  it('drops a press when the window scrolls', async () => {
    const session = await pausedSession();
    session.pointerDown(pointer(5, 5));
    await settle();
    session.viewMoved();
    await settle();
    session.pointerUp(pointer(5, 5));
    await settle();
    expect([session.activations.value, session.shown.value?.input.down]).toEqual([0, null]);
  });

  it('moves the focus with the arrows, presses with Enter and closes with Escape', async () => {
    let closed = 0;
    const session = await pausedSession(() => (closed += 1));
    const tokens = session.shown.value!.presentation.buttons.map((entry) => entry.token);
    session.keyDown(key('ArrowRight'));
    expect(session.focused.value).toBe(tokens[0]);
    await settle();
    session.keyDown(key('ArrowLeft'));
    expect(session.focused.value).toBe(tokens[tokens.length - 1]);
    await settle();
    session.keyDown(key('Enter'));
    await settle();
    expect(session.shown.value?.input.down).toBe(tokens[tokens.length - 1]);
    session.keyUp(key('Enter'));
    await settle();
    expect(session.activations.value).toBe(1);
    session.keyDown(key('Escape'));
    expect(closed).toBe(1);
  });

  it('steps only while the clocks are paused, and cancelling keeps the tick for a retry', async () => {
    const session = await pausedSession();
    const tick = session.shown.value!.tick;
    session.step();
    await settle();
    expect([session.shown.value?.tick, session.shown.value?.frame]).toEqual([tick + 1, 39]);
    session.toggleRoot();
    await settle();
    session.step();
    await settle();
    expect([session.shown.value?.tick, session.shown.value?.frame]).toEqual([tick + 2, 39]);
    void session.render('current');
    session.cancelRendering();
    expect([session.status.value, session.clocks.value, session.rendering.value]).toEqual(['Rendering cancelled. Render retries the retained tick.', false, false]);
    session.restart();
    await settle();
    expect([session.shown.value?.tick, session.shown.value?.frame]).toEqual([0, 38]);
  });
});
