// Splitting remembered motion at an interior key: a plain split regenerates
// both halves from their endpoints (the split key may have been edited); a
// preserved split keeps every stored key and proves that the two half recipes
// regenerate them. Promotion refreshes a span and then splits it preserved;
// subdivision makes several preserved cuts at once, all or nothing.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { applyMotionEasing, splitMotionEasing } from '../document/easing';
import { MOTION_OPTION_NAMES, type ContourCorrespondence, type MotionRecipe, type RememberedMotionSpan } from '../document/motionRecords';
import { newId } from '../document/project';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { splitGradientPairs } from './gradientStops';
import { splitNodeHints } from './hintSplit';
import { applyMotionRecipe } from './motionRecipe';
import type { PathPoint } from './motionPathSampler';
import { correctPathForPivot, splitMotionPath } from './pathOperations';
import { carriedRigidPivot, rigidGroupPose, rigidLeaders, type RigidGroupMember } from './rigidGroups';
import { divideKeyedValues } from './recipeKeyedValues';
import { splitTurns } from './splitTurns';
import { baselineOf, commandTracks, interiorKeys, recipeOf, refreshedTrack, spanOf } from './rememberedMotion';

const HALF_TOO_SHORT = 'Split requires at least three frames in each half.';
const ONLY_SPLIT_KEY = 'Only the split key may be edited; other generated keys must match the recipe.';
const PRESERVE_ADMISSION =
  'Preserved splits require simple position/rotation/opacity motion without correspondence or unsupported property/group interpolation.';
const PRESERVE_UNCHANGED = 'Preserved splits require unchanged generated motion, including the split key and endpoints.';
const PRESERVE_NUMERIC = 'Preserved split could not resolve the original trajectory numerically.';

/** The layer's keys with those strictly inside (start, end) removed, generated again from the recipe on a copy. */
export function regenerateKeys(document: Project, layer: Layer, keys: readonly LayerKey[], start: number, end: number, recipe: MotionRecipe): Layer {
  const emptied: Layer = { ...layer, keys: cloneJson(keys.filter((key) => key.frame <= start || key.frame >= end)) };
  const copy: Project = { ...document, layers: document.layers.map((candidate) => (candidate.id === layer.id ? emptied : candidate)) };
  applyMotionRecipe(copy, [layer.id], start, end, recipe);
  return copy.layers.find((candidate) => candidate.id === layer.id)!;
}

/**
 * The correspondence of each half: a source alignment (with node matching) goes left, the rest right. A preserved
 * split carries node hints through the split key's expanded nodes (`items`: each item's start and end shapes).
 */
function divideCorrespondence(
  correspondence: ContourCorrespondence,
  preserve: boolean,
  items: readonly (readonly [Shape, Shape | undefined])[],
): [ContourCorrespondence | undefined, ContourCorrespondence] {
  const { source, ...rest } = correspondence;
  if (!preserve) {
    if (source !== undefined) return [{ source, ...(rest.nodes !== undefined ? { nodes: rest.nodes } : {}) }, rest];
    return [correspondence, correspondence];
  }
  const [leftNodes, rightNodes] = rest.nodes === undefined ? [undefined, undefined] : splitNodeHints(rest.nodes, items);
  const right: ContourCorrespondence = rightNodes === undefined ? rest : { ...rest, nodes: rightNodes };
  if (source !== undefined) return [{ source, ...(leftNodes !== undefined ? { nodes: leftNodes } : {}) }, right];
  return [leftNodes === undefined ? undefined : { nodes: leftNodes }, right];
}

function halves(
  recipe: MotionRecipe,
  cut: number,
  length: number,
  preserve: boolean,
  items: readonly (readonly [Shape, Shape | undefined])[] = [],
): [MotionRecipe, MotionRecipe] {
  const left: MotionRecipe = cloneJson(recipe);
  const right: MotionRecipe = cloneJson(recipe);
  if (recipe.correspondence !== undefined) {
    const [a, b] = divideCorrespondence(recipe.correspondence, preserve, items);
    if (a === undefined) delete left.correspondence;
    else left.correspondence = cloneJson(a);
    right.correspondence = cloneJson(b);
  }
  divideKeyedValues(recipe, cut, length, left, right);
  return [left, right];
}

// ------------------------------------------------------------ preserved split

