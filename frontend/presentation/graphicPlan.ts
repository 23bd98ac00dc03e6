// The graphic plan: a document compiled once so that the artwork at any frame,
// with graphics folded into their placed content, and the exposure lifetimes
// of every button can be found without expanding the whole library again.
import { freezeSnapshot, isRegisteredSnapshot } from '../base/plainData';
import { hideGuideLayers } from '../document/project';
import type { Layer, Matrix, Matrix2, Project, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolDuration, symbolLayers } from '../document/symbols';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { graphicSymbolFrame, NESTING_LIMIT, playbackOf } from '../motion/symbolPlayback';

export const PLAN_NODE_LIMIT = 2_000_000;
export const SAMPLE_LEAF_LIMIT = 100_000;

export interface PlanNode {
  /** A copy of the stored shape. */
  shape: Shape;
  /** The shape's matrix; for a graphic instance with the definition's size scale folded in. */
  placement: Matrix;
  /** An instance of a button symbol. */
  button: boolean;
  /** Index into the plan's definitions, only for a graphic instance (which is entered). */
  definition?: number;
}

export interface PlanKey {
  frame: number;
  nodes: PlanNode[];
}

export interface PlanLayer {
  id: string;
  keys: PlanKey[];
}

/** A compiled timeline: its visible layers only. */
export interface PlanTimeline {
  duration: number;
  layers: PlanLayer[];
}

export interface PlanDefinition extends PlanTimeline {
  symbolId: string;
  /** Graphic levels from this definition down, itself included. */
  depth: number;
}

export interface GraphicPlan {
  root: PlanTimeline;
  definitions: PlanDefinition[];
}

export interface Exposure {
  /** The owning id path, "/" and the layer id (the layer id alone at the root). */
  path: string;
  /** Frame of the key in force. */
  start: number;
  /** The next key's frame or the timeline's duration. */
  end: number;
  duration: number;
  /** The frame of this timeline level that was sampled. */
  frame: number;
}

export interface PlanLeaf {
  /** A placed copy: its id is the id path, with x and y, rotation 0 and a 2 × 2 transform. */
  shape: Shape;
  button: boolean;
  /** The root layer the leaf belongs to. */
  layerId: string;
  /** One exposure per timeline level, from the root down. */
  exposures: Exposure[];
}

export type LeafCallback = (leaf: PlanLeaf, rootLayerId: string, rootShape: Shape, firstStart: number) => void;

/** Charges `amount` units (one by default) and throws `message` once more than the limit or the budget are used. */
type Charge = (amount?: number) => void;

function counter(limit: number, budget: number, message: string): Charge {
  let used = 0;
  return (amount = 1) => {
    used += amount;
    if (used > limit || used > budget) throw new Error(message);
  };
}

/** Per compiled key, the positions of its graphic nodes, and of its graphic and button nodes. */
const graphicNodes = new WeakMap<PlanKey, readonly number[]>();
const buttonOrGraphicNodes = new WeakMap<PlanKey, readonly number[]>();

/**
 * The positions of the key's nodes that a walk must enter: its graphics and,
 * with `buttons`, its buttons too. The walks that need nothing of the other
 * nodes charge them without reading them. Found once per compiled key (a key
 * never changes once compiled).
 */
function notableNodes(key: PlanKey, buttons: boolean): readonly number[] {
  const known = (buttons ? buttonOrGraphicNodes : graphicNodes).get(key);
  if (known) return known;
  const found: number[] = [];
  key.nodes.forEach((node, index) => {
    if (node.definition !== undefined || (buttons && node.button)) found.push(index);
  });
  (buttons ? buttonOrGraphicNodes : graphicNodes).set(key, found);
  return found;
}

