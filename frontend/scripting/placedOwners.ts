// The instances of scripted symbols a preview runs: scripted graphics and
// movie clips placed on the scene, named buttons with direct buttons, and the
// scripted symbols and named buttons inside named graphic parents, followed
// down through their parents' timelines. Capture names every route once;
// `shownOwners` finds the routes a frame shows, with the frames each instance
// has been shown for at its own level. Named buttons inside animated
// graphics may instead go by the exposure spans the drawing gives them: one
// owner per span, shown while its span is.
import { keyAtFrame } from '../document/project';
import type { ButtonStates, Layer, LayerKey, Shape, SymbolDefinition, SymbolPlayback } from '../document/records';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { graphicSymbolFrame, NESTING_LIMIT, playbackOf } from '../motion/symbolPlayback';
import { buttonStatesOf } from '../presentation/buttonSamplers';
import type { ButtonVisual } from './buttonPointer';
import {
  animatedButtonKey,
  buttonToken,
  childLayerEligible,
  exposureRoute,
  layerRoles,
  spanRoute,
  spanShownAt,
  childPathId,
  namedGraphicParent,
  nestedButtonKey,
  type AnimatedSpan,
  type PlacementTimeline,
} from './scriptPlacements';

export const OWNER_LIMIT = 100_000;

export type OwnerKind =
  | 'graphic'
  | 'movie'
  | 'button'
  | 'child-graphic'
  | 'child-movie'
  | 'child-button'
  | 'state-button'
  | 'state-movie'
  | 'movie-button'
  | 'animated-button'
  | 'deep-fixed-button';

export const MOVIE_ANCESTRY_LIMIT = 7;

export interface OwnerButton {
  frames: ButtonStates;
  token: string;
  visibilityKey?: string;
  movie: boolean;
  stateChild: boolean;
}

export interface PlacedOwner {
  key: string;
  kind: OwnerKind;
  layerId: string;
  /** The path id of the instance. */
  shapeId: string;
  symbolId: string;
  /** The scene frame where the route is first shown. */
  start: number;
  playback: SymbolPlayback;
  button?: OwnerButton;
}

export interface ShownOwner {
  owner: PlacedOwner;
  /** Frames the instance has been shown at its own level, or for a movie clip the ticks since its clock started. */
  elapsed: number;
  /** Movie clips: the key of the instance's clock and the tick it started. */
  clock?: { key: string; origin: number };
}

export interface ShownOptions {
  /** The visual of a button by its token; up when absent. */
  visualOf?: (token: string) => ButtonVisual;
  /** The tick shown, for movie clocks. */
  tick?: number;
  /** The start tick of a movie clock by its key (and the owner's key when the movie itself runs). */
  originOf?: (clockKey: string, ownerKey?: string) => number;
}

export interface OwnerCapture {
  owners: Map<string, PlacedOwner>;
  /**
   * The owners the scene frame shows, in drawing order, parents before their children; the content of a button's
   * states is that of the state it shows (up when no visual is given).
   */
  shownAt(frame: number, options?: ShownOptions): ShownOwner[];
  /** Movie clips with runnable content inside, whose clocks the checkpoint keeps. */
  movieScopes: ReadonlySet<string>;
  /**
   * Every named button inside an animated graphic, scripted or not, by its exposure route (scene layer, path id,
   * symbol and the key frames along the route), with its instance name.
   */
  animatedRoutes: ReadonlyMap<string, string>;
}

export const isMovieOwner = (owner: PlacedOwner) => owner.kind === 'movie' || owner.kind === 'child-movie' || owner.kind === 'state-movie';

interface OwnerRules {
  symbols: ReadonlyMap<string, SymbolDefinition>;
  /** A symbol whose own timeline has frame scripts. */
  scripted(symbol: SymbolDefinition): boolean;
  directButtons: boolean;
  /**
   * The exposure spans of buttons inside animated graphics. With them, such a button runs once per span, shown
   * while its span is (wrapping at the scene's end); without them, while the graphic rule shows its route.
   */
  animatedSpans?: readonly AnimatedSpan[];
}

/** One level of a route: the layer, the key in force and the shape's id at that level. */
type Step = [layerId: string, keyFrame: number, shapeId: string];

interface Level {
  route: Step[];
  path: string;
  /** The root's layer and the frame of its key. */
  root?: { layerId: string; keyFrame: number; shape: Shape; symbolId: string };
  /** Inside the state frame of a button. */
  inState?: boolean;
  /** Movie clips around this level. */
  movies: number;
  /** Inside graphics that are no named parents: only named buttons run here, animated when a graphic around plays. */
  buttonsOnly?: boolean;
  animated?: boolean;
}

