// The stage a frame body sees in a script preview: named placements of the
// current frame, their visibility, position and basis, script-owned graphics,
// the linked library and one scripted sound voice. Every change is written
// into reserved keys of the script state; nothing here touches a document.
// Self-contained like scriptStateKit.ts: the same text runs in the bounded
// engine and on the page, which re-reads every reserved key it is answered.
// The kit is composed of parts that each refer to no name outside themselves;
// `composeStageKit` joins them, and the frame driver carries each part's
// source text into the engine and joins them with the same function.
import type { ScriptState, ScriptStateKit } from './scriptStateKit';

export interface PlacementTransform {
  x: number;
  y: number;
  rotation: number;
}

export type PlacementBasis = [a: number, b: number, c: number, d: number];

export interface ScriptPlacement {
  id: string;
  name: string;
  symbolId: string;
  layerId: string;
  visible: boolean;
  parentId?: string;
  visibilityKey?: string;
  authoredTransform?: PlacementTransform;
  authoredBasis?: PlacementBasis;
}

export interface ScriptStageRecord {
  width: number;
  height: number;
  layerCount: number;
}

export type ScriptLibraryItem = { link: string; id: string; name: string } & (
  | { kind: 'symbol'; width: number; height: number; defaultPlayback: 'loop' | 'movie'; canSpawn: boolean; timed?: true }
  | { kind: 'bitmap'; width: number; height: number; canSpawn: boolean }
  | { kind: 'audio'; format: 'pcm16-wav'; sampleRate: number; channels: 1 | 2; frames: number }
);

export type TransformEntry = [key: string, x: number, y: number, rotation: number] | [key: string, x: number, y: number, rotation: number, basis: PlacementBasis];
export type SpawnedEntry =
  | [name: string, symbolId: string, x: number, y: number, rotation: number]
  | [name: string, assetId: string, x: number, y: number, rotation: number, kind: 'bitmap']
  | [name: string, symbolId: string, x: number, y: number, rotation: number, kind: 'timeline', originTick: number, originFrame: number];
export type SoundEntry = [audioId: string, originTick: number, offset: number, gain: number] | [audioId: string, originTick: number, offset: number, gain: number, paused: true];

/** What spawns may name: static symbol ids, bitmap ids and timed symbol ids. */
export interface Spawnables {
  symbols: readonly string[];
  bitmaps: readonly string[];
  timelines: readonly string[];
}

export interface StageContext {
  stage?: ScriptStageRecord;
  placements: readonly ScriptPlacement[];
  spawnables: Spawnables;
  library: readonly ScriptLibraryItem[];
  allowSound: boolean;
  /** The checkpoint's tick and frame before the dispatch, and the timeline's frame rate. */
  tick: number;
  frame: number;
  fps: number;
}

export interface StageAdmission {
  before: ScriptState;
  after: ScriptState;
  placements: readonly ScriptPlacement[];
  spawnables: Spawnables;
  library: readonly ScriptLibraryItem[];
  tick: number;
  newTick: number;
  newFrame: number;
  duration: number;
}

type AudioItem = Extract<ScriptLibraryItem, { kind: 'audio' }>;

