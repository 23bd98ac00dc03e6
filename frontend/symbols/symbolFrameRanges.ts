// Frame-range operations on a symbol's tracks: each turns the definition into
// its temporary timeline project, runs the root timeline's range operation
// there and converts the result back, keeping the symbol's own limits of
// 10,000 frames and 100,000 shapes.
import { cloneJson } from '../base/plainData';
import { produceValue } from '../document/documentValues';
import type { Project, SymbolDefinition } from '../document/records';
import { symbolDuration } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import { symbolArtworkCount } from '../motion/symbolRememberedMotion';
import { draftLayer } from '../timeline/frameExposure';
import {
  applyFrameRangeOperation,
  copyFrameRange,
  insertFrameClip,
  pasteFrameRange,
  placeFrameClip,
  type FrameRangeClip,
  type FrameRangeOperation,
} from '../timeline/frameClips';
import { clearFrameRange, retimeFrames } from '../timeline/frameRanges';
import { provenCarriedSpans } from '../timeline/rangeMotion';
import {
  SYMBOL_ARTWORK_LIMIT,
  SYMBOL_BUDGET,
  SYMBOL_FRAME_LIMIT,
  cloneKeysWithFreshIds,
  projectToSymbolDefinition,
  requireEditableSymbolLayer,
  toSymbolTimelineProject,
} from './symbolTimelineProject';

export const RANGE_OUTSIDE = 'Choose a frame range within the symbol duration.';
export const DISTINCT_TRACKS = 'Choose distinct symbol tracks.';
export const INSERTION_LIMIT = 'Frame insertion exceeds the symbol duration limit.';
export const RETIME_LIMIT = 'Retimed symbol duration must fit within 10000 frames.';
export const RETIME_BUDGET = 'Retiming exceeds the symbol artwork budget.';
export const INVALID_FRAME_CLIP = 'Invalid symbol frame clipboard.';
export const INVALID_TRACK_CLIP = 'Invalid symbol track clipboard.';
export const DISTINCT_DESTINATIONS = 'Choose one distinct destination per copied track.';
export const INSERTION_BUDGET = 'Insertion exceeds the project symbol artwork budget.';
export const TRANSFER_LIMIT = 'Destination range exceeds the symbol duration limit.';
export const DISTINCT_TRANSFER = 'Choose one distinct destination per selected track.';
export const RANGES_OVERLAP = 'Source and destination ranges must not overlap.';
export const TRANSFER_BUDGET = 'Transfer exceeds the symbol artwork budget.';
export const DESTINATION_LABEL = 'Destination range';

export type SymbolRangeOperation = FrameRangeOperation;

/** A copied range of several tracks with one common duration. */
export interface SymbolTrackClip {
  tracks: { layerId: string; clip: FrameRangeClip }[];
}

type Library = readonly SymbolDefinition[];
type Assets = Project['assets'];

/** a and b are 0-based frames with 0 ≤ a ≤ b < duration. */
export function checkSymbolFrameRange(definition: SymbolDefinition, a: number, b: number): void {
  if (!Number.isInteger(a) || !Number.isInteger(b) || a < 0 || a > b || b >= symbolDuration(definition)) throw new Error(RANGE_OUTSIDE);
}

function checkTracks(definition: SymbolDefinition, tracks: readonly string[]): void {
  if (!Array.isArray(tracks) || tracks.length === 0 || new Set(tracks).size !== tracks.length) throw new Error(DISTINCT_TRACKS);
  for (const id of tracks) requireEditableSymbolLayer(definition, id);
}

const hasSpans = (definition: SymbolDefinition, tracks: readonly string[]) =>
  tracks.some((id) => (toSymbolTimelineProject(definition, [], []).layers.find((layer) => layer.id === id)?.motionSpans?.length ?? 0) > 0);

/**
 * The temporary project, validated when a library was given or a track has remembered spans; otherwise the
 * symbol's own artwork must stay within the budget. Answers whether it was validated.
 */
function prepared(definition: SymbolDefinition, tracks: readonly string[], symbols: Library | undefined, assets: Assets, budget: string, extra: Partial<Project> = {}) {
  const project = { ...toSymbolTimelineProject(definition, symbols ?? [], assets), ...extra };
  const validate = symbols !== undefined || hasSpans(definition, tracks);
  if (validate) validateProject(project);
  else if (symbolArtworkCount(definition, []) > SYMBOL_ARTWORK_LIMIT) throw new Error(budget);
  return { project, validate };
}

