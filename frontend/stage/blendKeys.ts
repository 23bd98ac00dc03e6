// Whether a document names a blend mode anywhere: a "blendMode" or
// "instanceBlend" key with a value its saved form keeps. Documents are frozen
// records shared between versions, so each frozen record's answer is
// remembered: after an edit only the records it replaced are looked through
// again, instead of the whole document written out. A record that can still
// change is looked through every time.

const BLEND_KEYS = new Set(['blendMode', 'instanceBlend']);
const known = new WeakMap<object, boolean>();

/** Whether a value is left out of its object's saved form, as undefined values, functions and symbols are. */
const leftOut = (value: unknown) => value === undefined || typeof value === 'function' || typeof value === 'symbol';

/** Whether `value` or anything within it has a blend key whose value the saved form keeps. */
export function holdsBlendKeys(value: unknown): boolean {
  if (typeof value !== 'object' || value === null) return false;
  let answer = known.get(value);
  if (answer !== undefined) return answer;
  const saved = typeof (value as { toJSON?: unknown }).toJSON === 'function' ? (value as { toJSON(): unknown }).toJSON() : value;
  if (saved !== value) answer = holdsBlendKeys(saved);
  else if (Array.isArray(value)) answer = value.some(holdsBlendKeys);
  else if (ArrayBuffer.isView(value) || value instanceof Map || value instanceof Set) answer = false;
  else answer = Object.entries(value).some(([key, inner]) => (BLEND_KEYS.has(key) && !leftOut(inner)) || holdsBlendKeys(inner));
  if (Object.isFrozen(value)) known.set(value, answer);
  return answer;
}
