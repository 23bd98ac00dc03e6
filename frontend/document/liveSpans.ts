// The rules that tie a live motion span to its layer: ownership of frames,
// endpoint keys, keyed values, symbol continuity and grouped endpoints. The
// admissions that walk the symbol library live with the motion engine.
import { hypot } from '../base/deterministicMath';
import { isOwnDataField, isPlainRecord } from '../base/plainData';
import type { Layer, OpacityBinding, Shape } from './records';
import { applyMotionEasing, sampleChannelKeys, type MotionEasing } from './easing';
import { checkRestrictedArcBinding } from './groupPaths';
import {
  checkDenseArray,
  checkLiveDataValues,
  CHANNEL_LISTS,
  COLOR_LISTS,
  validateLiveMotionSpan,
  type ChannelKey,
  type LiveMotionSpan,
} from './motionRecords';
import { isSolidFillArtwork } from './motionArtwork';

function overlaps(a: { start: number; end: number }, b: { start: number; end: number }): boolean {
  return a.start < b.end && a.end > b.start;
}

function decomposeScale(shape: Shape): { sx: number; sy: number; shear: number } {
  const [a, b, c, d] = shape.transform ?? [1, 0, 0, 1];
  const sx = hypot(a, b);
  return { sx, sy: (a * d - b * c) / sx, shear: (a * c + b * d) / sx };
}

/** Shear and scale keys keep reflection, limits and a nonsingular transform through the span. */
export function checkScaleKeys(span: LiveMotionSpan, start: Shape, end: Shape): void {
  const length = span.end - span.start;
  const a = decomposeScale(start);
  const b = decomposeScale(end);
  if (span.shearKeys && (Math.abs(a.shear) > 100_000 || Math.abs(b.shear) > 100_000)) {
    throw new Error('Endpoint shear exceeds the document transform limit.');
  }
  const offsets = new Set<number>([0, length]);
  for (const key of [...(span.scaleXKeys ?? []), ...(span.scaleYKeys ?? [])]) offsets.add(key.offset);
  const ordered = [...offsets].sort((p, q) => p - q);
  const axis = (keys: ChannelKey[] | undefined, eases: MotionEasing[] | undefined, from: number, to: number, w: number, k: number) =>
    keys
      ? sampleChannelKeys([{ offset: 0, value: from }, ...keys, { offset: length, value: to }], w, true, eases)
      : from * (1 - k) + to * k;
  const intervalEase = (keys: ChannelKey[] | undefined, eases: MotionEasing[] | undefined, w: number): MotionEasing => {
    if (!keys) return span.ease;
    if (!eases) return 'linear';
    let index = 0;
    while (index < keys.length && keys[index].offset < w) index += 1;
    return eases[index];
  };
  let previous: { x: number; y: number } | undefined;
  for (const w of ordered) {
    const k = applyMotionEasing(w / length, span.ease);
    const x = axis(span.scaleXKeys, span.sxKeyEases, a.sx, b.sx, w, k);
    const y = axis(span.scaleYKeys, span.syKeyEases, a.sy, b.sy, w, k);
    if (
      !(x > 0) ||
      Math.sign(y) !== Math.sign(a.sy) ||
      !Number.isFinite(x) ||
      !Number.isFinite(y) ||
      x > 100_000 ||
      Math.abs(y) > 100_000
    ) {
      throw new Error('Scale keys must preserve the original reflection and affine limits.');
    }
    if (previous) {
      const keyed = span.scaleXKeys !== undefined || span.scaleYKeys !== undefined;
      const curved =
        intervalEase(span.scaleXKeys, span.sxKeyEases, w) !== 'linear' ||
        intervalEase(span.scaleYKeys, span.syKeyEases, w) !== 'linear';
      const product =
        keyed && curved ? Math.min(x, previous.x) * Math.min(Math.abs(y), Math.abs(previous.y)) : x * Math.abs(y);
      if (!(product >= 1e-10)) throw new Error('Scale keys cannot certify a nonsingular continuous transform.');
    }
    previous = { x, y };
  }
}

function hasKeyedValues(span: LiveMotionSpan): boolean {
  const record = span as unknown as Record<string, unknown>;
  return (
    CHANNEL_LISTS.some(({ list }) => record[list] !== undefined) ||
    COLOR_LISTS.some(({ list }) => record[list] !== undefined) ||
    span.gradientColorTracks !== undefined
  );
}