function admitPreserved(recipe: MotionRecipe): void {
  const options = (recipe.options ?? {}) as Record<string, unknown>;
  const known = new Set<string>(MOTION_OPTION_NAMES);
  const rotation = recipe.rotation;
  const ok =
    Object.keys(options).every((name) => known.has(name)) &&
    !(rotation?.rigidGroups && options.affine === true && !rotation.uniformGroupScale && !rotation.axisGroupScale) &&
    !(recipe.path?.tangent === true && (rotation?.savedGroupPivots === true || rotation?.rigidPivot !== undefined));
  if (!ok) throw new Error(PRESERVE_ADMISSION);
}

/** How far a pivoted group's leader sits from its straight start–end line at progress e; the same for every leader. */
function leaderCorrection(leaders: readonly [Shape, Shape, RigidGroupMember][], e: number): PathPoint {
  let shared: PathPoint | undefined;
  for (const [a, b, n] of leaders) {
    const pose = rigidGroupPose({ x: a.x, y: a.y }, { x: b.x, y: b.y }, n, e);
    const offset = { x: pose.x - (a.x * (1 - e) + b.x * e), y: pose.y - (a.y * (1 - e) + b.y * e) };
    if (shared !== undefined && !nearlyEqual(shared, offset)) throw new Error('Preserved pivot paths require a shared leader correction.');
    shared = offset;
  }
  return shared ?? { x: 0, y: 0 };
}

function splitPath(recipe: MotionRecipe, left: MotionRecipe, right: MotionRecipe, first: LayerKey, last: LayerKey, e: number): void {
  if (recipe.path === undefined) return;
  const [lead] = first.shapes;
  const end = lead && last.shapes.find((shape) => shape.id === lead.id);
  if (!lead || !end) throw new Error(PRESERVE_NUMERIC);
  const dx = end.x - lead.x;
  const dy = end.y - lead.y;
  // Members of a rigid group follow their leader; only leaders and loose items ride the path itself.
  const leaders = new Set(rigidLeaders(recipe.rotation, first.shapes, last.shapes).map(([shape]) => shape));
  const riders = recipe.rotation?.rigidGroups === true ? first.shapes.filter((shape) => leaders.has(shape) || (shape.groups ?? []).length === 0) : first.shapes;
  for (const shape of riders) {
    const other = last.shapes.find((candidate) => candidate.id === shape.id);
    if (!other || other.x - shape.x !== dx || other.y - shape.y !== dy) {
      throw new Error('Preserved path splits require matching endpoint displacement for every path leader or ungrouped artwork item.');
    }
  }
  let [a, b] = splitMotionPath({ x: lead.x, y: lead.y }, { x: end.x, y: end.y }, recipe.path, e);
  const rotation = recipe.rotation;
  if (rotation?.rigidGroups === true && (rotation.savedGroupPivots === true || rotation.rigidPivot !== undefined)) {
    const c = leaderCorrection(rigidLeaders(recipe.rotation, first.shapes, last.shapes), e);
    if (recipe.path.distance === true) {
      if (c.x !== 0 || c.y !== 0) throw new Error('Preserved distance pivot paths require exactly zero leader correction.');
    } else if (c.x !== 0 || c.y !== 0) {
      a = correctPathForPivot(a, c);
      b = correctPathForPivot(b, { x: -c.x, y: -c.y });
    }
  }
  left.path = a;
  right.path = b;
}

const ALWAYS: readonly [keyof Shape, number | undefined][] = [
  ['x', undefined],
  ['y', undefined],
  ['rotation', undefined],
  ['opacity', 1],
  ['width', undefined],
  ['height', undefined],
  ['cornerRadius', undefined],
  ['strokeWidth', 0],
];

