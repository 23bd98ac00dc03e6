// The "Symbol instance" panel of one selected instance: the symbol it shows
// (swap), its instance name, type, playback and first frame, and the
// buttons that edit its symbol in place, make it unique or break it apart.
import { useEffect, useState } from 'preact/hooks';
import type { PlaybackMode, Shape } from '../document/records';
import { breakApartSelection, changeInstancePlayback, makeInstanceUnique, renameInstance, swapInstance } from '../symbols/instanceCommands';
import { playbackOf } from '../motion/symbolPlayback';
import { editableSelection } from '../selection/selectionTransform';
import { usePropertyPanel } from './PropertiesSidebar';
import { NumberField } from './SelectionPanels';
import type { ShellState } from './shellState';
import { instanceEditRefusal } from './symbolSessions';
import { liveEditingExclusion } from './editorMode';
import { heldPanel } from './commandReasons';

const GRAPHIC_PLAYBACK: readonly { mode: PlaybackMode; label: string }[] = [
  { mode: 'loop', label: 'Loop' },
  { mode: 'once', label: 'Play once' },
  { mode: 'single', label: 'Single frame' },
];

/** Edits of the instance are refused while an operation, gesture or live view holds the editor. */
const BUTTON_TYPE = 'A button instance keeps the Button type.';
const BUTTON_FRAMES = 'A button shows the frame of each of its states, not a first frame.';

function instanceBlocked(shell: ShellState): boolean {
  const state = shell.current.value.state;
  return state.busy.value !== '' || state.gesture.value || state.liveMotionView.value || shell.mode.excludes(liveEditingExclusion).value;
}

export interface InstancePanelProps {
  shell: ShellState;
  instance: Shape;
  /** Opens the instance's symbol in place; absent while that is not offered. */
  editInPlace?: () => void;
}

function InstancePropertiesPanel({ shell, instance, editInPlace }: InstancePanelProps) {
  const store = shell.current.value;
  const project = store.state.document.value;
  const symbols = project.symbols ?? [];
  const definition = symbols.find((symbol) => symbol.id === instance.symbolId);
  const blocked = instanceBlocked(shell);
  const inPlaceRefusal = instanceEditRefusal(shell);
  const playback = playbackOf(instance);
  const button = definition?.buttonStates !== undefined;
  const movie = playback.mode === 'movie';
  const [name, setName] = useState(instance.instanceName ?? '');
  useEffect(() => setName(instance.instanceName ?? ''), [instance.id, instance.instanceName]);
  return (
    <div class="instance-properties">
      <label class="field">
        <span>Symbol</span>
        <select aria-label="Symbol" value={instance.symbolId} disabled={blocked} onChange={(event) => swapInstance(store, event.currentTarget.value)}>
          {symbols.map((symbol) => (
            <option key={symbol.id} value={symbol.id}>{symbol.name}</option>
          ))}
        </select>
      </label>
      <label class="field">
        <span>Instance name</span>
        <input
          aria-label="Instance name"
          maxLength={200}
          value={name}
          disabled={blocked}
          onInput={(event) => setName(event.currentTarget.value)}
          onChange={(event) => {
            if (!renameInstance(store, event.currentTarget.value)) setName(instance.instanceName ?? '');
          }}
        />
      </label>
      <label class="field">
        <span>Type</span>
        <select
          aria-label="Type"
          value={button ? 'button' : movie ? 'movie' : 'graphic'}
          disabled={blocked || button}
          title={button ? BUTTON_TYPE : undefined}
          onChange={(event) => changeInstancePlayback(store, event.currentTarget.value === 'movie' ? 'movie' : 'loop', playback.firstFrame)}
        >
          {button ? <option value="button">Button</option> : null}
          <option value="graphic">Graphic</option>
          <option value="movie">Movie clip</option>
        </select>
      </label>
      {!movie && !button && (
        <label class="field">
          <span>Playback</span>
          <select aria-label="Playback" value={playback.mode} disabled={blocked} onChange={(event) => changeInstancePlayback(store, event.currentTarget.value as PlaybackMode, playback.firstFrame)}>
            {GRAPHIC_PLAYBACK.map((option) => (
              <option key={option.mode} value={option.mode}>{option.label}</option>
            ))}
          </select>
        </label>
      )}
      <NumberField
        label="First frame"
        value={playback.firstFrame + 1}
        min={1}
        max={10000}
        step={1}
        disabled={blocked || button}
        title={button ? BUTTON_FRAMES : undefined}
        onCommit={(value) => changeInstancePlayback(store, playback.mode, value - 1)}
      />
      <div class="instance-actions">
        <button type="button" disabled={blocked || editInPlace === undefined || inPlaceRefusal !== null} title={inPlaceRefusal ?? undefined} onClick={() => editInPlace?.()}>
          Edit symbol in stage context
        </button>
        <button type="button" disabled={blocked} onClick={() => makeInstanceUnique(store)}>Make instance unique</button>
        <button type="button" disabled={blocked} onClick={() => breakApartSelection(store)}>Break apart symbol</button>
      </div>
    </div>
  );
}

function InstancePanelEntry(props: InstancePanelProps) {
  usePropertyPanel('symbol-instance', { heading: 'SYMBOL INSTANCE', blocked: heldPanel(props.shell, instanceBlocked(props.shell), liveEditingExclusion), render: () => <InstancePropertiesPanel {...props} /> });
  return null;
}

/** Registers the "Symbol instance" panel while exactly one instance of the current layer is selected. */
export function InstancePanelRegistration({ shell, editInPlace }: { shell: ShellState; editInPlace?: () => void }) {
  const place = editableSelection(shell.current.value);
  const instance = place?.shapes.length === 1 && place.shapes[0].kind === 'symbol' ? place.shapes[0] : null;
  return instance ? <InstancePanelEntry shell={shell} instance={instance} editInPlace={editInPlace} /> : null;
}
