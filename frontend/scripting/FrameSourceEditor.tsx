// The editor of one frame script: the code editor, what is saved, saving when
// the user leaves it, and "Check TypeScript", "Apply frame source" and "Remove
// frame source". Saving never writes to disk; it changes the document, which
// the next project save stores. A failed save never loses the text.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Ref, RefObject } from 'preact';
import type { ScriptDiagnostic } from './frameRecords';
import type { SourceCodeEditor, SourceCodeEditorOptions } from './sourceCodeEditor';
import { frameSourceLive, frameSourceOperations, idleCheck, type CheckState, type FlushAnswer, type LoadMode } from './frameSourceEditing';

export type { FlushAnswer } from './frameSourceEditing';

export interface SourceLocation {
  line: number;
  column: number;
  source: string;
}

export interface FrameSourceEditorHandle {
  flush(): FlushAnswer;
  isComposing(): boolean;
  discardDraft(): void;
}

export interface FrameSourceEditorProps {
  source: string;
  onSource(text: string): void;
  scope?: 'main' | 'symbol';
  frameNumber?: number;
  savedSource?: string;
  selection?: SourceLocation | null;
  persist?: (text: string) => void | Promise<void>;
  apply?: (text: string) => void | Promise<void>;
  remove?: () => void | Promise<void>;
  panel?: boolean;
  shouldFocus?: () => boolean;
  editorOptions?: SourceCodeEditorOptions;
  handle?: Ref<FrameSourceEditorHandle | null>;
}

export function FrameSourceEditor(props: FrameSourceEditorProps) {
  const scope = props.scope ?? 'main';
  const area = useRef<HTMLDivElement>(null);
  const retryButton = useRef<HTMLButtonElement>(null);
  const editor = useRef<SourceCodeEditor | null>(null);
  const [mode, setMode] = useState<LoadMode>('loading');
  const [status, setStatus] = useState('');
  const [composing, setComposing] = useState(false);
  const [feedback, setFeedback] = useState('');
  const [check, setCheck] = useState<CheckState>(idleCheck);
  const live = useRef(frameSourceLive(props.source, props.savedSource, props.frameNumber)).current;
  const propsRef = useRef(props);
  propsRef.current = props;
  const { load, flush, runCheck, cancelCheck, update, discardDraft } = frameSourceOperations({
    live,
    scope,
    props: propsRef,
    editor,
    area,
    retryButton,
    setMode,
    setStatus,
    setComposing,
    setFeedback,
    setCheck,
  });

  if (props.handle) {
    const target = props.handle as { current: FrameSourceEditorHandle | null };
    target.current = { flush, isComposing: () => live.composing, discardDraft };
  }

  useEffect(() => {
    live.mounted = true;
    void load(false);
    return () => {
      live.mounted = false;
      live.generation++;
      live.controller?.abort();
      editor.current?.dispose();
      editor.current = null;
    };
  }, []);

  // Rebuild when the text or frame changes from outside; reveal a new selection that applies.
  // The bound text may lag behind fast typing, so texts this editor reported are not outside changes.
  useEffect(() => {
    if (props.source === live.text) live.reported.clear();
    const outside = props.source !== live.text && !live.reported.has(props.source);
    if (outside || props.frameNumber !== live.builtFor.frame) void load(false);
  }, [props.source, props.frameNumber]);
  useEffect(() => {
    const selection = props.selection;
    if (selection && selection.source === props.source && mode === 'code') editor.current?.locate(selection);
  }, [props.selection]);

  useSaveOnLeave(area, flush);
  useSaveShortcut(props.panel, area, flush);

  const loaded = mode === 'code';
  const blocked = check.running || composing || !loaded;
  return (
    // While a button below works and is disabled, the keys go to the code editor.
    <div class={props.panel ? 'frame-source-editor in-panel' : 'frame-source-editor'} data-keyboard-home=".code-editor-area .cm-content">
      {!props.panel && <FrameSourceIntro scope={scope} frameNumber={props.frameNumber} />}
      {/* While the code editor loads or is rebuilt, the area itself holds the keyboard: keys typed there are not the stage's tool keys. */}
      <div
        ref={area}
        class="code-editor-area"
        role="group"
        aria-label="Source code editor"
        tabIndex={-1}
        onKeyDown={(event) => event.target === event.currentTarget && event.stopPropagation()}
      />
      <p class="code-editor-status" aria-label="Code editor status" aria-live="polite">{status}</p>
      {(mode === 'error' || mode === 'retrying') && (
        <button ref={retryButton} type="button" disabled={mode === 'retrying'} onClick={() => void load(true)}>Retry frame editor</button>
      )}
      {loaded && <p class="code-editor-hint">Tab indents. Ctrl+M switches Tab to move focus; use Shift+Alt+M on macOS.</p>}
      <div class="frame-source-actions">
        <button type="button" disabled={blocked} onClick={() => void runCheck()}>Check TypeScript</button>
        {props.apply && (
          <button type="button" disabled={blocked} title={props.persist ? feedback || 'Edits save when you leave the code editor. Use this to save now or retry.' : undefined} onClick={() => void update(false)}>
            Apply frame source
          </button>
        )}
        {props.remove && <button type="button" disabled={blocked} onClick={() => void update(true)}>Remove frame source</button>}
        {check.running && <button type="button" onClick={cancelCheck}>Cancel compilation</button>}
      </div>
      {props.persist && <p class="frame-save-status" aria-label="Frame save status">{feedback}</p>}
      <p class="frame-check-result" role="status">{check.result}</p>
      {check.diagnostics.length > 0 && <CheckDiagnostics diagnostics={check.diagnostics} locate={(diagnostic) => editor.current?.locate(diagnostic)} />}
    </div>
  );
}

