// The script workspace on screen: a tab strip of open scripts beside the
// primary document, one pane for the active document (a frame editor, a
// TypeScript file with its "Save file" bar, or read-only project data), the
// message line, and the file list beside them.
import type { ComponentChildren, Ref } from 'preact';
import type { Signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { CODE_EDITOR_NAME } from './codeEditorSettings';
import { FrameSourceEditor, type FlushAnswer, type FrameSourceEditorHandle } from './FrameSourceEditor';
import type { PlainCodeEditor } from './plainCodeEditor';
import { failureText, isProjectScriptPath, parseFrameScriptPath, type ScriptFileOperate } from './scriptFiles';
import type { SourceCodeEditorOptions } from './sourceCodeEditor';
import { createScriptWorkspaceSession, isTabDirty, tabLabel, type FrameFile, type ScriptWorkspace, type ScriptWorkspaceSession } from './scriptWorkspace';

export interface ScriptWorkspaceHandle {
  flush(): FlushAnswer;
  discardFrameDraft(): void;
  isComposing(): boolean;
  compositionBlocksSwitch(message?: string): boolean;
  saveShortcut(event: KeyboardEvent): void;
}

/** What the file list beside the tabs is given. */
export interface ScriptExplorerView {
  session: ScriptWorkspaceSession;
  operate: ScriptFileOperate;
  frameFiles: readonly FrameFile[];
}

export interface ScriptWorkspaceViewProps {
  workspace: Signal<ScriptWorkspace>;
  operate: ScriptFileOperate;
  frameFiles: readonly FrameFile[];
  primaryPath: string;
  /** The primary document's frame editor, shown in the primary pane. */
  primary: ComponentChildren;
  primaryEditor: { current: FrameSourceEditorHandle | null };
  editorOptions?: SourceCodeEditorOptions;
  handle?: Ref<ScriptWorkspaceHandle | null>;
  /** The file list beside the tabs. */
  explorer: (view: ScriptExplorerView) => ComponentChildren;
}

/** Whether a key event is the save shortcut: Ctrl or Cmd with S, without Alt, Shift or AltGraph. */
export const isSaveShortcut = (event: KeyboardEvent): boolean =>
  event.key.toLowerCase() === 's' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && !event.getModifierState?.('AltGraph');

export function ScriptWorkspaceView(props: ScriptWorkspaceViewProps) {
  const tabEditor = useRef<FrameSourceEditorHandle | null>(null);
  const operateRef = useRef(props.operate);
  operateRef.current = props.operate;
  const tabStrip = useRef<HTMLDivElement>(null);
  const [focusedTab, setFocusedTab] = useState<string | null>(null);
  const frameTabActive = () => parseFrameScriptPath(props.workspace.value.active) !== null;
  const activeEditor = () => (props.workspace.value.active === '' ? props.primaryEditor.current : frameTabActive() ? tabEditor.current : null);
  const session = useMemo(
    () =>
      createScriptWorkspaceSession(props.workspace, (command) => operateRef.current(command), props.primaryPath, {
        flush: () => activeEditor()?.flush() ?? true,
        isComposing: () => activeEditor()?.isComposing() ?? false,
      }),
    [props.workspace, props.primaryPath],
  );
  const workspace = props.workspace.value;
  const active = workspace.active || props.primaryPath;
  const activeTab = workspace.tabs.find((tab) => tab.path === workspace.active);

  if (props.handle) {
    (props.handle as { current: ScriptWorkspaceHandle | null }).current = {
      flush: () => activeEditor()?.flush() ?? true,
      discardFrameDraft: () => activeEditor()?.discardDraft(),
      isComposing: () => activeEditor()?.isComposing() ?? false,
      compositionBlocksSwitch: session.compositionBlocksSwitch,
      saveShortcut: (event) => {
        if (!isSaveShortcut(event) || event.repeat || event.isComposing) return;
        event.preventDefault();
        event.stopPropagation();
        if (activeTab && isProjectScriptPath(activeTab.path)) session.saveScriptTab(activeTab.path);
        else if (!activeTab || frameTabActive()) void activeEditor()?.flush();
      },
    };
  }

  const paths = [props.primaryPath, ...workspace.tabs.map((tab) => tab.path)];
  const labelOf = (path: string) => tabLabel(path, props.frameFiles);
  const focusTab = (path: string) => {
    setFocusedTab(path);
    tabStrip.current?.querySelector<HTMLElement>(`[role="tab"][data-path="${CSS.escape(path)}"]`)?.focus();
  };
  const closeTab = async (path: string) => {
    const closed = await session.closeTab(path, (question) => window.confirm(question));
    if (closed) requestAnimationFrame(() => focusTab(props.workspace.value.active || props.primaryPath));
  };
  const onTabKey = (event: KeyboardEvent, path: string) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const index = paths.indexOf(path);
    const target =
      event.key === 'ArrowLeft' ? paths[(index - 1 + paths.length) % paths.length]
      : event.key === 'ArrowRight' ? paths[(index + 1) % paths.length]
      : event.key === 'Home' ? paths[0]
      : event.key === 'End' ? paths[paths.length - 1]
      : null;
    if (target !== null) {
      event.preventDefault();
      focusTab(target);
    } else if (event.key === 'Delete' && path !== props.primaryPath && !session.saving.value) {
      event.preventDefault();
      void closeTab(path);
    }
  };
  const inOrder = focusedTab !== null && paths.includes(focusedTab) ? focusedTab : active;

  const message = session.message.value || (session.opening.value ? `Opening ${labelOf(session.opening.value)}…` : '');
  return (
    <div class="script-workspace">
      {props.explorer({ session, operate: props.operate, frameFiles: props.frameFiles })}
      <div class="script-workspace-main">
        <div ref={tabStrip} class="script-file-tabs" role="tablist" aria-label="Open scripts">
          {paths.map((path) => {
            const tab = workspace.tabs.find((entry) => entry.path === path);
            const label = labelOf(path);
            return (
              <div key={path} class={path === active ? 'script-file-tab active' : 'script-file-tab'}>
                <button
                  type="button"
                  role="tab"
                  data-path={path}
                  aria-selected={path === active}
                  tabIndex={path === inOrder ? 0 : -1}
                  title={path}
                  onFocus={() => setFocusedTab(path)}
                  onClick={() => void session.openScriptFile(path)}
                  onKeyDown={(event) => onTabKey(event, path)}
                >
                  {label}
                  {tab && isTabDirty(tab) && <span class="script-tab-dirty" title="Unsaved changes" aria-label="unsaved changes">●</span>}
                </button>
                {tab && (
                  <button type="button" class="script-tab-close" aria-label={`Close ${label}`} tabIndex={-1} disabled={session.saving.value} onClick={() => void closeTab(path)}>
                    ×
                  </button>
                )}
              </div>
            );
          })}
        </div>
        {message && <p class="script-workspace-message" role="status">{message}</p>}
        <div class="script-workspace-pane" hidden={activeTab !== undefined}>
          {props.primary}
        </div>
        {activeTab && parseFrameScriptPath(activeTab.path) && (
          <div class="script-workspace-pane" key={activeTab.path}>
            <FrameSourceEditor
              handle={tabEditor}
              panel
              source={activeTab.text}
              onSource={(text) => session.setTabText(activeTab.path, text)}
              frameNumber={Number(/\d+/.exec(activeTab.path.slice(activeTab.path.lastIndexOf('/') + 1))?.[0])}
              savedSource={activeTab.original ?? ''}
              persist={(text) => session.persistFrameTab(activeTab.path, text)}
              apply={(text) => session.persistFrameTab(activeTab.path, text)}
              remove={activeTab.original !== null ? () => session.removeFrameTab(activeTab.path) : undefined}
              shouldFocus={() => !tabStrip.current?.contains(document.activeElement)}
              editorOptions={props.editorOptions}
            />
          </div>
        )}
        {activeTab && activeTab.path.endsWith('.json') && <DataPane key={activeTab.path} path={activeTab.path} operate={props.operate} editorOptions={props.editorOptions} />}
        {activeTab && isProjectScriptPath(activeTab.path) && (
          <div class="script-workspace-pane script-file-pane" key={activeTab.path}>
            <div class="script-file-bar">
              <span class="script-file-path">{activeTab.path}</span>
              <button type="button" title="Save file (Ctrl+S or Cmd+S)" disabled={session.saving.value || !isTabDirty(activeTab)} onClick={() => session.saveScriptTab(activeTab.path)}>
                Save file
              </button>
            </div>
            <PlainEditorPane path={activeTab.path} text={activeTab.text} onText={(text) => session.setTabText(activeTab.path, text)} editorOptions={props.editorOptions} />
          </div>
        )}
      </div>
    </div>
  );
}