/** The reserved keys, the shared checks and the readers of every stage key of a script state. */
export function stageReaders(kit: ScriptStateKit) {
  const { isPlainRecord, ownData } = kit;
  const { getOwnPropertyDescriptor } = Object;
  const isArray = Array.isArray;
  const isSafeInteger = Number.isSafeInteger;
  const isFinite = Number.isFinite;
  const keys = { HIDDEN: '$tavrinHiddenPlacements', TRANSFORMS: '$tavrinPlacementTransforms', SPAWNED: '$tavrinSpawnedGraphics', SOUND: '$tavrinSound' } as const;
  const { HIDDEN, TRANSFORMS, SPAWNED, SOUND } = keys;
  const BOUND = 100_000;
  const fail = (message: string): never => {
    throw new Error(message);
  };
  const bounded = (value: unknown): value is number => typeof value === 'number' && isFinite(value) && Math.abs(value) <= BOUND;
  const validName = (value: unknown): value is string => typeof value === 'string' && value.length <= 200 && value.trim().length > 0;
  /** The elements of a dense array of enumerable data elements, or undefined. */
  const dataElements = (value: unknown): unknown[] | undefined => {
    if (!isArray(value)) return undefined;
    const items: unknown[] = [];
    for (let index = 0; index < value.length; index++) {
      const descriptor = getOwnPropertyDescriptor(value, index);
      if (!descriptor || !('value' in descriptor) || !descriptor.enumerable) return undefined;
      items[index] = descriptor.value;
    }
    return items;
  };
  const store = (state: ScriptState, key: string, value: unknown[]): void => {
    if (value.length === 0) delete state[key];
    else state[key] = value as never;
  };

  /** A state holding only the given stage changes under their reserved keys, for the readers to check and apply. */
  function stageState(changes: { hiddenPlacements?: unknown; placementTransforms?: unknown; spawnedGraphics?: unknown }): ScriptState {
    const state: ScriptState = {};
    if (changes.hiddenPlacements !== undefined) state[HIDDEN] = changes.hiddenPlacements as never;
    if (changes.placementTransforms !== undefined) state[TRANSFORMS] = changes.placementTransforms as never;
    if (changes.spawnedGraphics !== undefined) state[SPAWNED] = changes.spawnedGraphics as never;
    return state;
  }

  function readScriptStage(value: unknown): ScriptStageRecord {
    const record = isPlainRecord(value) ? value : undefined;
    const width = record && ownData(record, 'width');
    const height = record && ownData(record, 'height');
    const layerCount = record && ownData(record, 'layerCount');
    if (!record || !isFinite(width) || (width as number) < 0 || !isFinite(height) || (height as number) < 0 || !isSafeInteger(layerCount) || (layerCount as number) < 0 || (layerCount as number) > 1000)
      fail('Invalid script stage dimensions or layer count.');
    return { width: width as number, height: height as number, layerCount: layerCount as number };
  }

  function readHidden(state: ScriptState): string[] {
    const value = ownData(state, HIDDEN);
    if (value === undefined) return [];
    const items = dataElements(value);
    if (!items || items.some((item, index) => typeof item !== 'string' || items.indexOf(item) !== index)) fail('Invalid script placement visibility state.');
    return items as string[];
  }

  function readBasis(value: unknown): PlacementBasis {
    const items = dataElements(value);
    if (!items || items.length !== 4) fail('Placement basis requires four coefficients.');
    const [a, b, c, d] = items as number[];
    if (!items!.every(bounded) || Math.abs(a * d - b * c) < 1e-10) fail('Placement basis must be bounded, finite and nonsingular.');
    return [a, b, c, d];
  }

  function readTransforms(state: ScriptState): TransformEntry[] {
    const value = ownData(state, TRANSFORMS);
    if (value === undefined) return [];
    const entries = dataElements(value);
    if (!entries || entries.length > 10_000) fail('Invalid script placement transform state.');
    const seen: Record<string, true> = Object.create(null);
    return entries!.map((entry) => {
      const items = dataElements(entry);
      if (!items || (items.length !== 4 && items.length !== 5)) fail('Invalid script placement transform entry.');
      const [key, x, y, rotation, basis] = items as unknown[];
      if (typeof key !== 'string' || key.length === 0 || seen[key] || !bounded(x) || !bounded(y) || !bounded(rotation)) fail('Placement transform requires bounded finite X, Y and rotation.');
      seen[key as string] = true;
      return items!.length === 5 ? [key, x, y, rotation, readBasis(basis)] : [key, x, y, rotation];
    }) as TransformEntry[];
  }

  function readSpawned(state: ScriptState, spawnables: Spawnables): SpawnedEntry[] {
    const value = ownData(state, SPAWNED);
    if (value === undefined) return [];
    const entries = dataElements(value);
    if (!entries) fail('Invalid spawned graphic data.');
    if (entries!.length > 128) fail('Script previews support up to 128 spawned graphics.');
    const names: Record<string, true> = Object.create(null);
    return entries!.map((entry) => {
      const items = dataElements(entry);
      if (!items || (items.length !== 5 && items.length !== 6 && items.length !== 8)) fail('Invalid spawned graphic data.');
      const [name, id, x, y, rotation, kind, originTick, originFrame] = items as unknown[];
      if ((items!.length === 6 && kind !== 'bitmap') || (items!.length === 8 && kind !== 'timeline')) fail('Invalid spawned graphic kind.');
      if (!validName(name) || names[name as string]) fail('Spawned graphics need unique nonempty names.');
      names[name as string] = true;
      if (kind === 'bitmap') {
        if (typeof id !== 'string' || !spawnables.bitmaps.includes(id)) fail('This bitmap is unavailable for scripted creation.');
      } else if (typeof id !== 'string' || !(kind === 'timeline' ? spawnables.timelines : spawnables.symbols).includes(id)) fail('This symbol is unavailable for scripted creation.');
      if (!bounded(x) || !bounded(y) || !bounded(rotation)) fail('Spawned graphic position and rotation must be bounded finite numbers.');
      if (kind === 'timeline' && (!isSafeInteger(originTick) || (originTick as number) < 0 || !isSafeInteger(originFrame) || (originFrame as number) < 0)) fail('Invalid spawned symbol origin.');
      return items as SpawnedEntry;
    });
  }

  const audioById = (library: readonly ScriptLibraryItem[], id: unknown): AudioItem | undefined =>
    library.find((item): item is AudioItem => item.kind === 'audio' && item.id === id);

  function readSound(state: ScriptState, library: readonly ScriptLibraryItem[]): { entry: SoundEntry; item: AudioItem } | undefined {
    const value = ownData(state, SOUND);
    if (value === undefined) return undefined;
    const items = dataElements(value);
    if (!items || (items.length !== 4 && items.length !== 5) || typeof items[0] !== 'string') fail('Invalid script sound state.');
    const [id, originTick, offset, gain, paused] = items as unknown[];
    if (items!.length === 5 && paused !== true) fail('Invalid script sound pause state.');
    const item = audioById(library, id);
    if (!item) fail('This sound is unavailable in the script preview.');
    if (!isSafeInteger(originTick) || (originTick as number) < 0 || !isSafeInteger(offset) || (offset as number) < 0 || (offset as number) > item!.frames || typeof gain !== 'number' || !(gain >= 0 && gain <= 1))
      fail('Script sound requires a valid sample offset and gain from 0 to 1.');
    return { entry: items as SoundEntry, item: item! };
  }

  /** The logical sample position of a sound entry at a tick. */
  function soundPositionAt(entry: SoundEntry, item: AudioItem, tick: number, fps: number): number {
    if (entry[4] === true) return entry[2];
    return Math.min(item.frames, entry[2] + Math.floor((Math.max(0, tick - entry[1]) * item.sampleRate) / fps));
  }

  return { keys, fail, validName, store, stageState, readScriptStage, readHidden, readBasis, readTransforms, readSpawned, readSound, soundPositionAt };
}

