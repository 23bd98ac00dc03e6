// Keyframe commands at one cell (insert keyframe, blank keyframe, plain
// keyframe, insert frame, remove a tween) and removing keyframes over a
// range. Tweens stay attached to the keys they connect: a new key after an
// open motion tween or in the held frames after a tween continues it.
import { cloneJson, contentStamp } from '../base/plainData';
import { draftView, freezeDocument, produceValue } from '../document/documentValues';
import type { LiveMotionSpan, RememberedMotionSpan } from '../document/motionRecords';
import { keyAtFrame, newId } from '../document/project';
import type { Layer, LayerKey, Project } from '../document/records';
import {
  DURATION_EXCEEDED,
  DURATION_LIMIT,
  LAYERS_REFUSED,
  LAYER_REFUSED,
  advancedShapes,
  candidateIsPlain,
  checkSymbolArtworkBudget,
  draftLayer,
  putKey,
  requireGeneratedArtwork,
  selectedLayers,
  sourceStamp,
} from './frameExposure';
import { regeneratePlacedSpans, sampleLiveEndpoints, type PlacedSpan } from './rangeMotion';
import { recipeOf } from '../motion/rememberedMotion';
import { createLiveMotionSampler, INTERVAL_EASES } from '../motion/liveMotionSampler';
import { splitRememberedMotion } from '../motion/rememberedSplit';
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
  const continuity = ('symbolContinuity' in ended ? ended.symbolContinuity : undefined) ?? keyContinuity(key);
  if (continuity !== undefined) span.symbolContinuity = continuity;
  return span;
}

/** The symbol continuity a new tween to a key takes: "movies" when it holds movie clips, "graphics" when it holds other symbols. */
function keyContinuity(key: LayerKey): LiveMotionSpan['symbolContinuity'] {
  const symbols = key.shapes.filter((shape) => shape.symbolId !== undefined);
  if (symbols.length === 0) return undefined;
  return symbols.some((shape) => shape.symbolPlayback?.mode === 'movie') ? 'movies' : 'graphics';
}

/**
 * A key made at this frame, which holds none, would join a tween: the key in
 * effect carries an open motion tween, or the frame lies in the held frames
 * after a tween's end key.
 */
export function newKeyJoinsTween(project: Project, layer: Layer, frame: number): boolean {
  if (layer.keys.some((key) => key.frame === frame)) return false;
  const inEffect = keyAtFrame(layer, frame);
  if (inEffect.frame > frame) return false;
  if (inEffect.openMotionTween && inEffect.shapes.length > 0) return true;
  const owned = frame < project.duration ? tweenAtFrame(layer, frame) : undefined;
  return owned !== undefined && owned.span.end === inEffect.frame;
}

/**
 * Adds a key at a frame of a layer that has none, holding the artwork in
 * effect, and keeps the tweens attached to it: after a key with an open
 * motion tween the new key ends that tween (on the very next frame it takes
 * a copy of the open tween instead); in the held frames after a tween's end
 * key a new tween continues from that end key. Graphic symbols in the new key
 * are advanced to keep their playback. `project` is the document the layer
 * (a draft of it, changed in place) was read from. Answers the new key.
 */
export function addTweenKey(project: Project, layer: Layer, frame: number): LayerKey {
  // Read from plain records, so that a draft layer drafts only what changes.
  const source = draftView(layer);
  const inEffect = keyAtFrame(source, frame);
  const owned = frame < project.duration ? tweenAtFrame(source, frame) : undefined;
  const key: LayerKey = { frame, shapes: advancedShapes(project, inEffect.shapes, frame - inEffect.frame) };
  putKey(layer, key);
  if (inEffect.frame > frame) return key;
  const position = layer.keys.findIndex((candidate) => candidate.frame === inEffect.frame);
  const before = layer.keys[position];
  if (before.openMotionTween && before.shapes.length > 0) {
    if (frame === inEffect.frame + 1) key.openMotionTween = cloneJson(before.openMotionTween);
    else {
      const span: LiveMotionSpan = { id: newId(), start: inEffect.frame, end: frame, ease: before.openMotionTween.ease };
      if (before.openMotionTween.affine) span.options = { affine: true };
      const continuity = keyContinuity(key);
      if (continuity !== undefined) span.symbolContinuity = continuity;
      layer.liveMotionSpans = [...(layer.liveMotionSpans ?? []), span].sort((a, b) => a.start - b.start);
      const { openMotionTween: _ended, ...rest } = before;
      layer.keys[position] = rest;
    }
  } else if (owned && owned.span.end === inEffect.frame) {
    layer.liveMotionSpans = [...(layer.liveMotionSpans ?? []), continuedTween(owned.span, inEffect.frame, frame, key)].sort((a, b) => a.start - b.start);
  }
  return key;
}

