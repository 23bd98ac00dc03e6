// Keyframe moves and animated frame blocks: a block of keys is moved or
// copied to other frames or layers, or copied and cut to an in-memory
// clipboard and pasted, keys together with the tweens (live and remembered
// motion spans) that lie inside the block. The drop replaces the target's
// keys over the block's frames; every touched layer keeps a key at frame 0.
import { produceValue } from '../document/documentValues';
import type { LiveMotionSpan, RememberedMotionSpan } from '../document/motionRecords';
import { newId } from '../document/project';
import type { Layer, LayerKey, Project, Shape } from '../document/records';
import { cloneJson, contentStamp } from '../base/plainData';
import { addLiveMotionSpans } from '../motion/liveMotionAdmission';
import { splitLiveSpanForKey } from '../motion/liveTweenSplit';
import { DURATION_LIMIT, addBlankKey, candidateIsPlain, draftLayer, isFrameIn, requireGeneratedArtwork, sourceStamp } from './frameExposure';
import { checked } from './frameRanges';
import { provenCarriedSpans } from './rangeMotion';

export interface FrameBlockMapping {
  sourceId: string;
  targetId: string;
}

/** The clipboard token of an animated frame block; its captured keys and tweens stay in this module. */
export interface AnimatedFrameBlock {
  readonly kind: 'animated';
  readonly projectId: string;
  readonly duration: number;
  readonly tracks: readonly string[];
}

interface Track {
  keys: LayerKey[];
  live: LiveMotionSpan[];
  remembered: RememberedMotionSpan[];
}

interface Captured {
  start: number;
  tracks: Track[];
}

const captures = new WeakMap<AnimatedFrameBlock, Captured>();

export const MOVE_FRAME_BLOCK = 'Move frame block';
export const COPY_FRAME_BLOCK = 'Copy frame block';
export const PASTE_ANIMATED_BLOCK = 'Paste animated frame block';
const LIVE_PART_REPLACED = 'The drop would replace part of a live tween.';
const MERGE_REFUSED = 'This frame contains symbols, text, or groups. Move it to an Object Drawing layer.';

function copy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

const overlaps = (span: { start: number; end: number }, start: number, end: number) => span.start <= end && span.end >= start;
const inside = (span: { start: number; end: number }, start: number, end: number) => span.start >= start && span.end <= end;

/**
 * Runs the admission callback, which must answer synchronously (else
 * `asyncMessage`); a callback that throws reports that the source changed
 * (`changedMessage`).
 */
function admit(validate: (() => unknown) | undefined, asyncMessage: string, changedMessage: string): void {
  let answer: unknown;
  try {
    answer = validate?.();
  } catch {
    throw new Error(changedMessage);
  }
  if (answer && typeof (answer as { then?: unknown }).then === 'function') throw new Error(asyncMessage);
}

/** The keys and the spans of [start, end] on one layer; spans overlapping the range must lie inside it. */
function captureTrack(project: Project, layer: Layer, start: number, end: number, messages: { live?: string; remembered: string; refresh: string }): Track {
  const remembered = (layer.motionSpans ?? []).filter((span) => overlaps(span, start, end));
  for (const span of remembered) {
    if (!inside(span, start, end)) throw new Error(messages.remembered);
    requireGeneratedArtwork(project, layer, span, messages.refresh);
  }
  const live = (layer.liveMotionSpans ?? []).filter((span) => overlaps(span, start, end));
  if (messages.live !== undefined && live.some((span) => !inside(span, start, end))) throw new Error(messages.live);
  return {
    keys: copy(layer.keys.filter((key) => key.frame >= start && key.frame <= end)),
    live: copy(live.filter((span) => inside(span, start, end))),
    remembered: copy(remembered),
  };
}

/** Removes a track's keys and the spans inside [start, end] from a draft layer, keeping a key at frame 0. */
function removeTrack(layer: Layer, start: number, end: number): void {
  layer.keys = layer.keys.filter((key) => key.frame < start || key.frame > end);
  setSpans(layer, 'liveMotionSpans', (layer.liveMotionSpans ?? []).filter((span) => !inside(span, start, end)));
  setSpans(layer, 'motionSpans', (layer.motionSpans ?? []).filter((span) => !inside(span, start, end)));
  addBlankKey(layer, 0);
}

function setSpans<K extends 'liveMotionSpans' | 'motionSpans'>(layer: Layer, list: K, spans: NonNullable<Layer[K]>): void {
  if (spans.length > 0) layer[list] = [...spans].sort((a, b) => a.start - b.start) as Layer[K];
  else delete layer[list];
}

