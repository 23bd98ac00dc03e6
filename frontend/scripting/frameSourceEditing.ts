// The operations of one frame script editor over its live values: loading the
// code editor, saving the draft when asked, checking its TypeScript and
// applying or removing the frame source. The component holds the live values
// and state setters; these functions hold no state of their own.
import type { ScriptDiagnostic } from './frameRecords';
import type { SourceCodeEditor, SourceCodeEditorOptions } from './sourceCodeEditor';
import { CODE_EDITOR_NAME } from './codeEditorSettings';

export type FlushAnswer = boolean | Promise<boolean>;

export type LoadMode = 'loading' | 'retrying' | 'code' | 'error';

export interface CheckState {
  running: boolean;
  result: string;
  diagnostics: ScriptDiagnostic[];
}

export const idleCheck: CheckState = { running: false, result: '', diagnostics: [] };
const PENDING = 'Frame changes pending.';
const errorMessage = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** The editor's live values; the callbacks read them, as state updates alone would be stale inside them. */
export interface FrameSourceLive {
  text: string;
  baseline: string;
  generation: number;
  mounted: boolean;
  composing: boolean;
  flushing: boolean;
  flushAfterComposition: boolean;
  inFlight: { text: string; promise: Promise<boolean> } | null;
  controller: AbortController | null;
  builtFor: { text: string; frame: number | undefined };
  reported: Set<string>;
}

export function frameSourceLive(source: string, savedSource: string | undefined, frameNumber: number | undefined): FrameSourceLive {
  return {
    text: source,
    baseline: savedSource ?? source,
    generation: 0,
    mounted: true,
    composing: false,
    flushing: false,
    flushAfterComposition: false,
    inFlight: null,
    controller: null,
    builtFor: { text: source, frame: frameNumber },
    reported: new Set<string>(),
  };
}

/** The props the operations read at the moment they run. */
export interface FrameSourceCallbacks {
  source: string;
  onSource(text: string): void;
  frameNumber?: number;
  savedSource?: string;
  selection?: { line: number; column: number; source: string } | null;
  persist?: (text: string) => void | Promise<void>;
  apply?: (text: string) => void | Promise<void>;
  remove?: () => void | Promise<void>;
  shouldFocus?: () => boolean;
  editorOptions?: SourceCodeEditorOptions;
}

export interface FrameSourceContext {
  live: FrameSourceLive;
  scope: 'main' | 'symbol';
  props: { current: FrameSourceCallbacks };
  editor: { current: SourceCodeEditor | null };
  area: { current: HTMLDivElement | null };
  retryButton: { current: HTMLButtonElement | null };
  setMode(mode: LoadMode): void;
  setStatus(text: string): void;
  setComposing(now: boolean): void;
  setFeedback(text: string): void;
  setCheck(check: CheckState): void;
}

export function frameSourceOperations(context: FrameSourceContext) {
  const { live, scope, props: propsRef, editor, area, retryButton, setMode, setStatus, setComposing, setFeedback, setCheck } = context;
  const pendingFeedback = () => (live.text !== live.baseline || live.inFlight ? PENDING : '');
  const clearCheck = () => {
    live.controller?.abort();
    live.controller = null;
    setCheck(idleCheck);
  };

  const load = async (retrying: boolean) => {
    const generation = ++live.generation;
    // Rebuilding the editor under the caret keeps the focus in its area, not on the page, where keys would choose tools.
    if (area.current?.contains(document.activeElement)) area.current.focus({ preventScroll: true });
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
      const areaHadFocus = document.activeElement === container;
      if (container.getClientRects().length > 0 && (hadFocus || areaHadFocus || (current.shouldFocus?.() ?? true))) built.focus();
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

  return { load, flush, runCheck, cancelCheck, update, discardDraft };
}
