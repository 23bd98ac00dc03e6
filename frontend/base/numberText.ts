// The text a number field shows and the number read back from what was typed:
// a value that is not finite shows as an empty field, and an empty field reads
// as NaN, so the check that follows refuses it rather than taking zero.

/** The text of a number field for `value`: empty when it is not finite. */
export const numberText = (value: number) => (Number.isFinite(value) ? String(value) : '');

/** The number typed in a field: NaN when the field is empty. */
export const readNumber = (text: string) => (text.trim() === '' ? NaN : Number(text));
