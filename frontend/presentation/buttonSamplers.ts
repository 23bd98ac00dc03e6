// Buttons on stage: which button instances a frame shows, with a stable token
// each, their four poses, and the artwork of a button's state or of a movie
// clip at a local time with the buttons inside them.
import { freezeSnapshot, freezeSnapshotList, isRegisteredSnapshot } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { ButtonStates, Matrix, Project, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration } from '../document/symbols';
import { hitTestShape } from '../geometry/hitTesting';
import { multiplyMatrix } from '../geometry/shapeMatrix';
import {
  activeLifetimesAt,
  compileButtonLifetimes,
  compileGraphicPlan,
  createGraphicPlanCache,
  planHoldsUntil,
  compileSymbolPlan,
  keyInForce,
  placeLeaf,
  sampleGraphicPlan,
  sampleRootLayer,
  SAMPLE_LEAF_LIMIT,
  sizedPlacement,
  type ButtonLifetime,
  type GraphicPlan,
  type PlacedLeaves,
  type PlanKey,
  type PlanLayer,
  type PlanLeaf,
} from './graphicPlan';
import { expandSymbolArtwork, playbackOf } from '../motion/symbolPlayback';

/** Button state samples kept per parent sampler before the cache starts afresh. */
const SAMPLE_CACHE_LIMIT = 100_000;
/** Placed leaves of root frames kept per button sampler before the cache starts afresh. */
const KEPT_LEAF_LIMIT = 500_000;
/** Movie clip frames kept per movie sampler before the cache starts afresh. */
const MOVIE_CACHE_LIMIT = 400_000;

/** The JSON text that identifies a button instance on stage. */
export type ButtonToken = string;

export type ButtonStateName = 'up' | 'over' | 'down' | 'hit';

export interface ButtonPoses {
  up: Shape[];
  over: Shape[];
  down: Shape[];
  hit: Shape[];
}

export interface ButtonEntry {
  token: ButtonToken;
  start: number;
  end: number;
  /** The symbol's name. */
  name: string;
  layerId: string;
  /** The placed button instance. */
  shape: Shape;
  poses: ButtonPoses;
}

/** Token → shapes shown instead of a button's pose. */
export type PresentationBank = ReadonlyMap<ButtonToken, readonly Shape[]> | Readonly<Record<ButtonToken, readonly Shape[]>>;

/** Display frames of a button; a definition without states is clocked as up 0, over 1, down 2. */
export function buttonStatesOf(definition: SymbolDefinition): ButtonStates {
  return definition.buttonStates ?? { up: 0, over: 1, down: 2, hit: 0 };
}

/** The state a button shows: Down when pressed, Over when hovered, else Up. */
export function shownState(token: ButtonToken, hover: ButtonToken | null | undefined, pressed: ButtonToken | null | undefined): 'up' | 'over' | 'down' {
  if (pressed !== null && pressed !== undefined && token === pressed) return 'down';
  if (hover !== null && hover !== undefined && token === hover) return 'over';
  return 'up';
}

export function bankShapes(bank: PresentationBank | undefined, token: ButtonToken): readonly Shape[] | undefined {
  if (!bank) return undefined;
  if (bank instanceof Map) return bank.get(token);
  return Object.prototype.hasOwnProperty.call(bank, token) ? (bank as Record<string, readonly Shape[]>)[token] : undefined;
}

function definitionsOf(project: Pick<Project, 'symbols'>): Map<string, SymbolDefinition> {
  return new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
}

/** The instance expanded in each of its four states. */
export function buttonPoses(project: Pick<Project, 'symbols'>, instance: Shape, definition: SymbolDefinition): ButtonPoses {
  const states = buttonStatesOf(definition);
  const pose = (frame: number) => expandSymbolArtwork(project, [{ ...instance, symbolPlayback: { mode: 'single', firstFrame: frame } }], 0);
  return { up: pose(states.up), over: pose(states.over), down: pose(states.down), hit: pose(states.hit) };
}

function requireDefinition(definitions: Map<string, SymbolDefinition>, shape: Shape): SymbolDefinition {
  const definition = shape.symbolId === undefined ? undefined : definitions.get(shape.symbolId);
  if (!definition) throw new Error('Missing symbol definition.');
  return definition;
}

