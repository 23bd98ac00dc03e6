// The text a number field shows and the number read back from what was typed:
// a value that is not finite shows as an empty field, and an empty field reads
// as NaN, so the check that follows refuses it rather than taking zero.

/** The text of a number field for `value`: empty when it is not finite. */
export const numberText = (value: number) => (Number.isFinite(value) ? String(value) : '');

/** The number typed in a field: NaN when the field is empty. */
export const readNumber = (text: string) => (text.trim() === '' ? NaN : Number(text));

/**
 * The text of a measurement field: at most two decimals, so binary
 * fractions such as 288.00000000000006 read 288, and −0 reads 0.
 */
export function measureText(value: number): string {
  if (!Number.isFinite(value)) return '';
  const rounded = Math.round(value * 100) / 100;
  return String(rounded === 0 ? 0 : rounded);
}
