// Colour mixing of generated motion frames: plain RGB mixing with rounded
// channels, and the opacity-weighted mix of two gradient stops.

const SIX_DIGITS = /^#[0-9a-fA-F]{6}$/;

export function isSixDigitColor(value: unknown): value is string {
  return typeof value === 'string' && SIX_DIGITS.test(value);
}

function channel(color: string, index: number): number {
  return parseInt(color.slice(1 + index * 2, 3 + index * 2), 16);
}

/**
 * Equal colours (ignoring letter case) answer the first unchanged; otherwise
 * each channel is round(a × (1 − t) + b × t) as two lower-case hex digits.
 */
export function mixColors(a: string, b: string, t: number): string {
  if (a.toLowerCase() === b.toLowerCase()) return a;
  let out = '#';
  for (let index = 0; index < 3; index += 1) {
    const value = Math.round(channel(a, index) * (1 - t) + channel(b, index) * t);
    out += value.toString(16).padStart(2, '0');
  }
  return out;
}

/** Mix of two stop colours weighted by their opacities (absent = 1). */
export function mixStopColors(a: string, opacityA: number | undefined, b: string, opacityB: number | undefined, t: number): string {
  const oa = opacityA ?? 1;
  const ob = opacityB ?? 1;
  const m = Math.max(oa, ob);
  if (m === 0) return mixColors(a, b, t);
  const wa = (oa / m) * (1 - t);
  const wb = (ob / m) * t;
  return mixColors(a, b, wa + wb === 0 ? t : wb / (wa + wb));
}
