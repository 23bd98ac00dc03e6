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

/**
 * A control that disables itself while it works ("Check TypeScript" while
 * the check runs) drops the keyboard focus to the page, where the next
 * letters would choose tools. The focus goes instead to the keyboard home of
 * the control's surroundings, the element the nearest `data-keyboard-home`
 * container names by a selector (the code editor beside "Check TypeScript"),
 * or, without one, back to the control once it is enabled again, unless
 * the user put the focus somewhere else meanwhile. Answers the remover.
 */
export function installBusyControlFocus(root: HTMLElement = document.body): () => void {
  let focused: Element | null = null;
  let parked: HTMLElement | null = null;
  const onFocusIn = (event: FocusEvent) => {
    focused = event.target instanceof Element ? event.target : null;
    parked = null;
  };
  const focusDropped = (control: Element) => {
    const active = document.activeElement;
    return active === null || active === document.body || active === control;
  };
  const observer = new MutationObserver((records) => {
    for (const { target: control } of records) {
      if (!(control instanceof HTMLElement)) continue;
      if (control.hasAttribute('disabled')) {
        if (control !== focused || !focusDropped(control)) continue;
        const container = control.closest<HTMLElement>('[data-keyboard-home]');
        const home = container?.querySelector<HTMLElement>(container.dataset.keyboardHome ?? '');
        if (home) home.focus({ preventScroll: true });
        else parked = control;
      } else if (control === parked) {
        parked = null;
        if (control.isConnected && focusDropped(control)) control.focus({ preventScroll: true });
      }
    }
  });
  observer.observe(root, { subtree: true, attributes: true, attributeFilter: ['disabled'] });
  window.addEventListener('focusin', onFocusIn, true);
  return () => {
    observer.disconnect();
    window.removeEventListener('focusin', onFocusIn, true);
  };
}
