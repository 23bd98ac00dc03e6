// Copied frame ranges: one clip per layer, the frames clipboard of this
// editor window, and the operations that insert, paste, duplicate, move and
// transfer them. Pasting inserts frames and never overwrites them; moving
// and transferring place a clip onto frames that must be blank.
import { produceValue } from '../document/documentValues';
import { newId } from '../document/project';
import type { Layer, LayerKey, OpacityBinding, Project, Shape } from '../document/records';
import type { RememberedMotionSpan } from '../document/motionRecords';
import {
  DURATION_EXCEEDED,
  DURATION_LIMIT,
  addBlankKey,
  checkRange,
  draftLayer,
  isFrameIn,
  keyIndexAt,
  putKey,
  requireGeneratedArtwork,
  sameArtwork,
  selectedLayers,
  shapesInEffect,
} from './frameExposure';
import { checked, clearFrameRange, deleteFrames, keyEveryFrameOn, reverseFrames } from './frameRanges';
import { provenCarriedSpans } from './rangeMotion';

export interface FrameRangeClip {
  duration: number;
  keys: LayerKey[];
  motionSpans?: RememberedMotionSpan[];
}

export interface MultiLayerFrames {
  projectId: string;
  tracks: { layerId: string; clip: FrameRangeClip }[];
}

export const INVALID_CLIPBOARD = 'Invalid multi-layer clipboard for this project.';

function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** The clip of one layer's [start, end]: the shapes in effect at start, then the keys after it. */
export function layerClip(project: Project, layer: Layer, start: number, end: number): FrameRangeClip {
  const keys: LayerKey[] = [{ frame: 0, shapes: shapesInEffect(project, layer, start) }];
  for (const key of layer.keys) if (key.frame > start && key.frame <= end) keys.push({ ...copy(key), frame: key.frame - start });
  const open = layer.keys.find((key) => key.frame === start)?.openMotionTween;
  if (open) keys[0].openMotionTween = copy(open);
  const clip: FrameRangeClip = { duration: end - start + 1, keys };
  const spans = (layer.motionSpans ?? []).filter((span) => span.start >= start && span.end <= end);
  for (const span of spans) requireGeneratedArtwork(project, layer, span, 'Refresh remembered motion before copying its generated artwork.');
  if (spans.length > 0) clip.motionSpans = spans.map((span) => ({ ...copy(span), start: span.start - start, end: span.end - start }));
  return clip;
}

/** One clip per selected layer. */
export function copyFrameRange(project: Project, layerIds: readonly string[], start: number, end: number): MultiLayerFrames {
  checkRange(project, start, end, 'Invalid layer frame range.');
  const layers = selectedLayers(project, layerIds);
  return { projectId: project.id, tracks: layers.map((layer) => ({ layerId: layer.id, clip: layerClip(project, layer, start, end) })) };
}

/** Copies the range, then clears it. */
export function cutFrameRange(project: Project, layerIds: readonly string[], start: number, end: number): { project: Project; frames: MultiLayerFrames } {
  const frames = copyFrameRange(project, layerIds, start, end);
  return { project: clearFrameRange(project, layerIds, start, end, true), frames };
}

function checkClip(clip: FrameRangeClip, duration: number, at: number): void {
  if (!isFrameIn(at, 0, duration) || !isFrameIn(clip?.duration, 1, DURATION_LIMIT) || duration + clip.duration > DURATION_LIMIT) {
    throw new Error('Timeline insertion exceeds limits.');
  }
  const keys = clip.keys;
  if (!Array.isArray(keys) || keys.length === 0 || keys[0].frame !== 0 || keys.some((key, index) => !isFrameIn(key.frame, index === 0 ? 0 : keys[index - 1].frame + 1, clip.duration - 1))) {
    throw new Error('Invalid clipboard exposure ordering.');
  }
}

