// The poses a script artwork page draws: one per host tick of a preview's
// presentation, with the button state and hidden buttons of that tick and, for
// replays, the script's stage changes. Everything that enters the artwork
// compiler is checked here first: the pose list, dynamic texts, the replay
// text transcript, the replay WAV and the byte budgets of the page.
import { isPlainRecord } from '../base/plainData';
import type { Project } from '../document/records';
import { checkSoundtrack } from '../export/htmlSoundtrack';
import { utf8Length } from './frameRecords';
import { captureScriptPlacements, sessionPlacements } from './scriptPlacements';
import { readTextValues, stageRules } from './scriptRuntime';
import type { Spawnables, SpawnedEntry, TransformEntry } from './scriptStageKit';

export const POSE_LIMIT = 10_001;
export const ARTWORK_BYTES = 67_108_864;
export const REPLAY_WAV_BYTES = 50_331_648;

export type ArtworkMode = 'still' | 'playback' | 'capture';

export interface PoseButtonState {
  instanceId: string;
  symbolId: string;
  lifetime: number;
  state: 'over' | 'down';
}

/** One host tick of a presentation as the artwork page draws it. */
export interface ScriptPose {
  frame: number;
  tick: number;
  buttonState?: PoseButtonState;
  /** Button tokens hidden from this pose until a later pose carries a list. */
  hiddenButtons?: string[];
  /** Replays only: visibility keys of hidden graphics, transforms and spawned graphics, when they changed. */
  hiddenGraphics?: string[];
  placementTransforms?: TransformEntry[];
  spawnedGraphics?: SpawnedEntry[];
}

export type TextValues = Record<string, string>;

/** A change of the dynamic texts at a host tick; null empties them. */
export interface TextChange {
  tick: number;
  values: TextValues | null;
}

const POSE_FIELDS = new Set(['frame', 'tick', 'buttonState', 'hiddenButtons']);
const REPLAY_FIELDS = new Set([...POSE_FIELDS, 'hiddenGraphics', 'placementTransforms', 'spawnedGraphics']);

const fail = (message: string): never => {
  throw new Error(message);
};

function distinctStrings(value: unknown, message: string): string[] {
  if (!Array.isArray(value) || !value.every((entry) => typeof entry === 'string') || new Set(value).size !== value.length) fail(message);
  return [...(value as string[])];
}

function readButtonState(value: unknown): PoseButtonState {
  const message = 'Presentation button state requires a valid target lifetime and Over/Down state.';
  if (!isPlainRecord(value)) fail(message);
  const { instanceId, symbolId, lifetime, state } = value as Record<string, unknown>;
  if (Object.keys(value as object).length !== 4 || typeof instanceId !== 'string' || typeof symbolId !== 'string' || !Number.isSafeInteger(lifetime) || (lifetime as number) < 1 || (state !== 'over' && state !== 'down')) {
    fail(message);
  }
  return { instanceId: instanceId as string, symbolId: symbolId as string, lifetime: lifetime as number, state: state as 'over' | 'down' };
}

/** What the document lets a replay name: graphic visibility keys, transform keys and spawnable items. */
export interface ReplayTargets {
  visibility: ReadonlySet<string>;
  transforms: ReadonlySet<string>;
  spawnables: Spawnables;
}

/** The placements of the document's main timeline at every frame where a key starts, and what scripts may spawn. */
export function replayTargets(project: Project): ReplayTargets {
  const visibility = new Set<string>();
  const transforms = new Set<string>();
  const frames = new Set(project.layers.flatMap((layer) => layer.keys.map((key) => key.frame)));
  for (const frame of frames) {
    for (const placement of captureScriptPlacements(project, project.symbols ?? [], frame)) {
      if (placement.visibilityKey === undefined) continue;
      visibility.add(placement.visibilityKey);
      if (placement.authoredTransform) transforms.add(placement.visibilityKey);
    }
  }
  const { spawnable, library } = sessionPlacements(project, project);
  return {
    visibility,
    transforms,
    spawnables: {
      symbols: [...spawnable],
      bitmaps: library.flatMap((item) => (item.kind === 'bitmap' && item.canSpawn ? [item.id] : [])),
      timelines: library.flatMap((item) => (item.kind === 'symbol' && item.timed ? [item.id] : [])),
    },
  };
}

/** Sums the UTF-8 size of JSON texts against a budget. */
function budget(message: string) {
  let total = 0;
  return (value: unknown) => {
    if (value === undefined) return;
    total += utf8Length(JSON.stringify(value) ?? '');
    if (total > ARTWORK_BYTES) fail(message);
  };
}

/**
 * Measures a pose list before it goes to the artwork compiler: 1 to 10,001
 * poses whose hidden buttons and graphics, transforms and spawned lists each
 * stay within 64 MiB of JSON.
 */
