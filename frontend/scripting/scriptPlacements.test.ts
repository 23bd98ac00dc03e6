import { describe, expect, it } from 'vitest';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine } from './inProcessEngine';
import { createScriptSession } from './scriptSession';
import { applyScriptStage, captureScriptPlacements, scriptButtonToken, sessionPlacements, type PlacementTimeline } from './scriptPlacements';
import { minimalProject } from '../document/fixtures/fixtures';
import { buttonProject, buttonStateTrees, compileAnimationRecord } from '../export/animationRecord';
import { createPlayedFrames } from '../presentation/playedFrames';
import { hiddenAmong } from './scriptArtworkPage';

const instance = (id: string, name: string, symbolId: string, extra: Partial<Shape> = {}) =>
  ({ id, kind: 'symbol', symbolId, instanceName: name, x: 10, y: 20, rotation: 0, width: 5, height: 5, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [], ...extra }) as unknown as Shape;
const rect = { id: 'r', kind: 'rectangle', x: 0, y: 0, width: 5, height: 5, rotation: 0, strokeWidth: 0, fill: '#000000', stroke: '#000000', points: [] } as unknown as Shape;
const symbols: SymbolDefinition[] = [
  { id: 'ball', name: 'Ball', width: 5, height: 5, shapes: [rect] },
  { id: 'clock', name: 'Clock', width: 4, height: 4, shapes: [], timeline: { duration: 3, keys: [{ frame: 0, shapes: [rect] }] } },
];
const layer = (id: string, shapes: Shape[], extra: Partial<Layer> = {}): Layer => ({ id, name: id, visible: true, locked: false, keys: [{ frame: 0, shapes: [] }, { frame: 2, shapes }], ...extra });
const timeline: PlacementTimeline = {
  layers: [
    layer('plain', [instance('a', 'player', 'ball', { transform: [2, 0, 0, 2] }), instance('m', 'film', 'ball', { symbolPlayback: { mode: 'movie', firstFrame: 0 } })]),
    layer('hidden', [instance('b', 'shadow', 'ball')], { visible: false }),
    layer('guide', [instance('c', 'note', 'ball')], { guideLayer: true }),
    layer('masked', [instance('d', 'window', 'ball')]),
    layer('mask', []),
  ],
  layerMasks: [{ maskLayerId: 'mask', layerIds: ['masked'] }],
};
const keyOf = (layerId: string, shape: string, name: string) => JSON.stringify([layerId, 2, shape, 'ball', name]);

describe('script placements', () => {
  it('captures named instances of the frame with keys where a script may hide or move them', () => {
    const placements = captureScriptPlacements(timeline, symbols, 3);
    expect(placements.map((p) => [p.name, p.visibilityKey !== undefined, p.authoredTransform !== undefined])).toEqual([
      ['player', true, true],
      ['film', false, false],
      ['shadow', true, false],
      ['note', false, false],
      ['window', true, false],
    ]);
    expect(placements[0]).toMatchObject({ id: 'a', layerId: 'plain', visible: true, visibilityKey: keyOf('plain', 'a', 'player'), authoredTransform: { x: 10, y: 20, rotation: 0 }, authoredBasis: [2, 0, 0, 2] });
    expect(captureScriptPlacements(timeline, symbols, 1)).toEqual([]);
  });

  it('applies moves, spawned graphics and hiding to a copy of the layers', () => {
    const state = {
      $tavrinPlacementTransforms: [[keyOf('plain', 'a', 'player'), 1, 2, 45, [1, 0, 0, 1]]],
      $tavrinSpawnedGraphics: [['extra', 'ball', 3, 4, 0], ['tick', 'clock', 0, 0, 0, 'timeline', 2, 1]],
      $tavrinHiddenPlacements: [keyOf('hidden', 'b', 'shadow')],
    } as never;
    const layers = applyScriptStage(state, { timeline, symbols, assets: [], frame: 3, tick: 6, duration: 10, spawnables: { symbols: ['ball'], bitmaps: [], timelines: ['clock'] } });
    expect(layers[0].keys[1].shapes[0]).toMatchObject({ x: 1, y: 2, rotation: 45, transform: [1, 0, 0, 1] });
    expect(layers[1].keys[1].shapes[0].opacity).toBe(0);
    expect(layers.at(-1)).toMatchObject({ id: '@script-graphics', name: 'Script graphics', visible: true, locked: true });
    expect(layers.at(-1)!.keys[0].shapes.map((shape) => [shape.id, shape.instanceName, shape.symbolPlayback?.firstFrame])).toEqual([
      ['spawn-0', 'extra', undefined],
      ['spawn-1', 'tick', 2],
    ]);
    expect(timeline.layers[0].keys[1].shapes[0].x).toBe(10);
  });

  it('refuses a hidden key that matches no placement', () => {
    expect(() => applyScriptStage({ $tavrinHiddenPlacements: ['elsewhere'] } as never, { timeline, symbols, assets: [], frame: 3, tick: 0, duration: 10, spawnables: { symbols: [], bitmaps: [], timelines: [] } })).toThrow(
      'Unknown script placement visibility target.',
    );
  });
});

