// Keyed values of one artwork item inside a motion span: channel keys
// (position, rotation, scale, shear, opacity), stroke and fill colour keys and
// gradient colour tracks, each read at a frame offset from the list that runs
// from the start item's value through the keys to the end item's value, and
// written over the generated frame in that order.
import { atan2, hypot } from '../base/deterministicMath';
import { applyMotionEasing, sampleChannelKeys, type MotionEasing } from '../document/easing';
import type { ChannelKey, ColorKey, GradientColorTrack, MotionRecipe } from '../document/motionRecords';
import type { Shape } from '../document/records';
import { mixColors, mixStopColors } from './colorMix';

type Channel = 'x' | 'y' | 'rotation' | 'sx' | 'sy' | 'shear' | 'opacity';

/** Channel lists in the order their values are written, with their interval easing lists. */
const CHANNELS: readonly { list: keyof MotionRecipe; eases: keyof MotionRecipe; channel: Channel }[] = [
  { list: 'xKeys', eases: 'xKeyEases', channel: 'x' },
  { list: 'yKeys', eases: 'yKeyEases', channel: 'y' },
  { list: 'rotationKeys', eases: 'rotationKeyEases', channel: 'rotation' },
  { list: 'scaleXKeys', eases: 'sxKeyEases', channel: 'sx' },
  { list: 'scaleYKeys', eases: 'syKeyEases', channel: 'sy' },
  { list: 'shearKeys', eases: 'shearKeyEases', channel: 'shear' },
  { list: 'opacityKeys', eases: 'opacityKeyEases', channel: 'opacity' },
];

export interface KeyedValues {
  /** Overwrites the keyed values of the generated item at the frame offset from the span's start. */
  apply(shape: Shape, offset: number): void;
}

/** Scale, shear and angle of a placement, as the generation decomposes it. */
function decompose(shape: Shape): { sx: number; sy: number; shear: number; angle: number } {
  const [a, b, c, d] = shape.transform ?? [1, 0, 0, 1];
  const sx = hypot(a, b);
  return { sx, sy: (a * d - b * c) / sx, shear: (a * c + b * d) / sx, angle: shape.rotation + (atan2(b, a) * 180) / Math.PI };
}

function endpointValue(shape: Shape, channel: Channel, affine: boolean): number {
  switch (channel) {
    case 'x':
      return shape.x;
    case 'y':
      return shape.y;
    case 'opacity':
      return shape.opacity ?? 1;
    case 'rotation':
      return affine ? decompose(shape).angle : shape.rotation;
    default:
      return decompose(shape)[channel];
  }
}

/** The interval of a keyed list around offset o: its index (from 1) and the eased progress inside it. */
function interval(offsets: readonly number[], o: number, eases: readonly MotionEasing[] | undefined): { index: number; progress: number } {
  let lo = 1;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = Math.floor((lo + hi) / 2);
    if (offsets[mid] < o) lo = mid + 1;
    else hi = mid;
  }
  const d = (o - offsets[lo - 1]) / (offsets[lo] - offsets[lo - 1]);
  return { index: lo, progress: eases ? applyMotionEasing(d, eases[lo - 1]) : d };
}

function colorAt(list: readonly { offset: number; color: string; opacity?: number }[], o: number, eases: readonly MotionEasing[] | undefined, premultiplied: boolean): string {
  const exact = list.find((entry) => entry.offset === o);
  if (exact) return exact.color;
  const { index, progress } = interval(
    list.map((entry) => entry.offset),
    o,
    eases,
  );
  const a = list[index - 1];
  const b = list[index];
  return premultiplied ? mixStopColors(a.color, a.opacity, b.color, b.opacity, progress) : mixColors(a.color, b.color, progress);
}

/**
 * Plans the keyed values of a recipe for the matching items `start` and `end`
 * of a span of `length` frames. `paintEase` times the stop opacities of
 * opacity-weighted gradient tracks.
 */
export function planKeyedValues(recipe: MotionRecipe, start: Shape, end: Shape, length: number, paintEase: MotionEasing): KeyedValues {
  const options = recipe.options ?? {};
  const affine = options.affine === true;
  const record = recipe as unknown as Record<string, unknown>;
  const channels = CHANNELS.flatMap(({ list, eases, channel }) => {
    const keys = record[list] as ChannelKey[] | undefined;
    if (keys === undefined) return [];
    const full = [{ offset: 0, value: endpointValue(start, channel, affine) }, ...keys, { offset: length, value: endpointValue(end, channel, affine) }];
    if (channel === 'rotation' && !full.every((key) => Number.isFinite(key.value * Math.PI))) throw new Error('Rotation exceeds numeric angle limits.');
    for (let i = 1; i < full.length; i += 1) {
      if (!Number.isFinite(full[i].value - full[i - 1].value)) throw new Error('Position key interpolation overflows.');
    }
    const blend = channel === 'sx' || channel === 'sy' || channel === 'shear';
    return [{ channel, full, blend, eases: record[eases] as MotionEasing[] | undefined }];
  });
  const colours = (
    [
      ['strokeColorKeys', 'strokeKeyEases', 'stroke'],
      ['fillColorKeys', 'fillKeyEases', 'fill'],
    ] as const
  ).flatMap(([list, eases, field]) => {
    const keys = record[list] as ColorKey[] | undefined;
    if (keys === undefined) return [];
    return [{ field, full: [{ offset: 0, color: start[field] }, ...keys, { offset: length, color: end[field] }], eases: record[eases] as MotionEasing[] | undefined }];
  });
  const premultiplied = options.gradientPremultiplied === true;
  const tracks = ((record.gradientColorTracks as GradientColorTrack[] | undefined) ?? []).map((track) => {
    const a = start.gradient?.stops[track.stop];
    const b = end.gradient?.stops[track.stop];
    if (!a || !b) throw new Error('Selected matched gradient stop is missing.');
    const full: { offset: number; color: string; opacity?: number }[] = [{ offset: 0, color: a.color }, ...track.keys, { offset: length, color: b.color }];
    if (premultiplied) {
      const from = a.opacity ?? 1;
      const to = b.opacity ?? 1;
      for (const entry of full) entry.opacity = from + (to - from) * applyMotionEasing(entry.offset / length, paintEase);
    }
    return { stop: track.stop, full, eases: track.eases };
  });
  return {
    apply(shape: Shape, offset: number): void {
      for (const { channel, full, blend, eases } of channels) {
        const value = sampleChannelKeys(full, offset, blend, eases);
        if (channel === 'x' || channel === 'y' || channel === 'rotation' || channel === 'opacity') {
          shape[channel] = value;
          continue;
        }
        if (!shape.transform) throw new Error('Missing sampled affine transform.');
        shape.transform[channel === 'sx' ? 0 : channel === 'shear' ? 2 : 3] = value;
      }
      for (const { field, full, eases } of colours) shape[field] = colorAt(full, offset, eases, false);
      for (const { stop, full, eases } of tracks) {
        const target = shape.gradient?.stops[stop];
        if (!target) throw new Error('Selected matched gradient stop is missing.');
        target.color = colorAt(full, offset, eases, premultiplied);
      }
    },
  };
}