type PoseCache = Map<string, ButtonPoses>;

/** An entry whose poses are expanded once per distinct placed instance of the sampler's project and frozen. */
function entryFor(project: Project, definitions: Map<string, SymbolDefinition>, poses: PoseCache, shape: Shape, token: ButtonToken, layerId: string, start: number, end: number): ButtonEntry {
  const definition = requireDefinition(definitions, shape);
  const key = JSON.stringify(shape);
  let posed = poses.get(key);
  if (!posed) poses.set(key, (posed = freezeSnapshot(buttonPoses(project, shape, definition))));
  return { token, start, end, name: definition.name, layerId, shape, poses: posed };
}

/**
 * The placed leaves of one root layer at a frame: a frozen list, the button
 * leaves among them in order, the nodes the sample counted, and whether every
 * leaf sharing an id with a button leaf is that button leaf alone (so a
 * button shown as its bare instance leaves the list as it is).
 */
interface LayerLeaves {
  layerId: string;
  shapes: Shape[];
  buttons: Shape[];
  visits: number;
  distinctButtons: boolean;
}

/** Shapes of a leaf list with buttons shown as their bank override or their pose. */
function renderLeaves(leaves: readonly Shape[], buttons: ReadonlyMap<string, ButtonEntry>, hover: ButtonToken | null | undefined, pressed: ButtonToken | null | undefined, bank?: PresentationBank): Shape[] {
  const out: Shape[] = [];
  for (const shape of leaves) {
    const entry = buttons.get(shape.id);
    if (!entry) {
      out.push(shape);
      continue;
    }
    const override = bankShapes(bank, entry.token);
    out.push(...(override ?? entry.poses[shownState(entry.token, hover, pressed)]));
  }
  return out;
}

/** True when every button of the list is shown as its bare instance: `renderLeaves` would copy the list as it is. */
function showsBareButtons(buttons: ReadonlyMap<string, ButtonEntry>, bank: PresentationBank | undefined): boolean {
  for (const entry of buttons.values()) {
    const override = bankShapes(bank, entry.token);
    if (override?.length !== 1 || override[0] !== entry.shape) return false;
  }
  return true;
}

/** The project with each layer holding one key at frame 0 with the given shapes (hidden layers empty). */
export function projectWithLayerShapes(project: Project, shapes: ReadonlyMap<string, Shape[]>): Project {
  const out: Project = {
    ...project,
    layers: project.layers.map((layer) => {
      const copy = { ...layer, keys: [{ frame: 0, shapes: shapes.get(layer.id) ?? [] }] };
      delete copy.motionSpans;
      delete copy.liveMotionSpans;
      return copy;
    }),
  };
  delete out.opacityBindings;
  return out;
}

export interface ButtonSample {
  buttons: ButtonEntry[];
  render(hover?: ButtonToken | null, pressed?: ButtonToken | null, bank?: PresentationBank): Project;
}

/**
 * What the root samplers of one play share across its frame documents (the
 * documents a live movie draws, one per root frame): frozen root keys are
 * compiled once, and the placed shapes of their leaves are kept, frozen, so
 * that every frame document meets the same placed shapes again.
 */
export interface RootPlanShare {
  plan: (project: Project) => GraphicPlan;
  placed: PlacedLeaves;
  keptLeaves: number;
  /**
   * The leaves of root keys that enter no graphic, by compiled key: they are
   * the same at every frame the key is in force, in every document that
   * shares the key.
   */
  keyLeaves: WeakMap<PlanKey, LayerLeaves>;
  /** The samplers of the play's library (see `librarySamplers`). */
  library?: LibrarySamplers;
}

/** Samplers that read only a document's library and duration: button poses, button states and movie clip frames. */
export interface LibrarySamplers {
  symbols: unknown;
  duration: number;
  poses: PoseCache;
  parents: ReturnType<typeof createButtonParentSampler>;
  movies: ReturnType<typeof createMovieInstanceSampler>;
}

