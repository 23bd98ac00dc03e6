import { describe, expect, it } from 'vitest';
import { isRegisteredSnapshot } from '../base/plainData';
import { freezeDocument } from '../document/documentValues';
import type { Layer, Project } from '../document/records';
import { box, nestedFixture } from '../presentation/fixtures/presentationFixtures';
import { useLayerScene } from './layerScenes';
import { createLiveMoviePlayer, type LiveMovieState } from './liveMoviePlayer';

/**
 * The nested fixture (buttons, a movie clip holding a button, a looping
 * graphic, a button leaving and returning) with a live layer on top: the
 * "cover" square slides from (60, 50) at frame 0 to (0, 0) at frame 10, where
 * it lies over the button b1 at (0, 0).
 */
function liveFixture({ coverBelow = false }: { coverBelow?: boolean } = {}): Project {
  const project = nestedFixture();
  const live: Layer = {
    id: 'live',
    name: 'live',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: [box('cover', '#222222', 60, 50)] },
      { frame: 10, shapes: [box('cover', '#222222', 0, 0)] },
    ],
    liveMotionSpans: [{ id: 'slide', start: 0, end: 10, ease: 'linear' }],
  };
  project.layers = coverBelow ? [live, ...project.layers] : [...project.layers, live];
  return project;
}

const none = { over: null, down: null };

const shapesOf = (state: LiveMovieState, layerId: string) => state.presentation.layers.find((layer) => layer.layerId === layerId)?.shapes ?? [];
const xOf = (state: LiveMovieState, layerId: string, shapeId: string) => shapesOf(state, layerId).find((shape) => shape.id === shapeId)?.x;