/** Gives the track's shapes and groups fresh ids and remaps the spans' references to them. */
function freshIds(track: Track): Map<string, string> {
  const shapes = new Map<string, string>();
  const groups = new Map<string, string>();
  const group = (id: string) => groups.get(id) ?? (groups.set(id, newId()), groups.get(id) as string);
  for (const key of track.keys) {
    for (const shape of key.shapes as Shape[]) {
      if (!shapes.has(shape.id)) shapes.set(shape.id, newId());
      shape.id = shapes.get(shape.id) as string;
      if (shape.groups) shape.groups = shape.groups.map(group);
      if (shape.groupBlur) shape.groupBlur = { ...shape.groupBlur, group: group(shape.groupBlur.group) };
    }
  }
  const remap = (value: unknown): unknown => {
    if (typeof value === 'string') return shapes.get(value) ?? groups.get(value) ?? value;
    if (Array.isArray(value)) return value.map(remap);
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([name, entry]) => [name, name === 'id' ? entry : remap(entry)]));
    return value;
  };
  track.live = track.live.map((span) => remap(span) as LiveMotionSpan);
  track.remembered = track.remembered.map((span) => remap(span) as RememberedMotionSpan);
  return shapes;
}

interface DropMessages {
  remembered: string;
  refresh: string;
  /** A merge-mode target switches to object mode instead of refusing symbols, text and groups. */
  switchMerge?: boolean;
}

/**
 * Places a track shifted by `shift` onto a draft layer, replacing the keys in
 * [at, at + length): remembered spans there must lie inside the drop and still
 * hold their generated artwork, live tweens there must lie inside it.
 */
function dropTrack(project: Project, layer: Layer, track: Track, shift: number, at: number, length: number, messages: DropMessages): PlacedIds {
  const last = at + length - 1;
  if (layer.drawingMode === 'merge' && track.keys.some((key) => key.shapes.some((shape) => shape.symbolId !== undefined || shape.kind === 'text' || (shape.groups?.length ?? 0) > 0))) {
    if (messages.switchMerge !== true) throw new Error(MERGE_REFUSED);
    layer.drawingMode = 'object';
  }
  for (const span of layer.motionSpans ?? []) {
    if (!overlaps(span, at, last)) continue;
    if (!inside(span, at, last)) throw new Error(messages.remembered);
    requireGeneratedArtwork(project, layer, span, messages.refresh);
  }
  if ((layer.liveMotionSpans ?? []).some((span) => overlaps(span, at, last) && !inside(span, at, last))) throw new Error(LIVE_PART_REPLACED);
  removeTrack(layer, at, last);
  const keys = layer.keys.filter((key) => !track.keys.some((moved) => moved.frame + shift === key.frame));
  for (const key of track.keys) keys.push({ ...key, frame: key.frame + shift });
  layer.keys = keys.sort((a, b) => a.frame - b.frame);
  addBlankKey(layer, 0);
  const liveIds = new Set([...(layer.liveMotionSpans ?? []), ...(layer.motionSpans ?? [])].map((span) => span.id));
  const shifted = <T extends { id: string; start: number; end: number }>(span: T): T => {
    const id = liveIds.has(span.id) ? newId() : span.id;
    liveIds.add(id);
    return { ...span, id, start: span.start + shift, end: span.end + shift };
  };
  const live = track.live.map(shifted);
  const remembered = track.remembered.map(shifted);
  setSpans(layer, 'liveMotionSpans', [...(layer.liveMotionSpans ?? []), ...live]);
  setSpans(layer, 'motionSpans', [...(layer.motionSpans ?? []), ...remembered]);
  return { layerId: layer.id, live: live.map((span) => span.id), remembered: new Set(remembered.map((span) => span.id)) };
}

/** The ids of the spans a drop placed on a layer. */
interface PlacedIds {
  layerId: string;
  live: string[];
  remembered: Set<string>;
}

/**
 * The placed spans proven in the candidate: remembered spans reproduce their
 * keys from their recipes (else `rememberedMessage`); live spans are admitted
 * again by the motion engine, which must leave the candidate as it is.
 */
function provePlacedSpans(candidate: Project, placed: readonly PlacedIds[], rememberedMessage: string, admissionMessage: string): Project {
  let result = candidate;
  for (const entry of placed) result = provenCarriedSpans(result, entry.layerId, entry.remembered, rememberedMessage);
  readmitLiveSpans(result, placed, admissionMessage);
  return result;
}

