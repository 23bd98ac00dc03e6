// Frame range operations on the selected layers: insert one frame, delete,
// reverse, retime, clear and key every frame of a range. Each answers a new
// document prepared on a draft and validated, or throws the user's sentence;
// remembered and live motion spans and opacity channels move with the keys.
import { produceValue } from '../document/documentValues';
import { CHANNEL_LISTS, COLOR_LISTS } from '../document/motionRecords';
import type { RememberedMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import type { Layer, LayerKey, OpacityBinding, Project } from '../document/records';
import { scaledRecipe } from '../motion/rememberedRetiming';
import { checkProject, createValidationMemo, validateProject } from '../document/validateProject';
import {
  DURATION_EXCEEDED,
  DURATION_LIMIT,
  LAYER_REFUSED,
  addBlankKey,
  addContinuationKey,
  advancedShapes,
  checkRange,
  checkSymbolArtworkBudget,
  draftLayer,
  isFrameIn,
  keyShapesAt,
  putKey,
  requireGeneratedArtwork,
  sameArtwork,
  selectedLayers,
  shapesInEffect,
} from './frameExposure';
import { placeReversedSpans, rebaseMovedSpans, regeneratePlacedSpans, sampleLiveEndpoints, type PlacedSpan } from './rangeMotion';
import { clipFrameCount } from './soundBands';

type Span = { id: string; start: number; end: number };

const hasSpans = (layer: Layer | undefined) => (layer?.motionSpans?.length ?? 0) > 0 || (layer?.liveMotionSpans?.length ?? 0) > 0;

/** Remembers the keys and records already proven, so that re-checking a document after a key edit visits only what changed. */
const keyEditMemo = createValidationMemo();

/** Documents that passed the gate below: a key edit on one of them checks only the keys it changed. */
const provenDocuments = new WeakSet<Project>();

/**
 * The edited document after the validation gate. With the document it came
 * from, moved remembered spans get baselines at their new frames. An edit
 * that only changed the keys of some layers without motion spans, opacity
 * channels or masks and did not shorten the timeline is checked in full
 * too, as the document of the changed layers alone, through a memo that
 * skips the library and the keys shared with earlier checks.
 */
export function checked(edited: Project, before?: Project): Project {
  const next = before ? rebaseMovedSpans(before, edited) : edited;
  if (before && next !== before && !next.scenes && onlyPlainKeysChanged(before, next)) {
    // Only keys of layers without cross-layer records changed: the document of those layers alone proves them.
    // A layer can still name another one (its folder, its guide), which that document lacks: then the whole
    // document is checked, and its answer stands.
    try {
      const changed = next.layers.filter((layer, index) => layer !== before.layers[index]);
      // The proven layers the changed ones replace, at the same places, hold the keys that need no check.
      const replaced = provenDocuments.has(before) ? { ...before, layers: before.layers.filter((layer, index) => layer !== next.layers[index]) } : undefined;
      checkProject({ ...next, layers: changed }, keyEditMemo, replaced);
    } catch {
      validateProject(next);
    }
  } else validateProject(next);
  // Only a frozen document stays what was checked.
  if (Object.isFrozen(next)) provenDocuments.add(next);
  return next;
}

function onlyPlainKeysChanged(before: Project, next: Project): boolean {
  if (
    next.duration < before.duration ||
    next.layers.length !== before.layers.length ||
    (before.opacityBindings?.length ?? 0) > 0 ||
    (next.opacityBindings?.length ?? 0) > 0 ||
    (before.layerMasks?.length ?? 0) > 0 ||
    (next.layerMasks?.length ?? 0) > 0
  ) {
    return false;
  }
  for (const key of Object.keys(next) as (keyof Project)[]) {
    if (key !== 'layers' && key !== 'duration' && next[key] !== before[key]) return false;
  }
  for (let index = 0; index < next.layers.length; index += 1) {
    const layer = next.layers[index];
    const old = before.layers[index];
    if (layer === old) continue;
    if (layer.id !== old.id || hasSpans(layer) || hasSpans(old)) return false;
    const { keys: _keys, ...settings } = layer;
    const { keys: _oldKeys, ...oldSettings } = old;
    if (JSON.stringify(settings) !== JSON.stringify(oldSettings)) return false;
    const keys = layer.keys;
    if (keys.length === 0 || keys[0].frame !== 0 || keys[keys.length - 1].frame >= next.duration) return false;
    for (let k = 1; k < keys.length; k += 1) if (!Number.isInteger(keys[k].frame) || keys[k].frame <= keys[k - 1].frame) return false;
  }
  return true;
}

function shiftSpanChannels(span: Record<string, unknown>, fromOffset: number, delta: number): void {
  for (const { list } of [...CHANNEL_LISTS, ...COLOR_LISTS]) {
    const keys = span[list] as { offset: number }[] | undefined;
    if (keys) span[list] = keys.map((key) => (key.offset > fromOffset ? { ...key, offset: key.offset + delta } : key));
  }
}

/** Moves a layer's opacity channels at or after `from` by `delta` frames; a channel containing `from` grows. */
function shiftBindings(bindings: OpacityBinding[] | undefined, layerId: string, from: number, delta: number): void {
  for (const binding of bindings ?? []) {
    if (binding.layerId !== layerId || binding.end < from) continue;
    if (binding.start >= from) binding.start += delta;
    binding.end += delta;
    for (const key of binding.keys) if (key.frame >= from) key.frame += delta;
  }
}

/** "Insert frame": the timeline grows by one; on this layer every key after `frame` moves one frame later. */
export function insertFrame(project: Project, layerId: string, frame: number): Project {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || layer.locked) throw new Error(LAYER_REFUSED);
  if (!isFrameIn(frame, 0, project.duration - 1)) throw new Error('Invalid keyframe position.');
  if (project.duration >= DURATION_LIMIT) throw new Error(DURATION_EXCEEDED);
  const next = produceValue(project, (draft) => {
    draft.duration += 1;
    const target = draftLayer(draft, layerId);
    for (const key of target.keys) if (key.frame > frame) key.frame += 1;
    for (const spans of [target.motionSpans, target.liveMotionSpans] as (Span[] | undefined)[]) {
      for (const span of spans ?? []) {
        if (span.start > frame) span.start += 1;
        if (span.end > frame) {
          if (span.start <= frame) shiftSpanChannels(span as unknown as Record<string, unknown>, frame - span.start, 1);
          span.end += 1;
        }
      }
    }
    shiftBindings(draft.opacityBindings, layerId, frame + 1, 1);
  });
  return checked(next, project);
}