/** How many of the ascending numbers lie below `limit` (or at it, with `inclusive`). */
function countBelow(sorted: readonly number[], limit: number, inclusive = false): number {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (sorted[middle] < limit || (inclusive && sorted[middle] === limit)) low = middle + 1;
    else high = middle;
  }
  return low;
}

type Interval = { start: number; end: number };

/**
 * Whether any of the intervals overlaps a span, answered in logarithmic time
 * from the intervals sorted by start with the furthest end reached so far.
 * Intervals whose bounds are not all numbers are answered by the plain scan,
 * which compares them as the language does.
 */
function overlapTest(intervals: readonly Interval[]): (span: Interval) => boolean {
  if (!intervals.every((interval) => typeof interval.start === 'number' && typeof interval.end === 'number')) {
    return (span) => intervals.some((interval) => overlaps(interval, span));
  }
  // A NaN start or end never overlaps anything.
  const sorted = intervals.filter((interval) => !Number.isNaN(interval.start)).sort((a, b) => a.start - b.start);
  const starts = sorted.map((interval) => interval.start);
  const reach: number[] = [];
  let furthest = -Infinity;
  for (const interval of sorted) {
    if (interval.end > furthest) furthest = interval.end;
    reach.push(furthest);
  }
  return (span) => {
    const count = countBelow(starts, span.end);
    return count > 0 && reach[count - 1] > span.start;
  };
}

type LayerKey = Layer['keys'][number];

/** The keys on a frame and whether any key lies strictly between two frames, from one pass over the layer's keys. */
function keyIndex(keys: readonly LayerKey[]): { at(frame: number): LayerKey[]; between(start: number, end: number): boolean } {
  if (!keys.every((key) => typeof key.frame === 'number')) {
    return {
      at: (frame) => keys.filter((key) => key.frame === frame),
      between: (start, end) => keys.some((key) => key.frame > start && key.frame < end),
    };
  }
  // Keys in strictly ascending frames, as a valid layer holds them, are searched in place.
  if (keys.every((key, index) => index === 0 || keys[index - 1].frame < key.frame)) {
    const frames = keys.map((key) => key.frame);
    return {
      at: (frame) => {
        const index = countBelow(frames, frame);
        return index < frames.length && frames[index] === frame ? [keys[index]] : [];
      },
      between: (start, end) => {
        const after = countBelow(frames, start, true);
        return after < frames.length && frames[after] < end;
      },
    };
  }
  const byFrame = new Map<number, LayerKey[]>();
  for (const key of keys) {
    if (Number.isNaN(key.frame)) continue;
    const list = byFrame.get(key.frame);
    if (list) list.push(key);
    else byFrame.set(key.frame, [key]);
  }
  const frames = [...byFrame.keys()].sort((a, b) => a - b);
  return {
    at: (frame) => byFrame.get(frame) ?? [],
    between: (start, end) => {
      const after = countBelow(frames, start, true);
      return after < frames.length && frames[after] < end;
    },
  };
}

/** What the live spans of a layer are checked against: remembered spans, the layer's opacity bindings and its keys. */
function ownershipIndexes(layer: Layer, opacityBindings: readonly OpacityBinding[] | undefined) {
  const remembered = layer.motionSpans ?? [];
  return {
    rememberedIds: new Set<unknown>(remembered.map((span) => span.id)),
    meetsRemembered: overlapTest(remembered),
    meetsBinding: overlapTest((opacityBindings ?? []).filter((binding) => binding.layerId === layer.id)),
    keys: keyIndex(layer.keys),
  };
}