/** Visits the notable nodes of a key in order, charging every node before it (itself included) as it goes, and the rest at the end. */
function eachNotableNode(key: PlanKey, buttons: boolean, count: Charge, visit: (node: PlanNode) => void): void {
  let charged = 0;
  for (const index of notableNodes(key, buttons)) {
    count(index + 1 - charged);
    charged = index + 1;
    visit(key.nodes[index]);
  }
  if (key.nodes.length > charged) count(key.nodes.length - charged);
}

/** Scales the first two numbers by sx and the next two by sy. */
export function sizedPlacement(shape: Shape, definition: SymbolDefinition): Matrix {
  const m = shapeMatrix(shape);
  const sx = definition.width === 0 ? 1 : shape.width / definition.width;
  const sy = definition.height === 0 ? 1 : shape.height / definition.height;
  return [m[0] * sx, m[1] * sx, m[2] * sy, m[3] * sy, m[4], m[5]];
}

/** A compiled key with what compiling it charged: its own nodes and the graphics its nodes enter. */
interface CompiledKey {
  key: PlanKey;
  depth: number;
  nodes: number;
  entered: readonly number[];
}

/**
 * Compiles layers of one timeline over a library; graphics are compiled once
 * each and referenced by index. With `keyPlans`, the compiler serves many
 * documents that share its library: a frozen key it compiled before is taken
 * over (with its plan nodes, so placed leaves kept by node meet it again).
 * Every compile is charged the same budget as a fresh one: the nodes of each
 * root key and of each distinct graphic it reaches.
 */
function createPlanCompiler(symbols: readonly SymbolDefinition[], budget: number, keyPlans?: WeakMap<object, CompiledKey>) {
  const byId = new Map(symbols.map((symbol) => [symbol.id, symbol]));
  let count = counter(PLAN_NODE_LIMIT, budget, 'Graphic button plan exceeds its compilation budget.');
  const definitions: PlanDefinition[] = [];
  const indexOf = new Map<string, number>();
  /** Per graphic: its own nodes, and the graphics reachable from it (itself first). */
  const ownNodes: number[] = [];
  const reach: number[][] = [];
  /** Graphics charged in the current compile. */
  let charged = new Set<number>();

  const charge = (index: number) => {
    for (const reached of reach[index]) {
      if (charged.has(reached)) continue;
      charged.add(reached);
      for (let node = 0; node < ownNodes[reached]; node += 1) count();
    }
  };

  const compileKey = (key: Layer['keys'][number], chain: string[]): CompiledKey => {
    let depth = 0;
    const entered: number[] = [];
    const nodes = key.shapes.map((shape) => {
      count();
      const node: PlanNode = { shape: { ...shape }, placement: shapeMatrix(shape), button: false };
      if (shape.kind !== 'symbol') return node;
      const definition = shape.symbolId === undefined ? undefined : byId.get(shape.symbolId);
      if (!definition) throw new Error('Missing symbol definition.');
      if (definition.buttonStates !== undefined) {
        node.button = true;
        return node;
      }
      if (playbackOf(shape).mode === 'movie') return node;
      const index = enter(definition, chain);
      depth = Math.max(depth, definitions[index].depth);
      if (!entered.includes(index)) entered.push(index);
      node.definition = index;
      node.placement = sizedPlacement(shape, definition);
      return node;
    });
    return { key: { frame: key.frame, nodes }, depth, nodes: nodes.length, entered };
  };

  const compileLayers = (layers: readonly Layer[], duration: number, chain: string[]): { timeline: PlanTimeline; depth: number; nodes: number; entered: number[] } => {
    let depth = 0;
    let nodes = 0;
    const entered: number[] = [];
    const compiled: PlanLayer[] = [];
    for (const layer of layers) {
      if (!layer.visible) continue;
      const keys: PlanKey[] = layer.keys.map((key) => {
        let known = keyPlans && chain.length === 0 ? keyPlans.get(key) : undefined;
        if (known) {
          for (let node = 0; node < known.nodes; node += 1) count();
          for (const index of known.entered) charge(index);
        } else {
          known = compileKey(key, chain);
          if (keyPlans && chain.length === 0 && isRegisteredSnapshot(key)) keyPlans.set(key, known);
        }
        depth = Math.max(depth, known.depth);
        nodes += known.nodes;
        for (const index of known.entered) if (!entered.includes(index)) entered.push(index);
        return known.key;
      });
      compiled.push({ id: layer.id, keys });
    }
    return { timeline: { duration, layers: compiled }, depth, nodes, entered };
  };

  const enter = (definition: SymbolDefinition, chain: string[]): number => {
    if (chain.includes(definition.id) || chain.length >= NESTING_LIMIT) throw new Error('Nested graphic cycle or depth limit.');
    let index = indexOf.get(definition.id);
    if (index === undefined) {
      const { timeline, depth, nodes, entered } = compileLayers(symbolLayers(definition), symbolDuration(definition), [...chain, definition.id]);
      index = definitions.length;
      definitions.push({ ...timeline, symbolId: definition.id, depth: depth + 1 });
      indexOf.set(definition.id, index);
      ownNodes.push(nodes);
      reach.push([index, ...new Set(entered.flatMap((inner) => reach[inner]))]);
      charged.add(index);
    } else charge(index);
    if (chain.length + definitions[index].depth > NESTING_LIMIT) throw new Error('Nested graphic cycle or depth limit.');
    return index;
  };

  return {
    compile(layers: readonly Layer[], duration: number, chain: string[] = []): GraphicPlan {
      count = counter(PLAN_NODE_LIMIT, budget, 'Graphic button plan exceeds its compilation budget.');
      charged = new Set();
      return { root: compileLayers(layers, duration, chain).timeline, definitions };
    },
  };
}