/** The plain code editor of one file, loaded on demand; a failure keeps the file open and offers a retry. */
function PlainEditorPane({ path, text, onText, readOnly, editorOptions }: { path: string; text: string; onText?: (text: string) => void; readOnly?: boolean; editorOptions?: SourceCodeEditorOptions }) {
  const area = useRef<HTMLDivElement>(null);
  const [status, setStatus] = useState(`Loading ${CODE_EDITOR_NAME}…`);
  const [attempt, setAttempt] = useState(0);
  const onTextRef = useRef(onText);
  onTextRef.current = onText;
  useEffect(() => {
    let editor: PlainCodeEditor | null = null;
    let ended = false;
    setStatus(`Loading ${CODE_EDITOR_NAME}…`);
    import('./plainCodeEditor')
      .then(({ createPlainCodeEditor }) => {
        if (ended || !area.current) return;
        area.current.replaceChildren();
        editor = createPlainCodeEditor(area.current, text, (next) => onTextRef.current?.(next), { path, readOnly, ...editorOptions });
        setStatus('');
      })
      .catch((error: unknown) => !ended && setStatus(`${CODE_EDITOR_NAME} could not load: ${failureText(error)} Your file is still open.`));
    return () => {
      ended = true;
      editor?.dispose();
    };
  }, [path, readOnly, attempt]);
  return (
    <>
      <div ref={area} class="code-editor-area plain-code-editor" role="group" aria-label={path} />
      {status && <p class="code-editor-status">{status}</p>}
      {status.includes('could not load') && <button type="button" onClick={() => setAttempt(attempt + 1)}>Retry code editor</button>}
    </>
  );
}

/** Read-only project data: read once, shown in the plain editor without editing. */
function DataPane({ path, operate, editorOptions }: { path: string; operate: ScriptFileOperate; editorOptions?: SourceCodeEditorOptions }) {
  const [content, setContent] = useState<{ text: string } | { error: string } | null>(null);
  useEffect(() => {
    let ended = false;
    operate({ op: 'read', path }).then(
      (text) => !ended && setContent(typeof text === 'string' ? { text } : { error: 'Error: The file contents were unavailable.' }),
      (error: unknown) => !ended && setContent({ error: failureText(error) }),
    );
    return () => void (ended = true);
  }, [path]);
  return (
    <div class="script-workspace-pane script-file-pane">
      <div class="script-file-bar">
        <span class="script-file-path">{`${path} · Read-only`}</span>
      </div>
      {content === null ? <p class="code-editor-status">Loading…</p> : 'error' in content ? <p class="script-workspace-message" role="alert">{content.error}</p> : <PlainEditorPane path={path} text={content.text} readOnly editorOptions={editorOptions} />}
    </div>
  );
}