let preparing = false;

/**
 * Inserts a key, a blank key, a plain key or a frame at a cell, or removes
 * the tween that owns it. `validate` is the caller's synchronous check that
 * its source is unchanged, run before and after the preparation; in a
 * symbol timeline (`symbolSession`) a key inside an automatically refreshed
 * remembered span splits it. The candidate may differ from the document
 * only on the target layer and in its duration.
 */
export function insertKeyframe(
  project: Project,
  layerId: string,
  frame: number,
  kind: KeyframeKind,
  validate?: () => unknown,
  symbolSession?: KeyframeSymbolSession,
): Project {
  if (preparing) throw new Error('Keyframe preparation cannot reenter.');
  preparing = true;
  try {
    const stamp = sourceStamp(project);
    const check = () => {
      let answer: unknown;
      try {
        answer = validate?.();
      } catch {
        throw new Error('Original keyframe source changed or reentered.');
      }
      if (answer && typeof (answer as { then?: unknown }).then === 'function') throw new Error('Keyframe admission must be synchronous.');
      if (stamp !== undefined && contentStamp(project) !== stamp) throw new Error('Original keyframe source changed or reentered.');
    };
    check();
    const next = prepareKeyframe(project, layerId, frame, kind, symbolSession);
    check();
    if (next === project) return project;
    checkKeyframeIntegrity(project, next, layerId, frame, kind);
    if (!candidateIsPlain(project, next)) throw new Error('Complete keyframe candidate changed.');
    return next;
  } finally {
    preparing = false;
  }
}

const OUTSIDE_CHANGE = 'Keyframe preparation changed outside artwork or project settings.';

/**
 * Nothing but the target layer and the duration may differ from the original;
 * on that layer only the key at the frame, the open tween of the key in
 * effect and the tweens may differ, or for "frame" the later keys moved one
 * frame. Keys a remembered split regenerates are compared by the split.
 */
function checkKeyframeIntegrity(before: Project, after: Project, layerId: string, frame: number, kind: KeyframeKind): void {
  const text = (value: unknown) => JSON.stringify(value ?? null);
  const fields = new Set([...Object.keys(before), ...Object.keys(after)] as (keyof Project)[]);
  for (const field of fields) {
    if (field === 'layers' || field === 'duration' || before[field] === after[field]) continue;
    if (field === 'opacityBindings' && kind === 'frame') {
      const others = (project: Project) => (project.opacityBindings ?? []).filter((binding) => binding.layerId !== layerId);
      if (text(others(before)) !== text(others(after))) throw new Error(OUTSIDE_CHANGE);
      continue;
    }
    if (text(before[field]) !== text(after[field])) throw new Error(OUTSIDE_CHANGE);
  }
  if (before.layers.length !== after.layers.length) throw new Error(OUTSIDE_CHANGE);
  before.layers.forEach((layer, index) => {
    const next = after.layers[index];
    if (layer.id !== next.id) throw new Error(OUTSIDE_CHANGE);
    if (layer === next) return;
    if (layer.id !== layerId) {
      if (text(layer) !== text(next)) throw new Error(OUTSIDE_CHANGE);
      return;
    }
    const { keys, liveMotionSpans: _live, motionSpans: spans, ...settings } = layer;
    const { keys: nextKeys, liveMotionSpans: _nextLive, motionSpans: _nextSpans, ...nextSettings } = next;
    if (text(settings) !== text(nextSettings)) throw new Error(OUTSIDE_CHANGE);
    if (kind === 'frame') {
      if (text(keys.map((key) => (key.frame > frame ? { ...key, frame: key.frame + 1 } : key))) !== text(nextKeys)) throw new Error(OUTSIDE_CHANGE);
      return;
    }
    const split = (spans ?? []).find((span) => span.start < frame && frame < span.end && !(next.motionSpans ?? []).some((other) => other.id === span.id && other.end === span.end));
    const inEffect = keyAtFrame(layer, frame).frame;
    const compared = (list: LayerKey[]) => list.filter((key) => key.frame !== frame && !(split && key.frame > split.start && key.frame < split.end));
    const was = compared(keys);
    const now = compared(nextKeys);
    if (was.length !== now.length) throw new Error(OUTSIDE_CHANGE);
    was.forEach((key, position) => {
      const other = now[position];
      if (key === other) return;
      const strip = (entry: LayerKey) => (entry.frame === inEffect ? { ...entry, openMotionTween: undefined } : entry);
      if (text(strip(key)) !== text(strip(other))) throw new Error(OUTSIDE_CHANGE);
    });
  });
}

