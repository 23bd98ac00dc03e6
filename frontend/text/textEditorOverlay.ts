// The on-canvas text editor's overlay: the box, its corner handles (squares
// once the text wraps), the selection and the blinking caret, drawn over the
// stage in device pixels. A paint clears only the area the last one drew and
// is skipped when nothing it shows changed, so a typed character or a caret
// blink does not make the page repaint the whole stage under the overlay.
import type { Matrix } from '../document/records';
import { transformPoint } from '../stage/stageView';
import { loadedFontsState } from '../stage/renderShape';
import type { TextEditorModel } from './textEditorModel';
import { editingBoxWidth, editorPlacement, linearScale, measuringContext } from './textEditorGeometry';

const BOX_COLOR = '#1284c4';
const SELECTION_COLOR = '#1389e549';
const CARET_COLOR = '#172538';

/** A rectangle of the overlay canvas in device pixels. */
export interface PaintedArea {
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
function finishedArea(area: MarkedArea, canvas: { width: number; height: number }): PaintedArea | 'all' | null {
  if (!area.exact) return 'all';
  if (area.left > area.right) return null;
  const margin = 3;
  const left = Math.max(0, Math.floor(area.left) - margin);
  const top = Math.max(0, Math.floor(area.top) - margin);
  const right = Math.min(canvas.width, Math.ceil(area.right) + margin);
  const bottom = Math.min(canvas.height, Math.ceil(area.bottom) + margin);
  return right > left && bottom > top ? { left, top, right, bottom } : null;
}

/** What the overlay remembers between paints. */
export interface OverlayMemory {
  /** The device-pixel area the last paint drew into (null: nothing, 'all': not known). */
  drawn: PaintedArea | 'all' | null;
  /** What the last paint showed: a key answers the input, the editor's render and its effect, each asking for a paint of the same picture. */
  paintedFrom: readonly unknown[] | null;
}

/** The editor's givens a paint reads. */
export interface OverlayView {
  /** Stage units to the region's CSS pixels. */
  view: Matrix;
  width: number;
  height: number;
  creating: boolean;
}

/** Paints the overlay and moves the hidden text area to the caret, so input methods show their candidates beside it. */
export function paintEditorOverlay(
  memory: OverlayMemory,
  canvas: HTMLCanvasElement,
  textArea: HTMLTextAreaElement | null,
  model: TextEditorModel,
  given: OverlayView,
  blink: { readonly on: boolean; readonly focused: boolean },
): void {
  const { width, height } = given;
  const d = window.devicePixelRatio || 1;
  const pixelWidth = Math.max(1, Math.round(width * d));
  const pixelHeight = Math.max(1, Math.round(height * d));
  if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
    canvas.width = pixelWidth;
    canvas.height = pixelHeight;
    memory.drawn = null;
    memory.paintedFrom = null;
  }
  const context = canvas.getContext('2d');
  if (!context) return;
  const from = [model.shape, model.start, model.end, model.direction, blink.focused, blink.on, width, height, d, given.creating, loadedFontsState(measuringContext()), ...given.view];
  const before = memory.paintedFrom;
  if (before && before.length === from.length && before.every((value, index) => value === from[index])) return;
  memory.paintedFrom = from;
  context.setTransform(1, 0, 0, 1, 0, 0);
  const last = memory.drawn;
  if (last === 'all') context.clearRect(0, 0, canvas.width, canvas.height);
  else if (last) context.clearRect(last.left, last.top, last.right - last.left, last.bottom - last.top);
  memory.drawn = 'all';
  const painted = emptyArea();
  const shape = model.shape;
  const m = editorPlacement(given.view, shape);
  const scale = linearScale(m);
  context.setTransform(d * m[0], d * m[1], d * m[2], d * m[3], d * m[4], d * m[5]);
  const w = editingBoxWidth(given.creating, shape);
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
    memory.drawn = finishedArea(painted, canvas);
    return;
  }
  context.scale(sx, sy);
  try {
    const measuring = measuringContext();
    const lines = model.operations.editingTextLines(measuring, shape);
    const focus = model.operations.textCaretBox(measuring, shape, lines, model.direction === 'backward' ? model.start : model.end);
    const at = transformPoint(m, { x: focus.x * sx, y: (focus.y + focus.height) * sy });
    if (textArea && Number.isFinite(at.x) && Number.isFinite(at.y)) {
      textArea.style.left = `${Math.round(Math.min(width - 1, Math.max(0, at.x)))}px`;
      textArea.style.top = `${Math.round(Math.min(height - 1, Math.max(0, at.y)))}px`;
    }
    if (model.start !== model.end) {
      context.fillStyle = SELECTION_COLOR;
      for (const box of model.operations.textSelectionBoxes(measuring, shape, lines, model.start, model.end)) {
        context.fillRect(box.x, box.y, box.width, box.height);
        markArea(painted, context, box.x, box.y, box.width, box.height);
      }
    } else if (blink.focused && blink.on) {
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
  memory.drawn = finishedArea(painted, canvas);
}
