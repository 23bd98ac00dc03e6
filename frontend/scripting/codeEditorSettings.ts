// What the rest of the editor knows of the code-editor component: its name, as
// loading and failure texts show it, and the preferences it follows.

export const CODE_EDITOR_NAME = 'CodeMirror';

/** The code-editor preferences: indentation, font size, word wrap and line numbers. */
export interface CodeEditorSettings {
  indentation: 'spaces' | 'tabs';
  indentSize: number;
  detectIndentation: boolean;
  fontSize: number;
  wordWrap: boolean;
  lineNumbers: boolean;
}