export function createRootPlanShare(): RootPlanShare {
  return { plan: createGraphicPlanCache(), placed: new Map(), keptLeaves: 0, keyLeaves: new WeakMap() };
}

/**
 * The library samplers of a document; with `share`, those of the play, kept
 * while its documents are frozen with the same frozen library and duration,
 * so that every frame document meets the same button poses, state artwork
 * and movie clip frames again.
 */
export function librarySamplers(project: Project, share?: RootPlanShare): LibrarySamplers {
  const sharing = share !== undefined && isRegisteredSnapshot(project) && isRegisteredSnapshot(project.symbols);
  const held = share?.library;
  if (sharing && held && held.symbols === project.symbols && held.duration === project.duration) return held;
  const made: LibrarySamplers = { symbols: project.symbols, duration: project.duration, poses: new Map(), parents: createButtonParentSampler(project), movies: createMovieInstanceSampler(project) };
  if (sharing) share.library = made;
  return made;
}

/**
 * Buttons of the root timeline, with lifetimes compiled once per project.
 * With `share`, a frozen project takes over what earlier documents of the
 * same play compiled and placed.
 */
export function createButtonSampler(project: Project, share?: RootPlanShare): { sample(frame: number): ButtonSample; plan: GraphicPlan; lifetimes: ButtonLifetime[] } {
  const shared = share && isRegisteredSnapshot(project) ? share : undefined;
  const plan = shared ? shared.plan(project) : compileGraphicPlan(project);
  const lifetimes = compileButtonLifetimes(plan);
  const definitions = definitionsOf(project);
  const poses: PoseCache = shared ? librarySamplers(project, shared).poses : new Map();
  // The leaves hold over a range of frames: one sample serves them all, and
  // samples are kept by frame so that every loop of the timeline meets the
  // same placed shapes (and their cached paths) again.
  let held = new Map<number, ButtonSample>();
  // Every sample counts its leaves, so the placed shapes kept stay within the same bound.
  const store = shared ?? { placed: new Map() as PlacedLeaves, keptLeaves: 0 };
  return {
    plan,
    lifetimes,
    sample(frame) {
      const known = held.get(frame);
      if (known) return known;
      const { sample, leaves } = sampleAt(frame);
      if (store.keptLeaves + leaves > KEPT_LEAF_LIMIT) {
        held = new Map();
        store.placed = new Map();
        store.keptLeaves = 0;
        if (shared) shared.keyLeaves = new WeakMap();
      }
      store.keptLeaves += leaves;
      const end = planHoldsUntil(plan, frame);
      for (let at = frame; at < end; at += 1) held.set(at, sample);
      return sample;
    },
  };

  function sampleAt(frame: number): { sample: ButtonSample; leaves: number } {
    const active = activeLifetimesAt(lifetimes, plan.root.duration, frame);
    let leaves = 0;
    const perLayer = new Map<string, Shape[]>();
    const byLayer = new Map<string, Map<string, ButtonEntry>>();
    /** Layers whose leaf list a bare rendering may answer as it is. */
    const kept = new Set<string>();
    const buttons: ButtonEntry[] = [];
    const addButton = (shape: Shape, layerId: string, byId: Map<string, ButtonEntry>) => {
      const lifetime = active.find((candidate) => candidate.layerId === layerId && candidate.path === shape.id);
      if (!lifetime) throw new Error('Missing compiled button lifetime.');
      const entry = entryFor(project, definitions, poses, shape, lifetime.id, layerId, lifetime.start, lifetime.end);
      buttons.push(entry);
      byId.set(shape.id, entry);
    };
    const layerLists = (layerId: string) => {
      let shapes = perLayer.get(layerId);
      if (!shapes) perLayer.set(layerId, (shapes = []));
      let ids = byLayer.get(layerId);
      if (!ids) byLayer.set(layerId, (ids = new Map()));
      return { shapes, ids };
    };
    if (shared) {
      // Layer by layer, so that a root key that enters no graphic is sampled once for the whole play.
      let remaining = SAMPLE_LEAF_LIMIT;
      for (const layer of plan.root.layers) {
        const sampled = layerLeavesAt(layer, frame, remaining);
        if (!sampled) continue;
        remaining -= sampled.layer.visits;
        leaves += sampled.placed;
        const { layerId } = sampled.layer;
        if (sampled.layer.shapes.length === 0) continue;
        if (!perLayer.has(layerId) && sampled.layer.distinctButtons && isRegisteredSnapshot(sampled.layer.shapes)) {
          perLayer.set(layerId, sampled.layer.shapes);
          kept.add(layerId);
          byLayer.set(layerId, new Map());
        } else {
          // A second layer of the same id adds to a list of its own, not to the frozen one kept for the first.
          if (kept.delete(layerId)) perLayer.set(layerId, [...perLayer.get(layerId)!]);
          const { shapes } = layerLists(layerId);
          for (const shape of sampled.layer.shapes) shapes.push(shape);
        }
        const ids = byLayer.get(layerId)!;
        for (const shape of sampled.layer.buttons) addButton(shape, layerId, ids);
      }
    } else {
      // Leaves come layer by layer: the lists of the last leaf's layer serve the next.
      let layerId: string | undefined;
      let shapes: Shape[] = [];
      let byId = new Map<string, ButtonEntry>();
      for (const leaf of sampleGraphicPlan(plan, frame, undefined, undefined, store.placed)) {
        leaves += 1;
        if (leaf.layerId !== layerId) {
          layerId = leaf.layerId;
          ({ shapes, ids: byId } = layerLists(layerId));
        }
        shapes.push(leaf.shape);
        if (leaf.button) addButton(leaf.shape, leaf.layerId, byId);
      }
    }
    return {
      leaves,
      sample: {
        buttons,
        render: (hover, pressed, bank) => {
          const shapes = new Map(
            [...perLayer].map(([layerId, list]) => {
              const ids = byLayer.get(layerId) ?? new Map<string, ButtonEntry>();
              return [layerId, kept.has(layerId) && showsBareButtons(ids, bank) ? list : renderLeaves(list, ids, hover, pressed, bank)];
            }),
          );
          return projectWithLayerShapes(project, shapes);
        },
      },
    };
  }

  /**
   * The leaves of a root layer at a frame and how many of them were placed
   * now; a key that enters no graphic is sampled once and kept. Shared placed
   * shapes are frozen (a presentation then takes them over with their
   * remembered keys).
   */
  function layerLeavesAt(layer: PlanLayer, frame: number, budget: number): { layer: LayerLeaves; placed: number } | undefined {
    const share = shared!;
    const found = keyInForce(layer.keys, frame);
    if (!found) return undefined;
    const known = share.keyLeaves.get(found.key);
    if (known && known.layerId === layer.id) {
      if (known.visits > budget) throw new Error('Graphic button sample exceeds its frame budget.');
      return { layer: known, placed: 0 };
    }
    const sampled = sampleRootLayer(plan, layer, frame, budget, store.placed)!;
    let placedNow = 0;
    const shapes: Shape[] = [];
    const buttonShapes: Shape[] = [];
    for (const leaf of sampled.leaves) {
      if (!isRegisteredSnapshot(leaf.shape)) {
        freezeSnapshot(leaf.shape);
        placedNow += 1;
      }
      shapes.push(leaf.shape);
      if (leaf.button) buttonShapes.push(leaf.shape);
    }
    const buttonIds = new Set(buttonShapes.map((shape) => shape.id));
    const distinctButtons = buttonIds.size === buttonShapes.length && shapes.filter((shape) => buttonIds.has(shape.id)).length === buttonShapes.length;
    const result: LayerLeaves = { layerId: layer.id, shapes: freezeSnapshotList(shapes), buttons: buttonShapes, visits: sampled.visits, distinctButtons };
    if (sampled.key.nodes.every((node) => node.definition === undefined)) share.keyLeaves.set(sampled.key, result);
    return { layer: result, placed: placedNow };
  }
}