/** The listed live spans admitted again by the motion engine, which must leave the document as it is (else `message`). */
function readmitLiveSpans(result: Project, placed: readonly PlacedIds[], message: string): void {
  const requests = placed.flatMap((entry) => {
    const layer = result.layers.find((candidateLayer) => candidateLayer.id === entry.layerId) as Layer;
    return entry.live.map((id) => ({ layerId: entry.layerId, span: (layer.liveMotionSpans ?? []).find((span) => span.id === id) as LiveMotionSpan }));
  });
  if (requests.length === 0) return;
  const ids = new Set(requests.map((request) => `${request.layerId}\n${request.span.id}`));
  // Admission works on shown layers; a hidden layer's tweens are proven as if it were shown.
  const layerIds = new Set(requests.map((request) => request.layerId));
  const probe = produceValue(result, (draft) => {
    for (const layer of draft.layers) if (layerIds.has(layer.id)) layer.visible = true;
  });
  const stripped = produceValue(probe, (draft) => {
    for (const layer of draft.layers) {
      if (!layer.liveMotionSpans) continue;
      setSpans(layer, 'liveMotionSpans', layer.liveMotionSpans.filter((span) => !ids.has(`${layer.id}\n${span.id}`)));
    }
  });
  const admitted = addLiveMotionSpans(stripped, cloneJson(requests));
  if (contentStamp(admitted) !== contentStamp(probe)) throw new Error(message);
}

/** A live tween must not have another key strictly inside it. */
function checkTweensClear(layer: Layer): void {
  for (const span of layer.liveMotionSpans ?? []) {
    if (layer.keys.some((key) => key.frame > span.start && key.frame < span.end)) {
      throw new Error('The moved tween would cross another keyframe. Include that keyframe in the selected block or drop onto it to replace it.');
    }
  }
}

function unlockedLayer(project: Project, id: string, message: string): Layer {
  const layer = project.layers.find((candidate) => candidate.id === id);
  if (!layer || layer.locked) throw new Error(message);
  return layer;
}

let moving = false;

/**
 * Moves (or copies) the keys of [start, end] on each mapping's source layer
 * to `destination` on its target layer: "Move frame block" / "Copy frame block".
 */
export function moveTimelineFrames(
  project: Project,
  mappings: readonly FrameBlockMapping[],
  start: number,
  end: number,
  destination: number,
  validate?: () => unknown,
  copying = false,
): Project {
  if (moving) throw new Error('Timeline frame movement cannot reenter.');
  moving = true;
  try {
    const projectStamp = sourceStamp(project);
    const mappingStamp = contentStamp(mappings);
    const check = () => {
      admit(validate, 'Timeline movement admission must be synchronous.', 'Original timeline movement source or destination changed.');
      if (contentStamp(mappings) !== mappingStamp) throw new Error('Timeline movement capture changed.');
    };
    check();
    const next = prepareMove(project, mappings, start, end, destination, copying, check);
    check();
    if (projectStamp !== undefined && contentStamp(project) !== projectStamp) throw new Error('Timeline changed before the keyframe move finished.');
    if (next !== project && !candidateIsPlain(project, next)) throw new Error('Complete moved-frame candidate changed.');
    return next;
  } finally {
    moving = false;
  }
}

const liveAt = (layer: Layer, frame: number) => (layer.liveMotionSpans ?? []).find((span) => span.start < frame && frame < span.end);

/** The document with a layer's live tween split at `frame` (a key holding the pose it showed there), when one holds the frame strictly inside. */
function splitAt(project: Project, layerId: string, frame: number): Project {
  const layer = project.layers.find((candidate) => candidate.id === layerId) as Layer;
  const span = frame >= 0 && frame < project.duration ? liveAt(layer, frame) : undefined;
  if (!span) return project;
  const split = splitLiveSpanForKey(project, layer, span, frame, newId());
  return produceValue(project, (draft) => {
    draft.layers[draft.layers.findIndex((candidate) => candidate.id === layerId)] = split;
  });
}

/**
 * Cuts a layer's tweens at the edges of [first, last] before keys leave or
 * arrive there: a live tween crossing an edge is split at the frames on both
 * sides of it and the one-frame tween across the edge is dropped (its two
 * keys show what it showed); a remembered span only partly inside is
 * detached (its keys stay).
 */