/** "clear", "remove", "reverse", "duplicate" or "keys" on the tracks over [a, b]. */
export function applySymbolRangeOperation(
  definition: SymbolDefinition,
  tracks: readonly string[],
  a: number,
  b: number,
  op: SymbolRangeOperation,
  symbols?: Library,
  assets: Assets = [],
): SymbolDefinition {
  checkSymbolFrameRange(definition, a, b);
  checkTracks(definition, tracks);
  if (op === 'duplicate') {
    if (symbolDuration(definition) + (b - a + 1) > SYMBOL_FRAME_LIMIT) throw new Error(INSERTION_LIMIT);
    const clip = copySymbolRange(definition, tracks, a, b, symbols, assets);
    return insertSymbolTracks(definition, b + 1, clip, tracks, symbols, assets);
  }
  const timeline = definition.timeline;
  // Removal consults the symbol's labels, comments and scripts, so they ride along on the temporary project.
  const extra: Partial<Project> = {};
  if (op === 'remove') {
    if (timeline?.frameLabels) extra.frameLabels = cloneJson(timeline.frameLabels);
    if (timeline?.frameComments) extra.frameComments = cloneJson(timeline.frameComments);
    if (timeline?.frameScripts) extra.frameScripts = cloneJson(timeline.frameScripts);
  }
  const { project, validate } = prepared(definition, tracks, symbols, assets, SYMBOL_BUDGET, extra);
  if (op === 'reverse' && a === b) return cloneJson(definition);
  const edited = applyFrameRangeOperation(project, tracks, a, b, op, definition.id, definition.buttonStates);
  if (edited === project) return cloneJson(definition);
  const out = projectToSymbolDefinition(definition, edited, validate);
  if (op === 'remove' && out.timeline) {
    for (const name of ['frameLabels', 'frameComments', 'frameScripts'] as const) {
      if (edited[name] !== undefined) out.timeline[name] = cloneJson(edited[name]) as never;
    }
  }
  return out;
}

/** Scales the exposure timing of [a, b] on the tracks to the new length. */
export function retimeSymbolRange(definition: SymbolDefinition, tracks: readonly string[], a: number, b: number, length: number, symbols?: Library, assets: Assets = []): SymbolDefinition {
  checkSymbolFrameRange(definition, a, b);
  checkTracks(definition, tracks);
  if (!Number.isInteger(length) || length < 1 || symbolDuration(definition) + Math.max(0, length - (b - a + 1)) > SYMBOL_FRAME_LIMIT) throw new Error(RETIME_LIMIT);
  if (length === b - a + 1) return cloneJson(definition);
  const { project, validate } = prepared(definition, tracks, symbols, assets, RETIME_BUDGET);
  return projectToSymbolDefinition(definition, retimeFrames(project, tracks, a, b, length), validate);
}

/** One clip per track of [a, b]: the exposure held at a, the later keys and the spans wholly inside. */
export function copySymbolRange(definition: SymbolDefinition, tracks: readonly string[], a: number, b: number, symbols?: Library, assets: Assets = []): SymbolTrackClip {
  checkSymbolFrameRange(definition, a, b);
  checkTracks(definition, tracks);
  const project = toSymbolTimelineProject(definition, symbols ?? [], assets);
  validateProject(project);
  return { tracks: copyFrameRange(project, tracks, a, b).tracks };
}

/** The copy of [a, b] and the definition with the range cleared. */
export function cutSymbolRange(
  definition: SymbolDefinition,
  tracks: readonly string[],
  a: number,
  b: number,
  symbols?: Library,
  assets: Assets = [],
): { definition: SymbolDefinition; clip: SymbolTrackClip } {
  const clip = copySymbolRange(definition, tracks, a, b, symbols, assets);
  const project = toSymbolTimelineProject(definition, symbols ?? [], assets);
  return { definition: projectToSymbolDefinition(definition, clearFrameRange(project, tracks, a, b, true), true), clip };
}

function checkClip(clip: FrameRangeClip, duration: number, at: number): void {
  if (!Number.isInteger(at) || at < 0 || at > duration) throw new Error(INSERTION_LIMIT);
  if (!clip || !Number.isInteger(clip.duration) || clip.duration < 1 || duration + clip.duration > SYMBOL_FRAME_LIMIT) throw new Error(INSERTION_LIMIT);
  const frames = Array.isArray(clip.keys) ? clip.keys.map((key) => key.frame) : [];
  if (frames[0] !== 0 || frames.some((frame, index) => !Number.isInteger(frame) || frame >= clip.duration || (index > 0 && frame <= frames[index - 1]))) {
    throw new Error(INVALID_FRAME_CLIP);
  }
}

