// Keyframe commands at one cell (insert keyframe, blank keyframe, plain
// keyframe, insert frame, remove a tween) and removing keyframes over a
// range. Tweens stay attached to the keys they connect: a new key after an
// open motion tween or in the held frames after a tween continues it.
import { produceValue } from '../document/documentValues';
import type { LiveMotionSpan, RememberedMotionSpan } from '../document/motionRecords';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, LayerKey, Project } from '../document/records';
import { DURATION_EXCEEDED, DURATION_LIMIT, LAYERS_REFUSED, LAYER_REFUSED, advancedShapes, draftLayer, putKey, selectedLayers } from './frameExposure';
import { checked, insertFrame } from './frameRanges';
import { splitLiveSpanForKey } from '../motion/liveTweenSplit';
import { tweenAtFrame, tweenKind, type OwnedTween } from '../motion/timelineTweens';

export type KeyframeKind = 'key' | 'blank' | 'frame' | 'plain' | 'remove-motion' | 'remove-shape';

export const KEYFRAME_LABELS: Record<KeyframeKind, string> = {
  key: 'Insert keyframe',
  blank: 'Insert blank keyframe',
  plain: 'Insert plain keyframe',
  frame: 'Insert frame',
  'remove-motion': 'Remove motion tween',
  'remove-shape': 'Remove shape tween',
};

const KINDS = new Set(Object.keys(KEYFRAME_LABELS));

function removeSpan(layer: Layer, owned: OwnedTween): void {
  if (owned.live === true) {
    const rest = (layer.liveMotionSpans ?? []).filter((span) => span.id !== owned.span.id);
    if (rest.length > 0) layer.liveMotionSpans = rest;
    else delete layer.liveMotionSpans;
  } else {
    const rest = (layer.motionSpans ?? []).filter((span) => span.id !== owned.span.id);
    if (rest.length > 0) layer.motionSpans = rest;
    else delete layer.motionSpans;
  }
}

/** A live tween from the key at `start` to the new key at `end` that continues an ended tween's settings. */
function continuedTween(ended: LiveMotionSpan | RememberedMotionSpan, start: number, end: number, key: LayerKey): LiveMotionSpan {
  const span: LiveMotionSpan = { id: newId(), start, end, ease: 'linear' };
  if (ended.options) span.options = JSON.parse(JSON.stringify(ended.options));
  if (ended.correspondence) span.correspondence = JSON.parse(JSON.stringify(ended.correspondence));
  if (ended.rotation?.rigidGroups === true) span.rotation = JSON.parse(JSON.stringify(ended.rotation));
  const hasSymbols = key.shapes.some((shape) => shape.symbolId !== undefined);
  const continuity = 'symbolContinuity' in ended ? ended.symbolContinuity : undefined;
  if (continuity !== undefined) span.symbolContinuity = continuity;
  else if (hasSymbols) span.symbolContinuity = 'graphics';
  return span;
}