export type StageReaders = ReturnType<typeof stageReaders>;

/** Finds named placements of the frame: top-level ones by name and layer, children by their parent's name. */
export function placementLookup(readers: StageReaders) {
  const { fail, validName } = readers;
  const stringify = JSON.stringify;
  return function createPlacementLookup(placements: readonly ScriptPlacement[]) {
    const roots: Record<string, ScriptPlacement[]> = Object.create(null);
    const children: Record<string, ScriptPlacement[]> = Object.create(null);
    for (const placement of placements) {
      const key = placement.parentId === undefined ? placement.name : stringify([placement.layerId, placement.parentId, placement.name]);
      const table = placement.parentId === undefined ? roots : children;
      (table[key] ??= []).push(placement);
    }
    const checkName = (name: unknown, layerId: unknown): void => {
      if (!validName(name) || (layerId !== undefined && typeof layerId !== 'string')) fail('Invalid placement lookup.');
    };
    const root = (name: unknown, layerId?: unknown): ScriptPlacement | undefined => {
      checkName(name, layerId);
      const found = (roots[name as string] ?? []).filter((placement) => layerId === undefined || placement.layerId === layerId);
      if (found.length > 1) fail(`Ambiguous placement name: ${name as string}`);
      return found[0];
    };
    const child = (parentName: unknown, name: unknown, layerId?: unknown): ScriptPlacement | undefined => {
      if (typeof parentName !== 'string') fail('Invalid parent placement name.');
      checkName(name, layerId);
      const parent = root(parentName, layerId);
      if (!parent) return undefined;
      const found = children[stringify([parent.layerId, parent.id, name])] ?? [];
      if (found.length > 1) fail(`Ambiguous child placement name: ${name as string}`);
      return found[0];
    };
    return { root, child };
  };
}