/** The live spans of one root layer against its keys, remembered spans and opacity bindings. */
export function validateLiveMotionSpans(
  layer: Layer,
  duration: number,
  opacityBindings: readonly OpacityBinding[] | undefined,
): void {
  const spans = layer.liveMotionSpans as unknown;
  if (spans === undefined) return;
  if (!Array.isArray(spans)) throw new Error('Invalid live motion spans.');
  const ids = new Set<string>();
  // Built at the first span that passed its own rules, where the scans they replace first ran.
  let indexes: ReturnType<typeof ownershipIndexes> | undefined;
  // The layer-wide data rules depend on the layer and two traits of the span only; each variant is checked once.
  const passedLayerData = new Set<string>();
  let previousEnd = -Infinity;
  for (const value of spans) {
    validateLiveMotionSpan(value, duration);
    const span = value as LiveMotionSpan;
    indexes ??= ownershipIndexes(layer, opacityBindings);
    const { rememberedIds, meetsRemembered, meetsBinding, keys } = indexes;
    if (ids.has(span.id) || span.start < previousEnd || rememberedIds.has(span.id) || meetsRemembered(span)) {
      throw new Error('Live and baked motion ownership overlaps.');
    }
    if (meetsBinding(span)) {
      throw new Error('Live motion and opacity binding ownership overlaps.');
    }
    ids.add(span.id);
    previousEnd = span.end;
    const rigid = span.rotation?.rigidGroups === true;
    if (rigid || span.symbolContinuity !== undefined) {
      const variant = `${span.symbolContinuity !== undefined} ${movieContinuity(span)}`;
      if (!passedLayerData.has(variant)) {
        checkLiveLayerData(layer, span);
        passedLayerData.add(variant);
      }
    }
    const startKeys = keys.at(span.start);
    const endKeys = keys.at(span.end);
    if (
      startKeys.length !== 1 ||
      endKeys.length !== 1 ||
      startKeys[0].shapes.length === 0 ||
      endKeys[0].shapes.length === 0 ||
      keys.between(span.start, span.end)
    ) {
      throw new Error('Live motion requires two nonempty authored endpoints without interior keys.');
    }
    const startShapes = startKeys[0].shapes;
    const endShapes = endKeys[0].shapes;
    for (const shape of [...startShapes, ...endShapes]) {
      if (typeof shape.id !== 'string' || (shape.kind === 'symbol' && span.symbolContinuity === undefined)) {
        throw new Error('Live symbol continuity requires separate admission.');
      }
    }
    if (hasKeyedValues(span)) {
      const [a] = startShapes;
      const [b] = endShapes;
      if (startShapes.length !== 1 || endShapes.length !== 1 || a.groups?.length || b.groups?.length || a.id !== b.id) {
        throw new Error('Color keys require one matching ungrouped artwork item at both endpoints.');
      }
      if (span.shearKeys || span.scaleXKeys || span.scaleYKeys) checkScaleKeys(span, a, b);
      if (span.gradientColorTracks && ![a, b].every((shape) => shape.gradient !== undefined && shape.fillEnabled !== false)) {
        throw new Error('Gradient keys require a visible gradient at both endpoints.');
      }
      if (span.fillColorKeys && ![a, b].every(isSolidFillArtwork)) {
        throw new Error('Fill keys require visible solid fill paint at both endpoints.');
      }
    }
    if (span.symbolContinuity !== undefined) checkContinuityEndpoints(span, startShapes, endShapes);
    if (rigid || [...startShapes, ...endShapes].some((shape) => (shape.groups?.length ?? 0) > 0)) {
      checkGroupedEndpoints(span, startShapes, endShapes);
    }
  }
}

const playbackKeys = new Set(['mode', 'firstFrame', 'keyframeCut']);

function movieContinuity(span: LiveMotionSpan): boolean {
  return span.symbolContinuity === 'movies' || span.symbolContinuity === 'movie-trees' || span.nestedGraphicMovies === 'members-and-descendants';
}

