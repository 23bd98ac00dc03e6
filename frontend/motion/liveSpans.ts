// The rules that tie a live motion span to its layer: ownership of frames,
// endpoint keys and keyed values. Symbol continuity and grouped endpoints
// grow here with the live motion work.
import { hypot } from '../document/deterministicMath';
import type { Layer, OpacityBinding, Shape } from '../document/records';
import { applyMotionEasing, sampleChannelKeys, type MotionEasing } from './easing';
import {
  CHANNEL_LISTS,
  COLOR_LISTS,
  isSolidFillArtwork,
  validateLiveMotionSpan,
  type ChannelKey,
  type LiveMotionSpan,
} from './motionRecords';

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
  let previousEnd = -Infinity;
  for (const value of spans) {
    validateLiveMotionSpan(value, duration);
    const span = value as LiveMotionSpan;
    if (
      ids.has(span.id) ||
      span.start < previousEnd ||
      (layer.motionSpans ?? []).some((remembered) => remembered.id === span.id || overlaps(remembered, span))
    ) {
      throw new Error('Live and baked motion ownership overlaps.');
    }
    if ((opacityBindings ?? []).some((binding) => binding.layerId === layer.id && binding.start < span.end && binding.end > span.start)) {
      throw new Error('Live motion and opacity binding ownership overlaps.');
    }
    ids.add(span.id);
    previousEnd = span.end;
    const startKeys = layer.keys.filter((key) => key.frame === span.start);
    const endKeys = layer.keys.filter((key) => key.frame === span.end);
    if (
      startKeys.length !== 1 ||
      endKeys.length !== 1 ||
      startKeys[0].shapes.length === 0 ||
      endKeys[0].shapes.length === 0 ||
      layer.keys.some((key) => key.frame > span.start && key.frame < span.end)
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
  }
}
