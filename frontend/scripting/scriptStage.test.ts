import { describe, expect, it } from 'vitest';
import { admitStageChanges, cloneState, readScriptStage, stageRules } from './scriptRuntime';
import type { ScriptLibraryItem, ScriptPlacement } from './scriptStageKit';

const key = (shape: string) => JSON.stringify(['layer-1', 0, shape, 'ball', shape]);
const placements: ScriptPlacement[] = [
  { id: 's1', name: 'player', symbolId: 'ball', layerId: 'layer-1', visible: true, visibilityKey: key('s1'), authoredTransform: { x: 10, y: 20, rotation: 0 } },
  { id: 's2', name: 'player', symbolId: 'ball', layerId: 'layer-2', visible: true, visibilityKey: key('s2'), authoredTransform: { x: 0, y: 0, rotation: 0 } },
  { id: 's3', name: 'ghost', symbolId: 'ball', layerId: 'layer-1', visible: true, visibilityKey: key('s3'), authoredTransform: { x: 5, y: 5, rotation: 45 }, authoredBasis: [2, 0, 0, 2] },
  { id: 's4', name: 'movie', symbolId: 'clip', layerId: 'layer-1', visible: true },
  { id: 's5', name: 'parent', symbolId: 'box', layerId: 'layer-1', visible: true, visibilityKey: key('s5') },
  { id: 's5/c1', name: 'eye', symbolId: 'dot', layerId: 'layer-1', visible: true, parentId: 's5' },
];
const library: ScriptLibraryItem[] = [
  { link: 'ball', id: 'ball', kind: 'symbol', name: 'Ball', width: 10, height: 10, defaultPlayback: 'loop', canSpawn: true },
  { link: 'clock', id: 'clock', kind: 'symbol', name: 'Clock', width: 4, height: 4, defaultPlayback: 'movie', canSpawn: true, timed: true },
  { link: 'photo', id: 'img', kind: 'bitmap', name: 'Photo', width: 64, height: 48, canSpawn: true },
  { link: 'beep', id: 'snd', kind: 'audio', name: 'Beep', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 4_800 },
];
const spawnables = { symbols: ['ball'], bitmaps: ['img'], timelines: ['clock'] };

function stageOver(initial: object = {}, tick = 0) {
  const state = cloneState(initial);
  const { stage, settleSpawns } = stageRules.createStage(state, {
    stage: { width: 550, height: 400, layerCount: 2 },
    placements,
    spawnables,
    library,
    allowSound: true,
    tick,
    frame: 3,
    fps: 24,
  });
  return { state, stage: stage as any, settleSpawns };
}

describe('placements', () => {
  it('refuses an ambiguous name unless a layer picks one', () => {
    const { stage } = stageOver();
    expect(() => stage.getInstance('player')).toThrow('Ambiguous placement name: player');
    expect(stage.getInstance('player', 'layer-2')).toEqual({ id: 's2', name: 'player', layerId: 'layer-2', symbolId: 'ball', visible: true });
    expect(stage.getInstance('nobody')).toBeUndefined();
    expect(stage.getChildInstance('parent', 'eye')).toMatchObject({ id: 's5/c1', parentId: 's5' });
  });

  it.each([
    ['a blank name', (stage: any) => stage.getInstance('  '), 'Invalid placement lookup.'],
    ['a numeric layer', (stage: any) => stage.getInstance('ghost', 3), 'Invalid placement lookup.'],
    ['a parent that is no text', (stage: any) => stage.getChildInstance(1, 'eye'), 'Invalid parent placement name.'],
    ['visibility that is no boolean', (stage: any) => stage.setVisible('ghost', 'no'), 'Placement visibility must be boolean.'],
    ['a movie placement', (stage: any) => stage.setVisible('movie', false), 'Visibility requires a named noninteractive graphic or an eligible button on an ordinary layer.'],
    ['a transform of a movie placement', (stage: any) => stage.setTransform('movie', { x: 1, y: 1, rotation: 0 }), 'Transforms require an owned named graphic on an ordinary visible layer.'],
    ['a transform that is no object', (stage: any) => stage.setTransform('ghost', 5), 'Invalid placement transform.'],
    ['x of 100,000.5', (stage: any) => stage.setTransform('ghost', { x: 100_000.5, y: 0, rotation: 0 }), 'Placement transform requires bounded finite X, Y and rotation.'],
    ['a singular basis', (stage: any) => stage.setBasis('ghost', [1, 1, 1, 1]), 'Placement basis must be bounded, finite and nonsingular.'],
    ['a coefficient of 100,001', (stage: any) => stage.setBasis('ghost', [100_001, 0, 0, 1]), 'Placement basis must be bounded, finite and nonsingular.'],
    ['a basis of three', (stage: any) => stage.setBasis('ghost', [1, 0, 1]), 'Placement basis requires four coefficients.'],
  ])('refuses %s', (_, call, message) => {
    expect(() => call(stageOver().stage)).toThrow(message);
  });

  it('hides and shows a placement through the hidden list', () => {
    const { stage, state } = stageOver();
    stage.setVisible('ghost', false);
    expect(state.$tavrinHiddenPlacements).toEqual([key('s3')]);
    expect(stage.getInstance('ghost').visible).toBe(false);
    stage.setVisible('ghost', true);
    expect('$tavrinHiddenPlacements' in state).toBe(false);
  });

  it('stores only transforms that differ from the authored ones', () => {
    const { stage, state } = stageOver();
    stage.setTransform('player', { x: 100_000, y: 2, rotation: 90 }, 'layer-1');
    expect(state.$tavrinPlacementTransforms).toEqual([[key('s1'), 100_000, 2, 90]]);
    stage.setTransform('player', { x: 10, y: 20, rotation: 0 }, 'layer-1');
    expect('$tavrinPlacementTransforms' in state).toBe(false);
    stage.setBasis('player', [2, 0, 0, 2], 'layer-1');
    expect(state.$tavrinPlacementTransforms).toEqual([[key('s1'), 10, 20, 0, [2, 0, 0, 2]]]);
    expect(stage.getBasis('player', 'layer-1')).toEqual([2, 0, 0, 2]);
    stage.setBasis('player', [1, 0, 0, 1], 'layer-1');
    expect('$tavrinPlacementTransforms' in state).toBe(false);
    expect(stage.getBasis('ghost')).toEqual([2, 0, 0, 2]);
    expect(stage.getTransform('movie')).toBeUndefined();
  });
});

