// Shared behaviour of the editor's dialogs: modal `dialog` elements opened
// in the paint that first shows them, a chosen control focused after the
// next update, Tab kept inside,
// keys kept away from the editor's shortcuts, Escape closing through the
// close path, and the focus given back to whatever opened them.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ShellState } from './shellState';

/** Waits for the UI framework to apply the pending update. */
export function nextUpdateTick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export type DialogFocusTarget = string | { selector: string; scroll: boolean };

/**
 * Opens dialog modally at once, so that it and its backdrop are painted in
 * the same frame as the update that made it, and after one update tick
 * focuses the first element matching the target: by then whatever opened the
 * dialog (a menu closing, a button) has settled its own focus, and the
 * controls the dialog renders in its first update are there. The returned
 * detach closes it if it is open.
 */
export function showModalDialog(dialog: HTMLDialogElement, target: DialogFocusTarget = 'header button'): () => void {
  let attached = true;
  const { selector, scroll } = typeof target === 'string' ? { selector: target, scroll: false } : target;
  if (dialog.isConnected && !dialog.open) dialog.showModal();
  void nextUpdateTick().then(() => {
    if (!attached || !dialog.isConnected) return;
    if (!dialog.open) dialog.showModal();
    dialog.querySelector<HTMLElement>(selector)?.focus({ preventScroll: !scroll });
  });
  return () => {
    attached = false;
    if (dialog.open) dialog.close();
  };
}

function isEnabled(element: Element): boolean {
  return !(element as HTMLButtonElement).disabled && element.closest('[inert]') === null;
}

/** Focuses the first enabled footer button, else the header button, unless the focus is already on an enabled control inside. */
export function focusDialogDefault(dialog: HTMLDialogElement): void {
  void nextUpdateTick().then(() => {
    if (!dialog.open || !dialog.isConnected) return;
    const active = document.activeElement;
    if (active && active !== dialog && dialog.contains(active) && isEnabled(active)) return;
    const footerButton = [...dialog.querySelectorAll<HTMLButtonElement>('footer button')].find(isEnabled);
    (footerButton ?? dialog.querySelector<HTMLElement>('header button, .dialog-close'))?.focus({ preventScroll: true });
  });
}

const focusableSelector = 'button, input, select, textarea, summary, a[href], [tabindex]';

/** The controls Tab may reach inside a dialog, in document order. */
export function dialogFocusables(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => isEnabled(element) && element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

/** Key-down handler of every dialog: nothing reaches the editor, and Tab cycles inside. */
export function trapDialogFocus(event: KeyboardEvent): void {
  event.stopPropagation();
  if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) return;
  const dialog = event.currentTarget as HTMLElement;
  const focusables = dialogFocusables(dialog);
  const active = document.activeElement;
  const first = focusables[0];
  const last = focusables[focusables.length - 1];
  const outside = !active || active === dialog || !dialog.contains(active);
  if (focusables.length === 0 || outside || (!event.shiftKey && active === last) || (event.shiftKey && active === first)) {
    event.preventDefault();
    (event.shiftKey ? last : first)?.focus();
  }
}

/** Something other than the editor itself holds the keyboard. */
export function focusHeldElsewhere(shell: ShellState): boolean {
  return (
    shell.dialog.value !== null ||
    shell.desktopScreen.value !== null ||
    shell.mode.session('testMovie').value ||
    shell.workspacesOpen.value ||
    shell.shortcutsOpen.value
  );
}

/** After one update tick gives the focus back to element, or to the stage when it cannot take it. */
export function restoreEditorFocus(shell: ShellState, element: HTMLElement | null): void {
  void nextUpdateTick().then(() => {
    if (focusHeldElsewhere(shell)) return;
    const usable =
      element !== null &&
      element.isConnected &&
      element !== document.body &&
      element.closest('[inert]') === null &&
      !(element as HTMLButtonElement).disabled;
    (usable ? element : document.getElementById('drawing-stage'))?.focus({ preventScroll: true });
  });
}

let dialogTitleCounter = 0;

export interface DialogProps {
  /** The dialog's own class beside "dialog". */
  kind?: string;
  title: string;
  /** The close button's label (default "Close " + title). */
  closeLabel?: string;
  /** The control focused on opening. */
  focus?: DialogFocusTarget;
  onClose: () => void;
  /** While true, Escape and the close button do nothing. */
  refuseClose?: boolean;
  footer?: ComponentChildren;
  children?: ComponentChildren;
  dialogRef?: { current: HTMLDialogElement | null };
}

/** A modal editor dialog with a header (title and "×"), its body and an optional footer. */
export function Dialog({ kind, title, closeLabel, focus, onClose, refuseClose = false, footer, children, dialogRef }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const titleId = useRef(`dialog-title-${++dialogTitleCounter}`).current;
  const close = useRef(onClose);
  close.current = onClose;
  const refusing = useRef(refuseClose);
  refusing.current = refuseClose;
  // A layout effect runs before the browser paints the new dialog: it opens in that same paint.
  useLayoutEffect(() => {
    if (dialogRef) dialogRef.current = ref.current;
    return showModalDialog(ref.current!, focus);
  }, []);
  const requestClose = () => {
    if (!refusing.current) close.current();
  };
  return (
    <dialog
      ref={ref}
      class={kind ? `dialog ${kind}` : 'dialog'}
      aria-labelledby={titleId}
      onKeyDown={(event) => trapDialogFocus(event as unknown as KeyboardEvent)}
      onCancel={(event) => {
        event.preventDefault();
        requestClose();
      }}
    >
      <header>
        <h2 id={titleId}>{title}</h2>
        <button type="button" class="dialog-close" aria-label={closeLabel ?? `Close ${title}`} disabled={refuseClose} onClick={requestClose}>
          ×
        </button>
      </header>
      <div class="dialog-body">{children}</div>
      {footer && <footer>{footer}</footer>}
    </dialog>
  );
}

/** One feedback line: an error as an alert, otherwise a status. */
export function Feedback({ error, status }: { error?: string | null; status?: string | null }) {
  if (error) return <p class="feedback error" role="alert">{error}</p>;
  return <p class="feedback" role="status">{status ?? ''}</p>;
}