function cutTweensAtEdges(project: Project, layerId: string, first: number, last: number): Project {
  let result = project;
  for (const frame of [first - 1, first, last, last + 1]) result = splitAt(result, layerId, frame);
  const layer = result.layers.find((candidate) => candidate.id === layerId) as Layer;
  const crosses = (span: { start: number; end: number }) => (span.start < first && span.end >= first) || (span.start <= last && span.end > last);
  const partly = (span: { start: number; end: number }) => overlaps(span, first, last) && !inside(span, first, last);
  if (!(layer.liveMotionSpans ?? []).some(crosses) && !(layer.motionSpans ?? []).some(partly)) return result;
  return produceValue(result, (draft) => {
    const target = draftLayer(draft, layerId);
    setSpans(target, 'liveMotionSpans', (target.liveMotionSpans ?? []).filter((span) => !crosses(span)));
    setSpans(target, 'motionSpans', (target.motionSpans ?? []).filter((span) => !partly(span)));
  });
}

function prepareMove(
  original: Project,
  mappings: readonly FrameBlockMapping[],
  start: number,
  end: number,
  destination: number,
  copying: boolean,
  check: () => void,
): Project {
  const project = original;
  if (
    !Array.isArray(mappings) ||
    mappings.length === 0 ||
    new Set(mappings.map((mapping) => mapping.sourceId)).size !== mappings.length ||
    new Set(mappings.map((mapping) => mapping.targetId)).size !== mappings.length
  ) {
    throw new Error('Choose one unique destination for each source track.');
  }
  const length = end - start + 1;
  if (!isFrameIn(start, 0, project.duration - 1) || !isFrameIn(end, start, project.duration - 1) || !isFrameIn(destination, 0, DURATION_LIMIT - length)) {
    throw new Error('Invalid keyframe move range.');
  }
  const sameLayers = mappings.every((mapping) => mapping.sourceId === mapping.targetId);
  if (sameLayers && destination === start) return project;
  if (copying && mappings.some((mapping) => mapping.sourceId === mapping.targetId) && destination <= end && destination + length - 1 >= start) {
    throw new Error('The copy overlaps its source frames. Choose a separate destination.');
  }
  const action = copying ? 'Copy' : 'Move';
  for (const mapping of mappings) {
    unlockedLayer(original, mapping.sourceId, 'Choose existing, unlocked source and destination layers.');
    unlockedLayer(original, mapping.targetId, 'Choose existing, unlocked source and destination layers.');
  }
  // A live tween goes to another layer whole or not at all; tweens are then
  // cut where keys leave a layer or arrive on another one, and a one-frame
  // move inside a live tween first gives the frame a key.
  let cut = original;
  if (!copying) {
    for (const mapping of mappings) {
      if (mapping.sourceId !== mapping.targetId) {
        const source = original.layers.find((layer) => layer.id === mapping.sourceId) as Layer;
        if ((source.liveMotionSpans ?? []).some((span) => overlaps(span, start, end) && !inside(span, start, end))) {
          throw new Error('Select the complete live tween to move it to another layer.');
        }
        cut = cutTweensAtEdges(cut, mapping.sourceId, start, end);
        cut = cutTweensAtEdges(cut, mapping.targetId, destination, destination + length - 1);
      } else if (start === end) cut = splitAt(cut, mapping.sourceId, start);
    }
  }
  check();
  return placeMove(cut, original, mappings, start, end, destination, copying, action);
}

