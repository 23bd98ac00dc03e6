// The pose edits of a sampled selection: several units (roots or complete
// outer groups) on one or more tracks, promoted at one frame and edited in one
// call, so that every member of every track moves by one offset or turns,
// scales or shears about one joint pivot. The two spans each promotion leaves
// must carry the recipe of the span they replace, and the recipes must come out
// of the edit unchanged apart from their baselines. Every step runs between
// calls of the caller's check; the answer is a detached copy of the project.
import { cloneJson } from '../base/plainData';
import type { RememberedMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { promoteMotionPose } from './rememberedSplit';
import type { PivotedSampledSelection, ResolvedSampledSelection, SampledTrack } from './sampledUnits';
import { checkPoseEdit, editPromotedKey, keyShapesAt, offsetMovesEvery, type SampledPoseEdit } from './sampledPosePromotion';

export type SelectionEdit =
  | { kind: 'translation'; offset: { x: number; y: number } }
  | { kind: 'rotation'; degrees: number }
  | { kind: 'scaling'; x: number; y: number }
  | { kind: 'shearing'; axis: 'x' | 'y'; degrees: number };

/** What the preparation reads of the selection capture. */
export interface SelectionEditSource {
  /** The capture's own copy of the project; it is cloned, never changed. */
  project: Project;
  /** The sampled key of a layer at the frame. */
  sampledKey(layerId: string): readonly Shape[];
  /** Resolves the selection (with its joint pivot for rotation, scaling and shearing). */
  resolve(): ResolvedSampledSelection | PivotedSampledSelection;
  /** Re-reads the capture's source; throws when it changed. */
  assertCurrent(): void;
  /** The caller's check, run between all steps. */
  validate(): void;
}

export const SELECTION_EDIT_SENTENCES = {
  offset: 'Enter a finite nonzero document offset.',
  rotation: 'Enter a finite rotation that changes the sampled selection.',
  scale: 'Enter finite nonzero scales that change the sampled selection.',
  skew: 'Choose a skew axis and a finite angle that changes the sampled selection.',
  skewRange: 'Skew exceeds resolvable finite angles.',
};

export const RECIPE_ADMISSION = 'Saved recipe options must already admit complete selection promotion.';
export const OFFSET_UNREPRESENTABLE = 'Offset cannot be represented on every selected member.';

/** The sentences of each kind of selection edit; the noun a translation uses is "selection". */
const SAY = {
  translation: {
    order: 'Prepared selection no longer owns its original artwork order.',
    ancestry: 'Prepared selection ancestry changed.',
    metadata: 'Saved selection recipe metadata changed during preparation.',
    resolution: 'The original sampled selection changed during preparation.',
  },
  rotation: {
    order: 'Prepared rotation no longer owns its complete original artwork order.',
    ancestry: 'Prepared rotation ancestry changed.',
    metadata: 'Saved rotation recipe metadata changed during preparation.',
    cloneMetadata: 'Saved rotation recipe metadata changed during final cloning.',
    clone: 'Prepared rotation changed during final cloning.',
    resolution: 'The original sampled rotation selection changed during preparation.',
  },
  scaling: {
    order: 'Prepared scaling no longer owns its complete original artwork order.',
    ancestry: 'Prepared scaling ancestry changed.',
    metadata: 'Saved scaling recipe metadata changed during preparation.',
    cloneMetadata: 'Saved scaling recipe metadata changed during final cloning.',
    clone: 'Prepared scaling changed during final cloning.',
    resolution: 'The original sampled scaling selection changed during preparation.',
    final: 'Prepared scaling changed during final ownership admission.',
  },
  shearing: {
    order: 'Prepared shearing no longer owns its complete original artwork order.',
    ancestry: 'Prepared shearing ancestry changed.',
    metadata: 'Saved shearing recipe metadata changed during preparation.',
    cloneMetadata: 'Saved shearing recipe metadata changed during final cloning.',
    clone: 'Prepared shearing changed during final cloning.',
    resolution: 'The original sampled shearing selection changed during preparation.',
    final: 'Prepared shearing changed during final ownership admission.',
  },
} as const;

const RECIPE_FLAGS = ['rigidGroups', 'uniformGroupScale', 'axisGroupScale', 'axisGroupShear', 'savedGroupPivots'] as const;

/** The part of a recipe that a promotion must carry unchanged into both halves. */
function recipeSettings(span: RememberedMotionSpan): string {
  return JSON.stringify([span.options ?? null, ...RECIPE_FLAGS.map((flag) => span.rotation?.[flag] ?? null)]);
}

function spansOf(project: Project, layerId: string): RememberedMotionSpan[] {
  return project.layers.find((layer) => layer.id === layerId)?.motionSpans ?? [];
}

/** Each track holds its two halves, [start, frame] and [frame, end], each with the settings of the span they replace. */
function admitRecipes(promoted: Project, tracks: readonly SampledTrack[], settings: readonly string[]): void {
  tracks.forEach((track, index) => {
    const spans = spansOf(promoted, track.layerId);
    const left = spans.filter((span) => span.start === track.start && span.end === track.frame);
    const right = spans.filter((span) => span.start === track.frame && span.end === track.end);
    const ok = left.length === 1 && right.length === 1 && recipeSettings(left[0]) === settings[index] && recipeSettings(right[0]) === settings[index];
    if (!ok) throw new Error(RECIPE_ADMISSION);
  });
}

/** The text of every track's span list with the baselines left out. */
function recipeMetadata(project: Project, tracks: readonly SampledTrack[]): string {
  return JSON.stringify(tracks.map((track) => spansOf(project, track.layerId).map(({ baseline: _baseline, ...rest }) => rest)));
}

function editOf(edit: SelectionEdit): SampledPoseEdit {
  switch (edit.kind) {
    case 'translation':
      return { offset: edit.offset };
    case 'rotation':
      return { degrees: edit.degrees };
    case 'scaling':
      return { scale: { x: edit.x, y: edit.y } };
    case 'shearing':
      return { skew: { axis: edit.axis, degrees: edit.degrees } };
  }
}

/** Every unit's members hold their order and ancestry in the promoted key; a move must change every member. */
function admitOwnership(promoted: Project, selection: ResolvedSampledSelection, source: SelectionEditSource, edit: SelectionEdit): void {
  const say = SAY[edit.kind];
  for (const unit of selection.units) {
    const members = new Set(unit.shapeIds);
    const key = keyShapesAt(promoted, unit.layerId, selection.frame).filter((shape) => members.has(shape.id));
    if (JSON.stringify(key.map((shape) => shape.id)) !== JSON.stringify(unit.shapeIds)) throw new Error(say.order);
    const sampled = source.sampledKey(unit.layerId);
    for (const shape of key) {
      const before = sampled.find((candidate) => candidate.id === shape.id);
      if (!before || JSON.stringify(before.groups ?? []) !== JSON.stringify(shape.groups ?? [])) throw new Error(say.ancestry);
    }
    if (edit.kind === 'translation' && !offsetMovesEvery(key, edit.offset)) throw new Error(OFFSET_UNREPRESENTABLE);
  }
}

/**
 * The selection promoted at its frame on every track and edited there in one
 * call; answers the prepared project. Refuses with a sentence when a value
 * does not change the selection, a recipe would not survive promotion, or the
 * source or the resolution moved during preparation.
 */
export function prepareSelectionEdit(source: SelectionEditSource, edit: SelectionEdit): Project {
  const check = source.validate;
  const say = SAY[edit.kind];
  const change = editOf(edit);
  checkPoseEdit(change, SELECTION_EDIT_SENTENCES);
  check();
  const selection = source.resolve();
  const resolution = JSON.stringify(selection);
  check();
  const settings = selection.tracks.map((track) => {
    const span = spansOf(source.project, track.layerId).find((candidate) => candidate.id === track.spanId && candidate.start === track.start && candidate.end === track.end);
    if (!span) throw new Error(RECIPE_ADMISSION);
    return recipeSettings(span);
  });
  const result = cloneJson(source.project);
  for (const track of selection.tracks) promoteMotionPose(result, [track.layerId], track.start, track.end, track.frame);
  check();
  admitRecipes(result, selection.tracks, settings);
  const metadata = recipeMetadata(result, selection.tracks);
  check();
  admitOwnership(result, selection, source, edit);
  check();
  const tracks = selection.tracks.map((track) => ({ layerId: track.layerId, shapeIds: [...track.shapeIds] }));
  editPromotedKey(result, selection.frame, tracks, change, edit.kind === 'translation' || !('pivot' in selection) ? undefined : selection.pivot);
  check();
  validateProject(result);
  admitRecipes(result, selection.tracks, settings);
  if (recipeMetadata(result, selection.tracks) !== metadata) throw new Error(say.metadata);
  check();
  let answer = result;
  const text = JSON.stringify(result);
  if (edit.kind !== 'translation') {
    const cloned = SAY[edit.kind];
    const clone = structuredClone(result);
    check();
    validateProject(clone);
    admitRecipes(clone, selection.tracks, settings);
    if (recipeMetadata(clone, selection.tracks) !== metadata) throw new Error(cloned.cloneMetadata);
    if (JSON.stringify(clone) !== text) throw new Error(cloned.clone);
    check();
    answer = clone;
  }
  if (JSON.stringify(source.resolve()) !== resolution) throw new Error(say.resolution);
  check();
  if (edit.kind === 'scaling' || edit.kind === 'shearing') {
    source.assertCurrent();
    if (JSON.stringify(answer) !== text || recipeMetadata(answer, selection.tracks) !== metadata) throw new Error(SAY[edit.kind].final);
    check();
  }
  return answer;
}