/** A regenerated item against the stored one, on the properties the recipe moves. */
function compareItem(recipe: MotionRecipe, stored: Shape, generated: Shape): void {
  const options = recipe.options ?? {};
  for (const [field, absent] of ALWAYS) {
    const a = stored[field] ?? absent;
    const b = generated[field] ?? absent;
    if (a === undefined && b === undefined) continue;
    if (typeof a !== 'number' || typeof b !== 'number' || !nearlyEqual(a, b)) throw new Error(PRESERVE_NUMERIC);
  }
  if (JSON.stringify(stored.symbolPlayback) !== JSON.stringify(generated.symbolPlayback)) throw new Error('Preserved split changed symbol playback phase or mode.');
  if (recipe.fillColorKeys && stored.fill.toLowerCase() !== generated.fill.toLowerCase()) throw new Error('Preserved split would change a rounded fill color.');
  if (options.strokeColor && stored.stroke.toLowerCase() !== generated.stroke.toLowerCase()) throw new Error('Preserved split cannot reproduce rounded stroke colors.');
  if (options.paint) {
    if (stored.fill.toLowerCase() !== generated.fill.toLowerCase() || stored.stroke.toLowerCase() !== generated.stroke.toLowerCase()) {
      throw new Error('Preserved split cannot reproduce rounded paint colors.');
    }
    if ((stored.gradient === undefined) !== (generated.gradient === undefined) || stored.gradient?.stops.length !== generated.gradient?.stops.length) {
      throw new Error('Preserved split changed gradient paint structure.');
    }
    stored.gradient?.stops.forEach((stop, index) => {
      const other = generated.gradient!.stops[index];
      if (stop.color.toLowerCase() !== other.color.toLowerCase()) throw new Error('Preserved split cannot reproduce rounded paint colors.');
      if (!nearlyEqual(stop.opacity ?? 1, other.opacity ?? 1)) throw new Error(PRESERVE_NUMERIC);
    });
  }
  const rotation = recipe.rotation;
  if (options.affine || rotation?.uniformGroupScale || rotation?.axisGroupScale) {
    if (!nearlyEqual(stored.transform ?? [1, 0, 0, 1], generated.transform ?? [1, 0, 0, 1])) throw new Error(PRESERVE_NUMERIC);
  }
  if (options.pivots) {
    if ((stored.pivot === undefined) !== (generated.pivot === undefined)) throw new Error('Preserved split changed pivot presence.');
    if (!nearlyEqual(stored.pivot, generated.pivot)) throw new Error(PRESERVE_NUMERIC);
  }
  if (options.gradientGeometry || options.gradientStops || options.gradientBasis) {
    if ((stored.gradient === undefined) !== (generated.gradient === undefined)) throw new Error('Preserved split changed gradient structure.');
    if (stored.gradient && generated.gradient && !nearlyEqual(stored.gradient, generated.gradient)) {
      if (stored.gradient.stops.length !== generated.gradient.stops.length) throw new Error('Preserved split changed gradient stops.');
      throw new Error(PRESERVE_NUMERIC);
    }
  }
  if (options.nodes) {
    const a = stored.contours ?? [];
    const b = generated.contours ?? [];
    if (a.length !== b.length) throw new Error('Preserved split changed contour structure.');
    a.forEach((contour, index) => {
      if (contour.length !== b[index].length) throw new Error('Preserved split changed node structure.');
      if (!nearlyEqual(contour, b[index])) {
        const handles = (list: typeof contour) => JSON.stringify(list.map((node) => Object.keys(node).sort()));
        if (handles(contour) !== handles(b[index])) throw new Error('Preserved split changed handle structure.');
        throw new Error(PRESERVE_NUMERIC);
      }
    });
  }
}

function proveHalf(document: Project, layer: Layer, from: number, to: number, recipe: MotionRecipe): void {
  if (to - from < 2) return;
  let regenerated: Layer;
  try {
    regenerated = regenerateKeys(document, layer, layer.keys, from, to, recipe);
  } catch {
    throw new Error(PRESERVE_NUMERIC);
  }
  for (const stored of interiorKeys(layer, from, to)) {
    const generated = regenerated.keys.find((key) => key.frame === stored.frame);
    if (!generated || generated.shapes.length !== stored.shapes.length) throw new Error(PRESERVE_NUMERIC);
    stored.shapes.forEach((shape, index) => compareItem(recipe, shape, generated.shapes[index]));
  }
}

