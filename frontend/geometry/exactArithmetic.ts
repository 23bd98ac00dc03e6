// Exact integers from doubles and exactly rounded quotients, for the decisive geometry tests.

const SCALE_BITS = 1074n;

/** The exact integer value × 2^1074 of a finite double. */
export function exactValue(value: number): bigint {
  if (!Number.isFinite(value)) throw new RangeError('Exact arithmetic requires finite numbers.');
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const high = view.getUint32(0);
  const low = view.getUint32(4);
  const negative = high >>> 31 === 1;
  const exponent = (high >>> 20) & 0x7ff;
  const fraction = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
  const magnitude = exponent === 0 ? fraction : (fraction | (1n << 52n)) << BigInt(exponent - 1);
  return negative ? -magnitude : magnitude;
}

export const EXACT_ONE = 1n << SCALE_BITS;

function bitLength(value: bigint): number {
  return value === 0n ? 0 : value.toString(2).length;
}

/** x × 2^e without intermediate loss for values representable at the end. */
function scaleByPowerOfTwo(x: number, e: number): number {
  let result = x;
  let remaining = e;
  while (remaining > 0) {
    const step = Math.min(remaining, 1000);
    result *= 2 ** step;
    remaining -= step;
  }
  while (remaining < 0) {
    const step = Math.max(remaining, -1000);
    result *= 2 ** step;
    remaining -= step;
  }
  return result;
}

/** The double nearest to a/b × 2^n, ties to even. */
export function exactQuotient(a: bigint, b: bigint, n = 0): number {
  if (b === 0n) return a === 0n ? NaN : a > 0n ? Infinity : -Infinity;
  if (a === 0n) return 0;
  const limit = 1n << 53n;
  const abs = (v: bigint) => (v < 0n ? -v : v);
  if (n === 0 && abs(a) < limit && abs(b) < limit) return Number(a) / Number(b);
  const negative = a < 0n !== b < 0n;
  let numerator = abs(a);
  let denominator = abs(b);
  // Scale so that the integer quotient carries at least 55 bits.
  const shift = 56 - (bitLength(numerator) - bitLength(denominator));
  if (shift > 0) numerator <<= BigInt(shift);
  else denominator <<= BigInt(-shift);
  const quotient = numerator / denominator;
  const sticky = quotient * denominator !== numerator;
  const exponent = n - shift;
  const bits = bitLength(quotient);
  const leading = bits - 1 + exponent;
  if (leading > 1023) return negative ? -Infinity : Infinity;
  const keep = leading >= -1022 ? 53 : Math.max(0, 53 - (-1022 - leading));
  const drop = bits - keep;
  let kept = quotient >> BigInt(drop);
  const low = quotient - (kept << BigInt(drop));
  const half = 1n << BigInt(drop - 1);
  if (low > half || (low === half && (sticky || (kept & 1n) === 1n))) kept += 1n;
  const result = scaleByPowerOfTwo(Number(kept), exponent + drop);
  return negative ? -result : result;
}

/** Sign of the exact orientation of three points given as exact integers. */
export function exactOrientation(ax: bigint, ay: bigint, bx: bigint, by: bigint, cx: bigint, cy: bigint): number {
  const value = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  return value > 0n ? 1 : value < 0n ? -1 : 0;
}