// ------------------------------------------------------------ delete frames

export interface DeleteFramesOptions {
  /**
   * The symbol whose timeline the document presents (its layers, duration and
   * the library in `symbols`): automatically refreshed spans are shortened
   * instead of refused, and the library's symbol artwork budget holds.
   */
  symbolId?: string;
  /** The symbol timeline's button state frames, which keep the duration long enough. */
  buttonStates?: { up: number; over: number; down: number; hit: number };
}

const hasCustomMotion = (span: RememberedMotionSpan) =>
  span.path !== undefined || span.correspondence !== undefined || (span.rotation !== undefined && (span.rotation.direction !== 'shortest' || span.rotation.turns !== 0));

/**
 * An automatically refreshed span of a symbol timeline that overlaps the
 * deleted range [start, end] without lying inside it: its surviving part, at
 * the frames it has after the deletion, or undefined when fewer than three
 * frames survive.
 */
function shortenedSpan(project: Project, original: Layer, span: RememberedMotionSpan, start: number, end: number, length: number): PlacedSpan | undefined {
  const startDeleted = span.start >= start && span.start <= end;
  const endDeleted = span.end >= start && span.end <= end;
  if ((startDeleted || endDeleted) && hasCustomMotion(span)) throw new Error('Remove the custom tween before deleting its endpoint frames.');
  requireGeneratedArtwork(project, original, span, 'Refresh remembered motion before removing its generated artwork.');
  const first = startDeleted ? end + 1 : span.start;
  const last = endDeleted ? start - 1 : span.end;
  if (!keyShapesAt(original, first) || !keyShapesAt(original, last)) throw new Error('The shortened tween is missing its surviving endpoint poses.');
  const from = first > end ? first - length : first;
  const to = last > end ? last - length : last;
  if (to - from < 2) return undefined;
  return { id: span.id, start: from, end: to, recipe: scaledRecipe(span, to - from), autoRefresh: span.autoRefresh };
}

