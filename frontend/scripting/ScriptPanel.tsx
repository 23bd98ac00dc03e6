// The script editor panel: a header with the title, the location choice and
// the close button, and the script workspace whose primary document is the
// frame source editor of the frame the editor was opened for (or the
// scratchpad), with the project explorer beside it. Closing saves first; a
// draft that cannot be saved keeps the panel open with the choice to discard
// it.
import { useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import type { Signal } from '@preact/signals';
import { FrameSourceEditor, type FrameSourceEditorHandle, type SourceLocation } from './FrameSourceEditor';
import { ProjectExplorer } from './ProjectExplorer';
import type { SourceCodeEditorOptions } from './sourceCodeEditor';
import type { ScriptLocation, ScriptPanelHandle } from './scriptEditorController';
import { frameScriptPath, SCRATCHPAD_PATH, type ScriptFileOperate } from './scriptFiles';
import { displayName, type FrameFile, type ScriptWorkspace } from './scriptWorkspace';
import { ScriptWorkspaceView, type ScriptWorkspaceHandle } from './ScriptWorkspaceView';

export interface ScriptPanelProps {
  source: string;
  onSource(text: string): void;
  workspace: Signal<ScriptWorkspace>;
  operate: ScriptFileOperate;
  frameFiles: readonly FrameFile[];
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

export function ScriptPanel(props: ScriptPanelProps) {
  const editor = useRef<FrameSourceEditorHandle | null>(null);
  const root = useRef<HTMLElement>(null);
  const workspace = useRef<ScriptWorkspaceHandle | null>(null);
  const [closing, setClosing] = useState(false);
  // The document whose draft could not be saved on closing.
  const [closeError, setCloseError] = useState<string | null>(null);
  const scratchpad = props.frameNumber === undefined;
  const timelineName = props.timelineName ?? 'main';
  const primaryPath = scratchpad ? SCRATCHPAD_PATH : frameScriptPath(props.frameNumber! - 1);
  const active = props.workspace.value.active;
  const shown = active === '' ? '' : displayName(active, props.frameFiles);
  const title =
    active === '' ? (scratchpad ? 'TypeScript scratchpad' : `TypeScript for ${timelineName} frame ${props.frameNumber}`)
    : shown !== active ? shown.replace(' / ', ' · ')
    : active;
  const floatingName = props.alwaysOnTop ? 'Always-on-top window' : props.browserPopup ? 'Pop-out window' : 'Floating window';

  const flush = () => workspace.current?.flush() ?? true;
  const isComposing = () => workspace.current?.isComposing() ?? false;

  const close = async () => {
    const document = props.workspace.peek().active;
    setClosing(true);
    try {
      const saved = await flush();
      if (props.workspace.peek().active !== document) return;
      if (saved) props.close();
      else setCloseError(document);
    } finally {
      setClosing(false);
    }
  };
  if (props.handle) (props.handle as { current: ScriptPanelHandle | null }).current = { flush, isComposing, close };

  return (
    <section
      ref={root}
      class="script-panel"
      role="dialog"
      data-script-panel=""
      aria-label={scratchpad ? 'Check frame TypeScript' : 'Edit frame source'}
      onKeyDownCapture={(event) => workspace.current?.saveShortcut(event)}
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
      {closeError === active && (
        <div class="script-panel-error" role="alert">
          <p>{SAVE_FAILED}</p>
          <button
            type="button"
            onClick={() => {
              workspace.current?.discardFrameDraft();
              setCloseError(null);
              props.close();
            }}
          >
            Discard frame draft and close
          </button>
        </div>
      )}
      <div class="script-panel-body">
        <ScriptWorkspaceView
          handle={workspace}
          workspace={props.workspace}
          operate={props.operate}
          frameFiles={props.frameFiles}
          explorer={(view) => <ProjectExplorer {...view} flush={flush} />}
          primaryPath={primaryPath}
          primaryEditor={editor}
          editorOptions={props.editorOptions}
          primary={
            <FrameSourceEditor
              handle={editor}
              panel
              source={props.source}
              onSource={(text) => {
                setCloseError(null);
                props.onSource(text);
              }}
              frameNumber={props.frameNumber}
              savedSource={props.savedSource}
              selection={props.selection}
              apply={props.apply}
              remove={props.remove}
              persist={props.apply}
              // A frame editor that finishes loading leaves the focus where the user already put it inside the panel.
              shouldFocus={() => !root.current?.contains(document.activeElement)}
              editorOptions={props.editorOptions}
            />
          }
        />
      </div>
    </section>
  );
}