/** Compiles the document's visible root layers (guide layers hidden) into a plan. */
export function compileGraphicPlan(project: Project, budget = PLAN_NODE_LIMIT): GraphicPlan {
  const shown = hideGuideLayers(project);
  return createPlanCompiler(shown.symbols ?? [], budget).compile(shown.layers, shown.duration);
}

/**
 * Compiles the root plans of many documents of one play (the frame documents
 * of a live movie): while they share one frozen library, frozen root keys are
 * compiled once and their plan nodes are shared between the plans.
 */
export function createGraphicPlanCache(): (project: Project) => GraphicPlan {
  let library: unknown;
  let compiler: ReturnType<typeof createPlanCompiler> | undefined;
  return (project) => {
    const shown = hideGuideLayers(project);
    const symbols = shown.symbols ?? [];
    if (!compiler || library !== shown.symbols || !isRegisteredSnapshot(symbols)) {
      library = shown.symbols;
      compiler = createPlanCompiler(symbols, PLAN_NODE_LIMIT, isRegisteredSnapshot(symbols) ? new WeakMap() : undefined);
    }
    return compiler.compile(shown.layers, shown.duration);
  };
}

/** Compiles one symbol's own timeline as a plan, as if it stood at the root. */
export function compileSymbolPlan(definition: SymbolDefinition, symbols: readonly SymbolDefinition[], budget = PLAN_NODE_LIMIT): GraphicPlan {
  return createPlanCompiler(symbols, budget).compile(symbolLayers(definition), symbolDuration(definition), [definition.id]);
}

