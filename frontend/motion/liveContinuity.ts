// Continuity admissions of live motion spans that carry symbol instances: a
// graphic keeps its clock across the span, a movie clip keeps its authored
// offset, and nested movie clips keep the lifetimes of their clocks. They only
// prove or refuse; nothing they are given is changed.
import { assertLiveData, assertPlainData, cloneJson, contentStamp } from '../base/plainData';
import { checkGroupedGraphics, checkGroupedMovieClip } from '../document/liveSpans';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolDuration, symbolShapeLists } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { compileMovieTree, type MovieTree } from './movieClock';
import { graphicSymbolFrame } from './symbolPlayback';
import { solveRigidGroups } from './rigidGroups';

const DEPTH_LIMIT = 8;
const SHAPE_BUDGET = 100_000;

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

function playsMovie(shape: Shape): boolean {
  return shape.symbolPlayback?.mode === 'movie';
}

function isFrameOffset(value: unknown): boolean {
  return Number.isSafeInteger(value) && (value as number) >= 0 && (value as number) <= 9_999;
}

/** Absent, or "loop", "once" or "single" from a frame 0 to 9,999, with a keyframe cut only true. */
function isGraphicPlayback(shape: Shape): boolean {
  const playback = shape.symbolPlayback;
  if (playback === undefined) return true;
  return (
    (playback.mode === 'loop' || playback.mode === 'once' || playback.mode === 'single') &&
    isFrameOffset(playback.firstFrame) &&
    (playback.keyframeCut === undefined || playback.keyframeCut === true)
  );
}

interface Endpoints {
  layer: Layer;
  start: Shape[];
  end: Shape[];
}

function endpointsOf(document: Project, layerId: string, span: LiveMotionSpan, missing: string, unmatched: string): Endpoints {
  const layer = document.layers.find((candidate) => candidate.id === layerId);
  if (!layer) throw new Error(missing);
  const start = layer.keys.find((key) => key.frame === span.start);
  const end = layer.keys.find((key) => key.frame === span.end);
  if (!start || !end || start.shapes.length !== end.shapes.length) throw new Error(unmatched);
  return { layer, start: start.shapes, end: end.shapes };
}

interface GraphMessages {
  cycle: string;
  depth: string;
  missing: string;
  duration: string;
  budget: string;
}

/**
 * Walks definition graphs depth first with memoised depths, a path limit of 8
 * definitions and one visit budget for all walks of an admission. `nested`
 * checks every instance met inside a definition.
 */
function graphWalker(
  library: readonly SymbolDefinition[],
  messages: GraphMessages,
  nested: (shape: Shape) => void,
): (symbolId: string) => void {
  const definitions = new Map(library.map((symbol) => [symbol.id, symbol]));
  const depths = new Map<string, number>();
  let visits = 0;
  const walk = (id: string, path: readonly string[]): number => {
    if (path.includes(id) || path.length >= DEPTH_LIMIT) throw new Error(messages.cycle);
    const known = depths.get(id);
    if (known !== undefined) {
      if (path.length + known > DEPTH_LIMIT) throw new Error(messages.depth);
      return known;
    }
    const definition = definitions.get(id);
    if (!definition || definition.buttonStates !== undefined) throw new Error(messages.missing);
    const duration = definition.timeline ? (definition.timeline.duration as unknown) : 1;
    if (!Number.isSafeInteger(duration) || (duration as number) < 1 || (duration as number) > 10_000) throw new Error(messages.duration);
    let deepest = 0;
    for (const shapes of symbolShapeLists(definition)) {
      for (const shape of shapes) {
        visits += 1;
        if (visits > SHAPE_BUDGET) throw new Error(messages.budget);
        if (!isInstance(shape)) continue;
        nested(shape);
        deepest = Math.max(deepest, walk(shape.symbolId as string, [...path, id]));
      }
    }
    depths.set(id, deepest + 1);
    return deepest + 1;
  };
  return (symbolId) => void walk(symbolId, []);
}

/** Definition ids must be distinct and all definitions together hold at most 100,000 shapes. */
function checkLibrary(library: readonly SymbolDefinition[], distinct: string, budget: string): void {
  const ids = new Set<string>();
  let shapes = 0;
  for (const symbol of library) {
    if (ids.has(symbol.id)) throw new Error(distinct);
    ids.add(symbol.id);
    for (const list of symbolShapeLists(symbol)) shapes += list.length;
    if (shapes > SHAPE_BUDGET) throw new Error(budget);
  }
}

function sameGroups(a: Shape, b: Shape): boolean {
  return JSON.stringify(a.groups ?? null) === JSON.stringify(b.groups ?? null);
}