function prepareKeyframe(project: Project, layerId: string, frame: number, kind: KeyframeKind, symbolSession: KeyframeSymbolSession | undefined): Project {
  if (!Number.isSafeInteger(frame) || frame < 0 || frame >= DURATION_LIMIT || !KINDS.has(kind)) {
    throw new Error('Choose a frame from 1 to 100000 and a valid insertion type.');
  }
  const inside = frame < project.duration;
  const duration = kind === 'frame' && inside ? project.duration + 1 : Math.max(project.duration, frame + 1);
  if (duration > DURATION_LIMIT) throw new Error(DURATION_EXCEEDED);
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || layer.locked) throw new Error(LAYER_REFUSED);
  if (kind === 'frame') {
    if (!inside) return checked(produceValue(project, (draft) => void (draft.duration = duration)), project);
    // Live tweens holding or following the frame grow or move; each is sampled before and after.
    const affected = (layer.liveMotionSpans ?? []).filter((span) => span.end > frame);
    for (const span of affected) sampleLiveEndpoints(project, layerId, span);
    const next = insertFrame(project, layerId, frame);
    const moved = next.layers.find((candidate) => candidate.id === layerId)?.liveMotionSpans ?? [];
    for (const span of moved) if (affected.some((old) => old.id === span.id)) sampleLiveEndpoints(next, layerId, span);
    return next;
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
  const refreshed = symbolSession !== undefined && inside ? (layer.motionSpans ?? []).find((span) => span.autoRefresh === true && span.start < frame && frame < span.end) : undefined;
  if (refreshed) {
    // Inside an automatically refreshed span of a symbol timeline: the span splits into two regenerated spans.
    if (kind === 'blank') throw new Error('Remove the tween before inserting a blank key inside it.');
    const split = cloneJson(project);
    splitRememberedMotion(split, [layerId], refreshed.start, refreshed.end, frame, false, true);
    const next = checked(freezeDocument(split), project);
    checkSymbolArtworkBudget(next, symbolSession!.symbolId);
    return next;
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
    if (kind === 'key') addTweenKey(project, target, frame);
    else putKey(target, { frame, shapes: kind === 'blank' ? [] : advancedShapes(project, inEffect.shapes, frame - inEffect.frame) });
  });
  return checked(next, project);
}

const TWEEN_KEYS_REMOVED = 'Select the complete tween before removing keyframes that belong to it.';
const JOIN_CUSTOM = 'Clear the custom path, matching, or channel keys before joining this tween.';
const JOIN_SETTINGS = 'Match the settings of the neighboring tweens before clearing their shared key.';

type AnySpan = LiveMotionSpan | RememberedMotionSpan;

/** The fields of a live span beyond its plain settings (ease, options, symbol continuity). */
const LIVE_CUSTOM_FIELDS = [
  'path',
  'correspondence',
  'groupPaths',
  'guide',
  'gradientColorTracks',
  'xKeys',
  'yKeys',
  'shearKeys',
  'rotationKeys',
  'scaleXKeys',
  'scaleYKeys',
  'opacityKeys',
  'strokeColorKeys',
  'fillColorKeys',
  ...INTERVAL_EASES,
] as const;

const defaultRotation = (span: AnySpan) => span.rotation === undefined || (span.rotation.direction === 'shortest' && span.rotation.turns === 0);

/** The settings text of a span: everything but its identity, range and baseline. */
function settingsText(span: AnySpan): string {
  const { id: _id, start: _start, end: _end, ...settings } = span as AnySpan & { baseline?: string };
  delete (settings as { baseline?: string }).baseline;
  return JSON.stringify(settings);
}

const shapeList = (key: LayerKey | undefined) => JSON.stringify((key?.shapes ?? []).map((shape) => [shape.id, shape.kind]));

/**
 * The spans of a list that a removal joins: chains of consecutive spans
 * sharing removed keys, and single spans with a removed endpoint. Each group
 * runs from its first start (or the nearest kept key before it, when that
 * start is removed) to its last end (or the nearest kept key after it).
 */
