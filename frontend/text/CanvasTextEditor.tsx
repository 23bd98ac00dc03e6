// The on-canvas text editor: a region laid over the stage with an overlay
// canvas (box, corner handles, selection and caret) and a hidden text area
// that receives the keyboard, input methods and clipboard. The text area's
// content and selection are mirrored into the working shape through the
// editor model; pointer presses place the caret, select words and
// paragraphs, and drag the corners to set the wrap width.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { Matrix, Point, Shape, TextSettings } from '../document/records';
import { multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { hypot } from '../base/deterministicMath';
import { invertMatrix, transformPoint } from '../stage/stageView';
import { loadedFontsState } from '../stage/renderShape';
import {
  paragraphRangeAt,
  resizedTextShape,
  TextEditorModel,
  toggledWrap,
  type EditorSnapshot,
  type MeasuringContext,
  type NotedInput,
  type SelectionDirection,
  type TextEditingOperations,
  type TextFormatting,
  type TypingStyle,
} from './textEditorModel';

export const RESIZE_CAPTURE_CHANGED = 'Original text or view changed before resize capture.';
export const RESIZE_TEXT_CHANGED = 'Text changed during resizing; the resize was cancelled.';
export const RESIZE_VIEW_CHANGED = 'Text view changed; the resize was cancelled.';
export const CARET_BLINK_MS = 530;
const HANDLE_PIXELS = 7;
const BOX_COLOR = '#1284c4';

/** A rectangle of the overlay canvas in device pixels. */
interface PaintedArea {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** An area being marked while a paint draws; `exact` is false once a drawn corner was not a finite point. */
type MarkedArea = PaintedArea & { exact: boolean };

const emptyArea = (): MarkedArea => ({ left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity, exact: true });

/** Adds the rectangle `x, y, width, height` in the context's current transform to `area`. */
function markArea(area: MarkedArea, context: CanvasRenderingContext2D, x: number, y: number, width: number, height: number): void {
  const t = context.getTransform();
  for (const [px, py] of [[x, y], [x + width, y], [x, y + height], [x + width, y + height]]) {
    const cx = t.a * px + t.c * py + t.e;
    const cy = t.b * px + t.d * py + t.f;
    if (!Number.isFinite(cx) || !Number.isFinite(cy)) {
      area.exact = false;
      continue;
    }
    area.left = Math.min(area.left, cx);
    area.top = Math.min(area.top, cy);
    area.right = Math.max(area.right, cx);
    area.bottom = Math.max(area.bottom, cy);
  }
}

/**
 * The whole-pixel area to clear before the next paint: the marked area with a
 * margin for antialiased edges, 'all' when a mark was not a finite point, or
 * null when nothing was drawn.
 */
function finishedArea(area: MarkedArea, canvas: HTMLCanvasElement): PaintedArea | 'all' | null {
  if (!area.exact) return 'all';
  if (area.left > area.right) return null;
  const margin = 3;
  const left = Math.max(0, Math.floor(area.left) - margin);
  const top = Math.max(0, Math.floor(area.top) - margin);
  const right = Math.min(canvas.width, Math.ceil(area.right) + margin);
  const bottom = Math.min(canvas.height, Math.ceil(area.bottom) + margin);
  return right > left && bottom > top ? { left, top, right, bottom } : null;
}
const SELECTION_COLOR = '#1389e549';
const CARET_COLOR = '#172538';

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

export const TEXT_PROPERTIES_SELECTOR = '#dock-body-text, [data-canvas-text-properties]';

let measuringCanvas: HTMLCanvasElement | undefined;
function measuringContext(): MeasuringContext {
  measuringCanvas ??= document.createElement('canvas');
  const context = measuringCanvas.getContext('2d');
  if (!context) throw new Error('Text measuring needs a 2D canvas.');
  return context;
}

type Corner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';

interface ResizeGesture {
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

interface SelectGesture {
  kind: 'select';
  pointerId: number;
  anchor: number;
}

const linearScale = (m: Matrix) => Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2])) || 1;