/** The duration after deleting [start, end]: it only shrinks when the range reaches the last frame. */
export function durationAfterDeletion(project: Project, layerIds: readonly string[], start: number, end: number, options: DeleteFramesOptions = {}): number {
  const duration = project.duration;
  if (end !== duration - 1) return duration;
  const selected = new Set(layerIds);
  let needed = Math.max(1, start);
  const need = (frame: number) => {
    needed = Math.max(needed, frame);
  };
  for (const layer of project.layers) if (!selected.has(layer.id)) need(layer.keys[layer.keys.length - 1].frame + 1);
  for (const list of [project.frameLabels, project.frameComments, project.frameScripts]) for (const marker of list ?? []) need(marker.frame + 1);
  for (const binding of project.opacityBindings ?? []) need(binding.end + 1);
  for (const frame of Object.values(options.buttonStates ?? {})) need(frame + 1);
  for (const clip of project.audioClips ?? []) {
    const audio = project.assets.find((asset) => asset.id === clip.assetId)?.audio;
    if (!audio) return duration;
    need(clip.startFrame + clipFrameCount(audio, clip.offsetSamples, project.fps));
  }
  return Math.min(duration, needed);
}

function deleteLiveSpans(layer: Layer, start: number, end: number, length: number): void {
  if (!layer.liveMotionSpans) return;
  const kept = [];
  for (const span of layer.liveMotionSpans) {
    if (span.end < start) kept.push(span);
    else if (span.start > end) kept.push({ ...span, start: span.start - length, end: span.end - length });
    else if (span.start < start || span.end > end) throw new Error('Select the complete live tween before deleting frames that overlap it.');
  }
  if (kept.length > 0) layer.liveMotionSpans = kept;
  else delete layer.liveMotionSpans;
}

/** Applies the deletion to a layer's remembered spans; answers the shortened spans to regenerate. */
function deleteRememberedSpans(project: Project, layer: Layer, original: Layer, start: number, end: number, length: number, duration: number, symbolTimeline: boolean): PlacedSpan[] {
  if (!layer.motionSpans) return [];
  const kept = [];
  const shortened: PlacedSpan[] = [];
  for (const span of layer.motionSpans) {
    if (span.end >= duration) throw new Error('Remembered motion exceeds the timeline.');
    if (span.end < start) kept.push(span);
    else if (symbolTimeline && span.autoRefresh === true && span.start <= end && !(span.start >= start && span.end <= end)) {
      const survivor = shortenedSpan(project, original, span, start, end, length);
      if (survivor) {
        shortened.push(survivor);
        kept.push({ ...span, start: survivor.start, end: survivor.end });
      }
    }
    else if (span.start >= start && span.end <= end) requireGeneratedArtwork(project, original, span, 'Refresh remembered motion before removing its generated artwork.');
    else if (span.start > end) {
      if (!keyShapesAt(original, span.start) || !keyShapesAt(original, span.end)) throw new Error('Remembered motion needs both authored endpoint keys.');
      kept.push({ ...span, start: span.start - length, end: span.end - length });
    } else if (span.end === start) {
      if (!sameArtwork(keyShapesAt(layer, start), keyShapesAt(original, span.end))) throw new Error('Removing frames would replace a remembered motion endpoint.');
      kept.push(span);
    } else if (span.start === end) {
      if (!sameArtwork(keyShapesAt(layer, start), keyShapesAt(original, span.start))) throw new Error('Removing frames would replace a remembered motion endpoint.');
      kept.push({ ...span, start, end: span.end - length });
    } else throw new Error('Cannot remove part of a remembered motion span.');
  }
  if (kept.length > 0) layer.motionSpans = kept;
  else delete layer.motionSpans;
  return shortened;
}

/**
 * Puts the key at `start` that makes the layer show, there, what it showed
 * after the range. No key is needed when the exposure running into the range
 * also ran past it and shows the same there: the frames close up and a tween
 * through the range keeps its keys, only shorter.
 */
function resumeAfterRange(project: Project, layer: Layer, original: Layer, start: number, end: number): void {
  const resumed = shapesInEffect(project, original, end + 1);
  if (keyAtFrame(original, end + 1).frame < start && sameArtwork(resumed, shapesInEffect(project, layer, start))) return;
  putKey(layer, { frame: start, shapes: resumed });
}

/**
 * Deletes frames [start, end] of the selected layers: later keys move up by
 * the range length, the frame at `start` shows what followed the range, and
 * each selected layer's freed tail is blank.
 */
