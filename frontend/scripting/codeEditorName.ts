/** The name of the code-editor component, as loading and failure texts show it. */
export const CODE_EDITOR_NAME = 'CodeMirror';