function placeMove(
  project: Project,
  original: Project,
  mappings: readonly FrameBlockMapping[],
  start: number,
  end: number,
  destination: number,
  copying: boolean,
  action: string,
): Project {
  const length = end - start + 1;
  const sameLayers = mappings.every((mapping) => mapping.sourceId === mapping.targetId);
  const sources = mappings.map((mapping) => {
    const source = unlockedLayer(project, mapping.sourceId, 'Choose existing, unlocked source and destination layers.');
    const between = copying || mapping.sourceId !== mapping.targetId;
    const track = captureTrack(project, source, start, end, {
      live: between ? (copying ? 'Select the complete live tween to copy it.' : 'Select the complete live tween to move it to another layer.') : undefined,
      remembered: `${action} the complete remembered motion span or detach it first.`,
      refresh: 'Refresh remembered motion before moving its keyframes.',
    });
    const ids = between ? freshIds(track) : new Map<string, string>();
    return { mapping, track, between, ids };
  });
  const shift = destination - start;
  const movedAway = (layerId: string, frame: number) => !copying && frame >= start && frame <= end && mappings.some((mapping) => mapping.sourceId === layerId);
  for (const layer of project.layers) {
    for (const span of layer.liveMotionSpans ?? []) {
      const guide = span.guide;
      if (!guide || movedAway(guide.layerId, guide.frame)) continue;
      if (mappings.some((mapping) => mapping.targetId === guide.layerId) && guide.frame >= destination && guide.frame < destination + length) {
        throw new Error('The drop would replace a linked guide key. Move its guide or unlink the follower first.');
      }
    }
  }
  const placed: PlacedIds[] = [];
  const next = produceValue(project, (draft) => {
    draft.duration = Math.max(draft.duration, destination + length);
    if (!copying) for (const { mapping } of sources) removeTrack(draftLayer(draft, mapping.sourceId), start, end);
    for (const { mapping, track, between } of sources) {
      const target = draftLayer(draft, mapping.targetId);
      const retimed = between ? [] : retimeCrossingTweens(project.layers.find((layer) => layer.id === mapping.sourceId) as Layer, start, end, shift);
      if (!between) setSpans(target, 'liveMotionSpans', (target.liveMotionSpans ?? []).filter((span) => !retimed.some((old) => old.id === span.id)));
      placed.push(
        dropTrack(project, target, track, shift, destination, length, {
          remembered: 'The drop would replace part of a remembered motion span.',
          refresh: 'Refresh destination motion before replacing its keyframes.',
          switchMerge: !copying && between,
        }),
      );
      const kept = retimed.filter((span) => span.end - span.start >= 1 && !(target.liveMotionSpans ?? []).some((other) => overlaps(other, span.start, span.end)));
      setSpans(target, 'liveMotionSpans', [...(target.liveMotionSpans ?? []), ...kept]);
      checkTweensClear(target);
    }
    if (copying) return;
    for (const layer of draft.layers) {
      for (const span of layer.liveMotionSpans ?? []) {
        const guide = span.guide;
        const moved = guide && movedAway(guide.layerId, guide.frame) ? sources.find(({ mapping }) => mapping.sourceId === guide.layerId) : undefined;
        if (!guide || !moved) continue;
        guide.layerId = moved.mapping.targetId;
        guide.frame += shift;
        guide.shapeId = moved.ids.get(guide.shapeId) ?? guide.shapeId;
      }
    }
  });
  if (sameLayers && JSON.stringify(next) === JSON.stringify(original)) return original;
  const validated = checked(next, original);
  return provePlacedSpans(validated, placed, 'Moved motion cannot reconstruct its original keyframes.', 'Prepared timeline movement changed during sparse recipe admission.');
}

/**
 * Within one layer, a live tween with one endpoint inside the moved range and
 * the other outside it follows the moved endpoint; an endpoint may not pass
 * the other one (moving onto it replaces the tween, which is then dropped).
 */
function retimeCrossingTweens(layer: Layer, start: number, end: number, shift: number): LiveMotionSpan[] {
  const result: LiveMotionSpan[] = [];
  for (const span of layer.liveMotionSpans ?? []) {
    const startMoves = span.start >= start && span.start <= end;
    const endMoves = span.end >= start && span.end <= end;
    if (startMoves === endMoves) continue;
    const moved = { ...copy(span), start: startMoves ? span.start + shift : span.start, end: endMoves ? span.end + shift : span.end };
    if (moved.start > moved.end) throw new Error('Move a tween key before its next endpoint or onto it to replace it.');
    if (moved.end - moved.start !== span.end - span.start && moved.end > moved.start) keepInteriorKeys(moved, span.start - moved.start);
    result.push(moved);
  }
  return result;
}

const POSITION_KEYS = [
  ['xKeys', 'x'],
  ['yKeys', 'y'],
  ['shearKeys', 'shear'],
  ['rotationKeys', 'rotation'],
  ['scaleXKeys', 'sx'],
  ['scaleYKeys', 'sy'],
  ['opacityKeys', 'opacity'],
] as const;
const COLOR_KEYS = [
  ['strokeColorKeys', 'stroke'],
  ['fillColorKeys', 'fill'],
] as const;

/**
 * A re-timed tween's interior keys keep their frames: their offsets from the
 * new start change by `delta` and must stay strictly inside the tween.
 */