function preservedHalves(document: Project, layer: Layer, span: RememberedMotionSpan, s: number): [MotionRecipe, MotionRecipe] {
  const recipe = recipeOf(span);
  const length = span.end - span.start;
  const fraction = (s - span.start) / length;
  admitPreserved(recipe);
  // The whole span must still be exactly what its recipe generates.
  let whole: Layer;
  try {
    whole = regenerateKeys(document, layer, layer.keys, span.start, span.end, recipe);
  } catch {
    throw new Error(PRESERVE_UNCHANGED);
  }
  // Within the tolerance rather than as text: a half made by an earlier preserved split or a reversal
  // stores keys its recipe reproduces only to rounding, and must stay divisible.
  if (!nearlyEqual(interiorKeys(whole, span.start, span.end), interiorKeys(layer, span.start, span.end))) {
    throw new Error(PRESERVE_UNCHANGED);
  }
  const keyAt = (frame: number) => layer.keys.find((key) => key.frame === frame)!;
  const first = keyAt(span.start);
  const middle = keyAt(s);
  const last = keyAt(span.end);
  const items = first.shapes.map((shape) => [shape, last.shapes.find((candidate) => candidate.id === shape.id)] as const);
  const [left, right] = halves(recipe, s - span.start, length, true, items);
  [left.ease, right.ease] = splitMotionEasing(recipe.ease, fraction);
  if (recipe.opacityEase !== undefined) [left.opacityEase, right.opacityEase] = splitMotionEasing(recipe.opacityEase, fraction);
  if (recipe.paintEase !== undefined) [left.paintEase, right.paintEase] = splitMotionEasing(recipe.paintEase, fraction);
  if (recipe.rotation && recipe.rotation.direction !== 'shortest') {
    const triples = first.shapes.flatMap((shape) => {
      const pose = middle.shapes.find((candidate) => candidate.id === shape.id);
      const end = last.shapes.find((candidate) => candidate.id === shape.id);
      return pose && end ? [[shape, pose, end] as const] : [];
    });
    const [leftTurns, rightTurns] = splitTurns(triples, recipe.rotation, recipe.options?.affine === true);
    left.rotation = { ...recipe.rotation, turns: leftTurns };
    right.rotation = { ...recipe.rotation, turns: rightTurns };
  }
  const stops = recipe.options?.gradientStops;
  if (stops !== undefined) {
    const triples = first.shapes.flatMap((shape) => {
      const pose = middle.shapes.find((candidate) => candidate.id === shape.id)?.gradient;
      const end = last.shapes.find((candidate) => candidate.id === shape.id)?.gradient;
      return shape.gradient && pose && end ? [[shape.gradient, pose, end] as const] : [];
    });
    const [a, b] = splitGradientPairs(stops, triples);
    left.options = { ...left.options, gradientStops: a };
    right.options = { ...right.options, gradientStops: b };
  }
  const eased = applyMotionEasing(fraction, recipe.ease);
  if (recipe.rotation?.rigidPivot !== undefined) {
    const pivot = carriedRigidPivot(rigidLeaders(recipe.rotation, first.shapes, last.shapes), eased, {
      limits: 'Preserved custom pivot exceeds numeric limits.',
      shared: 'Preserved custom pivot splits require a shared transformed pivot across groups.',
    });
    if (pivot !== undefined) right.rotation = { ...(right.rotation ?? recipe.rotation), rigidPivot: pivot };
  }
  splitPath(recipe, left, right, first, last, eased);
  proveHalf(document, layer, span.start, s, left);
  proveHalf(document, layer, s, span.end, right);
  return [left, right];
}

// ------------------------------------------------------------ split command

function checkHalves(start: number, end: number, s: number, relaxed: boolean): void {
  const least = relaxed ? 1 : 2;
  if (!Number.isSafeInteger(s) || s - start < least || end - s < least) throw new Error(HALF_TOO_SHORT);
}

/** One track split at s on a copy of the layer; answers the new layer. */
function splitTrack(document: Project, layer: Layer, span: RememberedMotionSpan, s: number, preserve: boolean): Layer {
  const stored: LayerKey[] = JSON.parse(span.baseline);
  const current = interiorKeys(layer, span.start, span.end);
  const ok =
    stored.some((key) => key.frame === s) &&
    current.some((key) => key.frame === s) &&
    stored.length === current.length &&
    stored.every((key, index) => key.frame === s || JSON.stringify(key) === JSON.stringify(current[index]));
  if (!ok) throw new Error(ONLY_SPLIT_KEY);
  let left: MotionRecipe;
  let right: MotionRecipe;
  let keys = layer.keys;
  if (preserve) {
    [left, right] = preservedHalves(document, layer, span, s);
  } else {
    [left, right] = halves(recipeOf(span), s - span.start, span.end - span.start, false);
    for (const [from, to, recipe] of [[span.start, s, left], [s, span.end, right]] as const) {
      if (to - from > 1) keys = regenerateKeys(document, { ...layer, keys }, keys, from, to, recipe).keys;
    }
  }
  const result: Layer = { ...layer, keys };
  const records: RememberedMotionSpan[] = [];
  if (s - span.start >= 2) records.push({ id: span.id, start: span.start, end: s, ...left, baseline: baselineOf(result, span.start, s) });
  if (span.end - s >= 2) records.push({ id: newId(), start: s, end: span.end, ...right, baseline: baselineOf(result, s, span.end) });
  if (span.autoRefresh) for (const record of records) record.autoRefresh = true;
  result.motionSpans = (layer.motionSpans ?? []).flatMap((candidate) => (candidate === span ? records : [candidate]));
  if (result.motionSpans.length === 0) delete result.motionSpans;
  return result;
}