/** With rigid groups or symbol continuity the layer's keys must be plain original data. */
function checkLiveLayerData(layer: Layer, span: LiveMotionSpan): void {
  if (!isOwnDataField(layer, 'keys')) throw new Error('Live group keys require original data fields.');
  checkLiveDataValues(layer.keys);
  checkDenseArray(layer.keys);
  const movies = movieContinuity(span);
  for (const key of layer.keys) {
    if (!isOwnDataField(key, 'frame') || !isOwnDataField(key, 'shapes')) throw new Error('Live group artwork requires original data fields.');
    if (!Array.isArray(key.shapes)) throw new Error('Live groups require original artwork data.');
    checkDenseArray(key.shapes);
    for (const shape of key.shapes as unknown[]) {
      if (typeof shape !== 'object' || shape === null) throw new Error('Live groups require original artwork data.');
      if (!isOwnDataField(shape, 'id') || !isOwnDataField(shape, 'kind')) throw new Error('Live groups require original artwork identities.');
      const record = shape as Record<string, unknown>;
      if (span.symbolContinuity !== undefined) {
        if (!isPlainRecord(shape)) throw new Error('Live graphics require original artwork records.');
        if (record.kind === 'symbol') {
          if (!isOwnDataField(shape, 'symbolId') || typeof record.symbolId !== 'string' || record.symbolId === '') {
            throw new Error('Live graphics require original symbol identities.');
          }
          if (Object.prototype.hasOwnProperty.call(shape, 'symbolPlayback')) {
            if (!isOwnDataField(shape, 'symbolPlayback')) throw new Error('Live graphics require original playback data.');
            const playback = record.symbolPlayback;
            if (!isPlainRecord(playback) || !Object.keys(playback).every((field) => playbackKeys.has(field))) {
              throw new Error('Live graphics require fixed graphic playback data.');
            }
            const mode = playback.mode;
            const modeOk = mode === 'loop' || mode === 'once' || mode === 'single' || (movies && mode === 'movie');
            const frameOk = Number.isSafeInteger(playback.firstFrame) && (playback.firstFrame as number) >= 0 && (playback.firstFrame as number) <= 9_999;
            const cutOk = playback.keyframeCut === undefined || (playback.keyframeCut === true && mode !== 'movie');
            if (!modeOk || !frameOk || !cutOk) {
              throw new Error('The symbol playback mode, frame offset or keyframe cut is invalid for this tween.');
            }
          }
        }
      }
      if (Object.prototype.hasOwnProperty.call(shape, 'groups')) {
        if (!isOwnDataField(shape, 'groups')) throw new Error('Live groups require original ancestry data.');
        checkDenseArray(record.groups);
      }
    }
  }
}

function playsMovie(shape: Shape): boolean {
  return shape.symbolPlayback?.mode === 'movie';
}

function grouped(shape: Shape): boolean {
  return (shape.groups?.length ?? 0) > 0;
}

function checkContinuityEndpoints(span: LiveMotionSpan, start: Shape[], end: Shape[]): void {
  const rigid = span.rotation?.rigidGroups === true;
  const matches =
    start.some((shape) => shape.kind === 'symbol') &&
    start.length === end.length &&
    start.every(
      (shape, index) =>
        shape.id === end[index].id && shape.kind === end[index].kind && (shape.kind !== 'symbol' || shape.symbolId === end[index].symbolId),
    ) &&
    (rigid ? start.some((shape) => shape.kind === 'symbol' && grouped(shape)) : ![...start, ...end].some(grouped));
  if (!matches) throw new Error('Live graphics require matching endpoint identities and the selected group mode.');
  if (span.nestedGraphicMovies === 'members-and-descendants') {
    start.forEach((shape, index) => {
      if (shape.kind === 'symbol' && (playsMovie(shape) || playsMovie(end[index]))) checkGroupedMovieClip(shape, end[index]);
    });
  }
  if (span.symbolContinuity === 'graphics') {
    if (rigid) checkGroupedGraphics(start, end, span);
  } else {
    const ok = start.every(
      (shape, index) =>
        shape.kind !== 'symbol' ||
        (playsMovie(shape) && playsMovie(end[index]) && shape.symbolPlayback?.firstFrame === end[index].symbolPlayback?.firstFrame),
    );
    if (!ok) throw new Error('Live movies require identical authored movie offsets at both endpoints.');
  }
}

export function checkGroupedMovieClip(start: Shape, end: Shape): void {
  const first = start.symbolPlayback?.firstFrame;
  const ok =
    grouped(start) &&
    start.groups?.[0] === end.groups?.[0] &&
    playsMovie(start) &&
    playsMovie(end) &&
    Number.isSafeInteger(first) &&
    (first as number) >= 0 &&
    (first as number) <= 9_999 &&
    first === end.symbolPlayback?.firstFrame &&
    start.symbolPlayback?.keyframeCut === undefined &&
    end.symbolPlayback?.keyframeCut === undefined;
  if (!ok) throw new Error('Grouped movie clips need matching placements and the same movie offset on both keys.');
}

