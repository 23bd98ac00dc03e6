// Resolving a frame for presentation: buttons nested in buttons and buttons
// inside movie clips are routed to their state artwork and clocks, and the
// result is flattened into an immutable per-layer presentation.
import { contentWitness, matchesContent, type ContentWitness } from '../base/contentKeys';
import { adoptSnapshotList, cloneJson, freezeSnapshot, isRegisteredSnapshot, sameContent } from '../base/plainData';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { checkProject, createValidationMemo, type ValidationMemo } from '../document/validateProject';
import {
  bankShapes,
  createButtonSampler,
  createRootPlanShare,
  librarySamplers,
  lifetimeCycle,
  shownState,
  type ButtonEntry,
  type ButtonToken,
  type InstanceSample,
  type PresentationBank,
  type RootPlanShare,
} from './buttonSamplers';
import {
  createButtonLifetimeTracker,
  createButtonStateClocks,
  type ButtonStateTrees,
  lifetimeEntrySeconds,
  restartEntrySeconds,
  stateClockKey,
  type LifetimeLink,
  type LifetimeSignature,
  sameSignature,
} from './buttonClocks';
import { checkPresentationClockRecord, expandSymbolArtwork, frameLayerArtwork, NESTING_LIMIT, playbackOf, type PresentationClockRecord } from '../motion/symbolPlayback';

/**
 * Routing steps a frame may take beyond those its own root shapes allow: the
 * budget bounds documents whose nesting multiplies the work (buttons holding
 * buttons holding buttons), while a large document, whose root shapes the
 * root sampler already bounds, gets steps in proportion to them.
 */
const ROUTING_LIMIT = 100_000;
/** Routing steps allowed per root shape of the frame: the shape itself, and a button state's or movie frame's few shapes. */
const ROUTING_PER_ROOT_SHAPE = 4;
/** Expanded state movies kept per resolver before the cache starts afresh. */
const EXPANDED_LIMIT = 400_000;

/** The movie clocks of one button's shown state and when the button entered. */
export interface StateClocks {
  frames: PresentationClockRecord;
  origins: PresentationClockRecord;
  entrySeconds?: number;
}

export interface StateClockRequest {
  entry: ButtonEntry;
  /** A button of the root timeline (not nested in a button or a movie clip). */
  root: boolean;
  /** The entry time handed down by the button or movie clip that holds it. */
  inheritedEntrySeconds: number | undefined;
  /** Its lifetime and those of its ancestors; root lifetimes carry the frame as their position. */
  links: readonly LifetimeLink[];
  stateFrame: number;
}

export type StateClockProvider = (request: StateClockRequest) => StateClocks;

export interface ResolvedLayer {
  layerId: string;
  shapes: Shape[];
}

/** A frame ready to draw: deeply frozen, detached from every source. */
export interface ResolvedPresentation {
  readonly frame: number;
  readonly signature: string;
  readonly layers: readonly ResolvedLayer[];
  readonly buttons: readonly ButtonEntry[];
}

export interface PresentationView {
  readonly frame: number;
  readonly buttons: readonly ButtonEntry[];
  readonly signature: string;
  /** The clocks the provider answered, by token. */
  readonly stateClocks: Readonly<Record<ButtonToken, StateClocks>>;
  /** Per token its lifetime chain, for restart detection. */
  readonly lifetimeLinks: ReadonlyMap<ButtonToken, readonly LifetimeLink[]>;
  render(hover?: ButtonToken | null, pressed?: ButtonToken | null, bank?: PresentationBank, stateClocks?: Readonly<Record<ButtonToken, StateClocks>>): Project;
  presentation(bank: PresentationBank | undefined, stateClocks: Readonly<Record<ButtonToken, StateClocks>> | undefined): ResolvedPresentation;
}

type TreeNode =
  | { kind: 'shape'; shape: Shape; button?: { token: ButtonToken; shape: Shape } }
  /** Consecutive shapes drawn as they are (outside any button's state artwork). */
  | { kind: 'shapes'; shapes: Shape[] }
  /** A long run of a frozen list drawn as it is, by its bounds (copied only when flattened). */
  | { kind: 'range'; shapes: readonly Shape[]; from: number; to: number }
  | { kind: 'button'; entry: ButtonEntry; state: 'up' | 'over' | 'down'; children: TreeNode[] }
  | { kind: 'movie'; children: TreeNode[] };

