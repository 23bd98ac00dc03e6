// The extra turns of the two halves of a split rotating span.
import { nearlyEqual } from '../base/nearlyEqual';
import { atan2 } from '../base/deterministicMath';
import { rotationDelta, type MotionRotation } from '../document/rotation';
import type { Shape } from '../document/records';

/**
 * The angle an item shows: its rotation, plus under affine interpolation the angle of its own matrix (items of a rigid
 * group turn with their group and are left out).
 */
function shownAngle(shape: Shape, affine: boolean): number {
  if (!affine || shape.transform === undefined) return shape.rotation;
  const [a, b] = shape.transform;
  return shape.rotation + (atan2(b, a) * 180) / Math.PI;
}

/**
 * The extra turns of both halves: for each half, the count under which the half's own rotation equals the part of
 * the whole rotation that the half covers (the left part is what the pose turned from the start, the right part the
 * rest). All items (start, split pose and end of each) must agree on each half.
 */
export function splitTurns(items: readonly (readonly [Shape, Shape, Shape])[], rotation: MotionRotation, affine: boolean): [number, number] {
  const counts: [number | undefined, number | undefined] = [undefined, undefined];
  items.forEach(([shape, middle, end]) => {
    const matrix = affine && (shape.groups ?? []).length === 0;
    const [a, m, b] = [shape, middle, end].map((entry) => shownAngle(entry, matrix));
    const whole = rotationDelta(a, b, rotation);
    const parts: [number, number, number, number][] = [
      [a, m, m - a, 0],
      [m, b, whole - (m - a), 1],
    ];
    for (const [from, to, part, half] of parts) {
      const bare = rotationDelta(from, to, { ...rotation, turns: 0 });
      const count = Math.round(Math.abs(part - bare) / 360);
      if (!Number.isSafeInteger(count) || !nearlyEqual(rotationDelta(from, to, { ...rotation, turns: count }), part)) {
        throw new Error('Preserved rotation split is numerically unresolved.');
      }
      if (counts[half] !== undefined && counts[half] !== count) throw new Error('Preserved rotation splits require shared extra-turn counts on each half.');
      counts[half] = count;
    }
  });
  return [counts[0] ?? 0, counts[1] ?? 0];
}

