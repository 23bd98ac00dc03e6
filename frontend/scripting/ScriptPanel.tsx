// The script editor panel: a header with the title, the location choice and
// the close button, and the frame source editor of the frame the editor was
// opened for (or the scratchpad). Closing saves first; a draft that cannot be
// saved keeps the panel open with the choice to discard it.
import { useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import { FrameSourceEditor, type FrameSourceEditorHandle, type SourceLocation } from './FrameSourceEditor';
import type { SourceCodeEditorOptions } from './sourceCodeEditor';
import type { ScriptLocation, ScriptPanelHandle } from './scriptEditorController';

export interface ScriptPanelProps {
  source: string;
  onSource(text: string): void;
  timelineName?: string;
  frameNumber?: number;
  savedSource?: string;
  selection?: SourceLocation | null;
  location: ScriptLocation;
  move(location: ScriptLocation): void;
  close(): void;
  popOut?: () => void;
  popOutAlwaysOnTop?: () => void;
  apply?: (text: string) => void | Promise<void>;
  remove?: () => void | Promise<void>;
  error?: string;
  browserPopup?: boolean;
  alwaysOnTop?: boolean;
  editorOptions?: SourceCodeEditorOptions;
  handle?: Ref<ScriptPanelHandle | null>;
}

const SAVE_FAILED = 'Frame changes still need to be saved. Retry closing or discard this draft.';

/** Whether a key event is the save shortcut: Ctrl or Cmd with S, without Alt, Shift or AltGraph. */
export const isSaveShortcut = (event: KeyboardEvent): boolean =>
  event.key.toLowerCase() === 's' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && !event.getModifierState?.('AltGraph');

export function ScriptPanel(props: ScriptPanelProps) {
  const editor = useRef<FrameSourceEditorHandle | null>(null);
  const [closing, setClosing] = useState(false);
  const [closeError, setCloseError] = useState(false);
  const scratchpad = props.frameNumber === undefined;
  const timelineName = props.timelineName ?? 'main';
  const title = scratchpad ? 'TypeScript scratchpad' : `TypeScript for ${timelineName} frame ${props.frameNumber}`;
  const floatingName = props.alwaysOnTop ? 'Always-on-top window' : props.browserPopup ? 'Pop-out window' : 'Floating window';

  const flush = () => editor.current?.flush() ?? true;
  const isComposing = () => editor.current?.isComposing() ?? false;
  if (props.handle) (props.handle as { current: ScriptPanelHandle | null }).current = { flush, isComposing };

  const close = async () => {
    setClosing(true);
    try {
      const saved = await flush();
      if (saved) props.close();
      else setCloseError(true);
    } finally {
      setClosing(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!isSaveShortcut(event) || event.repeat || event.isComposing) return;
    event.preventDefault();
    event.stopPropagation();
    void flush();
  };

  return (
    <section
      class="script-panel"
      role="dialog"
      data-script-panel=""
      aria-label={scratchpad ? 'Check frame TypeScript' : 'Edit frame source'}
      onKeyDownCapture={onKeyDown}
    >
      <header class="script-panel-header">
        <h2 class="script-panel-title">{title}</h2>
        <select
          aria-label="Script editor location"
          value={props.location}
          onChange={(event) => {
            const choice = event.currentTarget.value as ScriptLocation;
            event.currentTarget.value = props.location;
            props.move(choice);
          }}
        >
          <option value="canvas">Canvas dock</option>
          <option value="timeline">Timeline dock</option>
          <option value="floating">{floatingName}</option>
        </select>
        {props.popOut && (
          <button type="button" title="Open Script Editor in a separate browser window" onClick={props.popOut}>Pop Out</button>
        )}
        {props.popOutAlwaysOnTop && (
          <button type="button" title="Pop out without a browser address bar" onClick={props.popOutAlwaysOnTop}>Always on Top</button>
        )}
        <button type="button" class="script-panel-close" aria-label="Close dialog" title="Close script editor" disabled={closing} onClick={() => void close()}>
          ×
        </button>
      </header>
      {props.error && <p class="script-panel-error" role="alert">{props.error}</p>}
      {closeError && (
        <div class="script-panel-error" role="alert">
          <p>{SAVE_FAILED}</p>
          <button
            type="button"
            onClick={() => {
              editor.current?.discardDraft();
              setCloseError(false);
              props.close();
            }}
          >
            Discard frame draft and close
          </button>
        </div>
      )}
      <div class="script-panel-body">
        <FrameSourceEditor
          handle={editor}
          panel
          source={props.source}
          onSource={(text) => {
            setCloseError(false);
            props.onSource(text);
          }}
          frameNumber={props.frameNumber}
          savedSource={props.savedSource}
          selection={props.selection}
          apply={props.apply}
          remove={props.remove}
          persist={props.apply}
          editorOptions={props.editorOptions}
        />
      </div>
    </section>
  );
}
