// The binding field of the text panel: the name a script preview sets the
// text through, and whether the preview lets the viewer type into it.
import { useEffect, useState } from 'preact/hooks';
import { BINDING_MESSAGE, validTextBinding } from './textPanelEdits';

export interface DynamicTextBindingFieldProps {
  binding: string | undefined;
  input: boolean;
  disabled?: boolean;
  change: (binding: string | undefined, input: boolean) => void;
  refuse: (message: string) => void;
}

export function DynamicTextBindingField({ binding, input, disabled = false, change, refuse }: DynamicTextBindingFieldProps) {
  const [typed, setTyped] = useState(binding ?? '');
  useEffect(() => setTyped(binding ?? ''), [binding]);
  return (
    <div class="dynamic-text-binding">
      <label class="field">
        <span>Dynamic text binding</span>
        <input
          type="text"
          aria-label="Dynamic text binding"
          placeholder="Static text"
          title={'Use tavrinText.set("name", "value") in script preview. Clear the name to use static text.'}
          value={typed}
          disabled={disabled}
          onInput={(event) => setTyped(event.currentTarget.value)}
          onChange={(event) => {
            const name = event.currentTarget.value.trim();
            if (name !== '' && !validTextBinding(name)) {
              refuse(BINDING_MESSAGE);
              setTyped(binding ?? '');
              event.currentTarget.value = binding ?? '';
              return;
            }
            setTyped(name);
            const next = name === '' ? undefined : name;
            if (next !== binding) change(next, next !== undefined && input);
          }}
        />
      </label>
      {binding !== undefined && (
        <label class="field">
          <input type="checkbox" checked={input} disabled={disabled} onChange={(event) => change(binding, event.currentTarget.checked)} />
          <span>Editable in script preview</span>
        </label>
      )}
    </div>
  );
}
