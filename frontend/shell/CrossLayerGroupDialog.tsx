// Group artwork across layers: the destination layer (an exposed object
// layer or a new one), the destination group on it, and where the new group
// goes among that group's children. Grouping is one "Group cross-layer
// artwork" edit of the picks the dialog opened with; a refusal keeps the
// dialog open with its sentence in the alert line.
import { useRef, useState } from 'preact/hooks';
import { keyAtFrame } from '../document/project';
import { crossLayerDocument, editCrossLayerArtwork, picksByLayer } from '../selection/crossLayerSelection';
import { CROSS_LAYER_GROUP_MESSAGES, groupDestinationLayers, groupDestinationPaths } from '../selection/crossLayerGrouping';
import { anchorUnits } from '../selection/groupHierarchy';
import { selectionExtras } from '../selection/selectionState';
import { Dialog, Feedback } from './dialogs';
import { chosenStackPlacement, StackPlacementFields } from './SelectionPanels';
import type { ShellState } from './shellState';

const NEW_LAYER = '';

export function CrossLayerGroupDialog({ shell, onClose }: { shell: ShellState; onClose: () => void }) {
  const store = shell.current.value;
  const state = store.state;
  const opened = useRef({ store, items: selectionExtras(store).crossLayerItems.peek(), policy: selectionExtras(store).crossLayerPolicy.peek() }).current;
  const project = crossLayerDocument(store);
  const frame = state.frame.value;
  const layers = groupDestinationLayers(project);
  const [layerId, setLayerId] = useState(layers[0]?.id ?? NEW_LAYER);
  const [group, setGroup] = useState('');
  const [placement, setPlacement] = useState<'append' | 'below' | 'above'>('append');
  const [anchor, setAnchor] = useState('');
  const [error, setError] = useState('');
  const layer = layers.find((candidate) => candidate.id === layerId);
  const paths = layer ? groupDestinationPaths(layer, frame) : [];
  const chosenGroup = group === '' ? [] : group.split(' / ');
  let picked = new Set<string>();
  try {
    picked = new Set(picksByLayer(project, frame, opened.items).flatMap((pick) => [...pick.ids]));
  } catch {
    // Stale picks: grouping reports it.
  }
  const anchors = layer ? anchorUnits(keyAtFrame(layer, frame).shapes, chosenGroup, picked) : [];

  const apply = () => {
    if (shell.current.value !== opened.store) {
      setError(CROSS_LAYER_GROUP_MESSAGES.destinationChanged);
      return;
    }
    const destination = { layerId: layerId === NEW_LAYER ? null : layerId, group: chosenGroup, placement: chosenStackPlacement(placement, anchor, anchors) };
    if (editCrossLayerArtwork(store, { kind: 'group', destination }, opened.items, opened.policy)) {
      onClose();
      return;
    }
    setError(state.notice.peek().replace(/^Error: /, ''));
  };

  return (
    <Dialog
      kind="cross-layer-group"
      title="Group artwork across layers"
      focus=".cross-layer-group-layer"
      onClose={onClose}
      footer={
        <>
          <button type="button" onClick={apply}>
            Group selected artwork
          </button>
          <button type="button" onClick={onClose}>
            Cancel grouping
          </button>
        </>
      }
    >
      <form
        class="cross-layer-group-form"
        onSubmit={(event) => {
          event.preventDefault();
          apply();
        }}
      >
        <label class="field">
          <span>Destination layer</span>
          <select
            class="cross-layer-group-layer"
            value={layerId}
            onChange={(event) => {
              setLayerId(event.currentTarget.value);
              setGroup('');
              setAnchor('');
            }}
          >
            {layers.map((each) => (
              <option key={each.id} value={each.id}>
                {each.name}
              </option>
            ))}
            <option value={NEW_LAYER}>New object layer</option>
          </select>
        </label>
        <label class="field">
          <span>Destination group</span>
          <select
            value={group}
            disabled={layer === undefined}
            onChange={(event) => {
              setGroup(event.currentTarget.value);
              setAnchor('');
            }}
          >
            <option value="">Root</option>
            {paths.map((path) => (
              <option key={path.join(' / ')} value={path.join(' / ')}>
                {path.join(' / ')}
              </option>
            ))}
          </select>
        </label>
        <StackPlacementFields placement={placement} anchor={anchor} anchors={anchors} onPlacement={setPlacement} onAnchor={setAnchor} />
      </form>
      <Feedback error={error} />
    </Dialog>
  );
}