function checkClipSpans(clip: FrameRangeClip): void {
  const spans = clip.motionSpans;
  if (spans === undefined) return;
  if (!Array.isArray(spans)) throw new Error('Invalid clipboard motion recipes.');
  const ids = new Set<string>();
  let previousEnd = -1;
  for (const span of spans) {
    if (typeof span?.id !== 'string' || span.id === '' || ids.has(span.id)) throw new Error('Invalid clipboard motion recipe identity.');
    ids.add(span.id);
    if (!isFrameIn(span.start, Math.max(0, previousEnd), clip.duration - 1) || !isFrameIn(span.end, span.start + 2, clip.duration - 1)) {
      throw new Error('Invalid clipboard motion span range.');
    }
    previousEnd = span.end;
  }
}

/**
 * Inserts a clip into one layer of a draft at `at` (the document's duration
 * grows separately); answers the new ids of the spans the clip carried.
 */
function insertClipIntoLayer(project: Project, draft: Project, layerId: string, at: number, clip: FrameRangeClip): Set<string> {
  const original = project.layers.find((layer) => layer.id === layerId) as Layer;
  const layer = draftLayer(draft, layerId);
  const length = clip.duration;
  const spans: RememberedMotionSpan[] = [];
  for (const span of original.motionSpans ?? []) {
    if (span.end < at) spans.push(span);
    else if (span.end === at && span.start < at) {
      if (!sameArtwork(clip.keys[0].shapes, original.keys.find((key) => key.frame === span.end)?.shapes)) throw new Error('Cannot insert frames inside a remembered motion span.');
      spans.push(span);
    } else if (span.start < at) {
      const last = clip.keys[clip.keys.length - 1];
      const startKey = original.keys.find((key) => key.frame === span.start);
      if (at !== span.start + 1 || last.frame !== length - 1 || !sameArtwork(last.shapes, startKey?.shapes)) throw new Error('Cannot insert frames inside a remembered motion span.');
      spans.push({ ...span, end: span.end + length });
    } else {
      if (span.end + length >= DURATION_LIMIT) throw new Error('A displaced motion span exceeds the timeline.');
      spans.push({ ...span, start: span.start + length, end: span.end + length });
    }
  }
  const pasted = new Set<string>();
  for (const span of clip.motionSpans ?? []) {
    const id = newId();
    pasted.add(id);
    spans.push({ ...copy(span), id, start: span.start + at, end: span.end + at });
  }
  spans.sort((a, b) => a.start - b.start);
  if (spans.length > 0) layer.motionSpans = spans;
  else delete layer.motionSpans;
  for (const span of layer.liveMotionSpans ?? []) {
    if (span.start >= at) {
      span.start += length;
      span.end += length;
    }
  }
  for (const key of layer.keys) if (key.frame >= at) key.frame += length;
  layer.keys.push(...clip.keys.map((key) => ({ ...copy(key), frame: at + key.frame })));
  layer.keys.sort((a, b) => a.frame - b.frame);
  if (at < project.duration && keyIndexAt(layer, at + length) < 0) putKey(layer, { frame: at + length, shapes: shapesInEffect(project, original, at) });
  for (const binding of draft.opacityBindings ?? []) {
    if (binding.layerId !== layerId || binding.end < at) continue;
    if (binding.start >= at) binding.start += length;
    binding.end += length;
    for (const key of binding.keys) if (key.frame >= at) key.frame += length;
  }
  return pasted;
}

const PASTE_RECONSTRUCT = 'Pasted motion cannot reconstruct its captured artwork on this track.';
const TRANSFER_RECONSTRUCT = 'Transferred motion could not reconstruct the destination artwork.';

/** Inserts a copied clip into one layer at `at`; the whole document grows by the clip's duration. */
export function insertFrameClip(project: Project, layerId: string, at: number, clip: FrameRangeClip): Project {
  checkClip(clip, project.duration, at);
  checkClipSpans(clip);
  selectedLayers(project, [layerId]);
  let pasted = new Set<string>();
  const next = produceValue(project, (draft) => {
    pasted = insertClipIntoLayer(project, draft, layerId, at, clip);
    draft.duration += clip.duration;
  });
  return checked(provenCarriedSpans(next, layerId, pasted, PASTE_RECONSTRUCT), project);
}

