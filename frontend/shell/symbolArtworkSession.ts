// The state and handlers of one symbol artwork editor: the chosen tool, the
// pointer gesture over its canvas and view, the tools that work through their
// own press, move and release, touch navigation, group isolation and the
// hierarchy pivot. Made once per editor; the handlers read the editor's
// latest props.
import { signal } from '@preact/signals';
import type { Asset, Matrix, Shape } from '../document/records';
import { hypot } from '../base/deterministicMath';
import { drawSymbolPrimitive, isolateGroupEditor, newSymbolText, symbolPencilPath, unitsCentre, type SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import { unitDrag, type UnitTool } from '../symbols/hierarchyUnitDrag';
import { createSymbolAnchorTool } from '../symbols/symbolAnchorTool';
import type { SymbolCanvasTool as SymbolPointerTool, SymbolPointer } from '../symbols/symbolCanvasTool';
import { createSymbolPaintHandleTool } from '../symbols/symbolPaintHandles';
import { createSymbolPenTool, type SymbolPenSettings, type SymbolPenTool } from '../symbols/symbolPenTool';
import { createSymbolPaintOptions, type SymbolPaintOptions } from '../symbols/symbolPaintTools';
import { createSymbolPaintTools, type SymbolPaintTool } from '../symbols/symbolPaintCanvasTools';
import type { SymbolEditorView } from '../symbols/symbolEditorView';
import { topmostShapeAt } from '../selection/selectionModel';
import { textShapeIn } from '../tools/textTool';
import { createPenOptions } from '../tools/penTool';
import { createBrushOptions } from '../tools/brushTool';
import { createTouchNavigation, type TouchNavigation } from '../tools/touchNavigation';
import { elementCapture } from '../tools/stagePointerEvents';
import { coalescedPenEvents, penReadingOf } from '../tools/desktopPenHook';
import { sampleArtworkColor } from '../stage/frameArtwork';
import { fitTextBox } from '../text/textOperations';
import { measuringContext } from '../text/textEditorGeometry';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import { defaultEditorPreferences } from './editorPreferences';
import type { SharedDrawing, SymbolArtworkEditorProps, SymbolCanvasTool } from './symbolArtworkProps';
import { SymbolArtworkViewport, type PanStart } from './symbolArtworkViewport';

export type { SharedDrawing, SymbolArtworkEditorProps, SymbolCanvasTool, ViewPreferences } from './symbolArtworkProps';

type Point = { x: number; y: number };
type View = SymbolEditorView;
type PointerToolId = 'bitmap' | 'gradient' | 'pen' | 'anchors';
type Tools = Record<PointerToolId | SymbolPaintTool, SymbolPointerTool> & { pen: SymbolPenTool; ink: SymbolPointerTool };
export type IsolatedGroup = ReturnType<typeof isolateGroupEditor>;

/** How far from painted artwork, in screen pixels, a press still picks it. */
const PICK_REACH = 4;

export type Gesture =
  | { kind: 'move'; from: Point; screen: Point }
  | { kind: 'pick'; screen: Point }
  | ({ kind: 'pan' } & PanStart)
  | { kind: 'unit'; tool: UnitTool; from: Point }
  | { kind: 'draw'; tool: 'rectangle' | 'ellipse' | 'line'; from: Point; to: Point }
  | { kind: 'pencil'; samples: Point[] }
  | { kind: 'tool'; tool: SymbolPointerTool };

/** The text's box fitted to its content. */
const measureText = (shape: Shape): Shape => fitTextBox(measuringContext(), shape);

function currentDrawing(drawing: SharedDrawing) {
  return { fill: drawing.fill.value, stroke: drawing.stroke.value, lineWidth: drawing.lineWidth.value };
}

export class SymbolArtworkSession {
  props: SymbolArtworkEditorProps;
  /** The canvas and its view. */
  readonly viewport: SymbolArtworkViewport;
  readonly tool = signal<SymbolCanvasTool>('select');
  readonly isolation = signal<IsolatedGroup | null>(null);
  readonly placeChoice = signal('');
  readonly customPivot = signal<Point | null>(null);
  /** Bumped to paint the canvas again. */
  readonly tick = signal(0);
  gesture: Gesture | null = null;
  readonly paintOptions: SymbolPaintOptions;
  readonly penSettings: SymbolPenSettings;
  readonly touch: TouchNavigation;
  /** What the canvas shows, for the Eyedropper's rendered fill. */
  shown: { artwork: readonly Shape[]; assets: readonly Asset[]; background: string };
  private toolsModel: SymbolArtworkModel | null = null;
  private toolSet: Tools | null = null;

  constructor(props: SymbolArtworkEditorProps) {
    this.props = props;
    this.viewport = new SymbolArtworkViewport(() => this.props);
    const viewport = this.viewport;
    this.paintOptions = createSymbolPaintOptions((props.drawing.brush?.preferences() ?? defaultEditorPreferences).brushSize);
    this.penSettings = props.drawing.pen ?? { options: createPenOptions(), snap: () => ({ objects: false, distance: 0 }) };
    this.shown = { artwork: [], assets: props.assets, background: '#ffffff' };
    // One finger and pinches follow the main editor's touch preferences.
    this.touch = createTouchNavigation({
      preferences: () => viewport.navigation,
      blocked: () => this.gesture !== null || this.props.model.text.peek() !== null,
      canvasPoint: (event) => viewport.canvasPoint(event),
      capture: {
        capture: (pointerId) => (this.canvas.current ? elementCapture(this.canvas.current).capture(pointerId) : false),
        release: (pointerId) => this.canvas.current && elementCapture(this.canvas.current).release(pointerId),
      },
      zoom: () => viewport.view.zoom,
      pan: () => viewport.view.origin,
      setPan: (pan) => viewport.setView((old) => ({ ...old, origin: { x: pan.x, y: pan.y } })),
      zoomTo: (zoom, anchor, target) => viewport.zoomTo(zoom, anchor, target),
      cancelToolGesture: () => {
        // A pinch ends a tool's drag unfinished; an open Pen path stays open.
        const current = this.gesture;
        if (current?.kind === 'tool' && current.tool !== this.tools.pen) current.tool.cancel();
        this.endGesture();
      },
    });
  }

  get canvas() {
    return this.viewport.canvas;
  }

  get view(): View {
    return this.viewport.view;
  }

  get base(): Matrix {
    return this.viewport.base;
  }

  get readOnly(): boolean {
    return this.props.readOnly === true;
  }

  /** The tools that work through their own press, move and release on the artwork; made again for another model. */
  get tools(): Tools {
    const model = this.props.model;
    if (this.toolSet && this.toolsModel === model) return this.toolSet;
    const drawing = this.props.drawing;
    const fallback = createBrushOptions();
    const paintTools = createSymbolPaintTools({
      model,
      options: this.paintOptions,
      drawing: () => currentDrawing(drawing),
      takePaint: (paint) => {
        if (paint.fill !== undefined) drawing.fill.value = paint.fill;
        if (paint.stroke !== undefined) drawing.stroke.value = paint.stroke;
        if (paint.strokeWidth !== undefined) drawing.lineWidth.value = paint.strokeWidth;
      },
      brush: () => ({ preferences: drawing.brush?.preferences() ?? defaultEditorPreferences, options: drawing.brush?.options ?? fallback }),
      render: (point) => sampleArtworkColor(this.shown.artwork, this.shown.assets, point.x, point.y, this.shown.background),
      chooseTool: (next) => (this.tool.value = next),
      redraw: () => this.redraw(),
    });
    this.toolSet = {
      bitmap: createSymbolPaintHandleTool(model, 'bitmap'),
      gradient: createSymbolPaintHandleTool(model, 'gradient'),
      pen: createSymbolPenTool(model, () => currentDrawing(drawing), this.penSettings),
      anchors: createSymbolAnchorTool(model),
      ...paintTools,
    };
    this.toolsModel = model;
    return this.toolSet;
  }

  /** The chosen tool when it works through its own press, move and release. */
  get activeTool(): SymbolPointerTool | undefined {
    return this.tools[this.tool.value as keyof Tools];
  }

  readonly redraw = (): void => {
    this.tick.value += 1;
  };

  /** A drawing drag's shape, or null when there is none or it is degenerate. */
  draft(): Shape | null {
    const preview = this.gesture;
    if (preview?.kind !== 'draw') return null;
    try {
      const { fill, stroke, lineWidth } = currentDrawing(this.props.drawing);
      return drawSymbolPrimitive({ kind: preview.tool, from: preview.from, to: preview.to }, fill, stroke, lineWidth);
    } catch {
      return null;
    }
  }

  toDefinition(event: { clientX: number; clientY: number }): Point {
    return this.viewport.toDefinition(event);
  }

  /** The artwork under a press, picked within a few screen pixels of its paint, as the stage picks. */
  pickAt(point: Point): Shape | undefined {
    const m = this.viewport.matrix();
    const reach = PICK_REACH / Math.max(Number.MIN_VALUE, hypot(m[0], m[1]));
    return topmostShapeAt({ symbols: [...this.props.symbols] }, this.props.model.artwork.peek(), point, reach, { age: this.props.context?.artworkFrame ?? 0 });
  }

  private pointerOf = (event: PointerEvent): SymbolPointer => ({
    point: this.toDefinition(event),
    screen: this.viewport.canvasPoint(event),
    shift: event.shiftKey,
    alt: event.altKey,
    command: event.ctrlKey || event.metaKey,
    pen: event.pointerType === 'pen' || penReadingOf(event).pointerType === 'pen',
    input: event,
  });

  private toolView() {
    return { matrix: this.viewport.matrix() };
  }

  private endGesture(): void {
    this.gesture = null;
    this.props.model.pending = false;
    this.redraw();
  }

  readonly onPointerDown = (event: PointerEvent): void => {
    const { model } = this.props;
    if (this.touch.press(event) === 'swallow') return;
    if (event.button === 1) {
      // The middle button pans the view, also over read-only artwork.
      event.preventDefault();
      this.canvas.current!.setPointerCapture?.(event.pointerId);
      this.gesture = { kind: 'pan', screen: { x: event.clientX, y: event.clientY }, view: this.view };
      return;
    }
    if (event.button !== 0 || this.readOnly || this.isolation.peek()) return;
    const point = this.toDefinition(event);
    const tool = this.tool.peek();
    if (tool === 'text') {
      event.preventDefault();
      this.startText(textShapeIn(model.artwork.peek(), point), point);
      return;
    }
    this.canvas.current!.setPointerCapture?.(event.pointerId);
    const activeTool = this.activeTool;
    if (activeTool) {
      this.gesture = activeTool.press(this.pointerOf(event), this.toolView()) ? { kind: 'tool', tool: activeTool } : null;
    } else if (tool === 'select') {
      const hit = this.pickAt(point);
      model.selected.value = hit?.id ?? '';
      this.gesture = hit ? { kind: 'move', from: point, screen: { x: event.clientX, y: event.clientY } } : null;
    } else if (tool === 'hierarchy') {
      this.gesture = { kind: 'pick', screen: { x: event.clientX, y: event.clientY } };
    } else if (tool === 'unitMove' || tool === 'unitRotate' || tool === 'unitScale' || tool === 'unitSkew') {
      this.gesture = { kind: 'unit', tool, from: point };
    } else if (tool === 'pencil') {
      this.gesture = { kind: 'pencil', samples: [point] };
    } else {
      this.gesture = { kind: 'draw', tool: tool as 'rectangle' | 'ellipse' | 'line', from: point, to: point };
    }
    model.pending = this.gesture !== null;
    this.redraw();
  };

  /** Opens text entry on an existing text, or on a new one at the point. */
  readonly startText = (existing: Shape | undefined, point: Point): void => {
    const { model, drawing } = this.props;
    if (this.readOnly || this.isolation.peek()) return;
    let created: Shape | undefined;
    if (!existing) {
      try {
        created = measureText(newSymbolText(point, INITIAL_TEXT_SETTINGS, drawing.fill.value, drawing.stroke.value));
      } catch (error) {
        model.message.value = (error as Error).message;
        return;
      }
    }
    model.beginText(existing, point, created);
  };

  readonly onPointerMove = (event: PointerEvent): void => {
    if (this.touch.move(event)) return;
    const current = this.gesture;
    if (!current) {
      if (this.activeTool?.hover?.(this.pointerOf(event), this.toolView())) this.redraw();
      return;
    }
    if (current.kind === 'pan') {
      this.viewport.panTo(current, event);
      return;
    }
    if (current.kind === 'tool') {
      current.tool.move({ ...this.pointerOf(event), coalesced: coalescedPenEvents(event).map(this.pointerOf) }, this.toolView());
      this.redraw();
      return;
    }
    const point = this.toDefinition(event);
    if (current.kind === 'draw') current.to = point;
    if (current.kind === 'pencil') current.samples.push(point);
    this.redraw();
  };

  readonly onPointerUp = (event: PointerEvent): void => {
    const { model, drawing } = this.props;
    if (this.touch.lift(event)) return;
    const current = this.gesture;
    this.gesture = null;
    model.pending = false;
    if (!current || current.kind === 'pan') return;
    if (current.kind === 'tool') {
      current.tool.release(this.pointerOf(event), this.toolView());
      this.redraw();
      return;
    }
    const point = this.toDefinition(event);
    if (current.kind === 'pick') {
      // A click that stayed within 4 pixels picks; a longer drag picks nothing.
      if (hypot(event.clientX - current.screen.x, event.clientY - current.screen.y) <= 4) model.pickHierarchyUnit(this.pickAt(point)?.id, event.shiftKey);
    } else if (current.kind === 'unit') {
      const checked = model.checked.peek();
      const customPivot = this.customPivot.peek();
      if (checked.length === 0) model.transformHierarchy({});
      else {
        const pivot = customPivot ?? unitsCentre(model.artwork.peek(), checked);
        model.transformHierarchy(unitDrag(current.tool, current.from, point, pivot), customPivot ?? undefined);
      }
    } else if (current.kind === 'move') {
      const dx = point.x - current.from.x;
      const dy = point.y - current.from.y;
      if (Math.abs(event.clientX - current.screen.x) + Math.abs(event.clientY - current.screen.y) > 2) model.moveSelected(dx, dy, event.shiftKey);
    } else if (current.kind === 'draw') {
      if (point.x !== current.from.x || point.y !== current.from.y) {
        try {
          model.add(drawSymbolPrimitive({ kind: current.tool, from: current.from, to: point, shift: event.shiftKey, alt: event.altKey }, drawing.fill.value, drawing.stroke.value, drawing.lineWidth.value));
        } catch (error) {
          model.message.value = (error as Error).message;
        }
      }
    } else {
      try {
        model.add(symbolPencilPath(current.samples, drawing.lineWidth.value, drawing.stroke.value));
      } catch (error) {
        model.message.value = (error as Error).message;
      }
    }
    this.redraw();
  };

  readonly onPointerCancel = (event: PointerEvent): void => {
    this.touch.lift(event);
  };

  /** The wheel zooms or pans the view, unless a touch gesture runs. */
  readonly onWheel = (event: WheelEvent): void => {
    event.preventDefault();
    if (!this.touch.active) this.viewport.wheel(event);
  };

  /** A double click edits a text under the Select tool, or shows a nested symbol's definition. */
  readonly onDblClick = (event: MouseEvent): void => {
    const point = this.toDefinition(event);
    const hit = this.pickAt(point);
    if (hit?.kind === 'text' && this.tool.peek() === 'select' && !this.readOnly) {
      event.preventDefault();
      this.startText(hit, point);
      return;
    }
    if (hit?.kind === 'symbol' && this.tool.peek() === 'select' && !this.props.model.changed && this.props.navigate) this.props.navigate(hit.id);
  };

  /**
   * Escape and the dialog's cancel end pending work first, in this order: a
   * running simplification, a hierarchy drag or pick, an open Pen path, any
   * other gesture, a search for connected contours. Answers whether there
   * was any.
   */
  readonly endPendingWork = (): boolean => {
    const { model } = this.props;
    const current = this.gesture;
    const tools = this.tools;
    if (model.simplifying.peek()) model.cancelSimplification();
    else if (current?.kind === 'unit' || current?.kind === 'pick') this.endGesture();
    else if (tools.pen.cancel()) this.endGesture();
    else if (current) {
      if (current.kind === 'tool') current.tool.cancel();
      this.endGesture();
    } else if (!tools.ink.cancel()) return false;
    return true;
  };

  /** The dialog's Apply keeps an open Pen path first; a path that cannot be kept stays open and nothing is applied. */
  readonly applyDialog = (): void => {
    this.tools.pen.finish();
    if (!this.props.model.penPath.peek()) this.props.onApply?.();
  };

  readonly cancelDialog = (): void => {
    if (!this.endPendingWork()) this.props.onCancel?.();
  };

  readonly onKeyDown = (event: KeyboardEvent): void => {
    const { model } = this.props;
    if (model.text.peek()) return;
    if (event.key !== 'Escape') {
      // The canvas's keys go to the chosen tool (Enter, Backspace and Delete, the arrows).
      if (event.target === this.canvas.current && !this.readOnly && !this.isolation.peek() && this.activeTool?.key(event)) {
        event.preventDefault();
        event.stopPropagation();
        this.redraw();
      }
      return;
    }
    event.stopPropagation();
    if (this.endPendingWork()) return;
    if (model.checked.peek().length > 0) model.checked.value = [];
    else if (this.isolation.peek()) this.isolation.value = null;
    else this.props.onCancel?.();
  };

  /** Leaving a tool ends its work: an open Pen path is finished; a path that could not be kept stays open under the Pen. */
  readonly chooseTool = (event: Event & { currentTarget: HTMLSelectElement }): void => {
    this.activeTool?.leave();
    if (this.props.model.penPath.peek()) event.currentTarget.value = this.tool.peek();
    else this.tool.value = event.currentTarget.value as SymbolCanvasTool;
  };

  readonly isolateGroup = (): void => {
    const { model } = this.props;
    try {
      this.isolation.value = isolateGroupEditor(model);
    } catch (error) {
      model.message.value = (error as Error).message;
    }
  };

  readonly applyIsolation = (): void => {
    if (this.isolation.peek()?.apply() === null) this.isolation.value = null;
  };

  readonly leaveIsolation = (): void => {
    this.isolation.value = null;
  };

  readonly toggleCustomPivot = (on: boolean): void => {
    const { model } = this.props;
    const checked = model.checked.peek();
    this.customPivot.value = on ? (checked.length > 0 ? unitsCentre(model.artwork.peek(), checked) : { x: 0, y: 0 }) : null;
  };
}