describe('spawned graphics and the library', () => {
  it('spawns up to 128 graphics and frees a name on removal', () => {
    const { stage } = stageOver();
    for (let index = 0; index < 128; index++) stage.spawnGraphic(`g${index}`, 'ball', { x: index, y: 0, rotation: 0 });
    expect(() => stage.spawnGraphic('g128', 'ball', { x: 0, y: 0, rotation: 0 })).toThrow('Script previews support up to 128 spawned graphics.');
    expect(() => stage.spawnGraphic('g1', 'ball', { x: 0, y: 0, rotation: 0 })).toThrow();
    stage.removeSpawned('g1');
    stage.library.spawnBitmap('photo', 'g1', { x: 1, y: 2, rotation: 3 });
    expect(stage.getSpawned('g1')).toEqual({ name: 'g1', x: 1, y: 2, rotation: 3, kind: 'bitmap', assetId: 'img' });
  });

  it.each([
    ['a second graphic under a name in use', (stage: any) => [stage.spawnGraphic('a', 'ball', { x: 0, y: 0, rotation: 0 }), stage.spawnGraphic('a', 'ball', { x: 0, y: 0, rotation: 0 })], 'Spawned graphics need unique nonempty names.'],
    ['a symbol that cannot spawn', (stage: any) => stage.spawnGraphic('a', 'clip', { x: 0, y: 0, rotation: 0 }), 'This symbol is unavailable for scripted creation.'],
    ['a position that is no object', (stage: any) => stage.spawnGraphic('a', 'ball', 3), 'Invalid spawned graphic position.'],
    ['an unbounded position', (stage: any) => stage.spawnGraphic('a', 'ball', { x: 1e9, y: 0, rotation: 0 }), 'Spawned graphic position and rotation must be bounded finite numbers.'],
    ['removing a graphic never spawned', (stage: any) => stage.removeSpawned('a'), 'Removal requires a script-owned graphic.'],
    ['a bitmap through spawnGraphic of the library', (stage: any) => stage.library.spawnGraphic('photo', 'a', { x: 0, y: 0, rotation: 0 }), 'This library link cannot create a preview graphic.'],
    ['a symbol through spawnBitmap', (stage: any) => stage.library.spawnBitmap('ball', 'a', { x: 0, y: 0, rotation: 0 }), 'This library link cannot create a preview bitmap.'],
    ['an empty link', (stage: any) => stage.library.get(''), 'Invalid library link name.'],
  ])('refuses %s', (_, call, message) => {
    expect(() => call(stageOver().stage)).toThrow(message);
  });

  it('gives a timed symbol its birth tick and, after the advance, the frame reached', () => {
    const { stage, state, settleSpawns } = stageOver({}, 5);
    stage.library.spawnGraphic('clock', 'c', { x: 0, y: 0, rotation: 0 });
    expect(state.$tavrinSpawnedGraphics).toEqual([['c', 'clock', 0, 0, 0, 'timeline', 6, 3]]);
    settleSpawns(4);
    expect(state.$tavrinSpawnedGraphics).toEqual([['c', 'clock', 0, 0, 0, 'timeline', 6, 4]]);
    expect(stage.library.get('clock')).toMatchObject({ kind: 'symbol', timed: true });
    expect(stage.library.get('missing')).toBeUndefined();
  });
});

