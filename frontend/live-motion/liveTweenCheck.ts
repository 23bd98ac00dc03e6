// Whether one root track can take a live tween between two of its keys: the
// seven motion modes, the fields each mode writes into a new span, and the
// eligibility check that every creation path applies before the motion
// engine admits anything. Nothing here changes the document.
import { assertPlainData } from '../base/plainData';
import { errorText } from '../document/editPipeline';
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan, MotionSpanOptions } from '../document/motionRecords';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import {
  checkLiveGraphicContinuity,
  checkLiveMovieContinuity,
  checkNestedMovieContinuity,
  type LiveContinuityRecipe,
} from '../motion/liveContinuity';

export type LiveTweenMode = 'plain' | 'groups' | 'group-graphic-orbit' | 'group-graphics' | 'graphics' | 'movies' | 'movie-trees';

/** The modes in the order of the dialog's "Motion mode" list, with their labels. */
export const LIVE_TWEEN_MODES: readonly (readonly [LiveTweenMode, string])[] = [
  ['plain', 'Plain roots'],
  ['groups', 'Complete outer groups'],
  ['group-graphic-orbit', 'Graphic groups (rotate around saved pivot)'],
  ['group-graphics', 'Complete groups with graphic symbols (translation)'],
  ['graphics', 'Graphic symbols (loop / once / single frame)'],
  ['movies', 'Movie clips (independent playback)'],
  ['movie-trees', 'Nested movie clips (independent playback)'],
];

export function isLiveTweenMode(value: unknown): value is LiveTweenMode {
  return LIVE_TWEEN_MODES.some(([mode]) => mode === value);
}

/** The interpolation options a new live tween may set, in the dialog's order, with their labels. */
export const LIVE_TWEEN_OPTIONS: readonly (readonly [keyof MotionSpanOptions, string])[] = [
  ['affine', 'Scale and skew'],
  ['paint', 'Paint colors'],
  ['nodes', 'Matching path nodes'],
  ['primitives', 'Primitive geometry'],
  ['strokeWidth', 'Stroke width'],
  ['strokeColor', 'Stroke color (geometry timing)'],
  ['pivots', 'Pivot interpolation'],
  ['defaultPivots', 'Use authoring-box defaults for missing pivots (requires pivot interpolation)'],
  ['gradientGeometry', 'Gradient geometry'],
  ['gradientBasis', 'Gradient basis'],
  ['gradientStops', 'Resample gradient stops (requires paint)'],
  ['gradientPremultiplied', 'Opacity-weighted gradient colors (requires paint)'],
  ['contourAreas', 'Reject contour area collapse'],
  ['contourEdges', 'Reject collapsed edges'],
  ['contourContacts', 'Reject contour contacts'],
  ['curveTangents', 'Reject stationary or reversing curve tangents'],
  ['curveSelfContacts', 'Reject single-curve self contacts'],
];

/** The group scaling boxes; a flag is written only when its box is ticked. */
export interface GroupScaling {
  uniformGroupScale?: boolean;
  axisGroupScale?: boolean;
  axisGroupShear?: boolean;
}

const SCALING_FLAGS = ['uniformGroupScale', 'axisGroupScale', 'axisGroupShear'] as const;

/** The fields of a new span besides its identity, frames, easing and options. */
export interface LiveTweenModeFields {
  symbolContinuity?: LiveMotionSpan['symbolContinuity'];
  rotation?: MotionRotation;
  nestedGraphicMovies?: LiveMotionSpan['nestedGraphicMovies'];
}

function tickedScaling(scaling: GroupScaling): Partial<MotionRotation> {
  const flags: Partial<MotionRotation> = {};
  for (const flag of SCALING_FLAGS) if (scaling[flag] === true) flags[flag] = true;
  return flags;
}

/**
 * The group fields of the two graphic-group modes; nothing for the other
 * modes. Translation of graphic groups ignores the scaling flags.
 */
export function liveTweenGroupFields(
  mode: LiveTweenMode,
  scaling: GroupScaling = {},
  nestedMovies = false,
  membersAndDescendants = false,
): LiveTweenModeFields | undefined {
  if (mode === 'group-graphics') {
    return { symbolContinuity: 'graphics', rotation: { direction: 'shortest', turns: 0, rigidGroups: true } };
  }
  if (mode !== 'group-graphic-orbit') return undefined;
  const fields: LiveTweenModeFields = {
    symbolContinuity: 'graphics',
    rotation: { direction: 'shortest', turns: 0, rigidGroups: true, savedGroupPivots: true, ...tickedScaling(scaling) },
  };
  if (nestedMovies) fields.nestedGraphicMovies = membersAndDescendants ? 'members-and-descendants' : true;
  return fields;
}

/** The rotation header of a "groups" span: the dialog's direction and turns with the ticked scaling flags. */
export function liveTweenGroupRotation(direction: MotionRotation['direction'], turns: number, scaling: GroupScaling): MotionRotation {
  return { direction, turns, rigidGroups: true, ...tickedScaling(scaling) };
}