/** The scripted sound voice of one dispatch: every change is written under the sound key and read back to check it. */
export function stageSound(readers: StageReaders) {
  const { fail, readSound, soundPositionAt } = readers;
  const { SOUND } = readers.keys;
  const { freeze } = Object;
  return function createSoundApi(state: ScriptState, items: readonly ScriptLibraryItem[], birthTick: number, t0: number, fps: number) {
    const sound = () => readSound(state, items);
    const writeSound = (entry: unknown[]): void => {
      state[SOUND] = entry as never;
      readSound(state, items);
    };
    const needSound = () => {
      const found = sound();
      if (!found) fail('Select a linked sound before changing playback.');
      return found!;
    };
    return freeze({
      play(link: string, offsetSamples: number = 0, gain: number = 1): void {
        const item = typeof link === 'string' ? items.find((entry): entry is AudioItem => entry.kind === 'audio' && entry.link === link) : undefined;
        if (!item) fail('This sound link is unavailable in the script preview.');
        if (offsetSamples === item!.frames) fail('Script sound requires a valid sample offset and gain from 0 to 1.');
        writeSound([item!.id, birthTick, offsetSamples, gain]);
      },
      stop(): void {
        delete state[SOUND];
      },
      pause(): void {
        const { entry, item } = needSound();
        if (entry[4] !== true) writeSound([entry[0], birthTick, soundPositionAt(entry, item, t0, fps), entry[3], true]);
      },
      resume(): void {
        const { entry, item } = needSound();
        if (entry[4] === true && entry[2] < item.frames) writeSound([entry[0], birthTick, entry[2], entry[3]]);
      },
      seekSamples(offsetSamples: number): void {
        const { entry } = needSound();
        writeSound(entry[4] === true ? [entry[0], birthTick, offsetSamples, entry[3], true] : [entry[0], birthTick, offsetSamples, entry[3]]);
      },
      positionSamples(): number | undefined {
        const found = sound();
        return found ? soundPositionAt(found.entry, found.item, t0, fps) : undefined;
      },
    });
  };
}

type Transformable = ScriptPlacement & { visibilityKey: string; authoredTransform: PlacementTransform };