/** Places the leaves of a symbol's own plan under an instance of it. */
function placeUnder(instance: Shape, definition: SymbolDefinition, leaf: PlanLeaf): Shape {
  const placement: Matrix = sizedPlacement(instance, definition);
  const local = leaf.shape;
  const matrix = multiplyMatrix(placement, [local.transform?.[0] ?? 1, local.transform?.[1] ?? 0, local.transform?.[2] ?? 0, local.transform?.[3] ?? 1, local.x, local.y]);
  const prefix = `${instance.id}${leaf.layerId === BASE_LAYER_ID ? '' : `/${leaf.layerId}`}/`;
  const opacity = instance.opacity === undefined ? local.opacity : (local.opacity ?? 1) * instance.opacity;
  const groups = [...(instance.groups ?? []), ...(local.groups ?? []).map((group) => prefix + group)];
  const placed = placeLeaf(local, matrix, prefix + local.id, opacity, groups);
  if (local.groupBlur) placed.groupBlur = { ...local.groupBlur, group: prefix + local.groupBlur.group };
  return placed;
}

export interface InstanceSample {
  buttons: ButtonEntry[];
  render(hover?: ButtonToken | null, pressed?: ButtonToken | null, bank?: PresentationBank): Shape[];
}

/** Plans of symbols' own timelines, compiled once per symbol. */
function symbolPlans(project: Project) {
  const definitions = definitionsOf(project);
  const plans = new Map<string, { plan: GraphicPlan; lifetimes?: ButtonLifetime[] }>();
  return {
    definitions,
    poses: new Map() as PoseCache,
    planOf(definition: SymbolDefinition, withLifetimes = false) {
      let record = plans.get(definition.id);
      if (!record) {
        record = { plan: compileSymbolPlan(definition, project.symbols ?? []) };
        plans.set(definition.id, record);
      }
      if (withLifetimes && !record.lifetimes) record.lifetimes = compileButtonLifetimes(record.plan);
      return record as { plan: GraphicPlan; lifetimes: ButtonLifetime[] };
    },
  };
}