interface WalkContext {
  layerId: string;
  /** Buttons of this level by the id of their bare instance. */
  buttons: ReadonlyMap<string, ButtonEntry>;
  /** Per button token: its lifetime chain and the entry time to hand to its state clocks. */
  links: ReadonlyMap<ButtonToken, readonly LifetimeLink[]>;
  entrySeconds: ReadonlyMap<ButtonToken, number | undefined>;
  /** The button whose state artwork this is, with its clock records. */
  state?: { token: ButtonToken; frame: number; shape: Shape; clocks: StateClocks };
  root: boolean;
}

// Shared by the levels that hold no buttons; never written.
const noButtons: ReadonlyMap<string, ButtonEntry> = new Map();
const noLinks: Map<ButtonToken, readonly LifetimeLink[]> = new Map();
const noEntries: Map<ButtonToken, number | undefined> = new Map();

function bareBank(buttons: readonly ButtonEntry[]): Map<ButtonToken, Shape[]> {
  return new Map(buttons.map((entry) => [entry.token, [entry.shape]]));
}

function sameStateClocks(a: Readonly<Record<string, StateClocks>> | undefined, b: Readonly<Record<string, StateClocks>>): boolean {
  const left = a ?? {};
  const keys = Object.keys(b).sort();
  const otherKeys = Object.keys(left).sort();
  if (JSON.stringify(keys) !== JSON.stringify(otherKeys)) return false;
  return keys.every((key) => JSON.stringify(left[key]) === JSON.stringify(b[key]));
}

function copyBank(bank: PresentationBank | undefined): Map<ButtonToken, Shape[]> {
  const out = new Map<ButtonToken, Shape[]>();
  if (bank === undefined) return out;
  const entries = bank instanceof Map ? [...bank.entries()] : Object.entries(bank);
  for (const [key, shapes] of entries) {
    if (typeof key !== 'string') throw new Error('Invalid presentation bank key.');
    out.set(key, cloneJson([...(shapes as readonly Shape[])]));
  }
  return out;
}

/** A deep copy of plain data that shares the frozen snapshots inside it, which can no longer change. */
function detach<T>(value: T): T {
  if (typeof value !== 'object' || value === null || isRegisteredSnapshot(value)) return value;
  if (Array.isArray(value)) return value.map(detach) as T;
  const copy: Record<string, unknown> = {};
  for (const [key, field] of Object.entries(value)) copy[key] = detach(field);
  return copy as T;
}

function bankStamp(bank: PresentationBank | undefined): string {
  if (bank === undefined) return '';
  const entries = bank instanceof Map ? [...bank.entries()] : Object.entries(bank);
  return JSON.stringify(entries);
}

/**
 * The frozen shape lists each layer's last presentations held, the latest
 * first: a presentation whose layer holds the very same shapes as one of them
 * takes that list over, with its remembered keys (a looping movie clip shows
 * the same artwork again every few frames), and one whose layer differs from
 * the latest in a few shapes gets a list made from it, which costs only the
 * shapes that changed. Freezing a new long list costs some engines a step
 * per item, where taking a kept one over costs none.
 */
export type PresentedLists = Map<string, readonly (readonly Shape[])[]>;

/** Lists kept per layer: enough for the clips of a few frames' loop to meet their earlier artwork. */
const KEPT_LISTS = 8;

/** Whether `list` holds the items of `shapes` in order; the `first` positions are compared before the others. */
function holdsSameItems(list: readonly Shape[], shapes: readonly Shape[], first: readonly number[]): boolean {
  if (list.length !== shapes.length) return false;
  for (const index of first) if (list[index] !== shapes[index]) return false;
  for (let index = 0; index < shapes.length; index += 1) if (list[index] !== shapes[index]) return false;
  return true;
}

/**
 * The frozen list of a layer's shapes: a kept list when it holds the very
 * same shapes in the same order, else `shapes` itself (the caller's own
 * list, which it hands over) frozen and related to the latest kept list.
 */
