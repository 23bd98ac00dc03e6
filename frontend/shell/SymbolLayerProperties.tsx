// "Layer properties…" of a symbol layer in the symbol workspace: name,
// visibility, lock and outline (no mask settings). It edits the layer as it
// was when the dialog opened; a draft that changed meanwhile is refused.
import { useState } from 'preact/hooks';
import type { Layer } from '../document/records';
import { DEFAULT_OUTLINE_COLOR } from '../symbols/symbolEditContext';
import type { SymbolWorkspaceModel } from '../symbols/symbolWorkspaceModel';
import { Dialog, Feedback } from './dialogs';
import { LayerDisplayFields } from './LayerPropertiesDialog';

export function SymbolLayerProperties({ workspace, layer, epoch, onClose }: { workspace: SymbolWorkspaceModel; layer: Layer; epoch: number; onClose: () => void }) {
  const [values, setValues] = useState({
    name: layer.name,
    visible: layer.visible,
    locked: layer.locked,
    outline: layer.outline === true,
    outlineColor: layer.outlineColor ?? DEFAULT_OUTLINE_COLOR,
  });
  const [error, setError] = useState('');
  const set = <K extends keyof typeof values>(key: K, value: (typeof values)[K]) => setValues((old) => ({ ...old, [key]: value }));
  const apply = () => {
    const name = values.name.trim();
    if (name === '' || name.length > 80) {
      setError('Enter a layer name from 1 to 80 characters.');
      return;
    }
    if (workspace.setLayerFields(layer.id, { ...values, name }, epoch)) onClose();
    else setError(workspace.message.peek());
  };
  return (
    <Dialog
      kind="layer-properties"
      title="Layer properties"
      focus=".symbol-layer-name-field"
      onClose={onClose}
      footer={
        <>
          <button type="button" onClick={apply}>Apply layer properties</button>
          <button type="button" onClick={onClose}>Cancel</button>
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
          <span>Name</span>
          <input class="symbol-layer-name-field" type="text" maxLength={80} value={values.name} onInput={(event) => set('name', event.currentTarget.value)} />
        </label>
        <LayerDisplayFields values={values} set={set} />
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}
