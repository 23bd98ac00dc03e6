// The Layer properties dialog of the current layer: type, name, visibility,
// lock and outline mode. Applying is one "Edit layer properties" edit, or
// nothing when no value changed; a refusal keeps the dialog open with its
// sentence in the alert line.
import { useRef, useState } from 'preact/hooks';
import {
  INVALID_LAYER_PROPERTIES,
  LAYER_PROPERTIES_INPUT_CHANGED,
  LAYER_PROPERTIES_STALE,
  MASK_HINT,
  OUTLINE_HINT,
  layerPropertyValues,
  offeredLayerTypes,
  type LayerPropertyValues,
  type LayerType,
} from '../timeline/layerProperties';
import { applyLayerPropertiesEdit } from '../timeline/timelineEdits';
import { Dialog, Feedback } from './dialogs';
import type { ShellState } from './shellState';
import { symbolEditingExclusion } from './editorMode';

const typeLabels: Record<LayerType, string> = { normal: 'Normal', mask: 'Mask', guide: 'Guide' };

export function LayerPropertiesDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const state = store.state;
  const opened = useRef({
    store,
    document: state.document.value,
    revision: state.revision.value,
    historyRevision: state.historyRevision.value,
    layerId: state.activeLayerId.value,
  }).current;
  const project = opened.document;
  const layer = project.layers.find((candidate) => candidate.id === opened.layerId);
  const [values, setValues] = useState<LayerPropertyValues | null>(() => (layer ? layerPropertyValues(project, layer) : null));
  const [error, setError] = useState('');
  if (!layer || !values) return null;
  const symbolEditing = shell.mode.excludes(symbolEditingExclusion).value;
  const types = offeredLayerTypes(project, layer, symbolEditing);
  const set = <K extends keyof LayerPropertyValues>(key: K, value: LayerPropertyValues[K]) => setValues({ ...values, [key]: value });

  const apply = () => {
    const now = store.state;
    if (
      shell.current.value !== opened.store ||
      now.document.value !== opened.document ||
      now.revision.value !== opened.revision ||
      now.historyRevision.value !== opened.historyRevision
    ) {
      setError(LAYER_PROPERTIES_STALE);
      return;
    }
    const input = { ...values };
    if (input.name.length > 80) {
      setError(INVALID_LAYER_PROPERTIES);
      return;
    }
    const message = applyLayerPropertiesEdit(store, opened.layerId, input);
    if (JSON.stringify(input) !== JSON.stringify(values)) {
      setError(LAYER_PROPERTIES_INPUT_CHANGED);
      return;
    }
    if (message !== '') {
      setError(message);
      return;
    }
    // The focus returns to the layer's name button in the timeline rows.
    const nameButton = document.querySelector<HTMLElement>(`.timeline-layers [data-layer-id="${CSS.escape(opened.layerId)}"] .timeline-layer-name`);
    if (nameButton) shell.dialogReturn.value = nameButton;
    onClose();
  };

  return (
    <Dialog
      kind="layer-properties"
      title="Layer properties"
      focus=".layer-type"
      onClose={onClose}
      footer={
        <>
          <button type="button" onClick={apply}>
            Apply layer properties
          </button>
          <button type="button" onClick={onClose}>
            Cancel
          </button>
        </>
      }
    >
      <form
        class="layer-properties-form"
        onSubmit={(event) => {
          event.preventDefault();
          apply();
        }}
      >
        <label class="field">
          <span>Type</span>
          <select class="layer-type" value={values.type} onChange={(event) => set('type', event.currentTarget.value as LayerType)}>
            {types.map((type) => (
              <option key={type} value={type}>
                {typeLabels[type]}
              </option>
            ))}
          </select>
        </label>
        <label class="field">
          <span>Name</span>
          <input type="text" maxLength={80} value={values.name} onInput={(event) => set('name', event.currentTarget.value)} />
        </label>
        <LayerDisplayFields values={values} set={set} />
        <p class="hint">{OUTLINE_HINT}</p>
        {values.type === 'mask' && <p class="hint">{MASK_HINT}</p>}
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}

/** The display fields a layer's properties share: visible, locked, outlines only and the outline colour. */
export interface LayerDisplayValues {
  visible: boolean;
  locked: boolean;
  outline: boolean;
  outlineColor: string;
}

export function LayerDisplayFields<V extends LayerDisplayValues>({ values, set }: { values: V; set: <K extends keyof V>(key: K, value: V[K]) => void }) {
  return (
    <>
      <label class="check">
        <input type="checkbox" checked={values.visible} onChange={(event) => set('visible', event.currentTarget.checked as V['visible'])} />
        Visible
      </label>
      <label class="check">
        <input type="checkbox" checked={values.locked} onChange={(event) => set('locked', event.currentTarget.checked as V['locked'])} />
        Locked
      </label>
      <label class="check">
        <input type="checkbox" checked={values.outline} onChange={(event) => set('outline', event.currentTarget.checked as V['outline'])} />
        Show outlines only
      </label>
      <label class="field">
        <span>Outline color</span>
        <input type="color" value={values.outlineColor} onInput={(event) => set('outlineColor', event.currentTarget.value as V['outlineColor'])} />
      </label>
    </>
  );
}