/** The heading and notes of an editor shown alone, outside the panel. */
function FrameSourceIntro({ scope, frameNumber }: { scope: 'main' | 'symbol'; frameNumber?: number }) {
  const scratchpad = frameNumber === undefined;
  return (
    <>
      <h2>{scratchpad ? 'Check frame TypeScript' : `TypeScript for ${scope} frame ${frameNumber}`}</h2>
      <p class="frame-source-note">
        {scratchpad
          ? 'Scratchpad only. Draft text stays here until you reload; it is not saved in the project or attached to a frame.'
          : scope === 'symbol'
            ? 'Edits save to the symbol draft when you leave the code editor. Apply the symbol timeline to keep the draft in the project.'
            : 'Edits save to the frame when you leave the code editor. Save the project to keep them on disk.'}
      </p>
      <p class="frame-source-note">
        Use <code>timeline</code> for playback commands and <code>state</code> for JSON values that last between frames. This checks types with ES5 built-ins; it does not run your code.
      </p>
    </>
  );
}

/** The diagnostics of the last check, each a button that shows its place in the source. */
function CheckDiagnostics({ diagnostics, locate }: { diagnostics: ScriptDiagnostic[]; locate(diagnostic: ScriptDiagnostic): void }) {
  return (
    <ul class="frame-check-diagnostics">
      {diagnostics.map((diagnostic, index) => (
        <li key={index}>
          <button type="button" onClick={() => locate(diagnostic)}>
            {`Line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
          </button>
        </li>
      ))}
    </ul>
  );
}

/** Leaving the editor area, or the window losing focus while inside it, saves. */
function useSaveOnLeave(area: RefObject<HTMLDivElement | null>, flush: () => FlushAnswer) {
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget as Node | null;
      if (next && element.contains(next)) return;
      if (next === null && document.hasFocus()) return;
      void flush();
    };
    const onBlur = () => {
      if (element.contains(document.activeElement)) void flush();
    };
    element.addEventListener('focusout', onFocusOut);
    window.addEventListener('blur', onBlur);
    return () => {
      element.removeEventListener('focusout', onFocusOut);
      window.removeEventListener('blur', onBlur);
    };
  }, []);
}

/** Alone (outside the panel) the save shortcut flushes. */
function useSaveShortcut(panel: boolean | undefined, area: RefObject<HTMLDivElement | null>, flush: () => FlushAnswer) {
  useEffect(() => {
    if (panel) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 's' || !(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.getModifierState?.('AltGraph')) return;
      if (event.repeat || event.isComposing || !area.current?.contains(document.activeElement)) return;
      event.preventDefault();
      void flush();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [panel]);
}