function joinGroups<T extends AnySpan>(spans: readonly T[], removed: ReadonlySet<number>, kept: readonly number[]): { spans: T[]; from: number; to: number }[] {
  const sorted = [...spans].filter((span) => removed.has(span.start) || removed.has(span.end)).sort((a, b) => a.start - b.start);
  const groups: { spans: T[]; from: number; to: number }[] = [];
  for (const span of sorted) {
    const last = groups[groups.length - 1];
    if (last && last.spans[last.spans.length - 1].end === span.start && removed.has(span.start)) last.spans.push(span);
    else groups.push({ spans: [span], from: span.start, to: span.end });
  }
  for (const group of groups) {
    const first = group.spans[0];
    const final = group.spans[group.spans.length - 1];
    const before = kept.filter((frame) => frame < first.start);
    const after = kept.filter((frame) => frame > final.end);
    if ((removed.has(first.start) && before.length === 0) || (removed.has(final.end) && after.length === 0)) throw new Error(TWEEN_KEYS_REMOVED);
    group.from = removed.has(first.start) ? before[before.length - 1] : first.start;
    group.to = removed.has(final.end) ? after[0] : final.end;
  }
  return groups;
}

/** The spans of one group must share their settings and carry nothing a join would lose. */
function checkJoin(group: readonly AnySpan[], live: boolean): void {
  for (const span of group) {
    const custom = live ? LIVE_CUSTOM_FIELDS.some((field) => (span as LiveMotionSpan)[field] !== undefined) : span.path !== undefined || span.correspondence !== undefined;
    const stops = span.options?.gradientStops;
    const pairing = live && typeof stops === 'object' && Array.isArray(stops.pairs);
    if (custom || pairing || !defaultRotation(span)) throw new Error(JOIN_CUSTOM);
  }
  const text = settingsText(group[0]);
  if (group.some((span) => settingsText(span) !== text)) throw new Error(JOIN_SETTINGS);
}

/** A symbol timeline being edited: the document presents the layers of this library symbol. */
export interface KeyframeSymbolSession {
  symbolId: string;
}

/**
 * Removes the keys in [start, end] of the selected layers, never the key at
 * frame 0. Tweens inside the range go with their keys; automatically
 * refreshed remembered spans and live tweens whose shared key is removed are
 * joined into one tween across it.
 */