/** Inserts the frames clipboard at `at`, one clip per layer. */
export function pasteFrameRange(project: Project, at: number, frames: MultiLayerFrames): Project {
  const tracks = frames?.tracks;
  if (
    !frames ||
    frames.projectId !== project.id ||
    !Array.isArray(tracks) ||
    tracks.length === 0 ||
    new Set(tracks.map((track) => track.layerId)).size !== tracks.length ||
    tracks.some((track) => track.clip?.duration !== tracks[0].clip?.duration)
  ) {
    throw new Error(INVALID_CLIPBOARD);
  }
  for (const track of tracks) {
    checkClip(track.clip, project.duration, at);
    checkClipSpans(track.clip);
  }
  selectedLayers(project, tracks.map((track) => track.layerId));
  const pasted = new Map<string, Set<string>>();
  let next = produceValue(project, (draft) => {
    for (const track of tracks) pasted.set(track.layerId, insertClipIntoLayer(project, draft, track.layerId, at, track.clip));
    draft.duration += tracks[0].clip.duration;
  });
  for (const [layerId, ids] of pasted) next = provenCarriedSpans(next, layerId, ids, PASTE_RECONSTRUCT);
  return checked(next, project);
}

/** Copies the range and pastes it right after it. */
export function duplicateFrameRange(project: Project, layerIds: readonly string[], start: number, end: number): Project {
  checkRange(project, start, end);
  if (project.duration + (end - start + 1) > DURATION_LIMIT) throw new Error(DURATION_EXCEEDED);
  return pasteFrameRange(project, end + 1, copyFrameRange(project, layerIds, start, end));
}

/** Fresh shape and group ids for a clip; answers the shape id mapping. */
function freshClipIds(clip: FrameRangeClip): Map<string, string> {
  const shapes = new Map<string, string>();
  const groups = new Map<string, string>();
  const group = (id: string) => groups.get(id) ?? (groups.set(id, newId()), groups.get(id) as string);
  for (const key of clip.keys) {
    for (const shape of key.shapes as Shape[]) {
      if (!shapes.has(shape.id)) shapes.set(shape.id, newId());
      shape.id = shapes.get(shape.id) as string;
      if (shape.groups) shape.groups = shape.groups.map(group);
      if (shape.groupBlur) shape.groupBlur = { ...shape.groupBlur, group: group(shape.groupBlur.group) };
    }
  }
  return shapes;
}

/**
 * Places a clip onto a draft layer at `destination`, whose frames must be
 * blank and free of remembered motion. Answers the clip's shape id mapping
 * (the identity unless fresh ids were asked for).
 */
export function placeFrameClip(
  project: Project,
  layer: Layer,
  oldDuration: number,
  destination: number,
  source: FrameRangeClip,
  freshIds: boolean,
  label: string,
): Map<string, string> {
  const clip = copy(source);
  const mapping = freshIds ? freshClipIds(clip) : new Map<string, string>();
  const last = destination + clip.duration - 1;
  const inEffectAt = (frame: number) => {
    let shapes: Shape[] = [];
    for (const key of layer.keys) if (key.frame <= frame) shapes = key.shapes;
    return shapes;
  };
  const blank = destination >= oldDuration || inEffectAt(destination).length === 0;
  if (!blank || layer.keys.some((key) => key.frame > destination && key.frame <= last && key.shapes.length > 0)) throw new Error(`${label} contains artwork.`);
  if ((layer.motionSpans ?? []).some((span) => span.end >= destination && span.start <= last)) throw new Error(`${label} contains remembered motion.`);
  const owned = new Set((layer.motionSpans ?? []).map((span) => span.id));
  if ((clip.motionSpans ?? []).some((span) => owned.has(span.id))) throw new Error('Destination already owns this remembered recipe ID.');
  const duration = project.duration;
  if (destination > oldDuration) addBlankKey(layer, oldDuration);
  const following = last + 1 < duration && keyIndexAt(layer, last + 1) < 0 ? inEffectAt(last + 1) : undefined;
  layer.keys = layer.keys.filter((key) => key.frame < destination || key.frame > last);
  for (const key of clip.keys) putKey(layer, { ...key, frame: destination + key.frame });
  if (following !== undefined) putKey(layer, { frame: last + 1, shapes: copy(following) });
  if (clip.motionSpans) {
    const spans = [...(layer.motionSpans ?? []), ...clip.motionSpans.map((span) => ({ ...span, start: span.start + destination, end: span.end + destination }))];
    layer.motionSpans = spans.sort((a, b) => a.start - b.start);
  }
  return mapping;
}