export function deleteFrames(project: Project, layerIds: readonly string[], start: number, end: number, options: DeleteFramesOptions = {}): Project {
  checkRange(project, start, end);
  const originals = selectedLayers(project, layerIds);
  const length = end - start + 1;
  const duration = project.duration;
  const tail = duration - length;
  const newDuration = durationAfterDeletion(project, layerIds, start, end, options);
  const symbolTimeline = options.symbolId !== undefined;
  const shortened = new Map<string, PlacedSpan[]>();
  let next = produceValue(project, (draft) => {
    for (const original of originals) {
      const layer = draftLayer(draft, original.id);
      const keys: LayerKey[] = [];
      for (const key of layer.keys) {
        if (key.frame < start) keys.push(key);
        else if (key.frame > end) {
          key.frame -= length;
          keys.push(key);
        }
      }
      layer.keys = keys;
      if (start < tail && !keys.some((key) => key.frame === start)) resumeAfterRange(project, layer, original, start, end);
      if (tail < newDuration) addBlankKey(layer, tail);
      deleteLiveSpans(layer, start, end, length);
      const survivors = deleteRememberedSpans(project, layer, original, start, end, length, duration, symbolTimeline);
      if (survivors.length > 0) shortened.set(original.id, survivors);
      if (tail < newDuration && (project.opacityBindings ?? []).some((binding) => binding.layerId === original.id && binding.end >= tail)) {
        throw new Error('Frame removal would leave an opacity channel in the blank tail.');
      }
    }
    draft.duration = newDuration;
  });
  for (const [layerId, placed] of shortened) next = regeneratePlacedSpans(next, layerId, placed);
  if (options.symbolId !== undefined) checkSymbolArtworkBudget(next, options.symbolId);
  const result = checked(next, project);
  // Live tweens moved up by the deletion are admitted again where they now lie.
  for (const original of originals) {
    const moved = result.layers.find((layer) => layer.id === original.id)?.liveMotionSpans ?? [];
    for (const span of moved) if (span.start >= start) sampleLiveEndpoints(result, original.id, span);
  }
  return result;
}

// --------------------------------------------------------------- reverse

function spansTouching(layer: Layer, start: number, end: number): RememberedMotionSpan[] {
  return (layer.motionSpans ?? []).filter((span) => span.end >= start && span.start <= end);
}

const REVERSAL_UNCHANGED = 'Reversal requires unchanged generated motion and endpoints.';

/**
 * Widens the layer's opacity channels that overlap [start, end] to the
 * frames their overlapping part is mirrored to, so that the validator checks
 * them against the reversed keys.
 */
function widenReversedBindings(bindings: OpacityBinding[] | undefined, layerId: string, start: number, end: number): void {
  for (const binding of bindings ?? []) {
    if (binding.layerId !== layerId || binding.end < start || binding.start > end) continue;
    const low = start + end - Math.min(binding.end, end);
    const high = start + end - Math.max(binding.start, start);
    binding.start = Math.min(binding.start, low);
    binding.end = Math.max(binding.end, high);
  }
}

/**
 * Mirrors the exposures of [start, end] on the selected layers. Remembered
 * spans inside the range run backwards at their mirrored frames; a span that
 * only shares the range's first or last frame keeps its endpoint key there.
 */