describe('scripted sound', () => {
  it('plays, pauses at the logical position and resumes from it', () => {
    const first = stageOver({}, 0);
    first.stage.sound.play('beep', 0, 0.5);
    expect(first.state.$tavrinSound).toEqual(['snd', 1, 0, 0.5]);
    // Twelve ticks later at 24 fps and 48 kHz: 24,000 samples, capped at the WAV's 4,800.
    const later = stageOver(first.state, 12);
    expect(later.stage.sound.positionSamples()).toBe(4_800);
    later.stage.sound.seekSamples(100);
    later.stage.sound.pause();
    expect(later.state.$tavrinSound).toEqual(['snd', 13, 100, 0.5, true]);
    const paused = stageOver(later.state, 20);
    expect(paused.stage.sound.positionSamples()).toBe(100);
    expect(stageOver(later.state, 30).stage.sound.positionSamples()).toBe(100);
  });

  it.each([
    ['an offset equal to the frame count', (sound: any) => sound.play('beep', 4_800), 'Script sound requires a valid sample offset and gain from 0 to 1.'],
    ['a gain over 1', (sound: any) => sound.play('beep', 0, 1.5), 'Script sound requires a valid sample offset and gain from 0 to 1.'],
    ['a link that is no sound', (sound: any) => sound.play('ball'), 'This sound link is unavailable in the script preview.'],
    ['pausing without a voice', (sound: any) => sound.pause(), 'Select a linked sound before changing playback.'],
  ])('refuses %s', (_, call, message) => {
    expect(() => call(stageOver().stage.sound)).toThrow(message);
  });

  it('seeks to the endpoint, where resume does nothing', () => {
    const { stage, state } = stageOver();
    stage.sound.play('beep');
    stage.sound.pause();
    stage.sound.seekSamples(4_800);
    stage.sound.resume();
    expect(state.$tavrinSound).toEqual(['snd', 1, 4_800, 1, true]);
  });
});

describe('admission of stage changes', () => {
  const admit = (before: object, after: object) =>
    admitStageChanges({ before: cloneState(before), after: cloneState(after), placements, spawnables, library, tick: 4, newTick: 5, newFrame: 2, duration: 10 });
  it.each([
    ['a sound from the future', { $tavrinSound: ['snd', 5, 0, 1] }, {}, 'Invalid script sound origin.'],
    ['a changed sound with an old origin', {}, { $tavrinSound: ['snd', 3, 0, 1] }, 'Invalid script sound origin.'],
    ['a new timed spawn with another frame', {}, { $tavrinSpawnedGraphics: [['c', 'clock', 0, 0, 0, 'timeline', 5, 3]] }, 'Invalid spawned symbol origin.'],
    ['a hidden key of no placement', {}, { $tavrinHiddenPlacements: ['elsewhere'] }, 'Unknown script placement visibility target.'],
    ['a transform of a placement that cannot move', {}, { $tavrinPlacementTransforms: [[key('s5'), 1, 1, 0]] }, 'Unknown script placement transform target.'],
  ])('refuses %s', (_, before, after, message) => {
    expect(() => admit(before, after)).toThrow(message);
  });

  it('accepts changes of this dispatch to placements of this frame', () => {
    expect(() =>
      admit(
        { $tavrinSound: ['snd', 2, 0, 1] },
        { $tavrinSound: ['snd', 2, 0, 1], $tavrinHiddenPlacements: [key('s5')], $tavrinSpawnedGraphics: [['c', 'clock', 0, 0, 0, 'timeline', 5, 2]], $tavrinPlacementTransforms: [[key('s1'), 1, 1, 0]] },
      ),
    ).not.toThrow();
  });

  it('reads the stage record', () => {
    expect(readScriptStage({ width: 550, height: 400, layerCount: 3 })).toEqual({ width: 550, height: 400, layerCount: 3 });
    expect(() => readScriptStage({ width: -1, height: 400, layerCount: 3 })).toThrow('Invalid script stage dimensions or layer count.');
    expect(() => readScriptStage({ width: 1, height: 1, layerCount: 1_001 })).toThrow('Invalid script stage dimensions or layer count.');
  });
});