export function measurePoses(value: unknown): unknown[] {
  if (!Array.isArray(value) || value.length < 1 || value.length > POSE_LIMIT) fail('Presentation requires one to 10001 poses.');
  const visibility = budget('Presentation visibility exceeds the 64 MiB artwork compiler limit.');
  const graphics = budget('Replay Graphic visibility exceeds the 64 MiB artwork limit.');
  const transforms = budget('Replay transforms exceed the 64 MiB artwork compiler limit.');
  const spawned = budget('Replay spawned artwork exceeds the 64 MiB artwork compiler limit.');
  for (const pose of value as unknown[]) {
    if (!isPlainRecord(pose)) continue;
    graphics(pose.hiddenGraphics);
    visibility(pose.hiddenButtons);
    visibility(pose.hiddenGraphics);
    transforms(pose.placementTransforms);
    spawned(pose.spawnedGraphics);
  }
  return value as unknown[];
}

/**
 * Checks a pose list for a mode and answers copies: 1 to 10,001 poses from
 * frame 0 and tick 0 with every tick present, valid button states and
 * visibility lists and, in replay modes, stage changes that name what the
 * document holds, within the artwork compiler's budgets.
 */
export function readScriptPoses(value: unknown, project: Project, mode: ArtworkMode): ScriptPose[] {
  const list = measurePoses(value);
  const replay = mode !== 'still';
  if (replay && list.length < 2) fail(mode === 'playback' ? 'Replay HTML requires a completed presentation tick.' : 'Replay capture requires a completed presentation tick.');
  const targets = replay ? replayTargets(project) : undefined;
  const fields = replay ? REPLAY_FIELDS : POSE_FIELDS;
  return list.map((entry, index) => {
    if (!isPlainRecord(entry) || !Object.keys(entry).every((key) => fields.has(key))) fail('Invalid presentation pose.');
    const record = entry as Record<string, unknown>;
    if (index === 0 && record.frame !== 0) fail('Presentation must start at frame zero.');
    if (record.tick !== index) fail('Presentation must start at tick zero and contain every host tick.');
    if (!Number.isSafeInteger(record.frame) || (record.frame as number) < 0 || (record.frame as number) >= project.duration) fail('Invalid presentation frame.');
    const pose: ScriptPose = { frame: record.frame as number, tick: index };
    if (record.buttonState !== undefined) pose.buttonState = readButtonState(record.buttonState);
    if (record.hiddenButtons !== undefined) pose.hiddenButtons = distinctStrings(record.hiddenButtons, 'Invalid presentation button visibility.');
    if (!targets) return pose;
    if (record.hiddenGraphics !== undefined) {
      pose.hiddenGraphics = distinctStrings(record.hiddenGraphics, 'Invalid replay Graphic visibility.');
      if (pose.hiddenGraphics.some((key) => !targets.visibility.has(key))) fail('Unknown replay Graphic visibility target.');
    }
    if (record.placementTransforms !== undefined) {
      pose.placementTransforms = stageRules.readTransforms({ $tavrinPlacementTransforms: record.placementTransforms } as never);
      if (pose.placementTransforms.some((transform) => !targets.transforms.has(transform[0]))) fail('Unknown replay Graphic transform target.');
    }
    if (record.spawnedGraphics !== undefined) {
      const spawned = stageRules.readSpawned({ $tavrinSpawnedGraphics: record.spawnedGraphics } as never, targets.spawnables);
      if (index === 0 && spawned.length > 0) fail('Replay must begin with authored artwork.');
      for (const graphic of spawned) {
        if (graphic[5] === 'timeline' && (graphic[6]! > index || graphic[7]! >= project.duration)) fail('Invalid spawned symbol origin.');
      }
      pose.spawnedGraphics = spawned;
    }
    return pose;
  });
}

/** A dynamic text record (empty: none), or null. */
export function readArtworkTextValues(value: unknown): TextValues | null {
  if (value === undefined || value === null) return null;
  return readTextValues({ $tavrinText: value } as never) ?? null;
}

/** The text changes of a replay: ticks strictly increasing up to the last pose's, within 64 MiB of JSON. */
export function readReplayTranscript(value: unknown, lastTick: number): TextChange[] {
  if (value === undefined) return [];
  if (!Array.isArray(value)) fail('Invalid replay text transcript.');
  let previous = -1;
  const changes = (value as unknown[]).map((entry): TextChange => {
    if (!isPlainRecord(entry) || Object.keys(entry).length !== 2 || !('values' in entry)) fail('Invalid replay text transcript.');
    const { tick, values } = entry as Record<string, unknown>;
    if (!Number.isSafeInteger(tick) || (tick as number) <= previous || (tick as number) > lastTick) fail('Invalid replay text transcript.');
    previous = tick as number;
    try {
      return { tick: tick as number, values: readArtworkTextValues(values) };
    } catch {
      return fail('Invalid replay text change.');
    }
  });
  if (utf8Length(JSON.stringify(changes)) > ARTWORK_BYTES) fail('Replay text exceeds the 64 MiB artwork limit.');
  return changes;
}

/** The replay's sound: a canonical PCM16 WAV of exactly the ticks 0 to the last one at the timeline's rate. */
export function readReplayWave(value: unknown, fps: number, lastTick: number): Uint8Array {
  if (!(value instanceof Uint8Array) || value.length > REPLAY_WAV_BYTES) fail('Invalid replay WAV data.');
  const bytes = value as Uint8Array;
  checkSoundtrack({ duration: lastTick + 1, fps }, { format: 'wav', bytes });
  return bytes;
}