export function reverseFrames(project: Project, layerIds: readonly string[], start: number, end: number): Project {
  checkRange(project, start, end);
  const originals = selectedLayers(project, layerIds);
  if (start === end) return project;
  const clipLength = end - start + 1;
  const mirror = (frame: number) => start + end - frame;
  const reversed = new Map<string, RememberedMotionSpan[]>();
  let next = produceValue(project, (draft) => {
    for (const original of originals) {
      const layer = draftLayer(draft, original.id);
      const inside: LayerKey[] = [{ frame: start, shapes: shapesInEffect(project, original, start) }];
      for (const key of original.keys) if (key.frame > start && key.frame <= end) inside.push(JSON.parse(JSON.stringify(key)));
      const open = keyAtFrame(original, start);
      if (open.frame === start && open.openMotionTween) inside[0].openMotionTween = JSON.parse(JSON.stringify(open.openMotionTween));
      const mirrored = inside.map((key, index) => {
        const exposureEndExclusive = index + 1 < inside.length ? inside[index + 1].frame - start : clipLength;
        return { ...key, frame: start + clipLength - exposureEndExclusive };
      });
      const keys = layer.keys.filter((key) => key.frame < start || key.frame > end);
      layer.keys = [...keys, ...mirrored].sort((a, b) => a.frame - b.frame);
      addContinuationKey(project, layer, original, end + 1, project.duration);
      const spans: RememberedMotionSpan[] = [];
      for (const span of spansTouching(original, start, end)) {
        if (span.start >= start && span.end <= end) {
          requireGeneratedArtwork(project, original, span, REVERSAL_UNCHANGED);
          spans.push(span);
          // The old end pose is held up to the span's mirrored start; a key there starts the reversed span.
          addContinuationKey(project, layer, original, mirror(span.end), project.duration, span.end);
          continue;
        }
        const shared = span.end === start ? span.end : span.start === end ? span.start : undefined;
        if (shared === undefined) throw new Error('Cannot reverse part of a remembered motion span.');
        if (!sameArtwork(keyShapesAt(layer, shared), keyShapesAt(original, shared))) throw new Error('Reversal would replace a shared remembered endpoint.');
      }
      if (spans.length > 0) {
        const ids = new Set(spans.map((span) => span.id));
        const rest = (layer.motionSpans ?? []).filter((span) => !ids.has(span.id));
        if (rest.length > 0) layer.motionSpans = rest;
        else delete layer.motionSpans;
        reversed.set(original.id, spans);
      }
      widenReversedBindings(draft.opacityBindings, original.id, start, end);
    }
  });
  for (const original of originals) next = placeReversedSpans(next, original, reversed.get(original.id) ?? [], mirror);
  return checked(next, project);
}

// ---------------------------------------------------------------- retime

/**
 * Stretches or compresses [start, end] of the selected layers to `newLength`
 * frames. Remembered spans inside the range take their mapped endpoints and
 * are regenerated from their recipes; spans after it move with the frames.
 */
export function retimeFrames(project: Project, layerIds: readonly string[], start: number, end: number, newLength: number): Project {
  checkRange(project, start, end);
  const originals = selectedLayers(project, layerIds);
  const oldLength = end - start + 1;
  const change = newLength - oldLength;
  if (!Number.isSafeInteger(newLength) || newLength < 1 || project.duration + change > DURATION_LIMIT) {
    throw new Error('Retimed duration must fit within 100000 frames.');
  }
  if (change === 0) return project;
  const duration = project.duration + Math.max(0, change);
  const retimed = new Map<string, PlacedSpan[]>();
  let next = produceValue(project, (draft) => {
    draft.duration = duration;
    for (const original of originals) {
      const layer = draftLayer(draft, original.id);
      const spans = original.motionSpans ?? [];
      const endpointAtEnd = spans.some((span) => span.start === end || span.end === end);
      const map = (frame: number) =>
        frame < start
          ? frame
          : frame > end
            ? frame + change
            : frame === end && endpointAtEnd
              ? start + newLength - 1
              : start + Math.floor(((frame - start) * newLength) / oldLength);
      const inside: RememberedMotionSpan[] = [];
      for (const span of spans) {
        if (span.end < start || span.start > end) continue;
        if (start === end && (span.start === start || span.end === start)) throw new Error('Select the complete remembered motion span to retime its endpoint.');
        if (span.end === start || span.start === end) continue;
        if (span.start < start || span.end > end) throw new Error('Cannot retime part of a remembered motion span.');
        requireGeneratedArtwork(project, original, span, 'Refresh remembered motion before retiming its generated artwork.');
        inside.push(span);
      }
      const generated = (frame: number) => inside.some((span) => frame > span.start && frame < span.end);
      const authored = original.keys.filter((key) => !generated(key.frame));
      const source = authored.some((key) => key.frame === start)
        ? authored
        : [...authored, { frame: start, shapes: shapesInEffect(project, original, start) }].sort((a, b) => a.frame - b.frame);
      const keys: LayerKey[] = [];
      for (const key of source) {
        const frame = map(key.frame);
        if (keys.some((other) => other.frame === frame)) throw new Error('Compression would collapse keyframes. Choose a longer duration.');
        keys.push({ ...JSON.parse(JSON.stringify(key)), frame });
      }
      layer.keys = keys;
      const spanEndsAtEnd = spans.some((span) => span.end === end);
      if (end + 1 < project.duration && !spanEndsAtEnd) addContinuationKey(project, layer, original, start + newLength, duration, end + 1);
      if (change < 0) addBlankKey(layer, project.duration + change);
      const placed = inside.map((span) => {
        const from = map(span.start);
        const to = map(span.end);
        if (to - from < 2) throw new Error('Retiming must leave at least three frames in every remembered span.');
        return { id: span.id, start: from, end: to, recipe: scaledRecipe(span, to - from), autoRefresh: span.autoRefresh };
      });
      if (placed.length > 0) retimed.set(original.id, placed);
      for (const span of layer.motionSpans ?? []) {
        const moved = placed.find((entry) => entry.id === span.id);
        if (moved) Object.assign(span, { start: moved.start, end: moved.end });
        else if (span.start >= end && span.end > end) Object.assign(span, { start: map(span.start), end: span.end + change });
      }
      for (const span of layer.liveMotionSpans ?? []) if (span.start > end) Object.assign(span, { start: span.start + change, end: span.end + change });
      for (const binding of draft.opacityBindings ?? []) {
        if (binding.layerId !== original.id) continue;
        binding.start = map(binding.start);
        binding.end = map(binding.end);
        binding.keys = binding.keys.map((key) => ({ ...key, frame: map(key.frame) })).filter((key, index, list) => index === 0 || key.frame !== list[index - 1].frame);
      }
    }
  });
  for (const [layerId, placed] of retimed) next = regeneratePlacedSpans(next, layerId, placed);
  return checked(next, project);
}