/** Graphic symbols of the two end keys continue across the span ("graphics" continuity). */
export function admitLiveGraphics(document: Project, layerId: string, span: LiveMotionSpan): void {
  assertLiveData(document);
  assertLiveData(span);
  const { start, end } = endpointsOf(document, layerId, span, 'Live graphic layer is missing.', 'Live graphics require matching authored endpoints.');
  const rigid = span.rotation?.rigidGroups === true;
  checkGroupedGraphics(start, end, span);
  if (rigid && span.rotation?.savedGroupPivots === true) solveRigidGroups(start, end, span.rotation);
  const library = document.symbols ?? [];
  checkLibrary(library, 'Live graphic symbol identities must be distinct.', 'Live graphic library exceeds the existing artwork budget.');
  const membersMovies = span.nestedGraphicMovies === 'members-and-descendants';
  const walk = graphWalker(
    library,
    {
      cycle: 'Live graphic graph cycle or depth limit.',
      depth: 'Live graphic graph depth limit.',
      missing: 'Live graphics require existing non-button definitions.',
      duration: 'Invalid live graphic duration.',
      budget: 'Live graphic graph exceeds the existing artwork budget.',
    },
    (shape) => {
      if (playsMovie(shape)) {
        if (span.nestedGraphicMovies === undefined) throw new Error('Live graphics exclude movie playback.');
        if (!isFrameOffset(shape.symbolPlayback?.firstFrame)) throw new Error('Invalid nested movie frame offset.');
      } else if (!isGraphicPlayback(shape)) {
        throw new Error('Live graphics exclude movie playback.');
      }
    },
  );
  for (const shape of [...start, ...end]) {
    if (!isInstance(shape)) continue;
    if (!(playsMovie(shape) && membersMovies) && !isGraphicPlayback(shape)) throw new Error('Live graphics exclude movie playback.');
    walk(shape.symbolId as string);
  }
  const definitions = new Map(library.map((symbol) => [symbol.id, symbol]));
  const length = span.end - span.start;
  let symbols = 0;
  start.forEach((a, index) => {
    const b = end[index];
    if (a.id !== b.id || a.kind !== b.kind || (rigid ? !sameGroups(a, b) : a.groups !== undefined || b.groups !== undefined)) {
      throw new Error('Live graphic endpoint identities changed.');
    }
    if (!isInstance(a) && !isInstance(b)) return;
    if (a.symbolId !== b.symbolId) throw new Error('Live graphic definition identity changed.');
    symbols += 1;
    if (membersMovies && (playsMovie(a) || playsMovie(b))) {
      checkGroupedMovieClip(a, b);
      return;
    }
    if (b.symbolPlayback?.keyframeCut === true) return;
    const from = a.symbolPlayback ?? { mode: 'loop', firstFrame: 0 };
    const to = b.symbolPlayback ?? { mode: 'loop', firstFrame: 0 };
    const duration = symbolDuration(definitions.get(a.symbolId as string)!);
    if (from.mode !== to.mode || graphicSymbolFrame(duration, from.mode, from.firstFrame, length) !== Math.min(to.firstFrame, duration - 1)) {
      throw new Error('Authored live graphic endpoint clock is discontinuous.');
    }
  });
  if (symbols === 0) throw new Error('Explicit live graphics require a symbol endpoint.');
}

function admitMovies(document: Project, layerId: string, span: LiveMotionSpan, trees: boolean): void {
  assertLiveData(document);
  assertLiveData(span);
  const ungrouped = 'Live movies require original ungrouped endpoints.';
  const { start, end } = endpointsOf(document, layerId, span, ungrouped, ungrouped);
  if (span.rotation?.rigidGroups === true) throw new Error(ungrouped);
  const library = document.symbols ?? [];
  checkLibrary(library, 'Live movie definitions must be distinct.', 'Live movie library exceeds the artwork budget.');
  const roots = trees
    ? 'Live movie roots require fixed movie playback and valid graphic/movie descendants.'
    : 'Live movie roots require fixed movie playback and pure graphic descendants.';
  const walk = graphWalker(
    library,
    {
      cycle: 'Live movie graph cycle or depth limit.',
      depth: 'Live movie graph depth limit.',
      missing: 'Live movies exclude button/missing definitions.',
      duration: 'Invalid live movie definition duration.',
      budget: 'Live movie graph exceeds the artwork budget.',
    },
    (shape) => {
      const playback = shape.symbolPlayback;
      const allowed = playback === undefined || playback.mode !== 'movie' || trees;
      if (!allowed || (playback !== undefined && (!isFrameOffset(playback.firstFrame) || !['loop', 'once', 'single', 'movie'].includes(playback.mode)))) {
        throw new Error(roots);
      }
    },
  );
  for (const shape of [...start, ...end]) {
    if (!isInstance(shape)) continue;
    if (!playsMovie(shape) || !isFrameOffset(shape.symbolPlayback?.firstFrame)) throw new Error(roots);
    walk(shape.symbolId as string);
  }
  let movies = 0;
  start.forEach((a, index) => {
    const b = end[index];
    if (a.id !== b.id || a.kind !== b.kind || a.groups !== undefined || b.groups !== undefined) {
      throw new Error('Live movie endpoint identities changed.');
    }
    if (!isInstance(a)) return;
    if (a.symbolId !== b.symbolId) throw new Error('Live movie definition identity changed.');
    if (a.symbolPlayback?.firstFrame !== b.symbolPlayback?.firstFrame) throw new Error('Live movie endpoint offsets must remain authored and equal.');
    movies += 1;
  });
  if (movies === 0) throw new Error('Explicit live movies require a movie endpoint.');
}

