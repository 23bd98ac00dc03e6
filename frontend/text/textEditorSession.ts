// What the on-canvas text editor's handlers share: the editor model, the
// elements (region, overlay canvas, hidden text area), the latest props, the
// caret blink, the running pointer gesture and the overlay's memory; and the
// steps they all take: publish a change, show the selection, mirror the model
// into the text area, paint, finish the session, end a gesture.
import type { Matrix, Point, Shape, TextSettings } from '../document/records';
import type { TextDirection } from '../document/richRuntime';
import {
  TextEditorModel,
  type EditorSnapshot,
  type NotedInput,
  type SelectionDirection,
  type TextEditingOperations,
  type TextFormatting,
  type TypingStyle,
} from './textEditorModel';
import { measuringContext, type Corner } from './textEditorGeometry';
import { paintEditorOverlay, type OverlayMemory } from './textEditorOverlay';

/** The operations the main component calls on the open editor. */
export interface CanvasTextEditorApi {
  selectInspectorRange(content: string, start: number, end: number, direction?: SelectionDirection): void;
  properties(patch: Partial<TextSettings>): void;
  format(patch: TypingStyle): void;
  finish(): boolean;
}

export interface CanvasTextEditorProps {
  shape: Shape;
  /** Stage units to the region's CSS pixels. */
  view: Matrix;
  width: number;
  height: number;
  initialPoint?: Point;
  creating: boolean;
  selectAll?: boolean;
  operations: TextEditingOperations;
  preview(shape: Shape): void;
  apply(shape: Shape, check: () => void): string | undefined;
  formatting?(formatting: TextFormatting): void;
  selection?(start: number, end: number, content: string): void;
  cancel(): void;
  /** A press outside the box that finished the session, handed on to the stage. */
  outside?(event: PointerEvent): void;
  /** Receives the editor's operations while it is mounted. */
  controller?: { current: CanvasTextEditorApi | null };
  /** Selector of the elements besides the editor whose presses and focus do not finish the session. */
  insideSelector?: string;
}

/** A corner drag that sets the wrap width; it keeps what it needs to put everything back. */
export interface ResizeGesture {
  kind: 'resize';
  pointerId: number;
  corner: Corner;
  original: Shape;
  json: string;
  revision: number;
  undo: EditorSnapshot[];
  redo: EditorSnapshot[];
  view: string;
  box: string;
  press: Point;
  changed: boolean;
}

/** A drag that extends the selection from its anchor. */
export interface SelectGesture {
  kind: 'select';
  pointerId: number;
  anchor: number;
}

interface ElementRef<T> {
  readonly current: T | null;
}

export interface TextEditorSession {
  readonly model: TextEditorModel;
  readonly latest: { readonly current: CanvasTextEditorProps };
  readonly region: ElementRef<HTMLDivElement>;
  readonly overlay: ElementRef<HTMLCanvasElement>;
  readonly area: ElementRef<HTMLTextAreaElement>;
  /** The caret shows while `on` (toggled by the blink) and the text area has the focus. */
  readonly blink: { on: boolean; focused: boolean };
  gesture: ResizeGesture | SelectGesture | null;
  /** The text area's content and selection noted before an input. */
  noted: NotedInput | null;
  /** The last press, to count double and triple clicks. */
  clicks: { count: number; time: number; x: number; y: number };
  readonly memory: OverlayMemory;
  /** What the component's last render showed of the model: the alert line's text and the text area's direction. */
  readonly rendered: { error: string; direction: TextDirection | '' };
  /** Renders the component again. */
  readonly rerender: () => void;
}

/** The session of a newly opened editor over the props' shape. */
export function createTextEditorSession(
  latest: { readonly current: CanvasTextEditorProps },
  elements: { region: ElementRef<HTMLDivElement>; overlay: ElementRef<HTMLCanvasElement>; area: ElementRef<HTMLTextAreaElement> },
  rerender: () => void,
): TextEditorSession {
  const session: TextEditorSession = {
    model: new TextEditorModel(latest.current.shape, {
      operations: latest.current.operations,
      context: measuringContext,
      changed: () => publish(session),
      selected: () => showSelection(session),
    }),
    latest,
    ...elements,
    blink: { on: true, focused: false },
    gesture: null,
    noted: null,
    clicks: { count: 0, time: 0, x: 0, y: 0 },
    memory: { drawn: 'all', paintedFrom: null },
    rendered: { error: '', direction: '' },
    rerender,
  };
  return session;
}

export function paint(session: TextEditorSession): void {
  const canvas = session.overlay.current;
  if (!canvas) return;
  paintEditorOverlay(session.memory, canvas, session.area.current, session.model, session.latest.current, session.blink);
}

/** Tells the main component the selection and its formatting, and shows the caret at once. */
export function showSelection(session: TextEditorSession): void {
  const { model } = session;
  const current = session.latest.current;
  current.selection?.(model.start, model.end, model.content);
  try {
    current.formatting?.(model.formatting());
  } catch {
    // Formatting of a selection the operations refuse is not shown.
  }
  session.blink.on = true;
  paint(session);
}

/** The text area's direction: that of the text. */
export const areaDirection = (model: TextEditorModel): TextDirection => model.shape.text?.direction ?? 'ltr';

/**
 * Shows a changed shape on the stage and in the editor. The overlay is
 * painted here; the component is rendered again only when what it shows of
 * the model changed (the alert line, the text area's direction), so a typed
 * character does not render it and run its effects once more.
 */
export function publish(session: TextEditorSession): void {
  const { model, rendered } = session;
  session.latest.current.preview(model.shape);
  showSelection(session);
  if (model.error !== rendered.error || areaDirection(model) !== rendered.direction) session.rerender();
}

/** Mirrors the model's content and selection into the text area. */
export function syncArea(session: TextEditorSession): void {
  const element = session.area.current;
  const { model } = session;
  if (!element) return;
  if (element.value !== model.content) element.value = model.content;
  if (element.selectionStart !== model.start || element.selectionEnd !== model.end) element.setSelectionRange(model.start, model.end, model.direction);
}

/** Applies the edited shape and ends the session; a refusal keeps it open and shows why. */
export function finish(session: TextEditorSession): boolean {
  const region = session.region;
  const ok = session.model.finish(session.latest.current.apply, () => region.current !== null && region.current.isConnected);
  if (!ok) session.rerender();
  return ok;
}

/** Ends the running gesture; a resize puts back the shape and history from before its press when `restore` is set. */
export function cancelGesture(session: TextEditorSession, restore: boolean): void {
  const { model } = session;
  const active = session.gesture;
  session.gesture = null;
  model.gesture = false;
  if (active?.kind === 'resize' && restore) {
    model.shape = active.original;
    model.undoStack = active.undo;
    model.redoStack = active.redo;
    model.revision += 1;
    publish(session);
  }
}
