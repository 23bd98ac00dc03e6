// Motion easing: validation, eased progress, reversal and splitting, and the
// sampling of a keyed channel between its keys.

export type CubicEasing = { kind: 'cubic'; x1: number; y1: number; x2: number; y2: number };
export type MotionEasing = 'linear' | 'in' | 'out' | 'in-out' | CubicEasing;

const namedEasings = new Set(['linear', 'in', 'out', 'in-out']);

function isUnitControl(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 1;
}

export function validateMotionEasing(easing: unknown): asserts easing is MotionEasing {
  if (typeof easing === 'string' && namedEasings.has(easing)) return;
  if (typeof easing === 'object' && easing !== null && !Array.isArray(easing)) {
    const cubic = easing as Record<string, unknown>;
    if (cubic.kind === 'cubic') {
      if (isUnitControl(cubic.x1) && isUnitControl(cubic.y1) && isUnitControl(cubic.x2) && isUnitControl(cubic.y2)) {
        return;
      }
      throw new Error('Custom motion easing controls must be between 0 and 1.');
    }
  }
  throw new Error('Choose a supported motion easing.');
}

function bezierCoordinate(s: number, a: number, b: number): number {
  const inverse = 1 - s;
  return 3 * inverse * inverse * s * a + 3 * inverse * s * s * b + s * s * s;
}

/** The curve parameter whose time is `t`, by exactly 60 bisection steps. */
function cubicParameterAt(t: number, x1: number, x2: number): number {
  let lo = 0;
  let hi = 1;
  for (let step = 0; step < 60; step += 1) {
    const mid = (lo + hi) / 2;
    if (bezierCoordinate(mid, x1, x2) < t) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

export function applyMotionEasing(progress: number, easing: MotionEasing | unknown): number {
  const r = progress;
  if (typeof easing === 'object' && easing !== null && (easing as CubicEasing).kind === 'cubic') {
    const cubic = easing as CubicEasing;
    if (!Number.isFinite(r) || r < 0 || r > 1) throw new Error('Motion progress must be between 0 and 1.');
    if (r === 0 || r === 1 || (cubic.x1 === cubic.y1 && cubic.x2 === cubic.y2)) return r;
    const s = cubicParameterAt(r, cubic.x1, cubic.x2);
    return bezierCoordinate(s, cubic.y1, cubic.y2);
  }
  switch (easing) {
    case 'linear':
      return r;
    case 'in':
      return r * r;
    case 'out':
      return 1 - (1 - r) * (1 - r);
    case 'in-out':
      return r < 0.5 ? 2 * r * r : 1 - 2 * (1 - r) * (1 - r);
    default:
      throw new Error('Choose a supported motion easing.');
  }
}

/** Undefined stays undefined; a cubic is copied to exactly its five fields; the result is validated. */
export function normalizeMotionEasing(easing: unknown): MotionEasing | undefined {
  if (easing === undefined) return undefined;
  let result: unknown = easing;
  if (typeof easing === 'object' && easing !== null) {
    const source = easing as Record<string, unknown>;
    result = { kind: source.kind, x1: source.x1, y1: source.y1, x2: source.x2, y2: source.y2 };
  }
  validateMotionEasing(result);
  return result;
}

export function checkPaintEasing(easing: unknown, paint: unknown): MotionEasing | undefined {
  const normalized = normalizeMotionEasing(easing);
  if (normalized !== undefined && paint !== true) {
    throw new Error('Independent paint easing requires paint interpolation.');
  }
  return normalized;
}

export function reverseMotionEasing(easing: MotionEasing): MotionEasing {
  if (easing === 'in') return 'out';
  if (easing === 'out') return 'in';
  if (easing === 'linear' || easing === 'in-out') return easing;
  return { kind: 'cubic', x1: 1 - easing.x2, y1: 1 - easing.y2, x2: 1 - easing.x1, y2: 1 - easing.y1 };
}

function quadraticPiece(i: number): CubicEasing {
  return { kind: 'cubic', x1: 1 / 3, x2: 2 / 3, y1: i / 3, y2: (1 + i) / 3 };
}

function deCasteljau(s: number, a: number, b: number) {
  const p = s * a;
  const q = (1 - s) * a + s * b;
  const w = (1 - s) * b + s;
  const k = (1 - s) * p + s * q;
  const x = (1 - s) * q + s * w;
  const m = (1 - s) * k + s * x;
  return { p, k, m, x, w };
}

export function splitMotionEasing(easing: MotionEasing, t: number): [MotionEasing, MotionEasing] {
  validateMotionEasing(easing);
  if (!Number.isFinite(t) || t <= 0 || t >= 1) throw new Error('Choose an interior split fraction.');
  if (easing === 'linear') return ['linear', 'linear'];
  if (easing === 'in') return ['in', quadraticPiece((2 * t) / (1 + t))];
  if (easing === 'out') return [quadraticPiece(2 / (2 - t)), 'out'];
  if (easing === 'in-out' && t === 0.5) return ['in', 'out'];
  if (typeof easing === 'object') {
    if (easing.x1 === easing.y1 && easing.x2 === easing.y2) return ['linear', 'linear'];
    const s = cubicParameterAt(t, easing.x1, easing.x2);
    const X = deCasteljau(s, easing.x1, easing.x2);
    const Y = deCasteljau(s, easing.y1, easing.y2);
    if (!(X.m > 0 && X.m < 1 && Y.m > 0 && Y.m < 1)) {
      throw new Error('Preserved cubic split has an unresolved time or progress interval.');
    }
    const left: CubicEasing = { kind: 'cubic', x1: X.p / X.m, y1: Y.p / Y.m, x2: X.k / X.m, y2: Y.k / Y.m };
    const right: CubicEasing = {
      kind: 'cubic',
      x1: (X.x - X.m) / (1 - X.m),
      y1: (Y.x - Y.m) / (1 - Y.m),
      x2: (X.w - X.m) / (1 - X.m),
      y2: (Y.w - Y.m) / (1 - Y.m),
    };
    try {
      validateMotionEasing(left);
      validateMotionEasing(right);
    } catch {
      throw new Error('Preserved cubic split requires representable controls between zero and one.');
    }
    return [left, right];
  }
  throw new Error(
    'Preserved splits support Linear, Ease in, Ease out, the midpoint of Ease in-out, or representable custom cubic curves.',
  );
}

export type ChannelSample = { offset: number; value: number };

/**
 * Value of a keyed channel at frame offset `t`. `keys` includes both endpoints;
 * `eases` holds one easing per interval when present.
 */
export function sampleChannelKeys(
  keys: readonly ChannelSample[],
  t: number,
  blend: boolean,
  eases?: readonly MotionEasing[],
): number {
  let lo = 1;
  let hi = keys.length - 1;
  while (lo < hi) {
    const mid = Math.floor((lo + hi) / 2);
    if (keys[mid].offset < t) lo = mid + 1;
    else hi = mid;
  }
  const l = keys[lo - 1];
  const c = keys[lo];
  if (t === l.offset) return l.value;
  if (t === c.offset) return c.value;
  const d = (t - l.offset) / (c.offset - l.offset);
  const f = eases ? applyMotionEasing(d, eases[lo - 1]) : d;
  return blend ? l.value * (1 - f) + c.value * f : l.value + (c.value - l.value) * f;
}
