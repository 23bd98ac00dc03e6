// Reversing one remembered span: the recipe is turned to run the other way,
// the keys of the range are mirrored, and the reversed recipe must regenerate
// them within the tolerance before anything is written.
import { nearlyEqual } from '../base/nearlyEqual';
import { cloneJson } from '../base/plainData';
import { reverseMotionEasing, type MotionEasing } from '../document/easing';
import type { MotionPath } from '../document/motionPath';
import {
  CHANNEL_LISTS,
  COLOR_LISTS,
  type ChannelKey,
  type ColorKey,
  type ContourCorrespondence,
  type MotionRecipe,
  type NodeMatchingRecipe,
  type RememberedMotionSpan,
} from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { reversedGradientPairs } from './gradientStops';
import { applyMotionRecipe } from './motionRecipe';
import { carriedRigidPivot, rigidLeaders } from './rigidGroups';
import { reverseMotionPath, reverseTangentMotionPath } from './pathOperations';
import { checkRememberedBaseline } from './rememberedMotion';

const INTERVAL_EASES = ['xKeyEases', 'yKeyEases', 'sxKeyEases', 'syKeyEases', 'shearKeyEases', 'opacityKeyEases', 'rotationKeyEases', 'fillKeyEases', 'strokeKeyEases'];

function recipeOf(span: RememberedMotionSpan): MotionRecipe {
  const { id: _id, start: _start, end: _end, baseline: _baseline, autoRefresh: _auto, ...recipe } = span;
  return cloneJson(recipe);
}

function swapHints(nodes: NodeMatchingRecipe | undefined): NodeMatchingRecipe | undefined {
  if (typeof nodes !== 'object') return nodes;
  const out = { ...nodes };
  if (out.hints) out.hints = out.hints.map((contour) => contour.map(([a, b]) => [b, a] as [number, number]));
  if (out.artworkHints) {
    out.artworkHints = out.artworkHints.map((entry) => ({
      ...entry,
      sourceId: entry.targetId,
      targetId: entry.sourceId,
      hints: entry.hints ? entry.hints.map((contour) => contour.map(([a, b]) => [b, a] as [number, number])) : entry.hints,
      ...(entry.contourOwners ? { contourOwners: entry.contourOwners.map((owner) => (owner ? ([owner[1], owner[0]] as [number, number]) : owner)) } : {}),
    }));
  }
  return out;
}

/** Start, direction and order move into the source part and back; node hints swap sides. */
function reverseCorrespondence(correspondence: ContourCorrespondence): ContourCorrespondence {
  const { start, reverse, order, source, nodes } = correspondence;
  const out: ContourCorrespondence = {};
  if (source?.start !== undefined) out.start = source.start;
  if (source?.reverse !== undefined) out.reverse = source.reverse;
  if (source?.order !== undefined) out.order = source.order;
  const swapped = swapHints(nodes);
  if (swapped !== undefined) out.nodes = swapped;
  if (start !== undefined || reverse !== undefined || order !== undefined) {
    out.source = {};
    if (start !== undefined) out.source.start = start;
    if (reverse !== undefined) out.source.reverse = reverse;
    if (order !== undefined) out.source.order = order;
  }
  return out;
}

/** The shared reversed path of every leading item; each must give the same route. */
function reversePath(path: MotionPath, start: Shape[], end: Shape[]): MotionPath {
  if (path.tangent !== true && path.waypoints === undefined) return reverseMotionPath({ x: 0, y: 0 }, { x: 0, y: 0 }, path);
  const routes = start.map((shape) => {
    const other = end.find((candidate) => candidate.id === shape.id);
    if (!other) throw new Error(path.tangent === true ? 'Reversed tangent endpoint is missing.' : 'Reversed path endpoint is missing.');
    const reversed = path.tangent === true ? reverseTangentMotionPath(shape, other, path) : reverseMotionPath(shape, other, path);
    return JSON.stringify(reversed);
  });
  if (new Set(routes).size !== 1) {
    throw new Error(
      path.tangent === true
        ? 'Reversed tangent paths require one shared route and angular correction across artwork.'
        : 'Reversed waypoint paths require shared endpoint displacement and controls.',
    );
  }
  return JSON.parse(routes[0]) as MotionPath;
}