function isButtonEntry(value: unknown): value is ButtonEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Partial<ButtonEntry>;
  return typeof entry.token === 'string' && typeof entry.layerId === 'string' && typeof entry.shape === 'object' && entry.shape !== null && entry.shape.kind === 'symbol';
}

/** The artwork of a button's state placed under the instance, with the buttons nested in it. */
export function createButtonParentSampler(project: Project): { sample(entry: ButtonEntry, state: ButtonStateName): InstanceSample & { frame: number } } {
  const plans = symbolPlans(project);
  // Samples by placed instance, then by the rest of the entry and the state.
  let samples = new WeakMap<Shape, Map<string, InstanceSample & { frame: number }>>();
  // The same entry asks again every frame it is shown: answered without making its key.
  let byEntry = new WeakMap<ButtonEntry, Partial<Record<ButtonStateName, InstanceSample & { frame: number }>>>();
  let count = 0;
  return {
    sample(entry, state) {
      const seen = byEntry.get(entry)?.[state];
      if (seen) return seen;
      if (!isButtonEntry(entry)) throw new Error('Choose a button parent.');
      const sample = sampleOf(entry, state);
      let states = byEntry.get(entry);
      if (!states) byEntry.set(entry, (states = {}));
      states[state] = sample;
      return sample;
    },
  };

  function sampleOf(entry: ButtonEntry, state: ButtonStateName): InstanceSample & { frame: number } {
    const key = JSON.stringify([entry.token, entry.start, entry.end, entry.layerId, state]);
    let known = samples.get(entry.shape);
    const kept = known?.get(key);
    if (kept) return kept;
    if (count >= SAMPLE_CACHE_LIMIT) {
      samples = new WeakMap();
      byEntry = new WeakMap();
      known = undefined;
      count = 0;
    }
    if (!known) samples.set(entry.shape, (known = new Map()));
    const definition = requireDefinition(plans.definitions, entry.shape);
    if (definition.buttonStates === undefined) throw new Error('Choose a button parent.');
    const frame = Math.min(buttonStatesOf(definition)[state], symbolDuration(definition) - 1);
    const { plan } = plans.planOf(definition);
    const leaves: Shape[] = [];
    const byId = new Map<string, ButtonEntry>();
    const buttons: ButtonEntry[] = [];
    for (const leaf of sampleGraphicPlan(plan, frame)) {
      // Frozen as the root sampler's leaves are: every frame that shows the state draws these same shapes.
      const placed = freezeSnapshot(placeUnder(entry.shape, definition, leaf));
      leaves.push(placed);
      if (!leaf.button) continue;
      const token = JSON.stringify([
        'button-child',
        entry.token,
        frame,
        leaf.layerId,
        leaf.shape.id,
        leaf.exposures.map((exposure) => [exposure.path, exposure.start, exposure.end]),
      ]);
      const child = entryFor(project, plans.definitions, plans.poses, placed, token, entry.layerId, entry.start, entry.end);
      buttons.push(child);
      byId.set(placed.id, child);
    }
    const sample = { frame, buttons, render: (hover?: ButtonToken | null, pressed?: ButtonToken | null, bank?: PresentationBank) => renderLeaves(leaves, byId, hover, pressed, bank) };
    known.set(key, sample);
    count += 1;
    return sample;
  }
}