// ----------------------------------------------------------------- clear

/**
 * Empties [start, end] of the selected layers: an empty key at the first
 * cleared frame and a continuation key after it. A remembered span outside
 * the range that shares only its first or last frame keeps that frame.
 */
export function clearFrameRange(project: Project, layerIds: readonly string[], start: number, end: number, copied = false): Project {
  checkRange(project, start, end);
  const originals = selectedLayers(project, layerIds);
  const action = copied ? 'Cut' : 'Clear';
  const next = produceValue(project, (draft) => {
    for (const original of originals) {
      const layer = draftLayer(draft, original.id);
      let from = start;
      let to = end;
      const kept = [];
      for (const span of original.motionSpans ?? []) {
        if (span.end < start || span.start > end) kept.push(span);
        else if (span.start >= start && span.end <= end) {
          if (!copied) requireGeneratedArtwork(project, original, span, 'Refresh remembered motion before clearing its generated artwork.');
        } else if (span.end === start && start < end) {
          from = start + 1;
          kept.push(span);
        } else if (span.start === end && start < end) {
          to = end - 1;
          kept.push(span);
        } else throw new Error(`${action} the complete remembered motion span or detach it first.`);
      }
      if (layer.motionSpans) {
        if (kept.length > 0) layer.motionSpans = kept.map((span) => JSON.parse(JSON.stringify(span)));
        else delete layer.motionSpans;
      }
      if (from > to) continue;
      layer.keys = layer.keys.filter((key) => key.frame < from || key.frame > to);
      putKey(layer, { frame: from, shapes: [] });
      addContinuationKey(project, layer, original, to + 1, project.duration);
    }
  });
  return checked(next, project);
}

// --------------------------------------------------------- key every frame

/** A key on every frame of [start, end] that has none, holding the shapes in effect (instance settings kept). */
export function keyEveryFrame(layer: Layer, start: number, end: number): Layer {
  const keys: LayerKey[] = [];
  let index = 0;
  layer.keys.forEach((key, position) => {
    if (key.frame <= start) index = position;
  });
  for (const key of layer.keys) if (key.frame < start) keys.push(key);
  for (let frame = start; frame <= end; frame += 1) {
    while (index + 1 < layer.keys.length && layer.keys[index + 1].frame <= frame) index += 1;
    const key = layer.keys[index];
    keys.push(key.frame === frame ? key : { frame, shapes: JSON.parse(JSON.stringify(key.shapes)) });
  }
  for (const key of layer.keys) if (key.frame > end) keys.push(key);
  return keys.length === layer.keys.length ? layer : { ...layer, keys };
}

/** `keyEveryFrame` on each selected layer of a document. */
export function keyEveryFrameOn(project: Project, layerIds: readonly string[], start: number, end: number): Project {
  checkRange(project, start, end);
  const originals = selectedLayers(project, layerIds);
  const next = produceValue(project, (draft) => {
    for (const original of originals) {
      const index = draft.layers.findIndex((layer) => layer.id === original.id);
      draft.layers[index] = keyEveryFrame(original, start, end);
    }
  });
  return checked(next, project);
}

