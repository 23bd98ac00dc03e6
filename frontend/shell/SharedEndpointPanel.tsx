// The "Shared motion endpoint" panel: moves, turns, scales or shears the
// selected artwork of a key shared by two remembered spans and regenerates
// both spans in one undo step.
import { useState } from 'preact/hooks';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField } from './SelectionPanels';
import { anyDialogOpen, stageGesture, working, type ShellState } from './shellState';
import { INITIAL_ENDPOINT_FIELDS, runSharedEndpointAction, type EndpointAction, type EndpointFields } from '../timeline/sharedEndpointCommands';

const BUTTONS: [EndpointAction, string][] = [
  ['translate', 'Move endpoint and refresh both spans'],
  ['rotate', 'Rotate endpoint and refresh both spans'],
  ['scale', 'Scale endpoint and refresh both spans'],
  ['skew', 'Skew endpoint and refresh both spans'],
];

const endpointBusy = (shell: ShellState) => working(shell) || stageGesture(shell) || shell.mode.timelinePlaying.value || anyDialogOpen(shell) || shell.current.value.state.liveMotionView.value;

function SharedEndpointPanel({ shell }: { shell: ShellState }) {
  const [fields, setFields] = useState<EndpointFields>({ ...INITIAL_ENDPOINT_FIELDS });
  const set = <K extends keyof EndpointFields>(key: K, value: EndpointFields[K]) => setFields({ ...fields, [key]: value });
  return (
    <div class="shared-endpoint-panel">
      <NumberField label="Move X" value={fields.moveX} onCommit={(value) => set('moveX', value)} />
      <NumberField label="Move Y" value={fields.moveY} onCommit={(value) => set('moveY', value)} />
      <NumberField label="Rotate degrees" value={fields.degrees} onCommit={(value) => set('degrees', value)} />
      <NumberField label="Scale X %" value={fields.scaleX} onCommit={(value) => set('scaleX', value)} />
      <NumberField label="Scale Y %" value={fields.scaleY} onCommit={(value) => set('scaleY', value)} />
      <label class="field">
        <span>Skew axis</span>
        <select aria-label="Skew axis" value={fields.skewAxis} onChange={(event) => set('skewAxis', event.currentTarget.value as 'x' | 'y')}>
          <option value="x">Document X</option>
          <option value="y">Document Y</option>
        </select>
      </label>
      <NumberField label="Skew degrees" value={fields.skewDegrees} onCommit={(value) => set('skewDegrees', value)} />
      {BUTTONS.map(([action, text]) => (
        <button key={action} type="button" onClick={() => runSharedEndpointAction(shell.current.value, action, fields, endpointBusy(shell))}>
          {text}
        </button>
      ))}
      <p class="hint">Scaling and skew require compatible saved affine interpolation on both spans; recipe settings remain unchanged.</p>
      <p class="hint">Uses the common saved selection pivot or the combined authoring-box center. Both spans must remain valid.</p>
    </div>
  );
}

export function SharedEndpointRegistration({ shell }: { shell: ShellState }) {
  usePropertyPanel('junction', { heading: 'SHARED MOTION ENDPOINT', blocked: null, render: () => <SharedEndpointPanel shell={shell} /> });
  return null;
}