function presentedList(lists: PresentedLists, layerId: string, shapes: Shape[]): Shape[] {
  const [latest, ...earlier] = lists.get(layerId) ?? [];
  if (latest !== undefined && earlier.length > 0) {
    // Where the shapes differ from the latest list is where earlier lists are most likely to differ too.
    const changed: number[] = [];
    if (latest.length === shapes.length) for (let index = 0; index < shapes.length; index += 1) if (latest[index] !== shapes[index]) changed.push(index);
    if (changed.length > 0 || latest.length !== shapes.length) for (const list of earlier) if (holdsSameItems(list, shapes, changed)) return list as Shape[];
  }
  return adoptSnapshotList(shapes, latest) as Shape[];
}

/** The kept lists after a presentation: each layer's presented list first, then its earlier ones. */
function keepPresentedLists(lists: PresentedLists, layers: readonly ResolvedLayer[]): void {
  const kept = new Map(layers.map((layer) => [layer.layerId, [layer.shapes, ...(lists.get(layer.layerId) ?? []).filter((list) => list !== layer.shapes)].slice(0, KEPT_LISTS)]));
  lists.clear();
  for (const [layerId, recent] of kept) lists.set(layerId, recent);
}

/** Positions of the symbol instances in frozen shape lists. */
const symbolsInLists = new WeakMap<readonly Shape[], readonly number[]>();

/** The positions of the symbol instances in a frozen shape list, found once per list. */
function symbolPositions(shapes: readonly Shape[]): readonly number[] {
  let known = symbolsInLists.get(shapes);
  if (!known) {
    const found: number[] = [];
    for (let index = 0; index < shapes.length; index += 1) if (shapes[index].kind === 'symbol') found.push(index);
    symbolsInLists.set(shapes, (known = found));
  }
  return known;
}

/** Runs shorter than this are copied item by item. */
const SHORT_RUN = 64;

/**
 * A copy of `list` from `from` to `to`. A long run of a frozen list is copied
 * by concatenating the whole list onto an empty one, which engines do at once
 * (spreading a frozen list goes item by item in the desktop's engine), and
 * slicing the copy: slicing a frozen list itself goes item by item through
 * the engine's slow path.
 */
function copyRange(list: readonly Shape[], from: number, to: number): Shape[] {
  if (to - from < SHORT_RUN) {
    const out: Shape[] = [];
    for (let index = from; index < to; index += 1) out.push(list[index]);
    return out;
  }
  const whole = ([] as Shape[]).concat(list);
  return from === 0 && to === list.length ? whole : whole.slice(from, to);
}