/** The stage object of one dispatch over a script state: placements' visibility, transforms and bases, spawned graphics, the library and the sound voice. */
export function stageFacade(
  kit: ScriptStateKit,
  readers: StageReaders,
  createPlacementLookup: ReturnType<typeof placementLookup>,
  createSoundApi: ReturnType<typeof stageSound>,
) {
  const { ownData } = kit;
  const { fail, store, readHidden, readBasis, readTransforms, readSpawned } = readers;
  const { HIDDEN, TRANSFORMS, SPAWNED } = readers.keys;
  const { freeze } = Object;
  const identity: PlacementBasis = [1, 0, 0, 1];
  const sameBasis = (a: readonly number[], b: readonly number[]): boolean => a.every((value, index) => value === b[index]);
  const eligible = (placement: ScriptPlacement | undefined): placement is Transformable =>
    placement !== undefined && placement.visibilityKey !== undefined && placement.authoredTransform !== undefined;
  const requireTransformable = (placement: ScriptPlacement | undefined) => {
    if (!eligible(placement)) fail('Transforms require an owned named graphic on an ordinary visible layer.');
    return placement as Transformable;
  };

  function placementAccess(state: ScriptState) {
    const describe = (placement: ScriptPlacement | undefined) => {
      if (!placement) return undefined;
      const hidden = placement.visibilityKey !== undefined && readHidden(state).includes(placement.visibilityKey);
      const copy: Record<string, unknown> = { id: placement.id, name: placement.name, layerId: placement.layerId, symbolId: placement.symbolId, visible: placement.visible && !hidden };
      if (placement.parentId !== undefined) copy.parentId = placement.parentId;
      return freeze(copy);
    };
    const setVisibility = (placement: ScriptPlacement | undefined, visible: unknown): void => {
      if (typeof visible !== 'boolean') fail('Placement visibility must be boolean.');
      if (!placement || placement.visibilityKey === undefined) fail('Visibility requires a named noninteractive graphic or an eligible button on an ordinary layer.');
      const key = placement!.visibilityKey!;
      const hidden = readHidden(state).filter((entry) => entry !== key);
      if (!visible) hidden.push(key);
      store(state, HIDDEN, hidden);
    };
    const current = (placement: Transformable) => {
      const entry = readTransforms(state).find((stored) => stored[0] === placement.visibilityKey);
      const authored = placement.authoredTransform;
      return {
        x: entry ? entry[1] : authored.x,
        y: entry ? entry[2] : authored.y,
        rotation: entry ? entry[3] : authored.rotation,
        basis: (entry?.[4] ?? placement.authoredBasis ?? identity) as PlacementBasis,
      };
    };
    const writeTransform = (placement: Transformable, x: unknown, y: unknown, rotation: unknown, basis: PlacementBasis): void => {
      const others = readTransforms(state).filter((entry) => entry[0] !== placement.visibilityKey);
      const authored = placement.authoredTransform;
      const candidate: unknown[] = [placement.visibilityKey, x, y, rotation];
      if (!sameBasis(basis, placement.authoredBasis ?? identity)) candidate.push([...basis]);
      else if (x === authored.x && y === authored.y && rotation === authored.rotation) {
        store(state, TRANSFORMS, others);
        return;
      }
      const next = [...others, candidate];
      readTransforms({ [TRANSFORMS]: next } as never);
      store(state, TRANSFORMS, next);
    };
    return { describe, setVisibility, current, writeTransform };
  }

  function spawnedGraphics(state: ScriptState, context: StageContext, birthTick: number) {
    const spawn = (name: unknown, id: string, position: unknown, kind?: 'bitmap' | 'timeline'): void => {
      if (typeof position !== 'object' || position === null) fail('Invalid spawned graphic position.');
      const entry: unknown[] = [name, id, ownData(position as object, 'x'), ownData(position as object, 'y'), ownData(position as object, 'rotation')];
      if (kind === 'bitmap') entry.push('bitmap');
      if (kind === 'timeline') entry.push('timeline', birthTick, context.frame);
      const next = [...readSpawned(state, context.spawnables), entry];
      readSpawned({ [SPAWNED]: next } as never, context.spawnables);
      state[SPAWNED] = next as never;
    };
    const libraryItem = (link: unknown): ScriptLibraryItem | undefined => {
      if (typeof link !== 'string' || link.length < 1 || link.length > 200) fail('Invalid library link name.');
      return context.library.find((item) => item.link === link);
    };
    const library = freeze({
      get(link: string) {
        const item = libraryItem(link);
        return item ? freeze({ ...item }) : undefined;
      },
      spawnGraphic(link: string, name: string, position: PlacementTransform): void {
        const item = libraryItem(link);
        if (!item || item.kind !== 'symbol' || !item.canSpawn) fail('This library link cannot create a preview graphic.');
        spawn(name, item!.id, position, (item as { timed?: true }).timed ? 'timeline' : undefined);
      },
      spawnBitmap(link: string, name: string, position: PlacementTransform): void {
        const item = libraryItem(link);
        if (!item || item.kind !== 'bitmap' || !item.canSpawn) fail('This library link cannot create a preview bitmap.');
        spawn(name, item!.id, position, 'bitmap');
      },
    });
    const spawnedOf = (name: unknown) => readSpawned(state, context.spawnables).find((entry) => entry[0] === name);
    return { spawn, library, spawnedOf };
  }

  return function createStage(state: ScriptState, context: StageContext) {
    const lookup = createPlacementLookup(context.placements);
    const birthTick = context.tick + 1;
    const { describe, setVisibility, current, writeTransform } = placementAccess(state);
    const { spawn, library, spawnedOf } = spawnedGraphics(state, context, birthTick);
    const stage = context.stage
      ? freeze({
          width: context.stage.width,
          height: context.stage.height,
          layerCount: context.stage.layerCount,
          library,
          ...(context.allowSound ? { sound: createSoundApi(state, context.library, birthTick, context.tick, context.fps) } : {}),
          spawnGraphic(name: string, symbolId: string, position: PlacementTransform): void {
            spawn(name, symbolId, position);
          },
          getSpawned(name: string) {
            const entry = spawnedOf(name);
            if (!entry) return undefined;
            const base = { name: entry[0], x: entry[2], y: entry[3], rotation: entry[4] };
            return freeze(entry[5] === 'bitmap' ? { ...base, kind: 'bitmap', assetId: entry[1] } : { ...base, symbolId: entry[1] });
          },
          removeSpawned(name: string): void {
            const entries = readSpawned(state, context.spawnables);
            const next = entries.filter((entry) => entry[0] !== name);
            if (next.length === entries.length) fail('Removal requires a script-owned graphic.');
            store(state, SPAWNED, next);
          },
          getTransform(name: string, layerId?: string) {
            const placement = lookup.root(name, layerId);
            if (!eligible(placement)) return undefined;
            const { x, y, rotation } = current(placement);
            return freeze({ x, y, rotation });
          },
          setTransform(name: string, transform: PlacementTransform, layerId?: string): void {
            const placement = requireTransformable(lookup.root(name, layerId));
            if (typeof transform !== 'object' || transform === null) fail('Invalid placement transform.');
            writeTransform(placement, ownData(transform, 'x'), ownData(transform, 'y'), ownData(transform, 'rotation'), current(placement).basis);
          },
          getBasis(name: string, layerId?: string) {
            const placement = lookup.root(name, layerId);
            return eligible(placement) ? freeze([...current(placement).basis]) : undefined;
          },
          setBasis(name: string, basis: PlacementBasis, layerId?: string): void {
            const placement = requireTransformable(lookup.root(name, layerId));
            const { x, y, rotation } = current(placement);
            writeTransform(placement, x, y, rotation, readBasis(basis));
          },
          setVisible(name: string, visible: boolean, layerId?: string): void {
            setVisibility(lookup.root(name, layerId), visible);
          },
          getInstance(name: string, layerId?: string) {
            return describe(lookup.root(name, layerId));
          },
          getChildInstance(parentName: string, name: string, layerId?: string) {
            return describe(lookup.child(parentName, name, layerId));
          },
          setChildVisible(parentName: string, name: string, visible: boolean, layerId?: string): void {
            setVisibility(lookup.child(parentName, name, layerId), visible);
          },
        })
      : undefined;

    /** After the advance: timed spawns born in this dispatch take the frame reached. */
    const settleSpawns = (frameAfter: number): void => {
      const entries = readSpawned(state, context.spawnables);
      if (entries.length === 0) return;
      state[SPAWNED] = entries.map((entry) => (entry[5] === 'timeline' && entry[6] === birthTick ? [...entry.slice(0, 7), frameAfter] : entry)) as never;
    };
    return { stage, settleSpawns };
  };
}