const isButton = (symbol: SymbolDefinition) => symbol.buttonStates !== undefined;
const isMovie = (shape: Shape) => playbackOf(shape).mode === 'movie';

function sceneLayerEligible(timeline: PlacementTimeline, layer: Layer): boolean {
  const roles = layerRoles(timeline, layer);
  return layer.visible && roles.ordinary && !roles.masking;
}

function keyEnd(layer: Layer, key: LayerKey, duration: number): number {
  const next = layer.keys[layer.keys.indexOf(key) + 1];
  return next ? next.frame : duration;
}

type Found = (owner: PlacedOwner, elapsed: number, clock?: { key: string; origin: number }) => void;

export function captureOwners(timeline: PlacementTimeline & { duration: number }, rules: OwnerRules): OwnerCapture {
  const owners = new Map<string, PlacedOwner>();
  const movieScopes = new Set<string>();
  const stateContent = new Map<string, boolean>();
  /** Whether the up, over or down frame of a button shows a scripted movie clip or a named scripted button. */
  const showsScriptedStates = (button: SymbolDefinition): boolean => {
    let answer = stateContent.get(button.id);
    if (answer === undefined) {
      const frames = buttonStatesOf(button);
      const last = symbolDuration(button) - 1;
      answer = symbolLayers(button)
        .filter((layer) => layer.visible && layer.keys.length > 0)
        .some((layer) =>
          [frames.up, frames.over, frames.down].some((frame) =>
            keyAtFrame(layer, Math.min(frame, last)).shapes.some((shape) => {
              const inner = shape.kind === 'symbol' && shape.symbolId !== undefined ? rules.symbols.get(shape.symbolId) : undefined;
              return !!inner && rules.scripted(inner) && (isButton(inner) ? rules.directButtons && !!shape.instanceName : isMovie(shape));
            }),
          ),
        );
      stateContent.set(button.id, answer);
    }
    return answer;
  };
  /** The exposure spans handed in, by the route they expose. */
  const spansByRoute = new Map<string, AnimatedSpan[]>();
  for (const span of rules.animatedSpans ?? []) {
    const route = spanRoute(span);
    if (route === undefined) continue;
    const list = spansByRoute.get(route) ?? [];
    list.push(span);
    spansByRoute.set(route, list);
  }
  /** One owner per span of the animated buttons that have spans, and the spans of each such route owner. */
  const spanOwners: { owner: PlacedOwner; span: AnimatedSpan }[] = [];
  const spansOfOwner = new Map<string, AnimatedSpan[]>();
  const animatedRoutes = new Map<string, string>();
  /** The route each button token belongs to, and the route owner of each span owner. */
  const tokens = new Map<string, string>();
  const routeOfOwner = new Map<string, string>();
  const sceneLayers = timeline.layers.filter((layer) => sceneLayerEligible(timeline, layer));
  let counted = 0;

  /** The owner of one exposure span of an animated button: first shown where its span starts, hidden by the span's key. */
  const spanOwner = (owner: PlacedOwner, span: AnimatedSpan): PlacedOwner => {
    const key = JSON.stringify([...(JSON.parse(owner.key) as unknown[]), [span.start, span.end]]);
    const made: PlacedOwner = { ...owner, key, start: span.start, button: { ...owner.button!, visibilityKey: animatedButtonKey(span) } };
    if (!owners.has(key)) {
      routeOfOwner.set(key, owner.key);
      spanOwners.push({ owner: made, span });
    }
    return made;
  };

  const pathOf = (shape: Shape, layer: Layer, level: Level, depth: number) => (depth === 0 ? shape.id : childPathId(level.path, layer.id, shape.id));

  const ownerOf = (shape: Shape, symbol: SymbolDefinition, layer: Layer, key: LayerKey, level: Level, depth: number): PlacedOwner | undefined => {
    const route: Step[] = [...level.route, [layer.id, key.frame, shape.id]];
    const shapeId = pathOf(shape, layer, level, depth);
    let kind: OwnerKind;
    let exposure: string | undefined;
    if (level.buttonsOnly) {
      if (!isButton(symbol) || !rules.directButtons || !shape.instanceName) return undefined;
      if (level.animated && level.movies === 0) {
        exposure = exposureRoute(level.root!.layerId, shapeId, symbol.id, route.map((step) => step[1]));
        animatedRoutes.set(exposure, shape.instanceName);
      }
      if (!rules.scripted(symbol)) return undefined;
      kind = level.animated ? 'animated-button' : 'deep-fixed-button';
    } else if (isButton(symbol)) {
      if (!rules.directButtons || !shape.instanceName) return undefined;
      if (level.movies > 0) {
        if (!rules.scripted(symbol)) return undefined;
        kind = 'movie-button';
      } else if (level.inState) {
        if (!rules.scripted(symbol)) return undefined;
        kind = 'state-button';
      } else {
        if (!rules.scripted(symbol) && !showsScriptedStates(symbol)) return undefined;
        kind = depth === 0 ? 'button' : 'child-button';
      }
    } else if (!rules.scripted(symbol)) return undefined;
    else if (level.inState) {
      if (!isMovie(shape)) return undefined;
      kind = 'state-movie';
    } else if (isMovie(shape)) kind = depth === 0 ? 'movie' : 'child-movie';
    else kind = depth === 0 ? 'graphic' : 'child-graphic';
    const root = level.root ?? { layerId: layer.id, keyFrame: key.frame };
    const owner: PlacedOwner = { key: JSON.stringify([kind, symbol.id, route]), kind, layerId: root.layerId, shapeId, symbolId: symbol.id, start: root.keyFrame, playback: { ...playbackOf(shape) } };
    if (isButton(symbol)) {
      const token = buttonToken(root.layerId, root.keyFrame, shapeId, symbol.id, depth === 0 ? undefined : route.slice(1).map((step) => step[1]));
      owner.button = { frames: { ...buttonStatesOf(symbol) }, token, movie: level.movies > 0, stateChild: level.inState === true };
      // With exposure spans the button goes by the token the drawing gives it, which is the same for all its spans.
      const spans = exposure === undefined ? undefined : spansByRoute.get(exposure);
      if (spans) {
        owner.button.token = spans[0].id;
        spansOfOwner.set(owner.key, spans);
      }
      if (level.inState || level.movies > 0 || level.buttonsOnly) return owner;
      if (depth === 0) owner.button.visibilityKey = JSON.stringify([layer.id, key.frame, shape.id, symbol.id, shape.instanceName]);
      else if (depth === 1) {
        const parent = level.root!;
        owner.button.visibilityKey = nestedButtonKey(parent.layerId, parent.keyFrame, parent.shape, shapeId, shape);
      }
    }
    return owner;
  };

  /**
   * Walks the routes below a level. Capture (no frame) enters every key of every layer; a frame enters the key in
   * force at each level's local frame. `found` receives each owner with the frames its key has been shown.
   */
  const traverse = (layers: readonly Layer[], at: number | undefined, duration: number, level: Level, depth: number, found: Found, options: ShownOptions = {}) => {
    const tick = options.tick ?? 0;
    for (const layer of layers) {
      if (layer.keys.length === 0) continue;
      let keys: LayerKey[];
      if (at === undefined) keys = layer.keys;
      else {
        if (layer.keys[0].frame > at) continue;
        const key = keyAtFrame(layer, at);
        keys = at < keyEnd(layer, key, duration) ? [key] : [];
      }
      for (const key of keys) {
        const elapsed = at === undefined ? 0 : at - key.frame;
        for (const shape of key.shapes) {
          if (shape.kind !== 'symbol' || shape.symbolId === undefined) continue;
          const symbol = rules.symbols.get(shape.symbolId);
          if (!symbol) throw new Error('Missing symbol definition.');
          if (at === undefined && ++counted > OWNER_LIMIT) throw new Error('Nested symbol placement capture exceeds its budget.');
          if (depth >= NESTING_LIMIT) {
            if (!level.buttonsOnly) throw new Error(isButton(symbol) ? 'Nested Button script placement depth limit.' : 'Nested script symbol depth limit.');
            if (isButton(symbol) && shape.instanceName) throw new Error('Nested Button script depth or cycle limit.');
            continue;
          }
          const owner = ownerOf(shape, symbol, layer, key, level, depth);
          const next: Level = {
            route: [...level.route, [layer.id, key.frame, shape.id]],
            path: pathOf(shape, layer, level, depth),
            root: level.root ?? { layerId: layer.id, keyFrame: key.frame, shape, symbolId: symbol.id },
            movies: level.movies,
          };
          const movie = isMovie(shape) && !isButton(symbol);
          if (movie && level.buttonsOnly) continue;
          const clockKey = JSON.stringify(['clock', symbol.id, next.route]);
          if (movie && at !== undefined) {
            // A movie clip keeps its own clock: ticks since it started, whatever frame its parent shows.
            const origin = options.originOf?.(clockKey, owner?.key) ?? tick;
            const ticks = Math.max(0, tick - origin);
            if (owner) found(owner, ticks, { key: clockKey, origin });
            if (movieScopes.has(clockKey)) {
              const local = graphicSymbolFrame(symbolDuration(symbol), 'loop', playbackOf(shape).firstFrame, ticks);
              traverse(symbolLayers(symbol).filter(childLayerEligible), local, symbolDuration(symbol), { ...next, movies: next.movies + 1 }, depth + 1, found, options);
            }
            continue;
          }
          const spans = owner && spansOfOwner.get(owner.key);
          if (spans) {
            // Shown by its spans, not by the route: capture names one owner per span, a frame finds them afterwards.
            if (at === undefined) for (const span of spans) found(spanOwner(owner!, span), 0);
          } else if (owner) found(owner, elapsed);
          if (movie) {
            const before = owners.size;
            traverse(symbolLayers(symbol).filter(childLayerEligible), undefined, symbolDuration(symbol), { ...next, movies: next.movies + 1 }, depth + 1, found, options);
            if (owners.size > before) {
              if (next.movies + 1 > MOVIE_ANCESTRY_LIMIT) throw new Error('Nested Movie script depth limit.');
              movieScopes.add(clockKey);
            }
            continue;
          }
          if (owner?.button && !level.inState) {
            // The content of the button's up, over and down frames: every one at capture, the one shown at a frame.
            const frames = owner.button.frames;
            const stateFrames = at === undefined ? [...new Set([frames.up, frames.over, frames.down])] : [frames[options.visualOf?.(owner.button.token) ?? 'up']];
            const states = symbolLayers(symbol).filter((candidate) => candidate.visible);
            for (const stateFrame of stateFrames) {
              const inside: Level = { ...next, route: [...next.route, ['@state', stateFrame, '']], inState: true };
              traverse(states, Math.min(stateFrame, symbolDuration(symbol) - 1), symbolDuration(symbol), inside, depth + 1, (stateOwner, _elapsed, clock) => found(stateOwner, clock ? Math.max(0, tick - clock.origin) : 0, clock), options);
            }
          }
          if (level.inState || isButton(symbol)) continue;
          // Named parents show their scripted content; with direct buttons, other graphics show the named buttons inside them.
          const named = namedGraphicParent(shape, symbol) && !level.buttonsOnly;
          if (!named && !rules.directButtons) continue;
          const playback = playbackOf(shape);
          const length = symbolDuration(symbol);
          const local = at === undefined ? undefined : graphicSymbolFrame(length, playback.mode, playback.firstFrame, elapsed);
          const inner: Level = named ? next : { ...next, buttonsOnly: true, animated: level.animated === true || (length > 1 && playback.mode !== 'single') };
          traverse(symbolLayers(symbol).filter(childLayerEligible), local, length, inner, depth + 1, found, options);
        }
      }
    }
  };

  traverse(sceneLayers, undefined, timeline.duration, { route: [], path: '', movies: 0 }, 0, (owner) => {
    if (owners.has(owner.key)) return;
    if (owner.button) {
      // The spans of one animated button share its token; no other owner may hold it.
      const route = routeOfOwner.get(owner.key) ?? owner.key;
      const holder = tokens.get(owner.button.token);
      if (holder !== undefined && holder !== route) throw new Error('Duplicate nested Button exposure.');
      tokens.set(owner.button.token, route);
    }
    owners.set(owner.key, owner);
  });

  const shownAt = (frame: number, options: ShownOptions = {}): ShownOwner[] => {
    const shown: ShownOwner[] = [];
    traverse(
      sceneLayers,
      frame,
      timeline.duration,
      { route: [], path: '', movies: 0 },
      0,
      (owner, elapsed, clock) => {
        const captured = owners.get(owner.key);
        if (captured) shown.push(clock ? { owner: captured, elapsed, clock } : { owner: captured, elapsed });
      },
      options,
    );
    for (const { owner, span } of spanOwners) if (spanShownAt(span, timeline.duration, frame)) shown.push({ owner, elapsed: 0 });
    return shown;
  };

  return { owners, shownAt, movieScopes, animatedRoutes };
}