/** Inserts a one-layer clip at `at`: later keys move right, the old exposure resumes after it, the duration grows. */
export function insertSymbolFrames(definition: SymbolDefinition, layerId: string, at: number, clip: FrameRangeClip): SymbolDefinition {
  checkClip(clip, symbolDuration(definition), at);
  requireEditableSymbolLayer(definition, layerId);
  const fresh: FrameRangeClip = { ...cloneJson(clip), keys: cloneKeysWithFreshIds(clip.keys) };
  const project = toSymbolTimelineProject(definition, [], []);
  return projectToSymbolDefinition(definition, insertFrameClip(project, layerId, at, fresh), false);
}

/** Inserts every track of a clip at `at` on its destination layer; the duration grows once. */
export function insertSymbolTracks(
  definition: SymbolDefinition,
  at: number,
  clip: SymbolTrackClip,
  destinations: readonly string[],
  symbols?: Library,
  assets: Assets = [],
): SymbolDefinition {
  const tracks = clip?.tracks;
  if (!Array.isArray(tracks) || tracks.length === 0 || new Set(tracks.map((track) => track.layerId)).size !== tracks.length || tracks.some((track) => track.clip?.duration !== tracks[0].clip?.duration)) {
    throw new Error(INVALID_TRACK_CLIP);
  }
  if (!Array.isArray(destinations) || destinations.length !== tracks.length || new Set(destinations).size !== destinations.length) throw new Error(DISTINCT_DESTINATIONS);
  for (const id of destinations) requireEditableSymbolLayer(definition, id);
  const duration = symbolDuration(definition);
  for (const track of tracks) checkClip(track.clip, duration, at);
  const spans = tracks.some((track) => (track.clip.motionSpans?.length ?? 0) > 0) || hasSpans(definition, destinations);
  const project = toSymbolTimelineProject(definition, symbols ?? [], assets);
  if (symbols !== undefined || spans) {
    const clipShapes = tracks.reduce((sum, track) => sum + track.clip.keys.reduce((count, key) => count + key.shapes.length, 0), 0);
    const resumed = destinations.reduce((sum, id) => {
      const layer = project.layers.find((entry) => entry.id === id)!;
      if (at >= duration || layer.keys.some((key) => key.frame === at)) return sum;
      return sum + ([...layer.keys].reverse().find((key) => key.frame <= at)?.shapes.length ?? 0);
    }, 0);
    if (symbolArtworkCount(definition, symbols ?? []) + clipShapes + resumed > SYMBOL_ARTWORK_LIMIT) throw new Error(INSERTION_BUDGET);
    validateProject(project);
  }
  const frames = {
    projectId: project.id,
    tracks: tracks.map((track, index) => ({ layerId: destinations[index], clip: { ...cloneJson(track.clip), keys: cloneKeysWithFreshIds(track.clip.keys) } })),
  };
  return projectToSymbolDefinition(definition, pasteFrameRange(project, at, frames), symbols !== undefined || spans);
}

/** Copies or moves [a, b] of the tracks to `destination` on their destination layers, onto blank frames. */
export function transferSymbolRange(
  definition: SymbolDefinition,
  tracks: readonly string[],
  a: number,
  b: number,
  destination: number,
  move: boolean,
  destinations: readonly string[],
  symbols?: Library,
  assets: Assets = [],
): SymbolDefinition {
  checkSymbolFrameRange(definition, a, b);
  const n = b - a + 1;
  if (!Number.isInteger(destination) || destination < 0 || destination + n > SYMBOL_FRAME_LIMIT) throw new Error(TRANSFER_LIMIT);
  checkTracks(definition, tracks);
  if (!Array.isArray(destinations) || destinations.length !== tracks.length || new Set(destinations).size !== destinations.length) throw new Error(DISTINCT_TRANSFER);
  for (const id of destinations) requireEditableSymbolLayer(definition, id);
  tracks.forEach((id, index) => {
    if (destinations[index] === id && destination <= b && destination + n > a) throw new Error(RANGES_OVERLAP);
  });
  const { project } = prepared(definition, [...tracks, ...destinations], symbols, assets, TRANSFER_BUDGET);
  const frames = copyFrameRange(project, tracks, a, b);
  const cleared = move ? clearFrameRange(project, tracks, a, b, true) : project;
  let next = produceValue(cleared, (draft) => {
    draft.duration = Math.max(draft.duration, destination + n);
    frames.tracks.forEach((track, index) => {
      const target = destinations[index];
      placeFrameClip(draft, draftLayer(draft, target), cleared.duration, destination, track.clip, !move || target !== track.layerId, DESTINATION_LABEL);
    });
  });
  frames.tracks.forEach((track, index) => {
    const ids = new Set((track.clip.motionSpans ?? []).map((span) => span.id));
    if (ids.size > 0) next = provenCarriedSpans(next, destinations[index], ids, 'Transferred motion could not reconstruct the destination artwork.');
  });
  return projectToSymbolDefinition(definition, next, true);
}