export function removeKeyframes(project: Project, layerIds: readonly string[], start: number, end: number, symbolSession?: KeyframeSymbolSession): Project {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || end < start || end >= project.duration) {
    throw new Error('Choose an existing frame range.');
  }
  const layers = selectedLayers(project, layerIds, LAYERS_REFUSED);
  if (symbolSession !== undefined && !(project.symbols ?? []).some((symbol) => symbol.id === symbolSession.symbolId)) throw new Error('The original symbol is missing.');
  const joinedRemembered = new Map<string, PlacedSpan[]>();
  const joinedLive: { layerId: string; span: LiveMotionSpan }[] = [];
  let next = produceValue(project, (draft) => {
    for (const layer of layers) {
      const autoSpans = (layer.motionSpans ?? []).filter((span) => span.autoRefresh === true);
      const generatedInSymbol = (frame: number) => symbolSession !== undefined && autoSpans.some((span) => frame > span.start && frame < span.end);
      const removed = new Set(layer.keys.filter((key) => key.frame > 0 && key.frame >= start && key.frame <= end && !generatedInSymbol(key.frame)).map((key) => key.frame));
      if (removed.size === 0) continue;
      const target = draftLayer(draft, layer.id);
      const kept = layer.keys.map((key) => key.frame).filter((frame) => !removed.has(frame));
      const keyAt = (frame: number) => layer.keys.find((key) => key.frame === frame);
      const dropped = new Set(removed);
      // Remembered spans: automatic ones are joined across removed endpoints, those inside the range go.
      const rememberedGroups = joinGroups(autoSpans, removed, kept);
      const joined = new Set<AnySpan>(rememberedGroups.flatMap((group) => group.spans));
      const placed: PlacedSpan[] = [];
      for (const group of rememberedGroups) {
        checkJoin(group.spans, false);
        if (shapeList(keyAt(group.from)) !== shapeList(keyAt(group.to))) throw new Error(TWEEN_KEYS_REMOVED);
        for (const span of group.spans) requireGeneratedArtwork(project, layer, span, 'Refresh remembered motion before removing its generated keys.');
        for (const key of layer.keys) if (key.frame > group.from && key.frame < group.to) dropped.add(key.frame);
        placed.push({ id: group.spans[0].id, start: group.from, end: group.to, recipe: recipeOf(group.spans[0]), autoRefresh: true });
      }
      const remembered: RememberedMotionSpan[] = [];
      for (const span of layer.motionSpans ?? []) {
        if (joined.has(span)) {
          if (span === rememberedGroupsFirst(rememberedGroups, span)) remembered.push({ ...span });
          continue;
        }
        if (span.start >= start && span.end <= end) {
          requireGeneratedArtwork(project, layer, span, 'Refresh remembered motion before removing its generated keys.');
          for (const key of layer.keys) if (key.frame > span.start && key.frame < span.end) dropped.add(key.frame);
          continue;
        }
        if ([...removed].some((frame) => frame >= span.start && frame <= span.end)) throw new Error(TWEEN_KEYS_REMOVED);
        remembered.push(span);
      }
      // Live spans: joined across removed shared keys, those inside the range go.
      const liveGroups = joinGroups(layer.liveMotionSpans ?? [], removed, kept);
      const liveJoined = new Set<AnySpan>(liveGroups.flatMap((group) => group.spans));
      const live: LiveMotionSpan[] = [];
      for (const group of liveGroups) {
        checkJoin(group.spans, true);
        const shapes = shapeList(keyAt(group.from));
        if (shapes === '[]' || shapes !== shapeList(keyAt(group.to))) throw new Error(TWEEN_KEYS_REMOVED);
        if (kept.some((frame) => frame > group.from && frame < group.to)) throw new Error(TWEEN_KEYS_REMOVED);
        const others = [...(layer.liveMotionSpans ?? []).filter((span) => !group.spans.includes(span)), ...(layer.motionSpans ?? [])];
        if (others.some((span) => span.start < group.to && span.end > group.from)) throw new Error(TWEEN_KEYS_REMOVED);
        const span = { ...JSON.parse(JSON.stringify(group.spans[0])), start: group.from, end: group.to } as LiveMotionSpan;
        live.push(span);
        joinedLive.push({ layerId: layer.id, span });
      }
      for (const span of layer.liveMotionSpans ?? []) {
        if (liveJoined.has(span) || (span.start >= start && span.end <= end)) continue;
        if ([...removed].some((frame) => frame >= span.start && frame <= span.end)) throw new Error(TWEEN_KEYS_REMOVED);
        live.push(span);
      }
      target.keys = draftView(target.keys).filter((key) => !dropped.has(key.frame));
      if (remembered.length > 0) target.motionSpans = remembered.map((span) => JSON.parse(JSON.stringify(span))).sort((a, b) => a.start - b.start);
      else delete target.motionSpans;
      if (live.length > 0) target.liveMotionSpans = live.map((span) => JSON.parse(JSON.stringify(span))).sort((a, b) => a.start - b.start);
      else delete target.liveMotionSpans;
      if (placed.length > 0) joinedRemembered.set(layer.id, placed);
    }
  });
  for (const [layerId, placed] of joinedRemembered) next = regeneratePlacedSpans(next, layerId, placed);
  if (symbolSession !== undefined) checkSymbolArtworkBudget(next, symbolSession.symbolId);
  const result = checked(next, project);
  for (const { layerId, span } of joinedLive) sampleOnce(result, layerId, span);
  return result;
}

/** The first span of the group that holds `span`. */
function rememberedGroupsFirst(groups: readonly { spans: RememberedMotionSpan[] }[], span: RememberedMotionSpan): RememberedMotionSpan | undefined {
  return groups.find((group) => group.spans.includes(span))?.spans[0];
}

/** A joined live tween must still sample: it is sampled once at its middle frame. */
function sampleOnce(project: Project, layerId: string, span: LiveMotionSpan): void {
  const sampler = createLiveMotionSampler(project, layerId, span);
  try {
    sampler.sample(Math.floor((span.start + span.end) / 2));
  } finally {
    sampler.dispose();
  }
}

/**
 * The frame of the nearest key before (-1) or after (+1) a frame; the frame
 * itself when there is none. With `skipGenerated` (a symbol timeline), keys
 * strictly inside automatically refreshed remembered spans are passed over.
 */
export function adjacentKeyFrame(layer: Layer, frame: number, direction: -1 | 1, skipGenerated = false): number {
  const generated = (at: number) => skipGenerated && (layer.motionSpans ?? []).some((span) => span.autoRefresh === true && at > span.start && at < span.end);
  let found = frame;
  for (const key of layer.keys) {
    if (generated(key.frame)) continue;
    if (direction < 0 && key.frame < frame) found = key.frame;
    if (direction > 0 && key.frame > frame) return key.frame;
  }
  return found;
}
