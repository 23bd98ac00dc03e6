// The easing control of the motion dialogs and panels: a list of the named
// curves and a custom cubic, whose four control numbers appear while the value
// is a cubic.
import type { CubicEasing, MotionEasing } from '../document/easing';

const NAMED: readonly (readonly [string, string])[] = [
  ['linear', 'Linear'],
  ['in', 'Ease in'],
  ['out', 'Ease out'],
  ['in-out', 'Ease in and out'],
  ['cubic', 'Custom cubic curve'],
];

/** The cubic the custom entry starts from. */
export const DEFAULT_CUBIC_EASING: Readonly<CubicEasing> = Object.freeze({ kind: 'cubic', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 });

const CONTROLS = [
  ['x1', 'X1'],
  ['y1', 'Y1'],
  ['x2', 'X2'],
  ['y2', 'Y2'],
] as const;

export interface MotionEasingFieldProps {
  value?: MotionEasing;
  onChange: (value: MotionEasing) => void;
  label?: string;
  help?: string;
  disabled?: boolean;
}

export function MotionEasingField({
  value = 'linear',
  onChange,
  label = 'Motion easing',
  help = 'Changing these controls affects only the next generation.',
  disabled = false,
}: MotionEasingFieldProps) {
  const cubic = typeof value === 'string' ? undefined : value;
  return (
    <div class="motion-easing-field">
      <label class="field">
        <span>Easing</span>
        <select
          aria-label={label}
          value={typeof value === 'string' ? value : 'cubic'}
          disabled={disabled}
          onChange={(event) => {
            const chosen = event.currentTarget.value;
            onChange(chosen === 'cubic' ? { ...DEFAULT_CUBIC_EASING } : (chosen as MotionEasing));
          }}
        >
          {NAMED.map(([id, text]) => (
            <option key={id} value={id}>
              {text}
            </option>
          ))}
        </select>
      </label>
      {cubic && (
        <fieldset class="motion-easing-controls">
          <legend>Custom easing controls</legend>
          {CONTROLS.map(([field, text]) => (
            <label class="field" key={field}>
              <span>{text}</span>
              <input
                type="number"
                aria-label={`${label} ${text}`}
                min={0}
                max={1}
                step={0.05}
                value={String(cubic[field])}
                disabled={disabled}
                onInput={(event) => {
                  const typed = event.currentTarget.value;
                  const number = Number(typed);
                  if (typed.trim() !== '' && Number.isFinite(number)) onChange({ ...cubic, [field]: number });
                }}
              />
            </label>
          ))}
          <p class="hint">{`X controls time; Y controls progress. Values from 0 to 1 keep motion and opacity within the endpoints. ${help}`}</p>
        </fieldset>
      )}
    </div>
  );
}