/** A resolver of one project; every sample is one view of one frame. */
export function resolvePresentation(
  project: Project,
  options: { layerPresentation?: boolean; memo?: ValidationMemo; share?: RootPlanShare; lists?: PresentedLists } = {},
): {
  sample(frame: number, frames: PresentationClockRecord, origins: PresentationClockRecord, hover?: ButtonToken | null, pressed?: ButtonToken | null, provider?: StateClockProvider): PresentationView;
} {
  const layerPresentation = options.layerPresentation === true;
  // Compared by content key: a frozen document remembers its key, so each check is one identity test.
  let stamp: ContentWitness | undefined;
  if (layerPresentation) {
    checkProject(project, options.memo);
    stamp = contentWitness(project);
  }
  const roots = createButtonSampler(project, options.share);
  const { parents, movies } = librarySamplers(project, options.share);
  const definitions = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  // Root samples with every button bare, and movies held in button states
  // expanded by their state's clock record: kept so that playing frames meet
  // the same shapes.
  const bare = new WeakMap<ReturnType<typeof roots.sample>, Project>();
  const bareStates = new WeakMap<InstanceSample, Shape[]>();
  const bareState = (sample: InstanceSample): Shape[] => {
    let shapes = bareStates.get(sample);
    if (!shapes) bareStates.set(sample, (shapes = sample.render(null, null, bareBank(sample.buttons))));
    return shapes;
  };
  let expanded = new WeakMap<Shape, Map<string, Shape[]>>();
  let expandedCount = 0;
  const expandHeld = (shape: Shape, owner: Shape, record: PresentationClockRecord): Shape[] => {
    const key = JSON.stringify([owner.id, record]);
    let byFrame = expanded.get(shape);
    const known = byFrame?.get(key);
    if (known) return known;
    if (expandedCount >= EXPANDED_LIMIT) {
      expanded = new WeakMap();
      byFrame = undefined;
      expandedCount = 0;
    }
    if (!byFrame) expanded.set(shape, (byFrame = new Map()));
    // Frozen: every frame that meets the same clock record draws these same shapes.
    const shapes = expandSymbolArtwork(project, [shape], 0, (instance) => record[stateClockKey(owner, instance)] ?? 0).map(freezeSnapshot);
    byFrame.set(key, shapes);
    expandedCount += 1;
    return shapes;
  };
  // The routed nodes of movie frames that route nothing, by the frame's drawn shapes and the button
  // whose state holds them ('' outside buttons): every loop of a movie meets the same frames.
  let stillMovies = new WeakMap<readonly Shape[], Map<ButtonToken, { owner: Shape | undefined; children: TreeNode[] }>>();
  let stillCount = 0;
  const keepStillMovie = (drawn: readonly Shape[], token: ButtonToken, owner: Shape | undefined, children: TreeNode[]) => {
    if (stillCount >= EXPANDED_LIMIT) {
      stillMovies = new WeakMap();
      stillCount = 0;
    }
    let byOwner = stillMovies.get(drawn);
    if (!byOwner) stillMovies.set(drawn, (byOwner = new Map()));
    byOwner.set(token, { owner, children });
    stillCount += 1;
  };
  let sampling = false;

  const definitionOf = (shape: Shape): SymbolDefinition | undefined => (shape.symbolId === undefined ? undefined : definitions.get(shape.symbolId));

  return {
    sample(frame, frames, origins, hover = null, pressed = null, provider) {
      if (sampling) throw new Error('Resolved discovery cannot reenter.');
      sampling = true;
      try {
        if (layerPresentation && !matchesContent(project, stamp as ContentWitness)) throw new Error('Presentation source changed. Recreate this view.');
        if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Choose an exact presentation frame.');
        checkPresentationClockRecord(frames);
        checkPresentationClockRecord(origins, true);
        const clockStamp = layerPresentation ? JSON.stringify([frames, origins]) : '';
        const root = roots.sample(frame);
        let rendered = bare.get(root);
        if (!rendered) bare.set(root, (rendered = root.render(hover, pressed, bareBank(root.buttons))));
        const buttons: ButtonEntry[] = [];
        const stateClocks: Record<ButtonToken, StateClocks> = {};
        const lifetimeLinks = new Map<ButtonToken, readonly LifetimeLink[]>();
        let work = 0;
        let rootShapes = 0;
        for (const layer of rendered.layers) rootShapes += layer.keys[0].shapes.length;
        const workLimit = ROUTING_LIMIT + ROUTING_PER_ROOT_SHAPE * rootShapes;

        const walk = (shapes: readonly Shape[], depth: number, context: WalkContext): TreeNode[] => {
          if (depth > NESTING_LIMIT) throw new Error('Movie button routing depth exceeded.');
          const nodes: TreeNode[] = [];
          /** Adds shapes drawn as they are: a long run by its bounds, a short one to the last run of such shapes. */
          const drawnAsIs = (from: number, to: number) => {
            if (to <= from) return;
            work += to - from;
            if (work > workLimit) throw new Error('Movie button routing work budget exceeded.');
            const last = nodes[nodes.length - 1];
            if (to - from >= SHORT_RUN) nodes.push({ kind: 'range', shapes, from, to });
            else if (last?.kind === 'shapes') for (let index = from; index < to; index += 1) last.shapes.push(shapes[index]);
            else nodes.push({ kind: 'shapes', shapes: copyRange(shapes, from, to) });
          };
          const step = (shape: Shape): void => {
            work += 1;
            if (work > workLimit) throw new Error('Movie button routing work budget exceeded.');
            const entry = shape.kind === 'symbol' ? context.buttons.get(shape.id) : undefined;
            if (entry) {
              buttons.push(entry);
              const links = context.links.get(entry.token) ?? [];
              lifetimeLinks.set(entry.token, links);
              const state = shownState(entry.token, hover, pressed);
              const stateSample = parents.sample(entry, state);
              let clocks: StateClocks = { frames: {}, origins: {} };
              if (provider) {
                clocks = provider({ entry, root: context.root && depth === 0, inheritedEntrySeconds: context.entrySeconds.get(entry.token), links, stateFrame: stateSample.frame });
                stateClocks[entry.token] = clocks;
              }
              const nested = stateSample.buttons.length > 0;
              const childLinks = nested ? new Map<ButtonToken, readonly LifetimeLink[]>() : noLinks;
              const childEntry = nested ? new Map<ButtonToken, number | undefined>() : noEntries;
              for (const child of stateSample.buttons) {
                const own = links[0] ?? { id: entry.token, start: entry.start, end: entry.end, duration: project.duration, position: frame, root: true };
                childLinks.set(child.token, [{ ...own, id: child.token }, ...links]);
                childEntry.set(child.token, clocks.entrySeconds);
              }
              const children = walk(bareState(stateSample), depth + 1, {
                layerId: context.layerId,
                buttons: stateSample.buttons.length === 0 ? noButtons : new Map(stateSample.buttons.map((child) => [child.shape.id, child])),
                links: childLinks,
                entrySeconds: childEntry,
                state: { token: entry.token, frame: stateSample.frame, shape: entry.shape, clocks },
                root: false,
              });
              nodes.push({ kind: 'button', entry, state, children });
              return;
            }
            const definition = shape.kind === 'symbol' ? definitionOf(shape) : undefined;
            if (definition && definition.buttonStates === undefined && playbackOf(shape).mode === 'movie') {
              const key = context.state ? stateClockKey(context.state.shape, shape) : `${context.layerId}/${shape.id}/${shape.symbolId}`;
              const frameRecord = context.state ? context.state.clocks.frames : frames;
              const originRecord = context.state ? context.state.clocks.origins : origins;
              if (Object.prototype.hasOwnProperty.call(frameRecord, key) && Object.prototype.hasOwnProperty.call(originRecord, key)) {
                const elapsed = frameRecord[key];
                const origin = originRecord[key];
                const movie = movies.sample(shape, context.layerId, elapsed, key);
                const ownerLinks = context.state ? (context.links.get(context.state.token) ?? lifetimeLinks.get(context.state.token) ?? []) : [];
                const nested = movie.buttons.length > 0;
                const renamed: ButtonEntry[] = [];
                const links = nested ? new Map<ButtonToken, readonly LifetimeLink[]>() : noLinks;
                const entered = nested ? new Map<ButtonToken, number | undefined>() : noEntries;
                for (const inner of movie.buttons) {
                  const lifetime = movie.lifetimes.get(inner.token)!;
                  const token = context.state ? JSON.stringify(['state-movie', context.state.token, context.state.frame, inner.token]) : inner.token;
                  const renamedEntry = { ...inner, token };
                  renamed.push(renamedEntry);
                  links.set(token, [{ id: lifetime.identity, start: lifetime.start, end: lifetime.end, duration: lifetime.duration, position: lifetime.position }, ...ownerLinks]);
                  entered.set(token, lifetimeEntrySeconds(lifetime.start, lifetime.end, lifetime.duration, lifetime.firstFrame, elapsed, origin, project.fps));
                }
                const drawn = bareState(movie);
                // A frame that routes nothing (no buttons, no symbol instances) walks to the same nodes every time it is met.
                const still = !nested && symbolPositions(drawn).length === 0;
                const known = still ? stillMovies.get(drawn)?.get(context.state?.token ?? '') : undefined;
                if (known && known.owner === context.state?.shape) {
                  nodes.push({ kind: 'movie', children: known.children });
                  return;
                }
                const children = walk(drawn, depth + 1, {
                  layerId: context.layerId,
                  buttons: nested ? new Map(renamed.map((inner) => [inner.shape.id, inner])) : noButtons,
                  links,
                  entrySeconds: entered,
                  state: context.state,
                  root: false,
                });
                if (still) keepStillMovie(drawn, context.state?.token ?? '', context.state?.shape, children);
                nodes.push({ kind: 'movie', children });
                return;
              }
            }
            if (context.state) {
              nodes.push({ kind: 'shape', shape, button: { token: context.state.token, shape: context.state.shape } });
              return;
            }
            const last = nodes[nodes.length - 1];
            if (last?.kind === 'shapes') last.shapes.push(shape);
            else nodes.push({ kind: 'shapes', shapes: [shape] });
          };
          if (context.state === undefined && isRegisteredSnapshot(shapes)) {
            // Outside a button's state only symbol instances are routed; the shapes between them are drawn as they are.
            let from = 0;
            for (const at of symbolPositions(shapes)) {
              drawnAsIs(from, at);
              step(shapes[at]);
              from = at + 1;
            }
            drawnAsIs(from, shapes.length);
          } else for (const shape of shapes) step(shape);
          return nodes;
        };

        const rootLinks = new Map<ButtonToken, readonly LifetimeLink[]>(
          root.buttons.map((entry) => [entry.token, [{ id: entry.token, start: entry.start, end: entry.end, duration: project.duration, position: frame, root: true }]]),
        );
        const tree = rendered.layers.map((layer) => ({
          layerId: layer.id,
          nodes: walk(layer.keys[0].shapes, 0, {
            layerId: layer.id,
            buttons: new Map(root.buttons.filter((entry) => entry.layerId === layer.id).map((entry) => [entry.shape.id, entry])),
            links: rootLinks,
            entrySeconds: new Map(),
            root: true,
          }),
        }));
        let signatureText: string | undefined;
        const signatureOf = () => (signatureText ??= JSON.stringify([hover, pressed, frames, stateClocks]));
        let presented = false;

        /** A new list of the nodes' shapes in order: every call answers a list of its own. */
        const flatten = (nodes: readonly TreeNode[], renderHover: ButtonToken | null, renderPressed: ButtonToken | null, bank: PresentationBank | undefined, clocks: Readonly<Record<ButtonToken, StateClocks>>): Shape[] => {
          let out: Shape[] = [];
          /** Appends a list that is not this call's own (a run of the walk, a bank's or pose's shapes). */
          const append = (shapes: readonly Shape[]) => {
            // The first long one is copied whole.
            if (out.length === 0 && shapes.length >= SHORT_RUN) out = [...shapes];
            else for (let index = 0; index < shapes.length; index += 1) out.push(shapes[index]);
          };
          /** Appends a nested call's list, which the first one is. */
          const take = (shapes: Shape[]) => {
            if (out.length === 0) out = shapes;
            else for (let index = 0; index < shapes.length; index += 1) out.push(shapes[index]);
          };
          for (const node of nodes) {
            if (node.kind === 'shapes') append(node.shapes);
            else if (node.kind === 'range') {
              if (out.length === 0) out = copyRange(node.shapes, node.from, node.to);
              else for (let index = node.from; index < node.to; index += 1) out.push(node.shapes[index]);
            } else if (node.kind === 'movie') take(flatten(node.children, renderHover, renderPressed, bank, clocks));
            else if (node.kind === 'button') {
              const override = bankShapes(bank, node.entry.token);
              const state = shownState(node.entry.token, renderHover, renderPressed);
              if (override) append(override);
              else if (state === node.state) take(flatten(node.children, renderHover, renderPressed, bank, clocks));
              else append(node.entry.poses[state]);
            } else if (node.button && node.shape.kind === 'symbol') {
              const record = clocks[node.button.token]?.frames ?? {};
              const owner = node.button.shape;
              append(expandHeld(node.shape, owner, record));
            } else {
              out.push(node.shape);
            }
          }
          return out;
        };

        const render: PresentationView['render'] = (renderHover = hover, renderPressed = pressed, bank, clocks = stateClocks) => {
          const shapes = new Map(tree.map((layer) => [layer.layerId, flatten(layer.nodes, renderHover, renderPressed, bank, clocks)]));
          return { ...rendered, layers: rendered.layers.map((layer) => ({ ...layer, keys: [{ frame: 0, shapes: shapes.get(layer.id) ?? [] }] })) };
        };

        return {
          frame,
          buttons,
          get signature() {
            return signatureOf();
          },
          stateClocks,
          lifetimeLinks,
          render,
          presentation(bank, clocks) {
            if (!layerPresentation) throw new Error('Enable layerPresentation when creating this view.');
            if (presented) throw new Error('Sample a fresh resolved presentation.');
            presented = true;
            if (!matchesContent(project, stamp as ContentWitness) || JSON.stringify([frames, origins]) !== clockStamp) {
              throw new Error('Resolved presentation source or clocks changed. Sample a fresh view.');
            }
            const before = bankStamp(bank);
            const copied = copyBank(bank);
            if (bankStamp(bank) !== before) throw new Error('Presentation bank changed while being captured.');
            if (!sameStateClocks(clocks, stateClocks)) throw new Error('Presentation state clocks must match this complete discovery.');
            const drawn = render(hover, pressed, copied, stateClocks);
            // Only a frozen document's presentations hold nothing but frozen records and the resolver's own copies.
            const lists = isRegisteredSnapshot(project) ? options.lists : undefined;
            // The layers' lists are frozen (their shapes are this resolver's own placed copies), so
            // the detached copy below takes each over. The drawn lists are this
            // call's own: a layer without symbol instances hands its list over instead of a copy.
            const layers = frameLayerArtwork(drawn, frame, frames, true).map((layer) => ({
              layerId: layer.layerId,
              shapes: lists ? presentedList(lists, layer.layerId, layer.shapes) : layer.shapes,
            }));
            const layerIds = new Set(layers.map((layer) => layer.layerId));
            const tokens = new Set(buttons.map((entry) => entry.token));
            if (layerIds.size !== layers.length || tokens.size !== buttons.length) throw new Error('Resolved layer/button ownership is ambiguous.');
            const result: ResolvedPresentation = { frame, signature: signatureOf(), layers, buttons };
            const detached = freezeSnapshot(detach(result));
            // The copy takes over the frozen shape lists: the two are compared down to those, not shape by shape.
            if (!sameContent(result, detached)) throw new Error('Resolved presentation changed while being detached.');
            if (lists) keepPresentedLists(lists, detached.layers);
            return detached;
          },
        };
      } finally {
        sampling = false;
      }
    },
  };
}

