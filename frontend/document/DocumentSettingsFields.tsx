// The fields of the inspector section "DOCUMENT SETTINGS": stage size, frame
// rate, length and stage colour, and the canvas resize buttons. The editor
// shell puts them into its collapsible section.
import { useEffect, useRef } from 'preact/hooks';
import {
  activeCanvasResize,
  changeDocumentSetting,
  changeStageColor,
  finishCanvasResize,
  startCanvasResize,
  type DocumentSettingMember,
} from './documentSettings';
import type { EditorStore } from './editorStore';

export interface DocumentSettingsFieldsProps {
  store: EditorStore;
  /** The settings are blocked (artwork selected, an operation, a gesture or a dialog…). */
  blocked: boolean;
  /** A symbol is edited in isolation: only "Frames" changes and the resize buttons are hidden. */
  symbolIsolation?: boolean;
  /** The linear part of the stage view matrix, for the pan after a resize. */
  viewLinear: readonly [number, number, number, number];
  /** Moves the stage's pan after an accepted resize. */
  onPan?: (delta: { x: number; y: number }) => void;
  /** Gives the focus back to the stage when the resize buttons are gone. */
  onFocusStage?: () => void;
}

const fields: [DocumentSettingMember, string][] = [
  ['width', 'Width'],
  ['height', 'Height'],
  ['fps', 'FPS'],
  ['duration', 'Frames'],
];

export function DocumentSettingsFields({ store, blocked, symbolIsolation = false, viewLinear, onPan, onFocusStage }: DocumentSettingsFieldsProps) {
  const document = store.state.document.value;
  void store.state.revision.value;
  void store.state.canvasResize.value;
  const resize = activeCanvasResize(store, blocked || symbolIsolation);
  const accept = useRef<HTMLButtonElement>(null);
  const resizeButton = useRef<HTMLButtonElement>(null);
  const resizing = resize !== null;
  /** Accept or Cancel was pressed: the focus goes to "Resize canvas" once it is back, else to the stage. */
  const returnFocus = useRef(false);

  useEffect(() => {
    if (resizing) accept.current?.focus();
    else if (returnFocus.current) {
      returnFocus.current = false;
      if (resizeButton.current && !resizeButton.current.disabled) resizeButton.current.focus();
      else onFocusStage?.();
    }
  }, [resizing]);

  const shown = (member: DocumentSettingMember) => {
    if (resize && member === 'width') return resize.bounds.width;
    if (resize && member === 'height') return resize.bounds.height;
    return document[member];
  };

  const finish = (accepted: boolean) => {
    const pan = finishCanvasResize(store, accepted, viewLinear, blocked);
    if (pan) onPan?.(pan);
    returnFocus.current = true;
  };

  return (
    <div class="document-settings">
      {fields.map(([member, label]) => (
        <label key={member}>
          {label}
          <input
            type="number"
            min="1"
            value={shown(member)}
            disabled={resizing || blocked || (symbolIsolation && member !== 'duration')}
            onChange={(event) => {
              const input = event.currentTarget;
              changeDocumentSetting(store, member, input.value, { symbolIsolation });
              input.value = String(store.state.document.value[member]);
            }}
          />
        </label>
      ))}
      {!symbolIsolation &&
        (resizing ? (
          <div class="document-settings-resize">
            <button ref={accept} type="button" class="primary" onClick={() => finish(true)}>
              Accept
            </button>
            <button type="button" onClick={() => finish(false)}>
              Cancel
            </button>
          </div>
        ) : (
          <button ref={resizeButton} type="button" disabled={blocked} onClick={() => startCanvasResize(store, blocked)}>
            Resize canvas
          </button>
        ))}
      <label>
        Stage color
        <input
          type="color"
          value={document.background.toLowerCase()}
          disabled={blocked || symbolIsolation || resizing}
          onChange={(event) => changeStageColor(store, event.currentTarget.value)}
        />
      </label>
    </div>
  );
}
