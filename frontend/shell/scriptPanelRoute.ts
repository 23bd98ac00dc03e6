// A page address whose fragment names a script session turns the page into
// the floating script editor of that session instead of the editor.

const scriptPanelFragment = /^#script-panel=([0-9a-f-]{36})$/;

/** The script session named by a page fragment, or null for the editor. */
export function scriptPanelSession(fragment: string): string | null {
  return scriptPanelFragment.exec(fragment)?.[1] ?? null;
}