export interface PresentationSample {
  project: Project;
  snapshot: PresentationView;
  /** Each button's state artwork, made when first read. */
  readonly artwork: Map<ButtonToken, Shape[]> | undefined;
  stateFrames: Map<ButtonToken, PresentationClockRecord>;
  /** Buttons whose lifetime restarted or that vanished at this sample. */
  restarted: ButtonToken[];
}

/**
 * The pointer state of an interactive presentation: the hovered and shown
 * pressed buttons, and the time root buttons entering now are born at (null
 * while the timeline is paused: root buttons then keep their inherited entry).
 */
export interface PresentationPointer {
  hover: ButtonToken | null;
  pressed: ButtonToken | null;
  entrySeconds: number | null;
}

/**
 * Samples frames with every button's state movies on their own clocks.
 * Without a pointer every button shows Up; with one, the hovered and pressed
 * buttons show Over and Down.
 */
export function createPresentationSampler(project: Project, layerPresentation = false, stateTrees?: ButtonStateTrees): {
  sample(
    frame: number,
    position: number,
    seconds: number,
    frames: PresentationClockRecord,
    origins: PresentationClockRecord,
    frameProject?: Project,
    pointer?: PresentationPointer,
  ): PresentationSample;
} {
  /** The frame documents of one play share most keys and the library: each is checked and compiled once. */
  const memo = createValidationMemo();
  const share = createRootPlanShare();
  const lists: PresentedLists = new Map();
  const resolver = resolvePresentation(project, { layerPresentation, share, lists });
  const stateClocks = createButtonStateClocks(stateTrees);
  const tracker = createButtonLifetimeTracker();
  let cycles = new Map<ButtonToken, LifetimeSignature>();
  let entered = new Map<ButtonToken, number | undefined>();
  let lastPosition: number | undefined;
  let framed: { project: Project; resolver: ReturnType<typeof resolvePresentation> } | undefined;
  return {
    sample(frame, position, seconds, frames, origins, frameProject, pointer) {
      const hover = pointer?.hover ?? null;
      const pressed = pointer?.pressed ?? null;
      const entryAt = pointer === undefined ? seconds : pointer.entrySeconds;
      const p = Math.floor(position);
      if (lastPosition !== undefined && p < lastPosition) {
        stateClocks.reset();
        tracker.reset();
        cycles = new Map();
        entered = new Map();
        lastPosition = undefined;
      }
      const restartedNow = new Set<ButtonToken>();
      const nextCycles = new Map<ButtonToken, LifetimeSignature>();
      const atPosition = (links: readonly LifetimeLink[]) => links.map((link) => (link.root ? { ...link, position: p } : link));
      const provider: StateClockProvider = (request) => {
        const { token } = request.entry;
        const links = atPosition(request.links);
        const cycle: LifetimeSignature = [];
        for (const link of links) cycle.push(link.id, lifetimeCycle(link.start, link.end, link.duration, link.position));
        nextCycles.set(token, cycle);
        const before = cycles.get(token);
        if (before && !sameSignature(before, cycle)) {
          stateClocks.invalidate([token]);
          restartedNow.add(token);
        }
        let entry: number | undefined;
        if (request.root) {
          const own = links[0];
          entry = own && entryAt !== null ? restartEntrySeconds(own.start, own.end, project.duration, lastPosition, p, entryAt, project.fps) : undefined;
          if (entry !== undefined && stateClocks.entrySeconds(token) !== undefined && !restartedNow.has(token)) {
            stateClocks.invalidate([token]);
            restartedNow.add(token);
          }
        } else entry = request.inheritedEntrySeconds;
        if (entry !== undefined || !entered.has(token)) entered.set(token, entry);
        const sampled = stateClocks.sampleOne(project, request.entry, hover, pressed, seconds, () => entered.get(token));
        return { frames: sampled.frames, origins: sampled.origins, entrySeconds: stateClocks.entrySeconds(token) };
      };
      const discovery = resolver.sample(frame, frames, origins, hover, pressed, provider);
      const restarted = tracker.sample(
        discovery.buttons.map((entry) => ({ token: entry.token, links: atPosition(discovery.lifetimeLinks.get(entry.token) ?? []) })),
        project.duration,
        p,
      );
      const lateRestarts = restarted.filter((token) => !restartedNow.has(token));
      stateClocks.invalidate(lateRestarts);
      const all = stateClocks.sample(project, discovery.buttons, hover, pressed, seconds, true, (token) => entered.get(token));
      const known = new Set(discovery.buttons.map((entry) => entry.token));
      for (const token of [...entered.keys()]) if (!known.has(token)) entered.delete(token);
      cycles = nextCycles;
      lastPosition = p;
      const fixed: StateClockProvider = (request) => ({
        frames: all.stateFrames.get(request.entry.token) ?? {},
        origins: all.stateOrigins.get(request.entry.token) ?? {},
        entrySeconds: stateClocks.entrySeconds(request.entry.token),
      });
      // Without restarts found after discovery, its clocks are the ones sampled for every button.
      if ((!frameProject || frameProject === project) && lateRestarts.length === 0) {
        return {
          project,
          snapshot: discovery,
          get artwork() {
            return all.artwork;
          },
          stateFrames: all.stateFrames,
          restarted,
        };
      }
      let target = resolver;
      if (frameProject && frameProject !== project) {
        if (framed?.project !== frameProject) framed = { project: frameProject, resolver: resolvePresentation(frameProject, { layerPresentation, memo, share, lists }) };
        target = framed.resolver;
      }
      const snapshot = target.sample(frame, frames, origins, hover, pressed, fixed);
      return {
        project: frameProject ?? project,
        snapshot,
        get artwork() {
          return frameProject ? undefined : all.artwork;
        },
        stateFrames: all.stateFrames,
        restarted,
      };
    },
  };
}