describe('placements in a script session', () => {
  it('lets a body hide and move the named instances of its frame', async () => {
    const body = compileFrameSource('stage!.setVisible("shadow", false);\nstage!.setTransform("player", { x: 1, y: 2, rotation: 3 });\ntimeline.stop();', FRAME_LIBRARY, undefined, false).body!;
    const target = createScriptSession({ duration: 4, fps: 24, seed: 1 }, [{ frame: 2, source: body }], {
      stage: { width: 100, height: 100, layerCount: timeline.layers.length },
      placements: sessionPlacements(timeline, { symbols, assets: [] }),
      openBoundedEngine: inProcessEngine().start,
    });
    const result = await target.runWithPresentation(3, { timeoutMs: 20_000 });
    expect(result.presentation.at(-1)).toMatchObject({
      frame: 2,
      hiddenPlacements: [keyOf('hidden', 'b', 'shadow')],
      // The authored basis stays; only the position and rotation are stored.
      placementTransforms: [[keyOf('plain', 'a', 'player'), 1, 2, 3]],
    });
  });
});

describe('named children and direct buttons', () => {
  const button: SymbolDefinition = { id: 'btn', name: 'Button', width: 5, height: 5, shapes: [rect], buttonStates: { up: 0, over: 0, down: 0, hit: 0 } };
  const holder: SymbolDefinition = {
    id: 'holder',
    name: 'Holder',
    width: 5,
    height: 5,
    shapes: [instance('k', 'kid', 'ball'), instance('p', 'press', 'btn'), instance('u', '', 'ball')],
    timeline: { duration: 2, keys: [{ frame: 1, shapes: [instance('k2', 'later', 'ball')] }], layers: [{ id: 'top', name: 'top', visible: true, locked: false, keys: [{ frame: 0, shapes: [instance('t', 'topper', 'ball')] }] }] },
  };
  const library = [...symbols, button, holder];
  const scene: PlacementTimeline = { layers: [{ id: 'L', name: 'L', visible: true, locked: false, keys: [{ frame: 0, shapes: [instance('h', 'frame', 'holder'), instance('b', 'go', 'btn')] }] }] };
  const rootKey = JSON.stringify(['L', 0, 'b', 'btn', 'go']);
  const nestedKey = `nested:${JSON.stringify(['L', 0, 'h', 'holder', 'h/p', 'btn', 'press'])}`;

  it('captures the named children of a named graphic parent at its local frame, buttons only with direct buttons', () => {
    const plain = captureScriptPlacements(scene, library, 0);
    expect(plain.map((p) => [p.id, p.name, p.parentId ?? null, p.visibilityKey ?? null])).toEqual([
      ['h', 'frame', null, null],
      ['b', 'go', null, null],
      ['h/k', 'kid', 'h', null],
      ['h/top/t', 'topper', 'h', null],
    ]);
    const direct = captureScriptPlacements(scene, library, 1, { directButtons: true });
    expect(direct.map((p) => [p.id, p.visibilityKey ?? null, p.authoredTransform === undefined])).toEqual([
      ['h', null, true],
      ['b', rootKey, true],
      ['h/k2', null, true],
      ['h/top/t', null, true],
    ]);
    expect(captureScriptPlacements(scene, library, 0, { directButtons: true }).find((p) => p.id === 'h/p')?.visibilityKey).toBe(nestedKey);
  });

  it('gives nested buttons no key when the document draws instance effects', () => {
    const tinted: PlacementTimeline = { layers: [{ ...scene.layers[0], keys: [{ frame: 0, shapes: [...scene.layers[0].keys[0].shapes, instance('x', 'tinted', 'ball', { instanceBlur: 2 })] }] }] };
    expect(captureScriptPlacements(tinted, library, 0, { directButtons: true }).find((p) => p.id === 'h/p')?.visibilityKey).toBeUndefined();
  });

  it('refuses a parent symbol that holds itself', () => {
    const looping: SymbolDefinition = { ...holder, shapes: [instance('again', 'again', 'holder')], timeline: undefined };
    expect(() => captureScriptPlacements(scene, [...symbols, button, looping], 0)).toThrow('Nested script symbol cycle or depth limit.');
  });

  it('leaves hidden buttons drawn and hands their tokens to the caller', () => {
    const hiddenButtons = new Set<string>();
    const state = { $tavrinHiddenPlacements: [rootKey, nestedKey] };
    const layers = applyScriptStage(state as never, { timeline: scene, symbols: library, assets: [], frame: 0, tick: 0, duration: 2, spawnables: { symbols: [], bitmaps: [], timelines: [] }, directButtons: true, hiddenButtons });
    expect(layers[0].keys[0].shapes.map((shape) => shape.opacity)).toEqual([undefined, undefined]);
    expect([...hiddenButtons]).toEqual([JSON.stringify(['L/0', 'b', 'btn']), JSON.stringify(['L/0', 'h/p', 'btn', [0]])]);
  });

  it('reads the drawing\'s tokens of the scene\'s and the nested buttons as the tokens and keys scripts hide', () => {
    const project = { ...minimalProject(), layers: scene.layers, duration: 2, symbols: library } as Project;
    const record = compileAnimationRecord(project, { placedButtons: true } as never);
    const shown = createPlayedFrames(buttonStateTrees(record.buttonPlans!)).present({ project: buttonProject(record, record.buttonPlans!), frame: 0, position: 0, seconds: 0 });
    const hiddenButtons = new Set<string>();
    applyScriptStage({ $tavrinHiddenPlacements: [rootKey, nestedKey] } as never, { timeline: scene, symbols: library, assets: [], frame: 0, tick: 0, duration: 2, spawnables: { symbols: [], bitmaps: [], timelines: [] }, directButtons: true, hiddenButtons });
    expect(shown.buttons.map((entry) => scriptButtonToken(entry.token)).sort()).toEqual([...hiddenButtons].sort());
    // A replay names them by their visibility keys.
    const drawn = buttonProject(record, record.buttonPlans!);
    expect([...hiddenAmong(shown.buttons, new Set([rootKey]), drawn)]).toEqual([shown.buttons.find((entry) => entry.shape.id === 'b')!.token]);
    expect([...hiddenAmong(shown.buttons, new Set([nestedKey]), drawn)]).toEqual([shown.buttons.find((entry) => entry.shape.id === 'h/p')!.token]);
    expect(['not json', '[1, 2]', JSON.stringify(['L', 'b', 'btn', []])].map(scriptButtonToken)).toEqual([undefined, undefined, undefined]);
  });

  it('lets a body find and hide a named child button', async () => {
    const body = compileFrameSource('const child = stage!.getChildInstance("frame", "press");\nstate.found = child ? child.id : "none";\nstage!.setChildVisible("frame", "press", false);\ntimeline.stop();', FRAME_LIBRARY, undefined, false).body!;
    const target = createScriptSession({ duration: 2, fps: 24, seed: 1 }, [{ frame: 0, source: body }], {
      stage: { width: 100, height: 100, layerCount: 1 },
      placements: sessionPlacements(scene, { symbols: library, assets: [] }, { directButtons: true }),
      openBoundedEngine: inProcessEngine().start,
    });
    const result = await target.runWithPresentation(1, { timeoutMs: 20_000 });
    expect(result.checkpoint.state.found).toBe('h/p');
    expect(result.presentation.at(-1)?.hiddenPlacements).toEqual([nestedKey]);
  });
});