/** The recipe that runs the span backwards over the same range. */
export function reversedRecipe(span: RememberedMotionSpan, start: Shape[], end: Shape[]): MotionRecipe {
  const recipe = recipeOf(span);
  const record = recipe as unknown as Record<string, unknown>;
  const length = span.end - span.start;
  recipe.ease = reverseMotionEasing(recipe.ease);
  if (recipe.opacityEase) recipe.opacityEase = reverseMotionEasing(recipe.opacityEase);
  if (recipe.paintEase) recipe.paintEase = reverseMotionEasing(recipe.paintEase);
  if (recipe.rotation) {
    // The pivot goes where the groups carry it by the end key, found with the rotation as it was.
    const pivot =
      recipe.rotation.rigidPivot === undefined
        ? undefined
        : carriedRigidPivot(rigidLeaders(recipe.rotation, start, end), 1, {
            limits: 'Reversed custom pivot exceeds numeric limits.',
            shared: 'Reversed custom pivots require one shared transformed offset.',
          });
    const direction = recipe.rotation.direction;
    recipe.rotation.direction = direction === 'clockwise' ? 'counterclockwise' : direction === 'counterclockwise' ? 'clockwise' : direction;
    if (recipe.rotation.axisGroupScale === true) recipe.rotation.axisGroupShear = true;
    if (pivot !== undefined) recipe.rotation.rigidPivot = pivot;
  }
  if (recipe.path) recipe.path = reversePath(recipe.path, start, end);
  const stops = recipe.options?.gradientStops;
  if (typeof stops === 'object' && stops !== null) {
    const items = start.flatMap((shape) => {
      const other = end.find((candidate) => candidate.id === shape.id)?.gradient;
      return shape.gradient && other ? [[shape.gradient, other] as const] : [];
    });
    recipe.options = { ...recipe.options, gradientStops: reversedGradientPairs(stops, items) };
  }
  if (recipe.correspondence) recipe.correspondence = reverseCorrespondence(recipe.correspondence);
  for (const { list } of [...CHANNEL_LISTS, ...COLOR_LISTS]) {
    const keys = record[list] as (ChannelKey | ColorKey)[] | undefined;
    if (keys) record[list] = keys.map((entry) => ({ ...entry, offset: length - entry.offset })).reverse();
  }
  for (const track of recipe.gradientColorTracks ?? []) {
    track.keys = track.keys.map((entry) => ({ ...entry, offset: length - entry.offset })).reverse();
    if (track.eases) track.eases = track.eases.map(reverseMotionEasing).reverse();
  }
  for (const name of INTERVAL_EASES) {
    const eases = record[name] as MotionEasing[] | undefined;
    if (eases) record[name] = eases.map(reverseMotionEasing).reverse();
  }
  return recipe;
}

const UNCHANGED = 'Reversal requires unchanged generated motion and endpoints.';

/** Reverses the remembered span of the range on every track. */
export function reverseRememberedMotion(document: Project, trackIds: readonly string[], start: number, end: number): void {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start >= end || end >= document.duration) {
    throw new Error('Choose a remembered range within the existing timeline.');
  }
  const ids = [...new Set(trackIds)];
  if (ids.length === 0) throw new Error('Choose motion tracks.');
  const layers = ids.map((id) => {
    const layer = document.layers.find((candidate) => candidate.id === id);
    if (!layer || !layer.visible || layer.locked) throw new Error('Choose visible, unlocked motion tracks.');
    return layer;
  });
  const results = layers.map((layer) => reversedTrack(document, layer, start, end));
  layers.forEach((layer, index) => {
    const [keys, spans] = results[index];
    layer.keys = keys;
    layer.motionSpans = spans;
  });
}

function reversedTrack(document: Project, layer: Layer, start: number, end: number): [LayerKey[], RememberedMotionSpan[]] {
  const span = (layer.motionSpans ?? []).find((candidate) => candidate.start === start && candidate.end === end);
  if (!span) throw new Error('No remembered motion span matches this range.');
  if ((layer.motionSpans ?? []).some((other) => other !== span && other.start <= end + 1 && other.end >= start)) {
    throw new Error('Reverse one isolated remembered span.');
  }
  let stored: LayerKey[];
  try {
    stored = checkRememberedBaseline(layer, span);
  } catch {
    throw new Error(UNCHANGED);
  }
  const regenerated = regenerate(document, layer, start, end, recipeOf(span), layer.keys);
  // Within the tolerance rather than as text: a span made by an earlier reversal or preserved split
  // stores keys its own recipe reproduces only to rounding, and must stay reversible.
  if (!nearlyEqual(regenerated, stored)) throw new Error(UNCHANGED);
  const startKey = layer.keys.find((key) => key.frame === start)!;
  const endKey = layer.keys.find((key) => key.frame === end)!;
  const recipe = reversedRecipe(span, startKey.shapes, endKey.shapes);
  const inside = layer.keys.filter((key) => key.frame >= start && key.frame <= end);
  const mirrored = inside.map((key) => ({ ...cloneJson(key), frame: start + end - key.frame })).reverse();
  const outside = layer.keys.filter((key) => key.frame < start || key.frame > end);
  let keys = [...outside, ...mirrored].sort((a, b) => a.frame - b.frame);
  let reproduced: LayerKey[];
  try {
    reproduced = regenerate(document, layer, start, end, recipe, keys);
  } catch {
    throw new Error('Reversed recipe could not reconstruct the original artwork.');
  }
  const expected = mirrored.filter((key) => key.frame > start && key.frame < end);
  if (!nearlyEqual(reproduced, expected)) throw new Error('Reversed recipe could not reconstruct the original artwork.');
  if (end + 1 < document.duration && !layer.keys.some((key) => key.frame === end + 1)) {
    keys = [...keys, { ...cloneJson(endKey), frame: end + 1 }].sort((a, b) => a.frame - b.frame);
  }
  const interior = keys.filter((key) => key.frame > start && key.frame < end);
  const next: RememberedMotionSpan = { id: span.id, start, end, ...recipe, baseline: JSON.stringify(interior) };
  if (span.autoRefresh !== undefined) next.autoRefresh = span.autoRefresh;
  return [keys, (layer.motionSpans ?? []).map((candidate) => (candidate === span ? next : candidate))];
}

/** The interior keys that the recipe generates from the endpoint keys among `keys`. */
function regenerate(document: Project, layer: Layer, start: number, end: number, recipe: MotionRecipe, keys: LayerKey[]): LayerKey[] {
  const copy: Layer = { ...layer, keys: cloneJson(keys.filter((key) => key.frame <= start || key.frame >= end)) };
  delete copy.motionSpans;
  const project: Project = { ...document, layers: document.layers.map((candidate) => (candidate === layer ? copy : candidate)) };
  applyMotionRecipe(project, [layer.id], start, end, recipe);
  return project.layers[document.layers.indexOf(layer)].keys.filter((key) => key.frame > start && key.frame < end);
}