/** The page's check of the reserved keys around one dispatch. */
export function stageAdmission(readers: StageReaders) {
  const { fail, readHidden, readTransforms, readSpawned, readSound } = readers;
  const stringify = JSON.stringify;
  return function admitStageChanges(admission: StageAdmission): void {
    const { before, after, placements, spawnables, library, tick, newTick, newFrame, duration } = admission;
    const soundBefore = readSound(before, library);
    if (soundBefore && soundBefore.entry[1] > tick) fail('Invalid script sound origin.');
    const spawnedBefore = readSpawned(before, spawnables);
    for (const entry of spawnedBefore)
      if (entry[5] === 'timeline' && (entry[6]! > tick || entry[7]! >= duration)) fail('Invalid spawned symbol origin.');

    const soundAfter = readSound(after, library);
    if (soundAfter && stringify(soundAfter.entry) !== stringify(soundBefore?.entry) && soundAfter.entry[1] !== newTick) fail('Invalid script sound origin.');
    const known = new Set(spawnedBefore.map((entry) => stringify(entry)));
    for (const entry of readSpawned(after, spawnables))
      if (entry[5] === 'timeline' && !known.has(stringify(entry)) && (entry[6] !== newTick || entry[7] !== newFrame)) fail('Invalid spawned symbol origin.');

    const keys = new Set(placements.flatMap((placement) => (placement.visibilityKey === undefined ? [] : [placement.visibilityKey])));
    const hiddenBefore = readHidden(before);
    const hiddenAfter = readHidden(after);
    const changedHidden = [...hiddenBefore.filter((key) => !hiddenAfter.includes(key)), ...hiddenAfter.filter((key) => !hiddenBefore.includes(key))];
    if (changedHidden.some((key) => !keys.has(key))) fail('Unknown script placement visibility target.');

    const transformable = new Set(placements.flatMap((placement) => (placement.visibilityKey !== undefined && placement.authoredTransform ? [placement.visibilityKey] : [])));
    const text = (entries: TransformEntry[]) => new Map(entries.map((entry) => [entry[0], stringify(entry)]));
    const transformsBefore = text(readTransforms(before));
    const transformsAfter = text(readTransforms(after));
    for (const key of new Set([...transformsBefore.keys(), ...transformsAfter.keys()]))
      if (transformsBefore.get(key) !== transformsAfter.get(key) && !transformable.has(key)) fail('Unknown script placement transform target.');
  };
}

