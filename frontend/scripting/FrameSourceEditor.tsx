// The editor of one frame script: the code editor, what is saved, saving when
// the user leaves it, and "Check TypeScript", "Apply frame source" and "Remove
// frame source". Saving never writes to disk; it changes the document, which
// the next project save stores. A failed save never loses the text.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Ref } from 'preact';
import type { ScriptDiagnostic } from './frameRecords';
import type { SourceCodeEditor, SourceCodeEditorOptions } from './sourceCodeEditor';
import { CODE_EDITOR_NAME } from './codeEditorSettings';

export interface SourceLocation {
  line: number;
  column: number;
  source: string;
}

export type FlushAnswer = boolean | Promise<boolean>;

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

type LoadMode = 'loading' | 'retrying' | 'code' | 'error';

interface CheckState {
  running: boolean;
  result: string;
  diagnostics: ScriptDiagnostic[];
}

const idleCheck: CheckState = { running: false, result: '', diagnostics: [] };
const PENDING = 'Frame changes pending.';
const errorMessage = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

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
  // Live values the callbacks read; state updates alone would be stale inside them.
  const live = useRef({
    text: props.source,
    baseline: props.savedSource ?? props.source,
    generation: 0,
    mounted: true,
    composing: false,
    flushing: false,
    flushAfterComposition: false,
    inFlight: null as { text: string; promise: Promise<boolean> } | null,
    controller: null as AbortController | null,
    builtFor: { text: props.source, frame: props.frameNumber },
    reported: new Set<string>(),
  }).current;
  const propsRef = useRef(props);
  propsRef.current = props;

  const pendingFeedback = () => (live.text !== live.baseline || live.inFlight ? PENDING : '');
  const clearCheck = () => {
    live.controller?.abort();
    live.controller = null;
    setCheck(idleCheck);
  };

  const load = async (retrying: boolean) => {
    const generation = ++live.generation;
    editor.current?.dispose();
    editor.current = null;
    clearCheck();
    setMode(retrying ? 'retrying' : 'loading');
    setStatus(`Loading ${CODE_EDITOR_NAME}…`);
    const hadFocus = retrying && document.activeElement === retryButton.current;
    try {
      const { createSourceCodeEditor } = await import('./sourceCodeEditor');
      if (generation !== live.generation) return;
      const container = area.current;
      if (!container) throw new Error('Code editor view is unavailable.');
      const current = propsRef.current;
      live.text = current.source;
      live.builtFor = { text: current.source, frame: current.frameNumber };
      live.baseline = current.savedSource ?? current.source;
      setFeedback(current.persist && live.text !== live.baseline ? PENDING : '');
      container.replaceChildren();
      const built = createSourceCodeEditor(
        container,
        current.source,
        (text) => {
          live.text = text;
          live.builtFor = { ...live.builtFor, text };
          live.reported.add(text);
          propsRef.current.onSource(text);
          clearCheck();
          if (propsRef.current.persist) setFeedback(pendingFeedback());
        },
        setStatus,
        (now) => {
          live.composing = now;
          setComposing(now);
          if (now) clearCheck();
          else if (live.flushAfterComposition) {
            live.flushAfterComposition = false;
            void flush();
          }
        },
        current.editorOptions,
      );
      if (generation !== live.generation) {
        built.dispose();
        return;
      }
      editor.current = built;
      setMode('code');
      if (container.getClientRects().length > 0 && (hadFocus || (current.shouldFocus?.() ?? true))) built.focus();
      const selection = current.selection;
      if (selection && selection.source === current.source) built.locate(selection);
    } catch (error) {
      if (generation !== live.generation) return;
      editor.current?.dispose();
      editor.current = null;
      setMode('error');
      setStatus(`${CODE_EDITOR_NAME} could not load: ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  const updateBaseline = (text: string, generation: number) => {
    if (!live.mounted || generation !== live.generation) return;
    live.baseline = text;
    if (live.text === text) setFeedback(scope === 'symbol' ? 'Frame changes saved to the symbol draft.' : 'Frame changes applied.');
    else setFeedback(pendingFeedback());
  };

  const saveFailed = (error: unknown, text: string, generation: number) => {
    if (live.mounted && generation === live.generation && live.text === text) setFeedback(`Frame changes remain unsaved. ${errorMessage(error, 'Could not update frame source.')}`);
  };

  const flush = (): FlushAnswer => {
    const persist = propsRef.current.persist;
    if (!persist || !editor.current) return true;
    if (live.flushing) return false;
    if (live.composing) {
      live.flushAfterComposition = true;
      return false;
    }
    const text = live.text;
    if (live.inFlight?.text === text) return live.inFlight.promise;
    if (!live.inFlight && text === live.baseline) return true;
    const generation = live.generation;
    setFeedback('Saving frame changes…');
    live.flushing = true;
    try {
      const answer = persist(text);
      if (!(answer instanceof Promise)) {
        updateBaseline(text, generation);
        return live.text === text;
      }
      const promise = answer.then(
        () => {
          updateBaseline(text, generation);
          return live.mounted && generation === live.generation && live.text === text;
        },
        (error: unknown) => {
          saveFailed(error, text, generation);
          return false;
        },
      ).finally(() => {
        if (live.inFlight?.promise === promise) live.inFlight = null;
      });
      live.inFlight = { text, promise };
      return promise;
    } catch (error) {
      saveFailed(error, text, generation);
      return false;
    } finally {
      live.flushing = false;
    }
  };

  const runCheck = async () => {
    clearCheck();
    const controller = new AbortController();
    live.controller = controller;
    setCheck({ running: true, result: 'Checking TypeScript…', diagnostics: [] });
    try {
      const { compileFrameSourceAsync } = await import('./compileClient');
      const compiled = await compileFrameSourceAsync(live.text, { signal: controller.signal });
      if (live.controller !== controller) return;
      const count = compiled.diagnostics.length;
      setCheck({
        running: false,
        result: count === 0 ? 'No type errors. Source was not executed.' : `${count} diagnostic${count === 1 ? '' : 's'}.`,
        diagnostics: compiled.diagnostics,
      });
    } catch (error) {
      if (live.controller !== controller) return;
      setCheck({ running: false, result: errorMessage(error, 'Compilation failed.'), diagnostics: [] });
    } finally {
      if (live.controller === controller) live.controller = null;
    }
  };

  const cancelCheck = () => {
    live.controller?.abort();
    live.controller = null;
    setCheck({ running: false, result: 'Compilation cancelled.', diagnostics: [] });
  };

  const update = async (removing: boolean) => {
    if (live.composing) return;
    clearCheck();
    const { apply, remove } = propsRef.current;
    const generation = live.generation;
    try {
      const text = live.text;
      await (removing ? remove?.() : apply?.(text));
      if (!live.mounted || generation !== live.generation) return;
      if (removing) {
        const unchanged = live.text === text;
        live.baseline = '';
        if (unchanged && text !== '') {
          live.builtFor = { ...live.builtFor, text: '' };
          propsRef.current.onSource('');
          live.text = '';
          void load(false);
        }
      } else live.baseline = text;
      setFeedback(live.text === live.baseline ? '' : PENDING);
      const result =
        scope === 'symbol'
          ? removing ? 'Local frame source removed from the draft.' : 'Local frame source applied to the draft. Apply the symbol timeline to keep it in the project.'
          : removing ? 'Frame source removed.' : 'Frame source applied. Save the project to keep it on disk.';
      setCheck({ running: false, result, diagnostics: [] });
    } catch (error) {
      setCheck({ running: false, result: errorMessage(error, 'Could not update frame source.'), diagnostics: [] });
    }
  };

  const discardDraft = () => {
    const baseline = live.baseline;
    live.text = baseline;
    propsRef.current.onSource(baseline);
    live.builtFor = { text: baseline, frame: propsRef.current.frameNumber };
    void load(false);
  };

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

  // Leaving the editor area, or the window losing focus while inside it, saves.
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

  // Alone (outside the panel) the save shortcut flushes.
  useEffect(() => {
    if (props.panel) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 's' || !(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.getModifierState?.('AltGraph')) return;
      if (event.repeat || event.isComposing || !area.current?.contains(document.activeElement)) return;
      event.preventDefault();
      void flush();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [props.panel]);

  const loaded = mode === 'code';
  const blocked = check.running || composing || !loaded;
  const scratchpad = props.frameNumber === undefined;
  return (
    <div class={props.panel ? 'frame-source-editor in-panel' : 'frame-source-editor'}>
      {!props.panel && (
        <>
          <h2>{scratchpad ? 'Check frame TypeScript' : `TypeScript for ${scope} frame ${props.frameNumber}`}</h2>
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
      )}
      <div ref={area} class="code-editor-area" role="group" aria-label="Source code editor" />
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
      {check.diagnostics.length > 0 && (
        <ul class="frame-check-diagnostics">
          {check.diagnostics.map((diagnostic, index) => (
            <li key={index}>
              <button type="button" onClick={() => editor.current?.locate(diagnostic)}>
                {`Line ${diagnostic.line}, column ${diagnostic.column}: ${diagnostic.message}`}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
