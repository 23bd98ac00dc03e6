// The font family picker of the text panel: a free field for the family
// list, a drop-down of families to choose from, the button that discovers the
// installed fonts, and a status line on the names of the current list.
import { useEffect, useState } from 'preact/hooks';
import { chosenFontValue, discoverInstalledFonts, fontAvailabilityStatus, fontChoiceGroups, installedFontDiscovery } from './installedFonts';

export interface FontFamilyPickerProps {
  /** The current family list, or null when the selected characters' fonts differ. */
  font: string | null;
  /** The project's embedded families. */
  embedded?: readonly string[];
  label?: string;
  choiceLabel?: string;
  disabled?: boolean;
  change: (list: string) => void;
}

export function FontFamilyPicker({ font, embedded = [], label = 'Custom font family', choiceLabel = 'Text font', disabled = false, change }: FontFamilyPickerProps) {
  const discovery = installedFontDiscovery.value;
  const [typed, setTyped] = useState(font ?? '');
  useEffect(() => setTyped(font ?? ''), [font]);
  const groups = fontChoiceGroups(discovery, embedded);
  const status = fontAvailabilityStatus(discovery, font ?? '', embedded);
  return (
    <div class="font-family-picker">
      <label class="field">
        <span>Font family</span>
        <input
          type="text"
          aria-label={label}
          placeholder="Mixed"
          value={typed}
          disabled={disabled}
          onInput={(event) => setTyped(event.currentTarget.value)}
          onChange={(event) => change(event.currentTarget.value.trim())}
        />
      </label>
      <label class="field">
        <span>Choose font</span>
        <select
          aria-label={choiceLabel}
          value={chosenFontValue(groups, font)}
          disabled={disabled}
          onChange={(event) => {
            const value = event.currentTarget.value;
            if (value !== '') change(value);
          }}
        >
          <option value="">Choose a family</option>
          {groups.map((group) => (
            <optgroup key={group.label} label={group.label}>
              {group.choices.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      </label>
      <button type="button" class="font-discover-button" disabled={discovery.state === 'loading'} onClick={() => void discoverInstalledFonts()}>
        Discover installed fonts
      </button>
      {status !== null && (
        <p class="font-availability hint" role="status" aria-live="polite" aria-label="Font availability">
          {status}
        </p>
      )}
    </div>
  );
}