export function CanvasTextEditor(props: CanvasTextEditorProps) {
  const region = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const [, setTick] = useState(0);
  const blink = useRef({ on: true, focused: false });
  const gesture = useRef<ResizeGesture | SelectGesture | null>(null);
  const noted = useRef<NotedInput | null>(null);
  const clicks = useRef({ count: 0, time: 0, x: 0, y: 0 });
  const modelRef = useRef<TextEditorModel | null>(null);
  // The device-pixel area the last paint drew into (null: nothing, 'all': not known):
  // the next paint clears only that, so a typed character or a caret blink does not
  // make the page repaint the whole stage under the overlay.
  const drawn = useRef<PaintedArea | 'all' | null>('all');
  const paintRef = useRef<() => void>(() => {});
  // What the last paint showed: a key answers the input, the editor's render
  // and its effect, each asking for a paint of the same picture.
  const paintedFrom = useRef<readonly unknown[] | null>(null);

  const showSelection = (model: TextEditorModel) => {
    const current = latest.current;
    current.selection?.(model.start, model.end, model.content);
    try {
      current.formatting?.(model.formatting());
    } catch {
      // Formatting of a selection the operations refuse is not shown.
    }
    blink.current.on = true;
    paintRef.current();
  };

  const publish = (model: TextEditorModel) => {
    latest.current.preview(model.shape);
    showSelection(model);
    setTick((tick) => tick + 1);
  };

  if (!modelRef.current) {
    modelRef.current = new TextEditorModel(props.shape, {
      operations: props.operations,
      context: measuringContext,
      changed: (model) => publish(model),
      selected: (model) => showSelection(model),
    });
  }
  const model = modelRef.current;

  /** The region point of a pointer event. */
  const regionPoint = (event: { clientX: number; clientY: number }): Point => {
    const box = region.current!.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };
  const placement = (shape: Shape = model.shape): Matrix => multiplyMatrix(latest.current.view, shapeMatrix(shape));
  const toShape = (point: Point, shape: Shape = model.shape): Point => transformPoint(invertMatrix(placement(shape)), point);
  const boxWidth = (shape: Shape = model.shape) => (latest.current.creating && shape.text!.content === '' ? Math.max(shape.width, shape.text!.size) : shape.width);

  const syncArea = () => {
    const element = area.current;
    if (!element) return;
    if (element.value !== model.content) element.value = model.content;
    if (element.selectionStart !== model.start || element.selectionEnd !== model.end) element.setSelectionRange(model.start, model.end, model.direction);
  };

  const paint = () => {
    const canvas = overlay.current;
    if (!canvas) return;
    const { width, height } = latest.current;
    const d = window.devicePixelRatio || 1;
    const pixelWidth = Math.max(1, Math.round(width * d));
    const pixelHeight = Math.max(1, Math.round(height * d));
    if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
      canvas.width = pixelWidth;
      canvas.height = pixelHeight;
      drawn.current = null;
      paintedFrom.current = null;
    }
    const context = canvas.getContext('2d');
    if (!context) return;
    const from = [model.shape, model.start, model.end, model.direction, blink.current.focused, blink.current.on, width, height, d, latest.current.creating, loadedFontsState(measuringContext()), ...latest.current.view];
    const before = paintedFrom.current;
    if (before && before.length === from.length && before.every((value, index) => value === from[index])) return;
    paintedFrom.current = from;
    context.setTransform(1, 0, 0, 1, 0, 0);
    const last = drawn.current;
    if (last === 'all') context.clearRect(0, 0, canvas.width, canvas.height);
    else if (last) context.clearRect(last.left, last.top, last.right - last.left, last.bottom - last.top);
    drawn.current = 'all';
    const painted = emptyArea();
    const shape = model.shape;
    const m = placement(shape);
    const scale = linearScale(m);
    context.setTransform(d * m[0], d * m[1], d * m[2], d * m[3], d * m[4], d * m[5]);
    const w = boxWidth(shape);
    const h = shape.height;
    context.lineWidth = 1 / scale;
    context.strokeStyle = BOX_COLOR;
    context.strokeRect(0, 0, w, h);
    const half = 3 / scale;
    // The box's outline and the handles at its corners, with their strokes.
    markArea(painted, context, -2 * half, -2 * half, w + 4 * half, h + 4 * half);
    const square = (shape.text!.wrapWidth ?? 0) > 0;
    for (const [x, y] of [
      [0, 0],
      [w, 0],
      [0, h],
      [w, h],
    ]) {
      context.beginPath();
      if (square) context.rect(x - half, y - half, 2 * half, 2 * half);
      else context.arc(x, y, half, 0, 2 * Math.PI);
      context.fillStyle = '#ffffff';
      context.fill();
      context.stroke();
    }
    const text = shape.text!;
    const sx = text.scaleX ?? 1;
    const sy = text.scaleY ?? 1;
    if (sx === 0 || sy === 0) {
      drawn.current = finishedArea(painted, canvas);
      return;
    }
    context.scale(sx, sy);
    try {
      const measuring = measuringContext();
      const lines = model.operations.editingTextLines(measuring, shape);
      // The hidden text area follows the caret, so input methods show their candidates beside it.
      const focus = model.operations.textCaretBox(measuring, shape, lines, model.direction === 'backward' ? model.start : model.end);
      const at = transformPoint(m, { x: focus.x * sx, y: (focus.y + focus.height) * sy });
      if (area.current && Number.isFinite(at.x) && Number.isFinite(at.y)) {
        area.current.style.left = `${Math.round(Math.min(width - 1, Math.max(0, at.x)))}px`;
        area.current.style.top = `${Math.round(Math.min(height - 1, Math.max(0, at.y)))}px`;
      }
      if (model.start !== model.end) {
        context.fillStyle = SELECTION_COLOR;
        for (const box of model.operations.textSelectionBoxes(measuring, shape, lines, model.start, model.end)) {
          context.fillRect(box.x, box.y, box.width, box.height);
          markArea(painted, context, box.x, box.y, box.width, box.height);
        }
      } else if (blink.current.focused && blink.current.on) {
        // Without a selection the caret is the focus.
        const caret = focus;
        context.fillStyle = CARET_COLOR;
        const caretWidth = 1 / (scale * Math.max(Math.abs(sx), 1e-9));
        context.fillRect(caret.x, caret.y, caretWidth, caret.height);
        markArea(painted, context, caret.x, caret.y, caretWidth, caret.height);
      }
    } catch {
      // A layout the operations refuse shows no caret; the error line says why.
    }
    drawn.current = finishedArea(painted, canvas);
  };
  paintRef.current = paint;

  const finish = (): boolean => {
    const ok = model.finish(latest.current.apply, () => region.current !== null && region.current.isConnected);
    if (!ok) setTick((tick) => tick + 1);
    return ok;
  };

  const cancelGesture = (restore: boolean) => {
    const active = gesture.current;
    gesture.current = null;
    model.gesture = false;
    if (active?.kind === 'resize' && restore) {
      model.shape = active.original;
      model.undoStack = active.undo;
      model.redoStack = active.redo;
      model.revision += 1;
      publish(model);
    }
  };

  useLayoutEffect(() => {
    const element = area.current!;
    const content = model.content;
    if (props.selectAll) {
      model.start = 0;
      model.end = content.length;
    } else if (props.initialPoint) {
      try {
        const measuring = measuringContext();
        const local = toShape(transformPoint(props.view, props.initialPoint));
        const text = model.shape.text!;
        const lines = model.operations.editingTextLines(measuring, model.shape);
        const offset = model.operations.textOffsetAt(measuring, model.shape, lines, { x: local.x / (text.scaleX || 1), y: local.y / (text.scaleY || 1) });
        model.start = offset;
        model.end = offset;
      } catch {
        model.start = content.length;
        model.end = content.length;
      }
    }
    element.value = content;
    element.setSelectionRange(model.start, model.end);
    element.focus({ preventScroll: true });
    blink.current.focused = document.activeElement === element;
    publish(model);
    const api: CanvasTextEditorApi = {
      selectInspectorRange(source, start, end, direction = 'none') {
        if (source !== model.content) return;
        model.select(start, end, direction);
        syncArea();
        element.focus({ preventScroll: true });
      },
      properties(patch) {
        if (model.properties(patch)) syncArea();
        element.focus({ preventScroll: true });
      },
      format(patch) {
        model.format(patch);
        syncArea();
        element.focus({ preventScroll: true });
      },
      finish,
    };
    if (props.controller) props.controller.current = api;
    const timer = window.setInterval(() => {
      blink.current.on = !blink.current.on;
      paint();
    }, CARET_BLINK_MS);
    const outsideTarget = (target: EventTarget | null) => {
      if (!(target instanceof Node)) return false;
      if (region.current?.contains(target)) return false;
      if (target instanceof Element && target.closest(latest.current.insideSelector ?? TEXT_PROPERTIES_SELECTOR)) return false;
      return true;
    };
    const onDocumentPress = (event: PointerEvent) => {
      if (!outsideTarget(event.target)) return;
      if (!finish()) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      if (outsideTarget(event.target) && !model.finished) finish();
    };
    document.addEventListener('pointerdown', onDocumentPress, true);
    document.addEventListener('focusin', onFocusIn, true);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('pointerdown', onDocumentPress, true);
      document.removeEventListener('focusin', onFocusIn, true);
      if (props.controller && props.controller.current === api) props.controller.current = null;
    };
  }, []);

  useEffect(() => paint());

  const readArea = (): { start: number; end: number; direction: SelectionDirection } => {
    const element = area.current!;
    return { start: element.selectionStart, end: element.selectionEnd, direction: (element.selectionDirection as SelectionDirection) ?? 'none' };
  };

  const onBeforeInput = () => {
    const { start, end } = readArea();
    noted.current = { shape: model.shape, revision: model.revision, start, end };
  };

  const onInput = (event: Event) => {
    const element = area.current!;
    const before = noted.current ?? { shape: model.shape, revision: model.revision, start: model.start, end: model.end };
    noted.current = null;
    const { start, end, direction } = readArea();
    const ok = model.input(before, element.value, start, end, direction, (event as InputEvent).inputType || undefined);
    if (!ok) {
      element.value = model.content;
      element.setSelectionRange(model.start, model.end, model.direction);
    }
  };

  const onSelect = () => {
    if (model.composing || !area.current) return;
    const { start, end, direction } = readArea();
    model.select(start, end, direction);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (model.composing || event.isComposing) return;
    const primary = event.ctrlKey || event.metaKey;
    const key = event.key;
    if (key === 'Escape' && gesture.current) {
      event.preventDefault();
      cancelGesture(true);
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
      finish();
      return;
    }
    const lower = key.toLowerCase();
    if (primary && (lower === 'b' || lower === 'i')) {
      event.preventDefault();
      model.toggle(lower === 'b' ? 'bold' : 'italic');
      syncArea();
      return;
    }
    if (primary && (lower === 'z' || lower === 'y')) {
      event.preventDefault();
      model.step(lower === 'y' || event.shiftKey);
      syncArea();
      return;
    }
    const moveCaret = (move: () => void) => {
      event.preventDefault();
      try {
        move();
      } catch (failure) {
        model.fail(failure);
      }
      syncArea();
    };
    if (!primary && (key === 'ArrowUp' || key === 'ArrowDown')) {
      moveCaret(() => model.moveVertically(key === 'ArrowDown', event.shiftKey));
      return;
    }
    if (!primary && (key === 'Home' || key === 'End')) {
      moveCaret(() => model.moveToLineEdge(key === 'End', event.shiftKey));
      return;
    }
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      model.typing = {};
      model.rememberedX = undefined;
    }
  };

  const onKeyUp = (event: KeyboardEvent) => {
    event.stopPropagation();
    onSelect();
  };

  const cornerAt = (local: Point, radius: number): Corner | undefined => {
    const w = boxWidth();
    const h = model.shape.height;
    const corners: [Corner, number, number][] = [
      ['top-left', 0, 0],
      ['top-right', w, 0],
      ['bottom-left', 0, h],
      ['bottom-right', w, h],
    ];
    for (const [name, x, y] of corners) if (hypot(local.x - x, local.y - y) <= radius) return name;
    return undefined;
  };

  const offsetAt = (local: Point): number => {
    const text = model.shape.text!;
    const measuring = measuringContext();
    const lines = model.operations.editingTextLines(measuring, model.shape);
    return model.operations.textOffsetAt(measuring, model.shape, lines, { x: local.x / (text.scaleX || 1), y: local.y / (text.scaleY || 1) });
  };

  const onPointerDown = (event: PointerEvent) => {
    if (!event.isPrimary || event.button !== 0 || event.pointerType === 'touch' || gesture.current) return;
    const point = regionPoint(event);
    const local = toShape(point);
    const radius = HANDLE_PIXELS / linearScale(placement());
    const w = boxWidth();
    const h = model.shape.height;
    const outside = local.x < -radius || local.y < -radius || local.x > w + radius || local.y > h + radius;
    // The text area keeps the focus, so a composition in progress goes on.
    event.preventDefault();
    if (outside) {
      event.stopPropagation();
      if (finish()) latest.current.outside?.(event);
      return;
    }
    if (model.composing) return;
    const now = event.timeStamp;
    const repeat = now - clicks.current.time < 500 && hypot(point.x - clicks.current.x, point.y - clicks.current.y) < 5;
    clicks.current = { count: repeat ? clicks.current.count + 1 : 1, time: now, x: point.x, y: point.y };
    const count = clicks.current.count;
    area.current!.focus({ preventScroll: true });
    const corner = cornerAt(local, radius);
    try {
      if (corner && count === 2) {
        model.reshape(toggledWrap(model.shape));
        syncArea();
        return;
      }
      if (corner) {
        const view = JSON.stringify(latest.current.view);
        const box = JSON.stringify(region.current!.getBoundingClientRect());
        const original = model.shape;
        const json = JSON.stringify(original);
        const revision = model.revision;
        const undo = [...model.undoStack];
        const redo = [...model.redoStack];
        model.undoStack.push(model.snapshot());
        if (
          model.shape !== original ||
          JSON.stringify(model.shape) !== json ||
          model.revision !== revision ||
          JSON.stringify(latest.current.view) !== view ||
          JSON.stringify(region.current!.getBoundingClientRect()) !== box
        ) {
          model.undoStack = undo;
          model.fail(new Error(RESIZE_CAPTURE_CHANGED));
          return;
        }
        gesture.current = { kind: 'resize', pointerId: event.pointerId, corner, original, json, revision, undo, redo, view, box, press: local, changed: false };
        model.gesture = true;
        region.current!.setPointerCapture?.(event.pointerId);
        return;
      }
      const offset = offsetAt(local);
      if (count === 2 || count >= 3) {
        const range = count === 2 ? model.operations.wordRangeAt(model.content, offset) : paragraphRangeAt(model.content, offset);
        model.select(range.start, range.end, 'forward');
        syncArea();
        return;
      }
      if (event.shiftKey) model.moveFocus(offset, true);
      else model.select(offset, offset, 'none');
      syncArea();
      gesture.current = { kind: 'select', pointerId: event.pointerId, anchor: event.shiftKey ? (model.direction === 'backward' ? model.end : model.start) : offset };
      model.gesture = true;
      region.current!.setPointerCapture?.(event.pointerId);
    } catch (failure) {
      model.fail(failure);
    }
  };

  const onPointerMove = (event: PointerEvent) => {
    const active = gesture.current;
    if (!active || active.pointerId !== event.pointerId) return;
    try {
      if (active.kind === 'select') {
        const offset = offsetAt(toShape(regionPoint(event)));
        if (offset < active.anchor) model.select(offset, active.anchor, 'backward');
        else model.select(active.anchor, offset, offset === active.anchor ? 'none' : 'forward');
        syncArea();
        return;
      }
      if (model.revision !== active.revision) {
        cancelGesture(false);
        model.fail(new Error(RESIZE_TEXT_CHANGED));
        return;
      }
      if (JSON.stringify(latest.current.view) !== active.view || JSON.stringify(region.current!.getBoundingClientRect()) !== active.box) {
        cancelGesture(true);
        model.fail(new Error(RESIZE_VIEW_CHANGED));
        return;
      }
      const local = toShape(regionPoint(event), active.original);
      const d = local.x - active.press.x;
      const corner = active.corner.endsWith('left') ? 'left' : 'right';
      const next = Math.abs(d) < 1e-7 ? active.original : resizedTextShape(active.original, corner, d);
      const fitted = next === active.original ? next : model.operations.fitTextBox(measuringContext(), next);
      model.shape = fitted;
      model.revision += 1;
      active.revision = model.revision;
      active.changed = fitted !== active.original;
      publish(model);
    } catch (failure) {
      model.fail(failure);
    }
  };

  const onPointerUp = (event: PointerEvent) => {
    const active = gesture.current;
    if (!active || active.pointerId !== event.pointerId) return;
    gesture.current = null;
    model.gesture = false;
    if (active.kind === 'resize') {
      if (JSON.stringify(model.shape) === active.json) {
        // No net change: the pushed snapshot is dropped.
        model.undoStack = active.undo;
        model.shape = active.original;
      } else {
        model.redoStack = [];
        model.restartGrouping();
      }
    }
  };

  const onPointerCancel = (event: PointerEvent) => {
    const active = gesture.current;
    if (!active || active.pointerId !== event.pointerId) return;
    if (active.kind === 'resize') {
      const further = model.revision !== active.revision;
      cancelGesture(!further);
    } else {
      gesture.current = null;
      model.gesture = false;
    }
  };

  const direction = model.shape.text?.direction ?? 'ltr';
  return (
    <div
      ref={region}
      class="text-editing"
      role="region"
      aria-label="On-canvas text editing"
      style={{ position: 'absolute', inset: 0, cursor: 'text', touchAction: 'none' }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
    >
      <canvas ref={overlay} style={{ position: 'absolute', left: 0, top: 0, width: '100%', height: '100%', pointerEvents: 'none' }} />
      <textarea
        ref={area}
        aria-label="Edit text on canvas"
        spellcheck={false}
        dir={direction}
        // Unwrapped, the page lays the text out in lines at its line feeds only, not one line per character of the 1-pixel box.
        wrap="off"
        style={{ position: 'absolute', left: 0, top: 0, width: '1px', height: '1px', opacity: 0, pointerEvents: 'none', resize: 'none', border: 0, padding: 0 }}
        onBeforeInput={onBeforeInput}
        onInput={onInput}
        onSelect={onSelect}
        onKeyDown={onKeyDown}
        onKeyUp={onKeyUp}
        onPointerUp={onSelect}
        onCompositionStart={() => {
          model.composing = true;
        }}
        onCompositionEnd={() => {
          model.composing = false;
          onSelect();
        }}
        onFocus={() => {
          blink.current.focused = true;
          paint();
        }}
        onBlur={(event) => {
          blink.current.focused = false;
          paint();
          const next = (event as FocusEvent).relatedTarget;
          if (next instanceof Element && !region.current?.contains(next) && !next.closest(latest.current.insideSelector ?? TEXT_PROPERTIES_SELECTOR) && !model.finished) finish();
        }}
      />
      {model.error !== '' && (
        <p role="alert" class="text-editing-alert" style={{ position: 'absolute', left: '10px', bottom: '10px', maxWidth: '80%', margin: 0, padding: '4px 8px', color: '#ffd5d5', background: '#482b30' }}>
          {model.error}
        </p>
      )}
    </div>
  );
}