describe('createLiveMoviePlayer', () => {
  it('steps tick, position, frame and seconds by the root policy', () => {
    const player = createLiveMoviePlayer(freezeDocument(liveFixture()), 38);
    const steps: [step: (previous: LiveMovieState) => LiveMovieState, tick: number, position: number, frame: number, seconds: number][] = [
      [() => player.current(none), 0, 38, 38, 0],
      [() => player.advance(true, none), 1, 39, 39, 0.1],
      [() => player.advance(true, none), 2, 40, 0, 0.2],
      [() => player.advance(false, none), 3, 40, 0, 0.3],
      [() => player.current(none), 3, 40, 0, 0.3],
      [() => player.restart(), 0, 38, 38, 0],
    ];
    let state = player.current(none);
    for (const [step, tick, position, frame, seconds] of steps) {
      state = step(state);
      expect([state.tick, state.position, state.frame, state.seconds]).toEqual([tick, position, frame, seconds]);
      expect(Object.isFrozen(state) && Object.isFrozen(state.input)).toBe(true);
    }
    expect(player.current(none)).toBe(state);
  });

  it('samples the live layer at the root frame and keeps movie clips running while the root is paused', () => {
    const player = createLiveMoviePlayer(freezeDocument(liveFixture()), 5);
    const first = player.current(none);
    expect(xOf(first, 'live', 'cover')).toBe(30);
    const blade = (state: LiveMovieState) => shapesOf(state, 'main').find((shape) => shape.id.endsWith('cm/blade'))?.x;
    expect(blade(first)).toBe(40);
    player.advance(false, none);
    const paused = player.advance(false, none);
    expect([paused.frame, xOf(paused, 'live', 'cover')]).toEqual([5, 30]);
    expect(blade(paused)).toBe(45);
  });

  it('presents hovered and pressed buttons and drops a button that left', () => {
    const player = createLiveMoviePlayer(freezeDocument(liveFixture()), 8);
    const first = player.current(none);
    const b2 = first.presentation.buttons.find((entry) => entry.shape.id === 'b2')!.token;
    const pressed = player.current({ over: b2, down: b2 });
    expect(pressed.input).toEqual({ over: b2, down: b2 });
    expect(shapesOf(pressed, 'top').map((shape) => shape.fill)).toContain('#0000ff');
    player.advance(true, { over: b2, down: b2 });
    const gone = player.advance(true, { over: b2, down: b2 });
    expect(gone.frame).toBe(10);
    expect(gone.input).toEqual(none);
  });

  it('picks the topmost button unless a shape of a later live layer covers it', () => {
    const cases: [coverBelow: boolean, start: number, point: { x: number; y: number }, picked: string | null][] = [
      [false, 0, { x: 5, y: 5 }, 'b1'],
      [false, 10, { x: 5, y: 5 }, null],
      [true, 10, { x: 5, y: 5 }, 'b1'],
      [false, 0, { x: 85, y: 5 }, 'b2'],
      [false, 0, { x: 45, y: 5 }, 'mc/cb'],
      [false, 0, { x: 99, y: 99 }, null],
    ];
    for (const [coverBelow, start, point, picked] of cases) {
      const player = createLiveMoviePlayer(freezeDocument(liveFixture({ coverBelow })), start);
      const state = player.current(none);
      const hit = player.pick(state, point);
      expect(hit?.shape.id ?? null).toBe(picked);
      if (hit) expect(Object.isFrozen(hit)).toBe(false);
    }
  });

  it('gives each state a layer scene of its presented layers', () => {
    const player = createLiveMoviePlayer(freezeDocument(liveFixture()), 5);
    const state = player.current(none);
    const layers = useLayerScene(player.scene(state), (data) => data.layers.map((layer) => [layer.layerId, layer.shapes.length]));
    expect(layers).toEqual(state.presentation.layers.map((layer) => [layer.layerId, layer.shapes.length]));
  });

  it('refuses bad admissions, inputs and stale states', () => {
    const project = freezeDocument(liveFixture());
    const creation: [start: number, options: unknown, error: string][] = [
      [1.5, {}, 'Choose an exact live movie starting frame.'],
      [40, {}, 'Choose an exact live movie starting frame.'],
      [0, { validate: () => {}, signal: null }, 'Invalid live movie admission.'],
      [0, { validate: 'yes' }, 'Invalid live movie validator.'],
    ];
    for (const [start, options, error] of creation) expect(() => createLiveMoviePlayer(project, start, options as object)).toThrow(error);

    const steps: [step: (player: ReturnType<typeof createLiveMoviePlayer>) => unknown, error: string][] = [
      [(player) => player.current('none' as never), 'Invalid live movie input.'],
      [(player) => player.current({ over: 3, down: null } as never), 'Invalid live movie input.'],
      [(player) => player.current({ over: null, down: null, key: 'x' } as never), 'Invalid live movie input.'],
      [(player) => player.current({ over: 'ghost', down: null }), 'Choose a button from the original visible movie phase.'],
      [(player) => player.advance('yes' as never, none), 'Choose an explicit root playback policy.'],
      [(player) => player.pick(player.current(none), { x: Number.NaN, y: 0 }), 'Choose a finite movie pointer.'],
    ];
    for (const [step, error] of steps) {
      const player = createLiveMoviePlayer(project, 0);
      player.current(none);
      expect(() => step(player)).toThrow(error);
    }

    const player = createLiveMoviePlayer(project, 0);
    const old = player.current(none);
    player.advance(true, none);
    expect(() => player.assertCurrent(old)).toThrow('Choose the current privately owned movie phase.');
    expect(() => player.scene(old)).toThrow('Choose the current privately owned movie phase.');
  });

  it('stays failed after a failed step until it restarts', () => {
    const player = createLiveMoviePlayer(freezeDocument(liveFixture()), 0);
    player.current(none);
    expect(() => player.current({ over: 'ghost', down: null })).toThrow('Choose a button from the original visible movie phase.');
    expect(() => player.advance(true, none)).toThrow('Live movie clock phase failed. Restart the session.');
    expect(player.restart().tick).toBe(0);
    expect(player.advance(true, none).tick).toBe(1);
  });

  it('closes when the source changes, and refuses validators that are asynchronous or re-enter', () => {
    const project = liveFixture();
    const player = createLiveMoviePlayer(project, 0);
    player.current(none);
    project.layers[0].name = 'edited';
    expect(() => player.advance(true, none)).toThrow('Live movie source changed. Reopen the preview.');
    expect(() => player.restart()).toThrow('Live movie session closed.');

    const asynchronous = createLiveMoviePlayer(freezeDocument(liveFixture()), 0, { validate: async () => {} });
    expect(() => asynchronous.current(none)).toThrow('Live movie admission must be synchronous.');

    const holder: { player?: ReturnType<typeof createLiveMoviePlayer> } = {};
    holder.player = createLiveMoviePlayer(freezeDocument(liveFixture()), 0, { validate: () => holder.player!.restart() });
    expect(() => holder.player!.current(none)).toThrow('Live movie admission cannot reenter.');
  });

  it('keeps the list of a layer whose shapes held over the tick, and presents changed layers as a fresh player does', () => {
    const project = liveFixture();
    project.layers.push({ id: 'still', name: 'still', visible: true, locked: false, keys: [{ frame: 0, shapes: [box('s1', '#333333', 5, 5), box('s2', '#444444', 20, 5)] }] });
    const frozen = freezeDocument(project);
    const player = createLiveMoviePlayer(frozen, 2);
    let state = player.current(none);
    for (let tick = 0; tick < 3; tick += 1) {
      const before = state;
      state = player.advance(true, none);
      expect(shapesOf(state, 'still')).toBe(shapesOf(before, 'still'));
      expect(shapesOf(state, 'live')).not.toBe(shapesOf(before, 'live'));
      expect(Object.isFrozen(shapesOf(state, 'live')) && isRegisteredSnapshot(shapesOf(state, 'live'))).toBe(true);
      // The frame's layers without running clips hold what a player started at this position presents.
      const fresh = createLiveMoviePlayer(frozen, state.position).current(none);
      for (const layerId of ['live', 'still']) expect(shapesOf(state, layerId)).toStrictEqual(shapesOf(fresh, layerId));
    }
  });
});