/** Movie clips at both end keys keep their authored offsets; everything inside them plays as graphics. */
export function admitLiveMovies(document: Project, layerId: string, span: LiveMotionSpan): void {
  admitMovies(document, layerId, span, false);
}

/** As `admitLiveMovies`, but the contents of the movie clips may be movie clips too. */
export function admitLiveMovieTrees(document: Project, layerId: string, span: LiveMotionSpan): void {
  admitMovies(document, layerId, span, true);
}

/** Nested movie continuity proven on an unchanged source. */
export function qualifyMovieTrees(document: Project, layerId: string, span: LiveMotionSpan): void {
  const stamp = contentStamp({ document, layerId, span });
  if (span.symbolContinuity !== 'movie-trees') throw new Error('Choose explicit nested movie continuity.');
  validateProject(document);
  admitLiveMovieTrees(document, layerId, span);
  if (contentStamp({ document, layerId, span }) !== stamp) throw new Error('Original nested movie source changed during qualification.');
}

/** The movie tree as plain data, so that two compilations can be compared as text. */
export function movieTreeStamp(tree: MovieTree): string {
  return contentStamp({ ...tree, definitions: [...tree.definitions.entries()] });
}

export interface MovieTreeTopology {
  /** Proves that the shapes as the layer's key at the frame keep every movie clock lifetime. */
  admit(frame: number, shapes: Shape[]): void;
  dispose(): void;
}

const openTopologies = new WeakMap<Project, { reentered: boolean }>();

/** A session on a private copy of the document that proves poses of a nested movie span. */
export function openMovieTreeTopology(document: Project, layerId: string, span: LiveMotionSpan): MovieTreeTopology {
  const running = openTopologies.get(document);
  if (running) {
    running.reentered = true;
    throw new Error('Nested movie topology cannot reenter.');
  }
  const guard = { reentered: false };
  openTopologies.set(document, guard);
  let copy: Project | undefined;
  let copyStamp: string;
  let treeStamp: string;
  try {
    qualifyMovieTrees(document, layerId, span);
    const documentStamp = contentStamp(document);
    const spanStamp = contentStamp(span);
    copy = cloneJson(document);
    copyStamp = contentStamp(copy);
    if (copyStamp !== documentStamp) throw new Error('Nested movie topology capture changed.');
    treeStamp = movieTreeStamp(compileMovieTree(copy));
    if (contentStamp(document) !== documentStamp || contentStamp(span) !== spanStamp) {
      throw new Error('Original nested movie topology source changed.');
    }
    if (guard.reentered) throw new Error('Nested movie topology reentered.');
  } finally {
    openTopologies.delete(document);
  }
  let open = true;
  return {
    admit(frame, shapes) {
      if (!open || !copy) throw new Error('Private nested movie topology closed.');
      if (contentStamp(copy) !== copyStamp) throw new Error('Private nested movie topology changed or closed.');
      const shapesStamp = contentStamp(shapes);
      const pose = cloneJson(copy);
      if (contentStamp(pose) !== copyStamp) throw new Error('Nested movie topology clone changed.');
      for (const layer of pose.layers) delete layer.liveMotionSpans;
      const layer = pose.layers.find((candidate) => candidate.id === layerId)!;
      const key = { frame, shapes: cloneJson(shapes) };
      const index = layer.keys.findIndex((candidate) => candidate.frame >= frame);
      if (index < 0) layer.keys.push(key);
      else if (layer.keys[index].frame === frame) layer.keys[index] = key;
      else layer.keys.splice(index, 0, key);
      validateProject(pose);
      if (movieTreeStamp(compileMovieTree(pose)) !== treeStamp) throw new Error('Nested movie pose changed original clock lifetimes.');
      if (contentStamp(copy) !== copyStamp || contentStamp(shapes) !== shapesStamp) {
        throw new Error('Nested movie pose changed during topology admission.');
      }
    },
    dispose() {
      open = false;
      copy = undefined;
    },
  };
}

/**
 * A continuity recipe: the fields of a live span that its continuity rules
 * read, before the span has an identity.
 */
export type LiveContinuityRecipe = Omit<LiveMotionSpan, 'id'>;

/** A check of a recipe on plain data by one of the continuity admissions above. */
function recipeCheck(admit: (document: Project, layerId: string, span: LiveMotionSpan) => void) {
  return (document: Project, layerId: string, recipe: LiveContinuityRecipe): void => {
    assertPlainData(document);
    assertPlainData(recipe);
    admit(document, layerId, recipe as LiveMotionSpan);
  };
}

/** Throws the first reason why the graphic symbols of the two end keys do not continue across the recipe's frames. */
export const checkLiveGraphicContinuity = recipeCheck(admitLiveGraphics);

/** Throws the first reason why the movie clips of the two end keys cannot keep their authored offsets over the recipe. */
export const checkLiveMovieContinuity = recipeCheck(admitLiveMovies);

/** Throws the first reason why nested movie clips cannot keep their clock lifetimes over the recipe. */
export const checkNestedMovieContinuity = recipeCheck(qualifyMovieTrees);
