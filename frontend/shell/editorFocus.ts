// Where the keyboard goes after the editor's chrome was used: the shortcut
// handler and the clipboard events leave keys to fields that take typed
// text, so a control that does not (a drop-down chosen with the pointer, a
// menu item that ran) hands the focus back to the stage, where the tool keys
// and the clipboard keys act again.
import { focusHeldElsewhere, nextUpdateTick } from './dialogs';
import type { ShellState } from './shellState';

/** Input types that take no typed text: keys pressed on them belong to the editor. */
const KEYLESS_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

/**
 * Whether keys typed at the element are text for it: a text field, a text
 * area, a drop-down, an editable element or a text box (or inside one).
 */
export function isTextEntry(element: Pick<Element, 'tagName' | 'closest'> | null): boolean {
  if (!element) return false;
  if (element.tagName === 'INPUT') return !KEYLESS_INPUTS.has((element as HTMLInputElement).type);
  return element.closest('textarea, select, [contenteditable=""], [contenteditable="true"], [role="textbox"]') !== null;
}

/**
 * After one update tick, focuses the stage when nothing took the focus (it
 * is on the page's body or still on the given control) and no dialog or
 * screen holds the keyboard.
 */
export function returnFocusToStage(shell: ShellState, control?: Element | null): void {
  void nextUpdateTick().then(() => {
    if (focusHeldElsewhere(shell)) return;
    const active = document.activeElement;
    if (active !== null && active !== document.body && active !== control) return;
    document.getElementById('drawing-stage')?.focus({ preventScroll: true });
  });
}

/**
 * A drop-down of the editor's panels chosen with the pointer gives the focus
 * back to the stage once the choice is made; one chosen from the keyboard
 * keeps it, so that the arrow keys can go on through its options. Drop-downs
 * in dialogs, the script editor and the symbol workspace keep their focus.
 * Answers the remover.
 */
export function installDropDownFocusReturn(shell: ShellState): () => void {
  let pressed: EventTarget | null = null;
  const onPointerDown = (event: PointerEvent) => {
    pressed = event.target;
  };
  const onKeyDown = () => {
    pressed = null;
  };
  const onChange = (event: Event) => {
    const select = event.target;
    if (!(select instanceof HTMLSelectElement) || pressed !== select) return;
    if (select.closest('dialog, .script-panel, .floating-script-panel, .symbol-workspace')) return;
    returnFocusToStage(shell, select);
  };
  window.addEventListener('pointerdown', onPointerDown, true);
  window.addEventListener('keydown', onKeyDown, true);
  document.addEventListener('change', onChange, true);
  return () => {
    window.removeEventListener('pointerdown', onPointerDown, true);
    window.removeEventListener('keydown', onKeyDown, true);
    document.removeEventListener('change', onChange, true);
  };
}
