import { describe, expect, it } from 'vitest';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';
import { inProcessEngine } from './inProcessEngine';
import { createScriptSession } from './scriptSession';
import { applyScriptStage, captureScriptPlacements, sessionPlacements, type PlacementTimeline } from './scriptPlacements';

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
