// The symbol artwork canvas and its view: the canvas's size (following its
// region while it fills it), the stage view kept per editor or shared with
// the workspace, client points mapped through that view to canvas pixels and
// definition coordinates, and what the wheel, a pan drag, a pinch and the
// zoom list do to it within the user's canvas zoom range.
import { signal, type Signal } from '@preact/signals';
import type { Matrix, Point } from '../document/records';
import { applyInverseMatrix, IDENTITY } from '../geometry/shapeMatrix';
import { documentPointAt } from '../motion/sampledStageView';
import { viewMatrix } from '../symbols/symbolArtworkPainter';
import { canvasStageView, editorZoomRange, fitView, initialEditorView, wheelZoomView, zoomViewAt, type SymbolEditorView } from '../symbols/symbolEditorView';
import { clientToCanvas } from '../tools/stageNavigation';
import { defaultEditorPreferences } from './editorPreferences';
import type { SymbolArtworkEditorProps } from './symbolArtworkProps';

type View = SymbolEditorView;

export const CANVAS_WIDTH = 540;
export const CANVAS_HEIGHT = 330;
/** The canvas's border width: the text editor's region covers the border box. */
export const CANVAS_BORDER = 1;

/** A pan drag: where it started on screen and the view then. */
export interface PanStart {
  screen: Point;
  view: View;
}

export class SymbolArtworkViewport {
  readonly canvas: { current: HTMLCanvasElement | null } = { current: null };
  readonly surface: { current: HTMLDivElement | null } = { current: null };
  readonly canvasSize = signal({ width: CANVAS_WIDTH, height: CANVAS_HEIGHT });
  /** The view when the workspace shares none. */
  readonly ownView: Signal<View>;

  constructor(private readonly props: () => SymbolArtworkEditorProps) {
    const { context, viewport, stageCamera } = props();
    const surroundings = this.surroundings;
    this.ownView = signal(
      viewport?.peek() ?? initialEditorView(this.canvasSize.peek(), surroundings && context ? { stage: surroundings, matrix: context.matrix, camera: stageCamera } : null, this.range),
    );
  }

  get navigation() {
    return this.props().navigation ?? defaultEditorPreferences;
  }

  get range() {
    return editorZoomRange(this.navigation);
  }

  /** The edit shows its instance's surrounding stage. */
  get inPlace(): boolean {
    const props = this.props();
    return props.inPlace ?? props.context !== undefined;
  }

  /** Embedded in an in-place edit, the canvas fills its region so the stage around the instance can show where it was. */
  get fills(): boolean {
    const props = this.props();
    return props.embedded && props.stageCamera !== undefined;
  }

  get surroundings(): { width: number; height: number } | null {
    const context = this.props().context;
    return this.inPlace && context ? { width: context.width, height: context.height } : null;
  }

  get view(): View {
    return this.props().viewport?.value ?? this.ownView.value;
  }

  /** Definition space to stage space. */
  get base(): Matrix {
    return this.props().context?.matrix ?? (IDENTITY as Matrix);
  }

  /** Definition units to canvas pixels. */
  matrix(): Matrix {
    return viewMatrix(this.view, this.base);
  }

  readonly setView = (next: View | ((old: View) => View)): void => {
    const resolve = (old: View) => (typeof next === 'function' ? next(old) : next);
    const viewport = this.props().viewport;
    if (viewport) viewport.value = resolve(viewport.peek() ?? this.view);
    else this.ownView.value = resolve(this.ownView.peek());
  };

  /** Follows the region's size while the canvas fills it; answers the clean-up. */
  observeSurface(): (() => void) | undefined {
    const element = this.surface.current;
    if (!this.fills || !element || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => {
      const width = Math.max(1, Math.floor(element.clientWidth) - 2 * CANVAS_BORDER);
      const height = Math.max(1, Math.floor(element.clientHeight) - 2 * CANVAS_BORDER);
      const old = this.canvasSize.peek();
      if (old.width !== width || old.height !== height) this.canvasSize.value = { width, height };
    });
    observer.observe(element);
    return () => observer.disconnect();
  }

  /** A client position in canvas pixels. */
  canvasPoint(event: { clientX: number; clientY: number }): Point {
    const element = this.canvas.current!;
    const rect = element.getBoundingClientRect();
    return clientToCanvas({ x: event.clientX, y: event.clientY }, rect, { width: element.width, height: element.height });
  }

  /** A client position in definition coordinates: the stage point the canvas's stage view shows there, through the context matrix. */
  toDefinition(event: { clientX: number; clientY: number }): Point {
    const element = this.canvas.current!;
    const view = canvasStageView(this.view, { width: element.width, height: element.height }, element.getBoundingClientRect());
    return applyInverseMatrix(this.base, documentPointAt(view, event.clientX, event.clientY));
  }

  /** The view a pan drag that started at `start` shows with the pointer at the client position. */
  panTo(start: PanStart, event: { clientX: number; clientY: number }): void {
    const element = this.canvas.current!;
    const ratio = element.width / element.getBoundingClientRect().width;
    const { view, screen } = start;
    this.setView({ ...view, origin: { x: view.origin.x + (event.clientX - screen.x) * ratio, y: view.origin.y + (event.clientY - screen.y) * ratio } });
  }

  /** The wheel zooms about the pointer when the wheel-zoom preference is on or Ctrl or Command is held; otherwise it pans. */
  wheel(event: WheelEvent): void {
    const height = this.canvas.current?.height ?? CANVAS_HEIGHT;
    const range = this.range;
    if (this.navigation.wheelZoom || event.ctrlKey || event.metaKey) {
      const pointer = this.canvasPoint(event);
      this.setView((old) => wheelZoomView(old, event, pointer, height, range));
      return;
    }
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? height : 1;
    this.setView((old) => ({ ...old, origin: { x: old.origin.x - event.deltaX * unit, y: old.origin.y - event.deltaY * unit } }));
  }

  /** A pinch: `zoom` about `anchor`, the anchored point then moved to `target` (canvas pixels). */
  zoomTo(zoom: number, anchor: Point, target: Point): void {
    this.setView((old) => {
      const next = zoomViewAt(old, anchor, zoom, this.range);
      return { ...next, origin: { x: next.origin.x + target.x - anchor.x, y: next.origin.y + target.y - anchor.y } };
    });
  }

  /** The zoom list: "fit", or a zoom about the canvas's centre. */
  readonly chooseZoom = (value: string): void => {
    const element = this.canvas.current;
    const size = element ? { width: element.width, height: element.height } : this.canvasSize.peek();
    const range = this.range;
    if (value === 'fit') this.setView(fitView(size, this.surroundings, range));
    else if (value !== 'custom') this.setView((old) => zoomViewAt(old, { x: size.width / 2, y: size.height / 2 }, Number(value), range));
  };
}