function isInstance(shape: Shape): boolean {
  return shape.kind === 'symbol' || shape.symbolId !== undefined;
}

function hasGroups(shape: Shape): boolean {
  return (shape.groups?.length ?? 0) > 0;
}

function overlaps(span: { start: number; end: number }, start: number, end: number): boolean {
  return span.start < end && span.end > start;
}

const GROUP_MODES = new Set<LiveTweenMode>(['groups', 'group-graphic-orbit', 'group-graphics']);

/** The structure rule of the mode for the two end keys, or nothing when it holds. */
function structureFault(mode: LiveTweenMode, from: LayerKey, to: LayerKey): string | undefined {
  const shapes = [...from.shapes, ...to.shapes];
  if (mode === 'plain') {
    return shapes.some((shape) => isInstance(shape) || hasGroups(shape)) ? 'Symbol and grouped endpoints require separate live support.' : undefined;
  }
  if (!GROUP_MODES.has(mode)) return undefined;
  if (mode === 'groups' && shapes.some(isInstance)) return 'Symbol endpoints require separate live support.';
  const unchanged =
    from.shapes.length === to.shapes.length &&
    from.shapes.every((shape, index) => {
      const other = to.shapes[index];
      const a = shape.groups ?? [];
      const b = other.groups ?? [];
      return shape.id === other.id && a.length === b.length && a.every((group, level) => group === b[level]);
    });
  if (!unchanged) return 'Complete groups require unchanged ordered artwork IDs and ancestry at both endpoints.';
  const members = new Map<string, number>();
  for (const shape of from.shapes) if (hasGroups(shape)) members.set(shape.groups![0], (members.get(shape.groups![0]) ?? 0) + 1);
  if (members.size === 0 || [...members.values()].some((count) => count < 2)) return 'Choose complete outer groups with at least two members each.';
  return undefined;
}

/** The probe recipe the continuity check of a symbol mode is given. */
function probeRecipe(mode: LiveTweenMode, start: number, end: number, scaling: GroupScaling, affine: boolean, nested: boolean, members: boolean): LiveContinuityRecipe {
  const ease: MotionEasing = 'linear';
  const recipe: LiveContinuityRecipe = { start, end, ease };
  if (affine) recipe.options = { affine: true };
  const fields = liveTweenGroupFields(mode, scaling, nested, members) ?? { symbolContinuity: mode as LiveMotionSpan['symbolContinuity'] };
  return { ...recipe, ...fields };
}

function continuityFault(check: () => void): string | undefined {
  try {
    check();
    return undefined;
  } catch (error) {
    return errorText(error);
  }
}

/**
 * Why the track cannot take a live tween of the mode over [start, end], or
 * nothing when it can. The first rule that fails gives the answer.
 */
export function createLiveTweenCheck(
  project: Project,
  layerId: string,
  start: number,
  end: number,
  mode: LiveTweenMode = 'plain',
  scaling: GroupScaling = {},
  affine = false,
  nestedMovies = false,
  membersAndDescendants = false,
): string | undefined {
  if (!isLiveTweenMode(mode)) return 'Choose a supported live motion mode.';
  if (mode !== 'plain' && mode !== 'groups') {
    const fault = continuityFault(() => assertPlainData(project));
    if (fault) return fault;
  }
  const layer: Layer | undefined = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || !layer.visible || layer.locked) return 'Requires a visible, unlocked root layer.';
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end - start < 2 || end >= project.duration) {
    return 'Choose exact endpoint frames at least two frames apart.';
  }
  const from = layer.keys.find((key) => key.frame === start);
  const to = layer.keys.find((key) => key.frame === end);
  if (!from || !to || from.shapes.length === 0 || to.shapes.length === 0) return 'Both endpoints must be existing nonempty keys.';
  if (layer.keys.some((key) => key.frame > start && key.frame < end)) return 'Authored interior keys must remain untouched.';
  const structure = structureFault(mode, from, to);
  if (structure) return structure;
  if (mode !== 'plain' && mode !== 'groups') {
    const recipe = probeRecipe(mode, start, end, scaling, affine, nestedMovies, membersAndDescendants);
    const check = mode === 'movies' ? checkLiveMovieContinuity : mode === 'movie-trees' ? checkNestedMovieContinuity : checkLiveGraphicContinuity;
    const fault = continuityFault(() => check(project, layerId, recipe));
    if (fault) return fault;
  }
  const spans = [...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])];
  if (spans.some((span) => overlaps(span, start, end))) return 'Existing tween ownership overlaps this range.';
  if ((project.opacityBindings ?? []).some((binding) => binding.layerId === layerId && overlaps(binding, start, end))) {
    return 'Existing opacity ownership overlaps this range.';
  }
  return undefined;
}