const carriedIds = (clip: FrameRangeClip) => new Set((clip.motionSpans ?? []).map((span) => span.id));

/** Moves [start, end] of the selected layers to start at `destination`, onto blank frames. */
export function moveFrameRange(project: Project, layerIds: readonly string[], start: number, end: number, destination: number): Project {
  const length = end - start + 1;
  if (!Number.isSafeInteger(destination) || destination < 0 || destination + length > DURATION_LIMIT) throw new Error('Invalid move destination.');
  if (destination === start) return project;
  // Opacity channels lying inside the range move with its frames; the validator checks them there.
  const moves = (binding: OpacityBinding) => layerIds.includes(binding.layerId) && binding.start >= start && binding.end <= end;
  const moved = (project.opacityBindings ?? []).filter(moves);
  const base = moved.length === 0 ? project : produceValue(project, (draft) => void (draft.opacityBindings = draft.opacityBindings?.filter((binding) => !moves(binding))));
  const { project: cleared, frames } = cutFrameRange(base, layerIds, start, end);
  const shift = destination - start;
  let next = produceValue(cleared, (draft) => {
    draft.duration = Math.max(draft.duration, destination + length);
    for (const track of frames.tracks) placeFrameClip(draft, draftLayer(draft, track.layerId), cleared.duration, destination, track.clip, false, 'Destination');
    if (moved.length === 0) return;
    const shifted = moved.map((binding) => ({ ...copy(binding), start: binding.start + shift, end: binding.end + shift, keys: binding.keys.map((key) => ({ ...key, frame: key.frame + shift })) }));
    draft.opacityBindings = [...(draft.opacityBindings ?? []), ...shifted];
  });
  for (const track of frames.tracks) next = provenCarriedSpans(next, track.layerId, carriedIds(track.clip), TRANSFER_RECONSTRUCT);
  return checked(next, project);
}

// --------------------------------------------------------------- transfer

export type TransferMode = 'copy' | 'copy-with-opacity' | 'move' | 'move-with-opacity' | 'swap';
export interface TrackMapping {
  source: string;
  destination: string;
}

/** The undo label of a transfer: "{mode} mapped frame tracks" or "{mode} frames to another layer". */
export function transferLabel(mode: TransferMode, tracks: number): string {
  const words = mode.replace('-with-opacity', ' with opacity');
  return tracks > 1 ? `${words} mapped frame tracks` : `${words} frames to another layer`;
}