function install(layer: Layer, result: Layer): void {
  layer.keys = result.keys;
  if (result.motionSpans === undefined) delete layer.motionSpans;
  else layer.motionSpans = result.motionSpans;
}

/** Splits the span of the range at frame s on every track; `relaxed` lets a half hold a single frame. */
export function splitRememberedMotion(
  document: Project,
  trackIds: readonly string[],
  start: number,
  end: number,
  s: number,
  preserve: boolean,
  relaxed = false,
): void {
  checkHalves(start, end, s, relaxed);
  const layers = commandTracks(document, trackIds);
  const results = layers.map((layer) => splitTrack(document, layer, spanOf(layer, start, end), s, preserve));
  layers.forEach((layer, index) => install(layer, results[index]));
}

/** "Refresh and promote pose in remembered motion": refresh from the current endpoints, then a preserved split at s. */
export function promoteMotionPose(document: Project, trackIds: readonly string[], start: number, end: number, s: number): void {
  if (!Number.isSafeInteger(s) || s - start < 2 || end - s < 2 || start < 0 || end >= document.duration) {
    throw new Error('Promotion requires at least three frames in each half.');
  }
  const layers = commandTracks(document, trackIds);
  const results = layers.map((layer) => {
    const matching = (layer.motionSpans ?? []).filter((span) => span.start === start && span.end === end);
    if (matching.length !== 1) throw new Error('Choose one remembered span matching this range.');
    if (interiorKeys(layer, start, end).length !== end - start - 1) throw new Error('Generated keys changed; cannot promote this pose.');
    const [refreshed, span] = refreshedTrack(document, layer, matching[0], {});
    const copy: Layer = { ...refreshed, motionSpans: (layer.motionSpans ?? []).map((candidate) => (candidate === matching[0] ? span : candidate)) };
    const scratch: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? copy : candidate)) };
    return splitTrack(scratch, copy, span, s, true);
  });
  layers.forEach((layer, index) => install(layer, results[index]));
}

/** The sentence of bad subdivision cuts, thrown; nothing when the cuts are sound. */
export function checkSubdivisionCuts(duration: number, start: number, end: number, cuts: readonly number[]): void {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end >= duration || !Array.isArray(cuts) || cuts.length === 0) {
    throw new Error('Choose an interior subdivision range and cuts.');
  }
  let previous = start;
  for (const cut of cuts) {
    if (!Number.isSafeInteger(cut) || cut - previous < 2 || end - cut < 2) {
      throw new Error('Subdivision cuts must increase with at least three frames in each section.');
    }
    previous = cut;
  }
}

/** Preserved cuts at several frames at once; every track takes its copy only when every split succeeded. */
export function subdivideRememberedMotion(document: Project, trackIds: readonly string[], start: number, end: number, cuts: readonly number[]): void {
  checkSubdivisionCuts(document.duration, start, end, cuts);
  const layers = commandTracks(document, trackIds);
  const results = layers.map((layer) => {
    let copy: Layer = cloneJson(layer);
    const stack: [number, number, number[]][] = [[start, end, [...cuts]]];
    while (stack.length > 0) {
      const [from, to, inner] = stack.pop()!;
      if (inner.length === 0) continue;
      const middle = Math.floor(inner.length / 2);
      const cut = inner[middle];
      const scratch: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? copy : candidate)) };
      copy = splitTrack(scratch, copy, spanOf(copy, from, to), cut, true);
      stack.push([cut, to, inner.slice(middle + 1)], [from, cut, inner.slice(0, middle)]);
    }
    return copy;
  });
  layers.forEach((layer, index) => install(layer, results[index]));
}
