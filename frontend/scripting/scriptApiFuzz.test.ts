// Random calls of the whole script API with odd arguments, from a fixed seed:
// every dispatch either succeeds with a state the page accepts or fails with
// one readable sentence, and two runs of the same seed agree exactly.
import { expect, it } from 'vitest';
import { inProcessEngine } from './inProcessEngine';
import { runScriptFrame } from './runScriptFrame';
import type { ScriptLibraryItem, ScriptPlacement } from './scriptStageKit';
import type { ScriptState } from './scriptStateKit';
import type { TimelineCheckpoint } from './scriptTimelineKit';

function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
  return { pick: <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)], count: (n: number) => Math.floor(next() * n) };
}

const VALUES = [
  '0', '-0', '1.5', 'NaN', 'Infinity', '-1', '3', '100000.5', '1e6', '""', '"player"', '"ghost"', '"beep"', '"ball"', '"photo"', '"clock"', '"k1"', '"score"',
  '"__proto__"', '"constructor"', '"x".repeat(300)', 'null', 'undefined', 'true', '{}', '[]', '[1, 0, 0, 1]', '[1, 1, 1, 1]', '[2, 0, 0, 2]',
  '{ x: 1, y: 2, rotation: 3 }', '{ x: NaN, y: 0, rotation: 0 }', '{ get x() { throw new Error("getter"); } }', '(() => 1)', 'Symbol("s")', '10n',
  '(() => { const o = {}; o.self = o; return o; })()', 'new Proxy({}, { get() { throw 9; } })', 'Object.create({ x: 1 })',
];
const CALLS = [
  'timeline.play()', 'timeline.stop()', 'timeline.gotoAndPlay(@)', 'timeline.gotoAndStop(@)', 'runtime.random()',
  'tavrinText.set(@, @)', 'tavrinText.setForInstance(@, @, @)', 'state[@] = @', 'state.list = [@, @]', 'delete state[@]',
  'stage.getInstance(@, @)', 'stage.setVisible(@, @)', 'stage.setTransform(@, @)', 'stage.getTransform(@)', 'stage.setBasis(@, @)', 'stage.getBasis(@)',
  'stage.spawnGraphic(@, @, @)', 'stage.getSpawned(@)', 'stage.removeSpawned(@)', 'stage.getChildInstance(@, @)', 'stage.setChildVisible(@, @, @)',
  'stage.library.get(@)', 'stage.library.spawnGraphic(@, @, @)', 'stage.library.spawnBitmap(@, @, @)',
  'stage.sound.play(@, @, @)', 'stage.sound.stop()', 'stage.sound.pause()', 'stage.sound.resume()', 'stage.sound.seekSamples(@)', 'stage.sound.positionSamples()',
  'Object.prototype.polluted = @', 'JSON.stringify = @', 'Array.prototype.push = @', 'Object.freeze = @', 'state.$tavrinHiddenPlacements = [@]',
  'state.$tavrinSound = ["snd", @, @, @]', 'state.$tavrinSpawnedGraphics = [[@, "ball", 0, 0, 0]]', 'throw @',
];

const placements: ScriptPlacement[] = [{ id: 's1', name: 'player', symbolId: 'ball', layerId: 'l1', visible: true, visibilityKey: 'k1', authoredTransform: { x: 0, y: 0, rotation: 0 } }];
const scriptLibrary: ScriptLibraryItem[] = [
  { link: 'ball', id: 'ball', kind: 'symbol', name: 'Ball', width: 10, height: 10, defaultPlayback: 'loop', canSpawn: true },
  { link: 'clock', id: 'clock', kind: 'symbol', name: 'Clock', width: 4, height: 4, defaultPlayback: 'loop', canSpawn: true, timed: true },
  { link: 'photo', id: 'img', kind: 'bitmap', name: 'Photo', width: 64, height: 48, canSpawn: true },
  { link: 'beep', id: 'snd', kind: 'audio', name: 'Beep', format: 'pcm16-wav', sampleRate: 48_000, channels: 1, frames: 4_800 },
];

async function fuzz(seed: number, dispatches: number): Promise<string[]> {
  const random = generator(seed);
  let checkpoint: TimelineCheckpoint = { version: 1, duration: 6, fps: 24, seed: 3, frame: 0, playing: true, tick: 0, randomState: 3, frameLabels: [{ frame: 2, name: 'intro' }] };
  let state: ScriptState = {};
  const outcomes: string[] = [];
  for (let index = 0; index < dispatches; index++) {
    const calls = Array.from({ length: 1 + random.count(6) }, () => random.pick(CALLS).replace(/@/g, () => random.pick(VALUES)));
    const body = `function __tavrinFrame(timeline, state, input) {\n${calls.join(';\n')};\n}\nreturn __tavrinFrame(timeline,state,input);\n`;
    try {
      const outcome = await runScriptFrame(body, checkpoint, state, {
        openBoundedEngine: inProcessEngine().start,
    timeoutMs: 20_000,
        stage: { width: 100, height: 100, layerCount: 1 },
        placements,
        spawnable: ['ball'],
        scriptLibrary,
        allowSound: true,
        input: { key: 'a' },
      });
      checkpoint = outcome.timeline;
      state = outcome.state;
      outcomes.push(`ok ${JSON.stringify(checkpoint)} ${JSON.stringify(state)}`);
    } catch (error) {
      expect(error).toBeInstanceOf(Error);
      const message = (error as Error).message;
      expect(message.length).toBeGreaterThan(0);
      expect(message.length).toBeLessThanOrEqual(2_000);
      outcomes.push(`failed ${message}`);
    }
  }
  return outcomes;
}

it('survives random calls of the script API and repeats them exactly', async () => {
  const first = await fuzz(20_261_215, 120);
  expect(await fuzz(20_261_215, 120)).toEqual(first);
  // The sequence reaches both ends: dispatches that pass and ones that fail.
  expect(first.some((outcome) => outcome.startsWith('ok'))).toBe(true);
  expect(first.some((outcome) => outcome.startsWith('failed'))).toBe(true);
}, 120_000);