function keepInteriorKeys(span: LiveMotionSpan, delta: number): void {
  const length = span.end - span.start;
  const shifted = <T extends { offset: number }>(keys: T[], message: string): T[] =>
    keys.map((key) => {
      const offset = key.offset + delta;
      if (offset <= 0 || offset >= length) throw new Error(message);
      return { ...key, offset };
    });
  for (const track of span.gradientColorTracks ?? []) track.keys = shifted(track.keys, 'Moving this endpoint would cross a gradient color key.');
  for (const [list, property] of COLOR_KEYS) {
    const keys = span[list];
    if (keys) span[list] = shifted(keys, `Moving this endpoint would cross an interior ${property} color key.`);
  }
  for (const [list, property] of POSITION_KEYS) {
    const keys = span[list];
    if (keys) span[list] = shifted(keys, `Moving this endpoint would cross an interior ${property} position key.`);
  }
}

/** Copies (or cuts) the keys and whole tweens of [start, end] on the selected layers into a clipboard token. */
export function copyFrameBlock(project: Project, layerIds: readonly string[], start: number, end: number, cut: boolean): { clipboard: AnimatedFrameBlock; project: Project } {
  if (!Array.isArray(layerIds) || layerIds.length === 0 || new Set(layerIds).size !== layerIds.length || !isFrameIn(start, 0, project.duration - 1) || !isFrameIn(end, start, project.duration - 1)) {
    throw new Error('Select an existing frame range.');
  }
  const layers = layerIds.map((id) => unlockedLayer(project, id, 'Select existing, unlocked timeline layers.'));
  const whole = 'Select the complete tween, including both endpoints, before copying or cutting frames.';
  const stamp = sourceStamp(project);
  const tracks = layers.map((layer) => captureTrack(project, layer, start, end, { live: whole, remembered: whole, refresh: 'Refresh remembered motion before copying or cutting its keys.' }));
  if (tracks.every((track) => track.keys.length === 0)) throw new Error('Select authored keys to copy or cut.');
  // The copied live tweens are admitted again where they are; admission must leave the document as it is.
  readmitLiveSpans(
    project,
    layers.map((layer, index) => ({ layerId: layer.id, live: tracks[index].live.map((span) => span.id), remembered: new Set<string>() })),
    'The original timeline changed during clipboard capture.',
  );
  if (stamp !== undefined && contentStamp(project) !== stamp) throw new Error('The original timeline changed during clipboard capture.');
  const clipboard: AnimatedFrameBlock = Object.freeze({ kind: 'animated' as const, projectId: project.id, duration: end - start + 1, tracks: Object.freeze([...layerIds]) });
  captures.set(clipboard, { start, tracks });
  if (!cut) return { clipboard, project };
  const next = produceValue(project, (draft) => {
    for (const layer of layers) removeTrack(draftLayer(draft, layer.id), start, end);
  });
  return { clipboard, project: checked(next, project) };
}

/** Pastes an animated frame block at `at` onto the target layers, one per copied track. */
export function pasteFrameBlock(project: Project, at: number, targetLayerIds: readonly string[], clipboard: AnimatedFrameBlock): Project {
  const captured = clipboard ? captures.get(clipboard) : undefined;
  if (!captured) throw new Error('Copy or cut an animated frame block first.');
  if (
    clipboard.projectId !== project.id ||
    !Array.isArray(targetLayerIds) ||
    targetLayerIds.length !== captured.tracks.length ||
    new Set(targetLayerIds).size !== targetLayerIds.length ||
    !isFrameIn(at, 0, DURATION_LIMIT - clipboard.duration)
  ) {
    throw new Error('Choose enough valid destination layers for this animated frame block.');
  }
  for (const id of targetLayerIds) unlockedLayer(project, id, 'Choose existing, unlocked destination layers.');
  const stamp = sourceStamp(project);
  const placed: PlacedIds[] = [];
  const next = produceValue(project, (draft) => {
    draft.duration = Math.max(draft.duration, at + clipboard.duration);
    captured.tracks.forEach((source, index) => {
      const track = copy(source);
      freshIds(track);
      const target = draftLayer(draft, targetLayerIds[index]);
      placed.push(
        dropTrack(project, target, track, at - captured.start, at, clipboard.duration, {
          remembered: 'The paste would replace part of a remembered motion span.',
          refresh: 'Refresh destination motion before replacing its keyframes.',
        }),
      );
      checkTweensClear(target);
    });
  });
  const pasted = provePlacedSpans(checked(next, project), placed, 'Pasted motion cannot reconstruct its original keyframes.', 'Pasted motion cannot reconstruct its original keyframes.');
  if (stamp !== undefined && contentStamp(project) !== stamp) throw new Error('The original timeline changed during frame paste.');
  return pasted;
}