export interface MovieButtonLifetime {
  start: number;
  end: number;
  duration: number;
  firstFrame: number;
  /** The lifetime's id inside the movie's own timeline. */
  identity: string;
  /** The movie's position (first frame plus elapsed frames) the token was made at. */
  position: number;
}

export interface MovieInstanceSample extends InstanceSample {
  lifetimes: Map<ButtonToken, MovieButtonLifetime>;
  /** The movie's local frame. */
  frame: number;
}

/** The cycle of a lifetime at a position: 0 when it spans the whole timeline. */
export function lifetimeCycle(start: number, end: number, duration: number, position: number): number {
  if (start <= 0 && end >= duration) return 0;
  return Math.floor((position - start) / duration);
}

/** The artwork of a movie clip at a local time, with the buttons inside it on the movie's own lifetimes. */
export function createMovieInstanceSampler(project: Project): {
  sample(instance: Shape, layerId: string, localTime: number, ownerKey: string): MovieInstanceSample;
} {
  const plans = symbolPlans(project);
  // Frames without buttons depend on the instance and the local frame alone:
  // they are kept by placed instance, then by the layer and owner key it is
  // met under (one for almost every instance) and the local frame, so every
  // loop meets the same placed shapes without making a key.
  let plain = new WeakMap<Shape, { layerId: string; ownerKey: string; frames: (MovieInstanceSample | undefined)[] }[]>();
  let count = 0;
  return {
    sample(instance, layerId, localTime, ownerKey) {
      const definition = instance?.kind === 'symbol' && instance.symbolId !== undefined ? plans.definitions.get(instance.symbolId) : undefined;
      if (!definition || definition.buttonStates !== undefined || playbackOf(instance).mode !== 'movie') throw new Error('Choose an ordinary movie instance.');
      const duration = symbolDuration(definition);
      const firstFrame = Math.min(playbackOf(instance).firstFrame, duration - 1);
      const position = firstFrame + Math.max(0, Math.floor(localTime));
      const frame = position % duration;
      const owners = plain.get(instance);
      let owner: { layerId: string; ownerKey: string; frames: (MovieInstanceSample | undefined)[] } | undefined;
      if (owners) for (const each of owners) if (each.layerId === layerId && each.ownerKey === ownerKey) owner = each;
      const known = owner?.frames[frame];
      if (known) return known;
      const sample = sampleFrame(instance, definition, layerId, ownerKey, duration, firstFrame, position, frame);
      if (sample.buttons.length === 0) {
        if (count >= MOVIE_CACHE_LIMIT) {
          plain = new WeakMap();
          owner = undefined;
          count = 0;
        }
        if (!owner) {
          owner = { layerId, ownerKey, frames: [] };
          const kept = plain.get(instance);
          if (kept) kept.push(owner);
          else plain.set(instance, [owner]);
        }
        owner.frames[frame] = sample;
        count += 1;
      }
      return sample;
    },
  };

  function sampleFrame(instance: Shape, definition: SymbolDefinition, layerId: string, ownerKey: string, duration: number, firstFrame: number, position: number, frame: number): MovieInstanceSample {
      const { plan, lifetimes } = plans.planOf(definition, true);
      const active = activeLifetimesAt(lifetimes, duration, frame);
      const leaves: Shape[] = [];
      const byId = new Map<string, ButtonEntry>();
      const buttons: ButtonEntry[] = [];
      const tokens = new Map<ButtonToken, MovieButtonLifetime>();
      for (const leaf of sampleGraphicPlan(plan, frame)) {
        // Frozen as the root sampler's leaves are: every loop of the movie draws these same shapes.
        const placed = freezeSnapshot(placeUnder(instance, definition, leaf));
        leaves.push(placed);
        if (!leaf.button) continue;
        const lifetime = active.find((candidate) => candidate.layerId === leaf.layerId && candidate.path === leaf.shape.id);
        if (!lifetime) throw new Error('Missing movie-local button lifetime.');
        const cycle = lifetimeCycle(lifetime.start, lifetime.end, duration, position);
        const token = JSON.stringify([layerId, instance.id, definition.id, ownerKey, lifetime.id, lifetime.start, lifetime.end, cycle]);
        const child = entryFor(project, plans.definitions, plans.poses, placed, token, layerId, 0, project.duration);
        buttons.push(child);
        byId.set(placed.id, child);
        tokens.set(token, { start: lifetime.start, end: lifetime.end, duration, firstFrame, identity: lifetime.id, position });
      }
      return { frame, buttons, lifetimes: tokens, render: (hover, pressed, bank) => renderLeaves(leaves, byId, hover, pressed, bank) };
  }
}