/** Copies, moves or swaps [start, end] of source layers onto destination layers at `destination`. */
export function transferFrames(project: Project, mappings: readonly TrackMapping[], start: number, end: number, destination: number, mode: TransferMode): Project {
  checkRange(project, start, end);
  const sources = mappings.map((mapping) => mapping.source);
  const targets = mappings.map((mapping) => mapping.destination);
  if (mappings.length === 0 || new Set(sources).size !== sources.length || new Set(targets).size !== targets.length) {
    throw new Error('Choose one unique destination for each source track.');
  }
  if (mode === 'swap') {
    const sorted = (list: string[]) => [...list].sort().join('\n');
    if (destination !== start || sorted(sources) !== sorted(targets) || mappings.some((mapping) => mapping.source === mapping.destination)) {
      throw new Error('Swap requires a permutation of selected tracks at the source frame.');
    }
  } else if (targets.some((id) => sources.includes(id))) throw new Error('Destination tracks must be separate from the selected source tracks.');
  const length = end - start + 1;
  if (!Number.isSafeInteger(destination) || destination < 0 || destination + length > DURATION_LIMIT) throw new Error('Invalid transfer destination.');
  const layers = new Map<string, Layer>();
  for (const id of [...sources, ...targets]) {
    const layer = project.layers.find((candidate) => candidate.id === id);
    if (!layer || layer.locked) throw new Error('Choose existing, unlocked source and destination layers.');
    layers.set(id, layer);
  }
  for (const mapping of mappings) {
    if ((layers.get(mapping.source)?.drawingMode ?? 'object') !== (layers.get(mapping.destination)?.drawingMode ?? 'object')) {
      throw new Error('Source and destination must use the same drawing mode.');
    }
  }
  const withOpacity = mode.endsWith('-with-opacity');
  const carried = new Map<string, OpacityBinding[]>();
  if (withOpacity) {
    for (const source of sources) {
      const bindings = (project.opacityBindings ?? []).filter((binding) => binding.layerId === source && binding.end >= start && binding.start <= end);
      if (bindings.some((binding) => binding.start < start || binding.end > end)) throw new Error('Select the complete opacity channel interval to transfer its animation.');
      carried.set(source, bindings);
    }
  }
  const frames = copyFrameRange(project, sources, start, end);
  let base = project;
  if (mode === 'move' || mode === 'move-with-opacity' || mode === 'swap') {
    if (mode === 'move-with-opacity') {
      base = produceValue(base, (draft) => {
        const moved = new Set([...carried.values()].flat());
        const kept = (project.opacityBindings ?? []).filter((binding) => !moved.has(binding));
        if (kept.length > 0) draft.opacityBindings = kept;
        else delete draft.opacityBindings;
      });
    }
    base = clearFrameRange(base, sources, start, end, true);
  }
  const cleared = base;
  let next = produceValue(cleared, (draft) => {
    draft.duration = Math.max(draft.duration, destination + length);
    for (const mapping of mappings) {
      const track = frames.tracks.find((candidate) => candidate.layerId === mapping.source) as MultiLayerFrames['tracks'][number];
      const shapeIds = placeFrameClip(draft, draftLayer(draft, mapping.destination), cleared.duration, destination, track.clip, true, 'Destination');
      for (const binding of carried.get(mapping.source) ?? []) {
        const shapeId = shapeIds.get(binding.shapeId);
        if (shapeId === undefined) throw new Error('The transferred opacity target is missing.');
        const shift = destination - start;
        draft.opacityBindings = [
          ...(draft.opacityBindings ?? []),
          { ...copy(binding), layerId: mapping.destination, shapeId, start: binding.start + shift, end: binding.end + shift, keys: binding.keys.map((key) => ({ ...key, frame: key.frame + shift })) },
        ];
      }
    }
  });
  for (const mapping of mappings) {
    const track = frames.tracks.find((candidate) => candidate.layerId === mapping.source) as MultiLayerFrames['tracks'][number];
    next = provenCarriedSpans(next, mapping.destination, carriedIds(track.clip), TRANSFER_RECONSTRUCT);
  }
  return checked(next, project);
}

// --------------------------------------------------------------- dispatch

export type FrameRangeOperation = 'duplicate' | 'remove' | 'reverse' | 'clear' | 'keys';

/** Runs one named range operation on the selected layers. */
export function applyFrameRangeOperation(
  project: Project,
  layerIds: readonly string[],
  start: number,
  end: number,
  operation: FrameRangeOperation,
  symbolId?: string,
  buttonStates?: { up: number; over: number; down: number; hit: number },
): Project {
  selectedLayers(project, layerIds);
  checkRange(project, start, end);
  switch (operation) {
    case 'duplicate':
      return duplicateFrameRange(project, layerIds, start, end);
    case 'remove':
      return deleteFrames(project, layerIds, start, end, { symbolId, buttonStates });
    case 'reverse':
      return reverseFrames(project, layerIds, start, end);
    case 'clear':
      return clearFrameRange(project, layerIds, start, end);
    case 'keys':
      return keyEveryFrameOn(project, layerIds, start, end);
    default:
      throw new Error('Choose a frame range operation.');
  }
}