/** The self-contained parts of the stage kit, in the order `composeStageKit` builds them. */
export const stageKitParts = { readers: stageReaders, lookup: placementLookup, sound: stageSound, facade: stageFacade, admission: stageAdmission };

/** Joins the parts into the stage kit; refers to nothing outside itself, so the engine can run its source text over the parts' texts. */
export function composeStageKit(kit: ScriptStateKit, parts: typeof stageKitParts) {
  const readers = parts.readers(kit);
  const createPlacementLookup = parts.lookup(readers);
  const createStage = parts.facade(kit, readers, createPlacementLookup, parts.sound(readers));
  const admitStageChanges = parts.admission(readers);
  const { stageState, readScriptStage, readHidden, readTransforms, readSpawned, readSound, soundPositionAt } = readers;
  return { stageState, readScriptStage, readHidden, readTransforms, readSpawned, readSound, soundPositionAt, createPlacementLookup, createStage, admitStageChanges };
}

export function scriptStageKit(kit: ScriptStateKit) {
  return composeStageKit(kit, stageKitParts);
}

/** The engine's source text of the stage kit over a state kit bound to `stateKitName`. */
export function stageKitSource(stateKitName: string): string {
  const parts = Object.entries(stageKitParts).map(([name, part]) => `${name}:(${part.toString()})`);
  return `(${composeStageKit.toString()})(${stateKitName},{${parts.join(',')}})`;
}