function sameTransform(a: Shape, b: Shape): boolean {
  const [p, q] = [a.transform ?? [1, 0, 0, 1], b.transform ?? [1, 0, 0, 1]];
  return p.every((value, index) => value === q[index]);
}

/** Outer groups of a key: the indices of the shapes whose first group is the id, in shape order. */
function outerGroups(shapes: Shape[]): Map<string, number[]> {
  const groups = new Map<string, number[]>();
  shapes.forEach((shape, index) => {
    const outer = shape.groups?.[0];
    if (outer === undefined) return;
    const members = groups.get(outer) ?? [];
    members.push(index);
    groups.set(outer, members);
  });
  return groups;
}

export function checkGroupedGraphics(start: Shape[], end: Shape[], span: LiveMotionSpan): void {
  const rotation = span.rotation;
  if (!rotation?.rigidGroups) return;
  const scaling = rotation.uniformGroupScale === true || rotation.axisGroupScale === true;
  const saved = rotation.savedGroupPivots === true;
  if (scaling && (!saved || span.options?.affine !== true)) {
    throw new Error('Grouped graphic scaling requires a saved pivot and explicit scale/skew interpolation.');
  }
  if (
    !start.some((shape) => shape.kind === 'symbol' && grouped(shape)) ||
    rotation.turns !== 0 ||
    (rotation.groupDepth !== undefined && rotation.groupDepth !== 0) ||
    rotation.rigidPivot !== undefined ||
    span.path?.tangent === true
  ) {
    throw new Error('Choose complete outer groups containing a graphic symbol.');
  }
  for (const members of outerGroups(start).values()) {
    const [leader] = members;
    const pivot = start[leader].pivot;
    if (saved && !(pivot && Number.isFinite(pivot.x) && Number.isFinite(pivot.y))) {
      throw new Error('Each graphic group leader needs a finite saved pivot.');
    }
    const lx = end[leader].x - start[leader].x;
    const ly = end[leader].y - start[leader].y;
    for (const index of members) {
      const dx = end[index].x - start[index].x;
      const dy = end[index].y - start[index].y;
      const ok =
        Number.isFinite(dx) &&
        Number.isFinite(dy) &&
        (saved || (dx === lx && dy === ly && start[index].rotation === end[index].rotation)) &&
        (scaling || sameTransform(start[index], end[index]));
      if (!ok) throw new Error('Grouped graphic translation requires fixed bases and equal member displacement.');
    }
  }
  for (const members of outerGroups(start).values()) {
    if (members.length < 2) throw new Error('Choose complete graphic groups with at least two members.');
  }
}

function checkGroupedEndpoints(span: LiveMotionSpan, start: Shape[], end: Shape[]): void {
  if (span.rotation?.rigidGroups !== true) throw new Error('Live grouped endpoints require explicit complete outer-group motion.');
  const same =
    start.length === end.length &&
    start.every(
      (shape, index) => shape.id === end[index].id && JSON.stringify(shape.groups ?? []) === JSON.stringify(end[index].groups ?? []),
    );
  if (!same) throw new Error('Live group endpoints require identical ordered membership and hierarchy.');
  const groups = outerGroups(start);
  if (groups.size === 0 || [...groups.values()].some((members) => members.length < 2)) {
    throw new Error('Live complete-group motion requires at least two members in every outer group.');
  }
  for (const binding of span.groupPaths ?? []) {
    if (!binding.restrictedArc) continue;
    const members = groups.get(binding.groupId) ?? [];
    if (members.length < 2) throw new Error('Restricted arc timing requires complete original group membership.');
    const [first] = members;
    const px = end[first].x - start[first].x;
    const py = end[first].y - start[first].y;
    const exact = members.every(
      (index) =>
        start[index].kind !== 'symbol' &&
        end[index].x - start[index].x === px &&
        end[index].y - start[index].y === py &&
        start[index].rotation === end[index].rotation &&
        sameTransform(start[index], end[index]),
    );
    if (!exact) throw new Error('Restricted arc timing requires fixed bases and exact complete-member translation.');
    const path = binding.path;
    checkRestrictedArcBinding(binding.restrictedArc, [
      { x: 0, y: 0 },
      { x: path.startX, y: path.startY },
      { x: px + path.endX, y: py + path.endY },
      { x: px, y: py },
    ]);
  }
}