/** The index of the last key at or before the frame, or -1 when every key is later. */
export function keyIndexAt(keys: readonly { frame: number }[], frame: number): number {
  let lo = 0;
  let hi = keys.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (keys[mid].frame <= frame) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** The key in force at a frame: the last at or before it, else the first. */
export function keyInForce(keys: readonly PlanKey[], frame: number): { key: PlanKey; end: number } | undefined {
  if (keys.length === 0) return undefined;
  const index = Math.max(0, keyIndexAt(keys, frame));
  return { key: keys[index], end: index + 1 < keys.length ? keys[index + 1].frame : Infinity };
}

/**
 * The linear part of a placement that neither turns nor scales: one frozen
 * list that every shape placed so holds (placed shapes are not changed), so
 * that freezing a placed shape freezes no list of its own for it, which is a
 * step per item in some engines.
 */
const UNTURNED: Matrix2 = freezeSnapshot([1, 0, 0, 1]);

/** The linear part of a placement matrix: the shared frozen list when it neither turns nor scales (negative zeros excluded). */
const linearPart = (matrix: Matrix): Matrix2 =>
  matrix[0] === 1 && Object.is(matrix[1], 0) && Object.is(matrix[2], 0) && matrix[3] === 1 ? UNTURNED : [matrix[0], matrix[1], matrix[2], matrix[3]];

/** The placed copy of a node under a parent matrix, opacity and groups. */
export function placeLeaf(shape: Shape, matrix: Matrix, id: string, opacity: number | undefined, groups: readonly string[]): Shape {
  const copy: Shape = { ...shape, id, x: matrix[4], y: matrix[5], rotation: 0, transform: linearPart(matrix) };
  if (opacity !== undefined) copy.opacity = opacity;
  if (groups.length > 0) copy.groups = [...groups];
  else delete copy.groups;
  return copy;
}

interface Level {
  prefix: string;
  matrix: Matrix;
  opacity: number | undefined;
  groups: readonly string[];
  /** The shapes placed under this level so far, by plan node. */
  placed?: PlacedLeaves;
}

/**
 * Placed shapes kept across samples of one plan, by the chain of plan nodes
 * that places them: a leaf shows the same placed shape at every frame it is
 * shown. Whoever keeps them must not change the shapes.
 */
export type PlacedLeaves = Map<PlanNode, { shape?: Shape; inner?: PlacedLeaves }>;

/**
 * The leaves of the plan at a frame, each reported to the callback as it is
 * found; with `placed`, leaves already placed by an earlier sample are reused.
 */
export function sampleGraphicPlan(plan: GraphicPlan, frame: number, budget = SAMPLE_LEAF_LIMIT, onLeaf?: LeafCallback, placed?: PlacedLeaves): PlanLeaf[] {
  return walkPlan(plan, frame, budget, onLeaf, false, placed);
}

/**
 * The leaves of one root layer of the plan at a frame, placed as
 * `sampleGraphicPlan` places them, with the key in force and the nodes the
 * sample counted against `budget`; nothing when the layer has no keys.
 */
export function sampleRootLayer(
  plan: GraphicPlan,
  layer: PlanLayer,
  frame: number,
  budget: number,
  placed?: PlacedLeaves,
): { key: PlanKey; end: number; leaves: PlanLeaf[]; visits: number } | undefined {
  const found = keyInForce(layer.keys, frame);
  if (!found) return undefined;
  const visits = { count: 0 };
  const leaves = walkPlan({ root: { duration: plan.root.duration, layers: [layer] }, definitions: plan.definitions }, frame, budget, undefined, false, placed, visits);
  return { key: found.key, end: Math.min(found.end, plan.root.duration), leaves, visits: visits.count };
}

/** A node's id path under a level: its own id at the root. */
const idUnder = (depth: number, layerPrefix: string, node: PlanNode): string => (depth === 0 ? node.shape.id : `${layerPrefix}/${node.shape.id}`);

/**
 * A node's matrix, opacity and groups under a level: made only where a
 * graphic is entered or a leaf placed afresh, not for leaves placed before.
 */
function placementUnder(level: Level, node: PlanNode, groupPrefix: string): Pick<Level, 'matrix' | 'opacity' | 'groups'> {
  return {
    matrix: multiplyMatrix(level.matrix, node.placement),
    opacity: level.opacity === undefined ? node.shape.opacity : (node.shape.opacity ?? 1) * level.opacity,
    groups: [...level.groups, ...(node.shape.groups ?? []).map((group) => groupPrefix + group)],
  };
}

/** Samples the plan; with `buttonsOnly` the other leaves are counted but not placed. */
function walkPlan(plan: GraphicPlan, frame: number, budget: number, onLeaf?: LeafCallback, buttonsOnly = false, placed?: PlacedLeaves, visits?: { count: number }): PlanLeaf[] {
  const counted = counter(SAMPLE_LEAF_LIMIT, budget, 'Graphic button sample exceeds its frame budget.');
  const count: Charge = visits
    ? (amount = 1) => {
        visits.count += amount;
        counted(amount);
      }
    : counted;
  const leaves: PlanLeaf[] = [];
  const walk = (timeline: PlanTimeline, at: number, level: Level, depth: number, exposures: Exposure[], root?: { layerId: string; shape: Shape }): void => {
    if (depth > NESTING_LIMIT) throw new Error('Nested graphic depth limit.');
    for (const layer of timeline.layers) {
      const found = keyInForce(layer.keys, at);
      if (!found) continue;
      const layerPrefix = depth === 0 || layer.id === BASE_LAYER_ID ? level.prefix : `${level.prefix}/${layer.id}`;
      const exposure: Exposure = {
        path: depth === 0 ? layer.id : `${level.prefix}/${layer.id}`,
        start: found.key.frame,
        end: Math.min(found.end, timeline.duration),
        duration: timeline.duration,
        frame: at,
      };
      const chain = [...exposures, exposure];
      const groupPrefix = depth === 0 ? '' : `${layerPrefix}/`;
      const visit = (node: PlanNode): void => {
        let kept = level.placed?.get(node);
        if (level.placed && !kept) level.placed.set(node, (kept = {}));
        if (node.definition !== undefined) {
          const definition = plan.definitions[node.definition];
          const playback = playbackOf(node.shape);
          const local = graphicSymbolFrame(definition.duration, playback.mode, playback.firstFrame, Math.floor(at - found.key.frame));
          if (kept) kept.inner ??= new Map();
          const owner = root ?? { layerId: layer.id, shape: node.shape };
          walk(definition, local, { prefix: idUnder(depth, layerPrefix, node), ...placementUnder(level, node, groupPrefix), placed: kept?.inner }, depth + 1, chain, owner);
          return;
        }
        if (buttonsOnly && !node.button) return;
        let shape = kept?.shape;
        if (!shape) {
          const { matrix, opacity, groups } = placementUnder(level, node, groupPrefix);
          shape = placeLeaf(node.shape, matrix, idUnder(depth, layerPrefix, node), opacity, groups);
          if (node.shape.groupBlur) shape.groupBlur = { ...node.shape.groupBlur, group: groupPrefix + node.shape.groupBlur.group };
          if (kept) kept.shape = shape;
        }
        const layerId = root ? root.layerId : layer.id;
        const leaf: PlanLeaf = { shape, button: node.button, layerId, exposures: chain };
        leaves.push(leaf);
        onLeaf?.(leaf, layerId, root ? root.shape : node.shape, chain[0].start);
      };
      // Sampling only for buttons, the other leaves are charged without being read.
      if (buttonsOnly && !level.placed) eachNotableNode(found.key, true, count, visit);
      else
        for (const node of found.key.nodes) {
          count();
          visit(node);
        }
    }
  };
  walk(plan.root, frame, { prefix: '', matrix: [1, 0, 0, 1, 0, 0], opacity: undefined, groups: [], placed }, 0, []);
  return leaves;
}

export interface ButtonLifetime {
  /** The root button token. */
  id: string;
  layerId: string;
  /** The leaf's id path. */
  path: string;
  start: number;
  /** May exceed the duration after a wrap merge. */
  end: number;
}

/** The token of a button leaf of the root plan. */
export function rootButtonToken(leaf: PlanLeaf): string {
  return JSON.stringify([leaf.layerId, leaf.shape.id, leaf.shape.symbolId, leaf.exposures.map((exposure) => [exposure.path, exposure.start, exposure.end])]);
}

/** Frames from `at` until the leaves of a timeline level can change. */
function framesUntilChange(plan: GraphicPlan, timeline: PlanTimeline, at: number, count: Charge): number {
  let change = timeline.duration - at;
  for (const layer of timeline.layers) {
    const found = keyInForce(layer.keys, at);
    if (!found) continue;
    if (found.end !== Infinity && found.end > at) change = Math.min(change, found.end - at);
    // Only graphics can animate: the other nodes are charged without being read.
    eachNotableNode(found.key, false, count, (node) => {
      const definition = plan.definitions[node.definition!];
      const playback = playbackOf(node.shape);
      const local = graphicSymbolFrame(definition.duration, playback.mode, playback.firstFrame, Math.floor(at - found.key.frame));
      const animates = definition.duration > 1 && playback.mode !== 'single' && !(playback.mode === 'once' && local === definition.duration - 1);
      if (!animates) return;
      change = Math.min(change, playback.mode === 'once' ? definition.duration - 1 - local : definition.duration - local);
      change = Math.min(change, framesUntilChange(plan, definition, local, count));
    });
  }
  return Math.max(1, change);
}

/** The first frame after `frame` at which the plan's leaves can differ from those at `frame` (at most the duration). */
export function planHoldsUntil(plan: GraphicPlan, frame: number, budget = PLAN_NODE_LIMIT): number {
  const count = counter(PLAN_NODE_LIMIT, budget, 'Graphic button sample exceeds its frame budget.');
  return Math.min(plan.root.duration, frame + framesUntilChange(plan, plan.root, frame, count));
}

/** The exposure lifetimes of every button leaf (or every leaf passing the filter) over the root timeline. */
export function compileButtonLifetimes(plan: GraphicPlan, filter?: (leaf: PlanLeaf) => boolean, budget = PLAN_NODE_LIMIT): ButtonLifetime[] {
  const count = counter(PLAN_NODE_LIMIT, budget, 'Graphic button lifetimes exceed their compilation budget.');
  const duration = plan.root.duration;
  const intervals = new Map<string, { layerId: string; path: string; spans: [number, number][] }>();
  let at = 0;
  while (at < duration) {
    const step = Math.min(framesUntilChange(plan, plan.root, at, count), duration - at);
    count(step);
    for (const leaf of walkPlan(plan, at, SAMPLE_LEAF_LIMIT, undefined, filter === undefined)) {
      if (filter ? !filter(leaf) : !leaf.button) continue;
      const token = rootButtonToken(leaf);
      let record = intervals.get(token);
      if (!record) {
        record = { layerId: leaf.layerId, path: leaf.shape.id, spans: [] };
        intervals.set(token, record);
      }
      const last = record.spans[record.spans.length - 1];
      if (last && last[1] === at) last[1] = at + step;
      else record.spans.push([at, at + step]);
    }
    at += step;
  }
  const lifetimes: ButtonLifetime[] = [];
  for (const [id, record] of intervals) {
    const spans = record.spans;
    if (spans.length > 1 && spans[0][0] === 0 && spans[spans.length - 1][1] === duration) {
      spans[spans.length - 1][1] += spans[0][1];
      spans.shift();
    }
    for (const [start, end] of spans) lifetimes.push({ id, layerId: record.layerId, path: record.path, start, end });
  }
  return lifetimes;
}

/** Lifetimes in force at a frame, a wrapped one also at the start of the next loop. */
export function activeLifetimesAt(lifetimes: readonly ButtonLifetime[], duration: number, frame: number): ButtonLifetime[] {
  return lifetimes.filter((lifetime) => (lifetime.start <= frame && frame < lifetime.end) || (lifetime.end > duration && frame < lifetime.end - duration));
}
