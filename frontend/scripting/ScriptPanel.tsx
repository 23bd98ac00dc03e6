// The script editor panel: a header with the title, the location choice and
// the close button, the frame source editor of the frame the editor was
// opened for (or the scratchpad) and, beside it, the project explorer of the
// document tab's script workspace. Closing saves first; a draft that cannot
// be saved keeps the panel open with the choice to discard it.
import { useRef, useState } from 'preact/hooks';
import type { Signal } from '@preact/signals';
import type { Ref } from 'preact';
import { FrameSourceEditor, type FrameSourceEditorHandle, type SourceLocation } from './FrameSourceEditor';
import { ProjectExplorer } from './ProjectExplorer';
import { SCRATCHPAD_PATH, frameScriptPath, parseFrameScriptPath, type ScriptFileOperate } from './scriptFiles';
import { createScriptWorkspaceSession, type FrameFile, type ScriptWorkspace } from './scriptWorkspace';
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
  /** The document tab's script workspace, its file bridge and frame files; without them the panel shows the editor alone. */
  workspace?: ScriptPanelWorkspace;
}

export interface ScriptPanelWorkspace {
  record: Signal<ScriptWorkspace>;
  operate: ScriptFileOperate;
  frameFiles: readonly FrameFile[];
  /** Opens a frame of the timeline being edited as the primary document. */
  openFrame(frame: number): void;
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
  const primaryPath = scratchpad ? SCRATCHPAD_PATH : frameScriptPath((props.frameNumber ?? 1) - 1);
  const [session] = useState(() => props.workspace && createScriptWorkspaceSession(props.workspace.record, props.workspace.operate, primaryPath, { flush, isComposing }));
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
      <div class={`script-panel-body${session ? ' script-workspace' : ''}`}>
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
        {session && props.workspace && (
          <ProjectExplorer
            session={{
              ...session,
              // Frames of the edited timeline open as the panel's own frame editor; other files open as tabs.
              openScriptFile: async (path) => {
                const frame = parseFrameScriptPath(path);
                if (frame && frame.segment === null && path !== primaryPath) props.workspace!.openFrame(frame.frame);
                else await session.openScriptFile(path);
              },
            }}
            operate={props.workspace.operate}
            frameFiles={props.workspace.frameFiles}
            flush={flush}
          />
        )}
      </div>
    </section>
  );
}
