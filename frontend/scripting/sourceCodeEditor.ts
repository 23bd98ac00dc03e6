// The code editor of a frame body: a CodeMirror view set up for TypeScript and
// wired to its own language worker. Diagnostics run 300 ms after the last
// trigger while the editor is visible and not composing; completions come
// after "." or on request; hovering shows the type. Language failures never
// block typing: they go to the status line or show nothing.
import { autocompletion, type CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { javascript } from '@codemirror/lang-javascript';
import { bracketMatching, defaultHighlightStyle, HighlightStyle, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { setDiagnostics, type Diagnostic } from '@codemirror/lint';
import { Compartment, EditorState, type Extension, type Text } from '@codemirror/state';
import { EditorView, hoverTooltip, keymap, lineNumbers, drawSelection, highlightActiveLine } from '@codemirror/view';
import { warmCompileWorkers } from './compileClient';
import { createSourceLanguageClient } from './languageClient';
import type { CodeEditorSettings } from './codeEditorSettings';
import { detectIndentation, locationRange } from './sourceText';

export type { CodeEditorSettings } from './codeEditorSettings';

export interface SourceCodeEditorOptions {
  /** Subscribes to the code-editor preferences; answers the unsubscriber. */
  subscribePreferences?: (listener: (settings: CodeEditorSettings) => void) => () => void;
  /** Subscribes to the editor's theme changes; answers the unsubscriber. */
  subscribeTheme?: (listener: () => void) => () => void;
}

export interface SourceCodeEditor {
  locate(location: { line: number; column: number }): void;
  focus(): void;
  dispose(): void;
}

const DIAGNOSTICS_DELAY_MS = 300;
/** The settings a code editor starts with until the preferences arrive. */
export const initialSettings: CodeEditorSettings = { indentation: 'spaces', indentSize: 2, detectIndentation: false, fontSize: 13, wordWrap: false, lineNumbers: true };
let documentCounter = 0;

/** The default highlighting with colours that read on a dark background. */
const DARK_COLOURS: Record<string, string> = {
  '#404740': '#b8c0cc', '#708': '#c792ea', '#219': '#89ddff', '#164': '#c3e88d', '#a11': '#f07178', '#e40': '#f78c6c', '#00f': '#82aaff',
  '#30a': '#c792ea', '#085': '#ffcb6b', '#167': '#80cbc4', '#256': '#82aaff', '#00c': '#82aaff', '#940': '#f78c6c', '#f00': '#ff5370',
};
let darkStyle: HighlightStyle | undefined;
const darkHighlightStyle = (): HighlightStyle =>
  (darkStyle ??= HighlightStyle.define(
    defaultHighlightStyle.specs.map((style) => (typeof style.color === 'string' ? { ...style, color: DARK_COLOURS[style.color] ?? '#e3e8ef' } : style)),
  ));

/** Light when the page's colour scheme names "light" before "dark"; high contrast under forced colours. */
export function themeExtension(): Extension {
  const scheme = getComputedStyle(document.documentElement).colorScheme ?? '';
  const light = /\blight\b/.exec(scheme)?.index ?? Infinity;
  const dark = /\bdark\b/.exec(scheme)?.index ?? Infinity;
  const isDark = !(light < dark);
  const forced = globalThis.matchMedia?.('(forced-colors: active)').matches === true;
  const text = forced ? (isDark ? '#ffffff' : '#000000') : isDark ? '#e3e8ef' : '#1d232b';
  const background = forced ? (isDark ? '#000000' : '#ffffff') : isDark ? '#1b1e25' : '#ffffff';
  const highlight = isDark ? darkHighlightStyle() : defaultHighlightStyle;
  return [
    EditorView.theme(
      {
        '&': { color: text, backgroundColor: background, height: '100%' },
        '.cm-content': { caretColor: text },
        '.cm-gutters': { backgroundColor: background, color: forced ? text : isDark ? '#8a94a6' : '#6b7280', border: 'none' },
        '.cm-activeLine': { backgroundColor: forced ? 'transparent' : isDark ? '#ffffff0d' : '#0000000a' },
        '.cm-scroller': { fontFamily: 'ui-monospace, "DejaVu Sans Mono", monospace' },
      },
      { dark: isDark },
    ),
    syntaxHighlighting(highlight),
  ];
}

export function preferenceExtension(settings: CodeEditorSettings, text: string): Extension {
  const detected = settings.detectIndentation ? detectIndentation(text) : null;
  const tabs = detected ? detected.tabs : settings.indentation === 'tabs';
  const size = detected?.size ?? settings.indentSize;
  return [
    EditorState.tabSize.of(size),
    indentUnit.of(tabs ? '\t' : ' '.repeat(size)),
    EditorView.theme({ '.cm-scroller': { fontSize: `${settings.fontSize}px` } }),
    settings.wordWrap ? EditorView.lineWrapping : [],
    settings.lineNumbers ? lineNumbers() : [],
  ];
}

/** Builds the code editor in `container`; throws (after undoing what it built) when it cannot. */
export function createSourceCodeEditor(
  container: HTMLElement,
  initialText: string,
  onChange: (text: string) => void,
  onStatus: (message: string) => void,
  onComposing: (composing: boolean) => void,
  options: SourceCodeEditorOptions = {},
): SourceCodeEditor {
  const cleanups: (() => void)[] = [];
  let disposed = false;
  const dispose = () => {
    if (disposed) return;
    disposed = true;
    for (const cleanup of cleanups.reverse()) cleanup();
  };
  try {
    return buildEditor();
  } catch (error) {
    dispose();
    throw error;
  }

  function buildEditor(): SourceCodeEditor {
    const eol = initialText.includes('\r\n') ? '\r\n' : '\n';
    const documentName = `inmemory://tavrin/frame-${++documentCounter}.ts`;
    const client = createSourceLanguageClient();
    cleanups.push(() => client.dispose());
    // The compiler loads for seconds: the language worker and a compile worker
    // start loading as the editor opens, before the first completion or check.
    client.warm();
    warmCompileWorkers();
    let version = 0;
    let composing = false;
    let visible = container.getClientRects().length > 0;
    let schedule: ReturnType<typeof setTimeout> | undefined;
    const themes = new Compartment();
    const preferences = new Compartment();

    const textOf = (doc: Text): string => doc.sliceString(0, doc.length, eol);
    /** Offset in the handed-back text of a view position (line breaks may be two code units). */
    const textOffset = (doc: Text, position: number): number => position + (eol.length - 1) * (doc.lineAt(position).number - 1);
    const viewPosition = (text: string, offset: number): number => (eol === '\n' ? offset : offset - (text.slice(0, offset).match(/\r\n/g)?.length ?? 0));
    const active = () => !disposed && visible && !composing;

    const runDiagnostics = async () => {
      schedule = undefined;
      if (!active()) return;
      const started = version;
      const text = textOf(view.state.doc);
      try {
        const result = await client.request({ kind: 'diagnostics', source: text });
        if (started !== version || !active() || result.kind !== 'diagnostics') return;
        const markers: Diagnostic[] = [];
        for (const diagnostic of result.diagnostics) {
          const range = locationRange(text, diagnostic.line, diagnostic.column);
          if (!range) continue;
          markers.push({ from: viewPosition(text, range.from), to: viewPosition(text, range.to), severity: 'error', message: diagnostic.message, source: `TS${diagnostic.code}` });
        }
        view.dispatch(setDiagnostics(view.state, markers));
        const count = result.diagnostics.length;
        onStatus(count > 0 ? `${count} source diagnostic${count === 1 ? '' : 's'}.` : 'Code editor ready. Source was not executed.');
      } catch (error) {
        if (started === version && active()) onStatus(error instanceof Error ? `Error: ${error.message}` : String(error));
      }
    };
    const scheduleDiagnostics = () => {
      clearTimeout(schedule);
      schedule = setTimeout(() => void runDiagnostics(), DIAGNOSTICS_DELAY_MS);
    };
    const stopLanguage = () => {
      clearTimeout(schedule);
      schedule = undefined;
      client.cancel();
    };
    cleanups.push(() => clearTimeout(schedule));

    const complete = async (context: CompletionContext): Promise<CompletionResult | null> => {
      const before = context.matchBefore(/[$\p{ID_Continue}\u200c\u200d]*/u);
      const afterDot = context.state.sliceDoc(0, before?.from ?? context.pos).endsWith('.');
      if (!active() || (!context.explicit && !afterDot)) return null;
      const started = version;
      try {
        const result = await client.request({ kind: 'complete', source: textOf(context.state.doc), offset: textOffset(context.state.doc, context.pos) });
        if (started !== version || context.aborted || result.kind !== 'complete') return null;
        return {
          from: before?.from ?? context.pos,
          options: result.items.map((item) => ({ label: item.label, type: item.kind === 'method' || item.kind === 'function' ? 'method' : 'property' })),
          filter: false,
        };
      } catch {
        return null;
      }
    };

    const hover = hoverTooltip(async (hovered, position) => {
      if (!active()) return null;
      const started = version;
      try {
        const result = await client.request({ kind: 'hover', source: textOf(hovered.state.doc), offset: textOffset(hovered.state.doc, position) });
        if (started !== version || result.kind !== 'hover' || result.text === '') return null;
        return {
          pos: position,
          create: () => {
            const dom = document.createElement('div');
            dom.className = 'cm-script-hover';
            const code = document.createElement('pre');
            code.textContent = result.text.replaceAll('```', '` ` `');
            dom.append(code);
            return { dom };
          },
        };
      } catch {
        return null;
      }
    });

    const view = new EditorView({
      parent: container,
      state: EditorState.create({
        doc: initialText,
        extensions: [
          history(),
          drawSelection(),
          highlightActiveLine(),
          bracketMatching(),
          javascript({ typescript: true }),
          keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
          autocompletion({ override: [complete], activateOnTyping: true, closeOnBlur: true }),
          hover,
          themes.of(themeExtension()),
          preferences.of(preferenceExtension(initialSettings, initialText)),
          EditorView.contentAttributes.of({ 'aria-label': 'Frame source code editor', 'data-document': documentName }),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            version++;
            // Answers for the old text are dropped; the worker keeps its loaded compiler.
            client.drop();
            update.view.dispatch(setDiagnostics(update.state, []));
            onChange(textOf(update.state.doc));
            if (!composing) scheduleDiagnostics();
          }),
          EditorView.domEventHandlers({
            compositionstart: () => {
              composing = true;
              clearTimeout(schedule);
              schedule = undefined;
              client.drop();
              onComposing(true);
            },
            compositionend: () => {
              composing = false;
              onComposing(false);
              scheduleDiagnostics();
            },
          }),
        ],
      }),
    });
    cleanups.push(() => view.destroy());

    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(() => {
        const now = container.getClientRects().length > 0;
        if (now === visible) return;
        visible = now;
        if (visible) scheduleDiagnostics();
        else stopLanguage();
      });
      observer.observe(container);
      cleanups.push(() => observer.disconnect());
    }
    if (options.subscribeTheme) cleanups.push(options.subscribeTheme(() => view.dispatch({ effects: themes.reconfigure(themeExtension()) })));
    if (options.subscribePreferences)
      cleanups.push(options.subscribePreferences((settings) => view.dispatch({ effects: preferences.reconfigure(preferenceExtension(settings, textOf(view.state.doc))) })));

    scheduleDiagnostics();
    return {
      locate({ line, column }) {
        if (!active()) return;
        const text = textOf(view.state.doc);
        const range = locationRange(text, line, column);
        if (!range) return;
        const from = viewPosition(text, range.from);
        const to = viewPosition(text, range.to);
        view.dispatch({ selection: { anchor: from, head: to }, effects: EditorView.scrollIntoView(from, { y: 'center' }) });
        view.focus();
      },
      focus() {
        if (!disposed) view.focus();
      },
      dispose,
    };
  }
}