/** Inserts a key, a blank key, a plain key or a frame at a cell, or removes the tween that owns it. */
export function insertKeyframe(project: Project, layerId: string, frame: number, kind: KeyframeKind): Project {
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= DURATION_LIMIT || !KINDS.has(kind)) {
    throw new Error('Choose a frame from 1 to 100000 and a valid insertion type.');
  }
  const inside = frame < project.duration;
  const duration = kind === 'frame' && inside ? project.duration + 1 : Math.max(project.duration, frame + 1);
  if (duration > DURATION_LIMIT) throw new Error(DURATION_EXCEEDED);
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || layer.locked) throw new Error(LAYER_REFUSED);
  if (kind === 'frame') {
    if (inside) return insertFrame(project, layerId, frame);
    return checked(produceValue(project, (draft) => void (draft.duration = duration)), project);
  }
  const inEffect = keyAtFrame(layer, frame);
  if (kind === 'remove-motion' || kind === 'remove-shape') {
    if (kind === 'remove-motion' && inside && inEffect.shapes.length > 0 && inEffect.openMotionTween) {
      return checked(produceValue(project, (draft) => void delete keyAtFrame(draftLayer(draft, layerId), frame).openMotionTween), project);
    }
    const owned = inside ? tweenAtFrame(layer, frame) : undefined;
    if (!owned || tweenKind(owned.span) !== (kind === 'remove-motion' ? 'motion' : 'shape')) throw new Error('The selected cell no longer owns that tween.');
    return checked(produceValue(project, (draft) => removeSpan(draftLayer(draft, layerId), owned)), project);
  }
  const owned = inside ? tweenAtFrame(layer, frame) : undefined;
  if (kind === 'plain' && owned && frame <= owned.span.end) throw new Error('Remove the tween before inserting a plain key inside it.');
  const live = (layer.liveMotionSpans ?? []).find((span) => span.start <= frame && frame <= span.end);
  if (kind === 'blank' && live) throw new Error('A blank key cannot be a tween endpoint. Remove the adjacent tween before clearing its artwork.');
  if (live && live.start < frame && frame < live.end) {
    // A key strictly inside a live tween splits it there; the new key holds the pose the tween showed at that frame.
    const split = splitLiveSpanForKey(project, layer, live, frame, newId());
    const next = produceValue(project, (draft) => {
      draft.duration = duration;
      draft.layers[draft.layers.findIndex((candidate) => candidate.id === layerId)] = split;
    });
    return checked(next, project);
  }
  const existing = layer.keys.find((key) => key.frame === frame);
  if (existing && (kind !== 'blank' || (existing.shapes.length === 0 && !existing.openMotionTween))) {
    return duration === project.duration ? project : checked(produceValue(project, (draft) => void (draft.duration = duration)));
  }
  const next = produceValue(project, (draft) => {
    draft.duration = duration;
    const target = draftLayer(draft, layerId);
    if (existing) {
      const key = target.keys.find((candidate) => candidate.frame === frame) as LayerKey;
      key.shapes = [];
      delete key.openMotionTween;
      return;
    }
    const key: LayerKey = { frame, shapes: kind === 'blank' ? [] : advancedShapes(project, inEffect.shapes, frame - inEffect.frame) };
    putKey(target, key);
    if (kind !== 'key' || inEffect.frame > frame) return;
    const before = target.keys.find((candidate) => candidate.frame === inEffect.frame) as LayerKey;
    if (before.openMotionTween && before.shapes.length > 0) {
      if (frame === inEffect.frame + 1) key.openMotionTween = JSON.parse(JSON.stringify(before.openMotionTween));
      else {
        const span: LiveMotionSpan = { id: newId(), start: inEffect.frame, end: frame, ease: before.openMotionTween.ease };
        if (before.openMotionTween.affine) span.options = { affine: true };
        target.liveMotionSpans = [...(target.liveMotionSpans ?? []), span].sort((a, b) => a.start - b.start);
        delete before.openMotionTween;
      }
    } else if (owned && owned.span.end === inEffect.frame) {
      target.liveMotionSpans = [...(target.liveMotionSpans ?? []), continuedTween(owned.span, inEffect.frame, frame, key)].sort((a, b) => a.start - b.start);
    }
  });
  return checked(next, project);
}

/** Removes the keys in [start, end] of the selected layers, never the key at frame 0; tweens inside go with them. */
export function removeKeyframes(project: Project, layerIds: readonly string[], start: number, end: number): Project {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end < start || end >= project.duration) {
    throw new Error('Choose an existing frame range.');
  }
  const layers = selectedLayers(project, layerIds, LAYERS_REFUSED);
  const next = produceValue(project, (draft) => {
    for (const layer of layers) {
      const removed = new Set(layer.keys.filter((key) => key.frame > 0 && key.frame >= start && key.frame <= end).map((key) => key.frame));
      if (removed.size === 0) continue;
      const target = draftLayer(draft, layer.id);
      for (const list of ['liveMotionSpans', 'motionSpans'] as const) {
        const spans = (layer[list] ?? []) as { start: number; end: number }[];
        const kept = spans.filter((span) => !(span.start >= start && span.end <= end && span.start > 0));
        for (const span of kept) {
          if (removed.has(span.start) || removed.has(span.end)) throw new Error('Select the complete tween before removing keyframes that belong to it.');
        }
        if (kept.length === spans.length) continue;
        if (kept.length > 0) (target as unknown as Record<string, unknown>)[list] = kept;
        else delete target[list];
      }
      target.keys = target.keys.filter((key) => !removed.has(key.frame));
    }
  });
  return checked(next, project);
}

/** The frame of the nearest key before (-1) or after (+1) a frame; the frame itself when there is none. */
export function adjacentKeyFrame(layer: Layer, frame: number, direction: -1 | 1): number {
  let found = frame;
  for (const key of layer.keys) {
    if (direction < 0 && key.frame < frame) found = key.frame;
    if (direction > 0 && key.frame > frame) return key.frame;
  }
  return found;
}
