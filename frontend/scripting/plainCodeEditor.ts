// The plain code editor of project TypeScript files and read-only project
// data: syntax colouring, find and replace, the editor's theme and
// preferences, but no language service. Each edit hands back the whole text
// with the file's own line endings and byte-order mark.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { javascript } from '@codemirror/lang-javascript';
import { bracketMatching } from '@codemirror/language';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState } from '@codemirror/state';
import { drawSelection, EditorView, highlightActiveLine, keymap } from '@codemirror/view';
import { initialSettings, preferenceExtension, themeExtension, type SourceCodeEditorOptions } from './sourceCodeEditor';

export interface PlainCodeEditor {
  focus(): void;
  dispose(): void;
}

export interface PlainCodeEditorOptions extends SourceCodeEditorOptions {
  /** The file's path: the editor's accessible name. */
  path: string;
  /** JSON data, shown read-only. */
  readOnly?: boolean;
}

let documentCounter = 0;
const BOM = '\uFEFF';

export function createPlainCodeEditor(container: HTMLElement, text: string, onChange: (text: string) => void, options: PlainCodeEditorOptions): PlainCodeEditor {
  const bom = text.startsWith(BOM) ? BOM : '';
  const body = text.slice(bom.length);
  const eol = body.includes('\r\n') ? '\r\n' : '\n';
  const themes = new Compartment();
  const preferences = new Compartment();
  const authority = crypto.randomUUID?.() ?? `plain-${++documentCounter}`;
  const view = new EditorView({
    parent: container,
    state: EditorState.create({
      doc: body,
      extensions: [
        history(),
        drawSelection(),
        highlightActiveLine(),
        bracketMatching(),
        highlightSelectionMatches(),
        options.readOnly ? [EditorState.readOnly.of(true), EditorView.editable.of(false)] : javascript({ typescript: true }),
        keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
        themes.of(themeExtension()),
        preferences.of(preferenceExtension(initialSettings, body)),
        EditorView.contentAttributes.of({ 'aria-label': options.path, 'data-document': `inmemory://${authority}/${options.path}` }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange(bom + update.state.doc.sliceString(0, update.state.doc.length, eol));
        }),
      ],
    }),
  });
  const cleanups: (() => void)[] = [() => view.destroy()];
  if (options.subscribeTheme) cleanups.push(options.subscribeTheme(() => view.dispatch({ effects: themes.reconfigure(themeExtension()) })));
  if (options.subscribePreferences)
    cleanups.push(options.subscribePreferences((settings) => view.dispatch({ effects: preferences.reconfigure(preferenceExtension(settings, view.state.doc.toString())) })));
  let disposed = false;
  return {
    focus: () => !disposed && view.focus(),
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const cleanup of cleanups.reverse()) cleanup();
    },
  };
}
