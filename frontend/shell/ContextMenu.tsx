// Context menus of the stage, the timeline, layer rows, layer folders and
// library bitmaps. Their items are commands of the command table.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { commandEnabled, commandLabel, commandShown, commandTooltip, contextMenuEntries, editorCommand, runCommand, type ContextKind } from './commands';
import { restoreEditorFocus } from './dialogs';
import { editorBusy, reportError, stageGesture, working, type ContextMenuItem, type ShellState } from './shellState';
import { contextMenuExclusion } from './editorMode';

/** Where a context menu opened from the keyboard appears over element. */
export function keyboardMenuPoint(rect: { left: number; top: number; width: number; height: number }): { x: number; y: number } {
  return { x: rect.left + Math.min(rect.width / 2, 120), y: rect.top + Math.min(rect.height / 2, 40) };
}

/** Keeps a menu of width × height at (x, y) inside the window with a 4-pixel margin. */
export function placeInsideWindow(x: number, y: number, width: number, height: number, windowWidth: number, windowHeight: number) {
  return {
    x: Math.max(4, Math.min(x, windowWidth - width - 4)),
    y: Math.max(4, Math.min(y, windowHeight - height - 4)),
  };
}

export interface ContextMenuEvent {
  target: EventTarget | null;
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

/** Opens the context menu of a kind at the event's point (or at the keyboard point it carries). */
export function openEditorContextMenu(shell: ShellState, event: ContextMenuEvent, kind: ContextKind, returnElement: HTMLElement | null = null): void {
  const target = event.target instanceof Element ? event.target : null;
  if (target?.closest('input, textarea, select')) return;
  event.preventDefault();
  if (working(shell) || stageGesture(shell) || shell.mode.excludes(contextMenuExclusion).value) return;
  const store = shell.current.value;
  if (kind === 'canvas' && store.state.liveMotionView.value) {
    reportError(shell, 'Live sampled artwork is read-only.');
    return;
  }
  shell.openMenu.value = null;
  const fallback = kind === 'canvas' ? document.getElementById('drawing-stage') : document.querySelector<HTMLElement>('.timeline-canvas');
  const context = { shell, origin: returnElement ?? fallback };
  const shownEntries = contextMenuEntries[kind].filter((entry) => commandShown(editorCommand(entry.command), context));
  const items: ContextMenuItem[] = shownEntries.map((entry) => {
    const command = editorCommand(entry.command);
    return {
      label: entry.label ?? commandLabel(command, context),
      disabled: !commandEnabled(command, context),
      title: commandTooltip(command, context),
      run: () => void runCommand(command, context),
    };
  });
  shell.contextMenu.value = {
    x: event.clientX,
    y: event.clientY,
    items,
    store,
    historyRevision: store.state.historyRevision.value,
    returnFocus: returnElement ?? fallback,
  };
}

/** Opens the menu of the nearest `data-context` element around target from the keyboard; answers whether one was found. */
export function openKeyboardContextMenu(shell: ShellState, target: Element | null): boolean {
  const element = target?.closest<HTMLElement>('[data-context]');
  if (!element) return false;
  const point = keyboardMenuPoint(element.getBoundingClientRect());
  openEditorContextMenu(shell, { target: element, clientX: point.x, clientY: point.y, preventDefault() {} }, element.dataset.context as ContextKind, element);
  return true;
}

export function closeContextMenu(shell: ShellState, returnFocus = true): void {
  const menu = shell.contextMenu.value;
  if (!menu) return;
  shell.contextMenu.value = null;
  if (returnFocus) restoreEditorFocus(shell, menu.returnFocus);
}

export function ContextMenu({ shell }: { shell: ShellState }) {
  const menu = shell.contextMenu.value;
  const ref = useRef<HTMLDivElement>(null);

  // The menu closes by itself when the document or its history moves on, or work starts; a symbol
  // edited in place is a place to work in, where the stage and the Library open their menus too.
  const store = shell.current.value;
  const moved =
    menu !== null &&
    (menu.store !== store ||
      menu.historyRevision !== store.state.historyRevision.value ||
      working(shell) ||
      shell.mode.timelinePlaying.value ||
      editorBusy(shell, { allowSymbolScope: true }));
  useEffect(() => {
    if (moved) closeContextMenu(shell);
  }, [moved]);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!menu || !element) return;
    const placed = placeInsideWindow(menu.x, menu.y, element.offsetWidth, element.offsetHeight, window.innerWidth, window.innerHeight);
    element.style.left = `${placed.x}px`;
    element.style.top = `${placed.y}px`;
    const first = element.querySelector<HTMLButtonElement>('button:enabled');
    (first ?? element).focus({ preventScroll: true });
  }, [menu]);

  useEffect(() => {
    if (!menu) return;
    const onPointer = (event: PointerEvent) => {
      if (!ref.current?.contains(event.target as Node)) closeContextMenu(shell, false);
    };
    const onResize = () => closeContextMenu(shell, false);
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('resize', onResize);
    window.addEventListener('blur', onResize);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('blur', onResize);
    };
  }, [menu]);

  if (!menu) return null;
  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    const element = ref.current!;
    const enabled = [...element.querySelectorAll<HTMLButtonElement>('button:enabled')];
    const at = enabled.indexOf(document.activeElement as HTMLButtonElement);
    switch (event.key) {
      case 'Escape':
        event.preventDefault();
        closeContextMenu(shell);
        return;
      case 'Tab':
        event.preventDefault();
        closeContextMenu(shell);
        return;
      case 'ArrowDown':
      case 'ArrowUp': {
        event.preventDefault();
        if (enabled.length === 0) return;
        const step = event.key === 'ArrowDown' ? 1 : -1;
        const from = at === -1 ? (step === 1 ? -1 : 0) : at;
        enabled[(from + step + enabled.length) % enabled.length].focus();
        return;
      }
      case 'Home':
      case 'End':
        event.preventDefault();
        enabled[event.key === 'Home' ? 0 : enabled.length - 1]?.focus();
        return;
    }
  };
  return (
    <div
      ref={ref}
      class="context-menu"
      role="menu"
      aria-label="Editing actions"
      tabIndex={-1}
      style={{ left: `${menu.x}px`, top: `${menu.y}px` }}
      onKeyDown={(event) => onKeyDown(event as unknown as KeyboardEvent)}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menu.items.map((item, index) => (
        <button
          key={index}
          type="button"
          role="menuitem"
          tabIndex={-1}
          disabled={item.disabled}
          title={item.title}
          onClick={() => {
            closeContextMenu(shell);
            item.run();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
