// The input of the on-canvas text editor's hidden text area: its content and
// selection changes go into the editor model, and beyond what the text area
// does itself: Escape ends a gesture or finishes (Shift+Escape
// cancels the session), Tab and Ctrl+Enter finish, Ctrl+B and Ctrl+I toggle
// bold and italic, Ctrl+Z and Ctrl+Y (Ctrl+Shift+Z) step the history, and
// Up, Down, Home and End move the caret over the editor's own line layout.
// Keys never reach the stage's shortcuts while the editor is open.
import type { SelectionDirection } from './textEditorModel';
import { cancelGesture, finish, syncArea, type TextEditorSession } from './textEditorSession';

function readArea(element: HTMLTextAreaElement): { start: number; end: number; direction: SelectionDirection } {
  return { start: element.selectionStart, end: element.selectionEnd, direction: (element.selectionDirection as SelectionDirection) ?? 'none' };
}

/** Notes the content and selection an input starts from. */
export function beforeInput(session: TextEditorSession): void {
  const { model } = session;
  const { start, end } = readArea(session.area.current!);
  session.noted = { shape: model.shape, revision: model.revision, start, end };
}

/** Takes the text area's new content into the model; a refused input puts the text area back. */
export function input(session: TextEditorSession, event: Event): void {
  const { model } = session;
  const element = session.area.current!;
  const before = session.noted ?? { shape: model.shape, revision: model.revision, start: model.start, end: model.end };
  session.noted = null;
  const { start, end, direction } = readArea(element);
  const ok = model.input(before, element.value, start, end, direction, (event as InputEvent).inputType || undefined);
  if (!ok) {
    element.value = model.content;
    element.setSelectionRange(model.start, model.end, model.direction);
  }
}

/** Takes the text area's selection into the model, except during a composition. */
export function selectionChanged(session: TextEditorSession): void {
  const { model } = session;
  if (model.composing || !session.area.current) return;
  const { start, end, direction } = readArea(session.area.current);
  model.select(start, end, direction);
}

function moveCaret(session: TextEditorSession, event: KeyboardEvent, move: () => void): void {
  event.preventDefault();
  try {
    move();
  } catch (failure) {
    session.model.fail(failure);
  }
  syncArea(session);
}

export function keyDown(session: TextEditorSession, event: KeyboardEvent): void {
  const { model, latest } = session;
  event.stopPropagation();
  if (model.composing || event.isComposing) return;
  const primary = event.ctrlKey || event.metaKey;
  const key = event.key;
  if (key === 'Escape' && session.gesture) {
    event.preventDefault();
    cancelGesture(session, true);
    if (event.shiftKey) latest.current.cancel();
    return;
  }
  if (key === 'Escape' && event.shiftKey) {
    event.preventDefault();
    latest.current.cancel();
    return;
  }
  if (key === 'Escape' || key === 'Tab' || (primary && key === 'Enter')) {
    event.preventDefault();
    finish(session);
    return;
  }
  const lower = key.toLowerCase();
  if (primary && (lower === 'b' || lower === 'i')) {
    event.preventDefault();
    model.toggle(lower === 'b' ? 'bold' : 'italic');
    syncArea(session);
    return;
  }
  if (primary && (lower === 'z' || lower === 'y')) {
    event.preventDefault();
    model.step(lower === 'y' || event.shiftKey);
    syncArea(session);
    return;
  }
  if (!primary && (key === 'ArrowUp' || key === 'ArrowDown')) {
    moveCaret(session, event, () => model.moveVertically(key === 'ArrowDown', event.shiftKey));
    return;
  }
  if (!primary && (key === 'Home' || key === 'End')) {
    moveCaret(session, event, () => model.moveToLineEdge(key === 'End', event.shiftKey));
    return;
  }
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    model.typing = {};
    model.rememberedX = undefined;
  }
}