/** Button instances of the keys in force (static graphics frozen first), each with its plain-key token. */
export function listFrameButtons(project: Project, frame: number, freezeStatic: (shapes: Shape[]) => Shape[] = (shapes) => shapes): ButtonEntry[] {
  const definitions = definitionsOf(project);
  const poses: PoseCache = new Map();
  const buttons: ButtonEntry[] = [];
  for (const layer of project.layers) {
    if (!layer.visible || layer.keys.length === 0) continue;
    const key = keyAtFrame(layer, frame);
    const index = layer.keys.indexOf(key);
    const end = index + 1 < layer.keys.length ? layer.keys[index + 1].frame : project.duration;
    for (const shape of freezeStatic(key.shapes)) {
      if (shape.kind !== 'symbol' || shape.symbolId === undefined) continue;
      const definition = definitions.get(shape.symbolId);
      if (!definition?.buttonStates) continue;
      const token = JSON.stringify([layer.id, key.frame, shape.id, shape.symbolId]);
      buttons.push(entryFor(project, definitions, poses, shape, token, layer.id, key.frame, end));
    }
  }
  return buttons;
}

/** The topmost button whose Hit pose contains the point. */
export function hitButtonAt(buttons: readonly ButtonEntry[], point: { x: number; y: number }): ButtonEntry | undefined {
  for (let i = buttons.length - 1; i >= 0; i -= 1) {
    if (buttons[i].poses.hit.some((shape) => hitTestShape(shape, point, 0))) return buttons[i];
  }
  return undefined;
}

/** The project with the button instances of the keys in force replaced by their poses. */
export function applyButtonPoses(project: Project, frame: number, buttons: readonly ButtonEntry[], hover?: ButtonToken | null, pressed?: ButtonToken | null): Project {
  const byLayer = new Map<string, Map<string, ButtonEntry>>();
  for (const entry of buttons) {
    let map = byLayer.get(entry.layerId);
    if (!map) byLayer.set(entry.layerId, (map = new Map()));
    map.set(entry.shape.id, entry);
  }
  return {
    ...project,
    layers: project.layers.map((layer) => {
      const entries = byLayer.get(layer.id);
      if (!entries || layer.keys.length === 0) return layer;
      const key = keyAtFrame(layer, frame);
      const shapes = key.shapes.flatMap((shape) => {
        const entry = entries.get(shape.id);
        return entry ? entry.poses[shownState(entry.token, hover, pressed)] : [shape];
      });
      return { ...layer, keys: layer.keys.map((candidate) => (candidate === key ? { ...candidate, shapes } : candidate)) };
    }),
  };
}
