// A number field that shows the text as the user types it ("0.", ".5", "-",
// an empty field) rather than the number read back from it: a web view
// answers a half-typed decimal as an empty value, and writing the number
// back would rewrite the field under the caret ("0." becoming "0", then
// "05" or "50"). The owner gets each typed number; a value the owner
// changes from elsewhere (a drag, a reset) shows again.
import { useState } from 'preact/hooks';
import { numberText, readNumber } from './numberText';

export interface TypedNumberInputProps {
  'aria-label'?: string;
  min?: number;
  max?: number;
  step?: number | 'any';
  disabled?: boolean;
  value: number;
  onNumber: (value: number) => void;
  /** How the text reads as a number: by default NaN for an empty field. */
  read?: (text: string) => number;
}

const sameNumber = (a: number, b: number) => a === b || (Number.isNaN(a) && Number.isNaN(b));

export function TypedNumberInput({ value, onNumber, read = readNumber, ...attributes }: TypedNumberInputProps) {
  const [text, setText] = useState(() => numberText(value));
  const shown = sameNumber(read(text), value) ? text : numberText(value);
  return (
    <input
      {...attributes}
      type="number"
      value={shown}
      onInput={(event) => {
        const typed = event.currentTarget.value;
        setText(typed);
        onNumber(read(typed));
      }}
    />
  );
}
