// The state and handlers of one symbol artwork editor: the chosen tool, the
// canvas's pointer routed as the stage's is (touch, middle-button pan, then
// the one gesture record and the tools' behaviours over the artwork), the
// tools that work through their own press, move and release, group isolation
// and the hierarchy pivot. Made once per editor; the handlers read the
// editor's latest props.
import { signal } from '@preact/signals';
import type { Asset, Matrix, Point, Shape } from '../document/records';
import { hypot } from '../base/deterministicMath';
import { isolateGroupEditor, newSymbolText, unitsCentre, type SymbolArtworkModel } from '../symbols/symbolArtworkModel';
import { artworkDraft, createArtworkGestures, pencilSamples, pressArtwork, type ArtworkGesture, type ArtworkGestureScope } from '../symbols/artworkGestures';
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
import type { GestureHolder } from '../tools/gestureRecord';
import { createPanNavigation, type PanNavigation } from '../tools/panNavigation';
import { createStagePointerRouter, type StagePointerRouter } from '../tools/stagePointerRouter';
import { elementCapture, type PointerCapture, type StagePointerEvent } from '../tools/stagePointerEvents';
import { coalescedPenEvents, penReadingOf } from '../tools/desktopPenHook';
import { sampleArtworkColor } from '../stage/frameArtwork';
import { fitTextBox } from '../text/textOperations';
import { measuringContext } from '../text/textEditorGeometry';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import { defaultEditorPreferences } from './editorPreferences';
import type { SharedDrawing, SymbolArtworkEditorProps, SymbolCanvasTool } from './symbolArtworkProps';
import { SymbolArtworkViewport } from './symbolArtworkViewport';

export type { SharedDrawing, SymbolArtworkEditorProps, SymbolCanvasTool, ViewPreferences } from './symbolArtworkProps';

type View = SymbolEditorView;
type PointerToolId = 'bitmap' | 'gradient' | 'pen' | 'anchors';
type Tools = Record<PointerToolId | SymbolPaintTool, SymbolPointerTool> & { pen: SymbolPenTool; ink: SymbolPointerTool };
export type IsolatedGroup = ReturnType<typeof isolateGroupEditor>;

/** How far from painted artwork, in screen pixels, a press still picks it. */
const PICK_REACH = 4;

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
  /** The one pointer gesture over the artwork. */
  readonly gestures: GestureHolder<ArtworkGesture>;
  readonly pan: PanNavigation;
  readonly router: StagePointerRouter;
  readonly paintOptions: SymbolPaintOptions;
  readonly penSettings: SymbolPenSettings;
  readonly touch: TouchNavigation;
  /** What the canvas shows, for the Eyedropper's rendered fill. */
  shown: { artwork: readonly Shape[]; assets: readonly Asset[]; background: string };
  private toolsModel: SymbolArtworkModel | null = null;
  private toolSet: Tools | null = null;
  private readonly capture: PointerCapture = {
    capture: (pointerId) => (this.canvas.current ? elementCapture(this.canvas.current).capture(pointerId) : false),
    release: (pointerId) => void (this.canvas.current && elementCapture(this.canvas.current).release(pointerId)),
  };

  constructor(props: SymbolArtworkEditorProps) {
    this.props = props;
    this.viewport = new SymbolArtworkViewport(() => this.props);
    const viewport = this.viewport;
    this.paintOptions = createSymbolPaintOptions((props.drawing.brush?.preferences() ?? defaultEditorPreferences).brushSize);
    this.penSettings = props.drawing.pen ?? { options: createPenOptions(), snap: () => ({ objects: false, distance: 0 }) };
    this.shown = { artwork: [], assets: props.assets, background: '#ffffff' };
    const capture = this.capture;
    const setPan = (pan: Point) => viewport.setView((old) => ({ ...old, origin: { x: pan.x, y: pan.y } }));
    const gestures = createArtworkGestures(this.gestureScope, { capture, redraw: () => this.redraw() });
    this.gestures = gestures;
    // The middle button pans the view, also over read-only artwork.
    this.pan = createPanNavigation({
      pan: () => viewport.view.origin,
      setPan,
      canvasPoint: (event) => viewport.canvasPoint(event),
      capture,
      focusStage: () => {},
    });
    // One finger and pinches follow the main editor's touch preferences; a
    // pinch ends a tool's drag unfinished, and an open Pen path stays open.
    this.touch = createTouchNavigation({
      preferences: () => viewport.navigation,
      blocked: () => gestures.gesture !== null || this.pan.active || this.props.model.text.peek() !== null,
      canvasPoint: (event) => viewport.canvasPoint(event),
      capture,
      zoom: () => viewport.view.zoom,
      pan: () => viewport.view.origin,
      setPan,
      zoomTo: (zoom, anchor, target) => viewport.zoomTo(zoom, anchor, target),
      cancelToolGesture: () => this.cancelGesture(),
    });
    // The stage's router; the artwork editor has no Space hand, and a Ctrl
    // press reaches the chosen tool (its Ctrl modifier) rather than a
    // temporary Selection tool.
    this.router = createStagePointerRouter({
      tools: { tool: this.tool, temporaryHand: { value: false } },
      gestures: {
        get gesture() {
          return gestures.gesture;
        },
        stagePointerDown: (event) => this.press(event),
        stagePointerMove: (event) => this.move(event),
        stagePointerUp: (event) => gestures.release(event, this.toDefinition(event)),
        cancelStageGesture: () => this.cancelGesture(),
      },
      pan: this.pan,
      touch: this.touch,
      penPathOpen: () => this.props.model.penPath.peek() !== null,
      queued: () => false,
      toolMayAct: () => gestures.gesture === null,
      isPenEraser: () => false,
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
    return artworkDraft(this.gestures.gesture, currentDrawing(this.props.drawing));
  }

  /** The Pencil's samples while it draws. */
  pencil(): Point[] | null {
    return pencilSamples(this.gestures.gesture);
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

  /** An event as the canvas tools read it; a move's carries its coalesced positions. */
  private pointerOf = (event: StagePointerEvent, coalesced = false): SymbolPointer => {
    const input = event as unknown as PointerEvent;
    const pointer: SymbolPointer = {
      point: this.toDefinition(input),
      screen: this.viewport.canvasPoint(input),
      shift: input.shiftKey,
      alt: input.altKey,
      command: input.ctrlKey || input.metaKey,
      pen: input.pointerType === 'pen' || penReadingOf(input).pointerType === 'pen',
      input,
    };
    return coalesced ? { ...pointer, coalesced: coalescedPenEvents(input).map((each) => this.pointerOf(each)) } : pointer;
  };

  private toolView() {
    return { matrix: this.viewport.matrix() };
  }

  /** What the gestures read of this editor. */
  private readonly gestureScope: ArtworkGestureScope = (() => {
    const session = this;
    return {
      get model() {
        return session.props.model;
      },
      paint: () => currentDrawing(session.props.drawing),
      pickAt: (point: Point) => session.pickAt(point),
      customPivot: () => session.customPivot.peek(),
      pointer: (event: StagePointerEvent, coalesced?: boolean) => session.pointerOf(event, coalesced),
      view: () => session.toolView(),
    };
  })();

  /** Ends the gesture unfinished: Escape, the dialog's cancel, a pinch, a cancelled pointer. */
  private cancelGesture(): void {
    this.gestures.cancel();
    this.redraw();
  }

  /** A left press the router handed on: text entry, or the chosen tool's gesture over the artwork. */
  private press(event: StagePointerEvent): void {
    const { model } = this.props;
    if (event.button !== 0 || this.readOnly || this.isolation.peek() || this.gestures.gesture) return;
    const point = this.toDefinition(event);
    const tool = this.tool.peek();
    if (tool === 'text') {
      event.preventDefault?.();
      this.startText(textShapeIn(model.artwork.peek(), point), point);
      return;
    }
    this.capture.capture(event.pointerId);
    const canvasTool = this.activeTool;
    pressArtwork({ event, tool, point, pan: this.view.origin, canvasTool, keepsWorkOnCancel: canvasTool === this.tools.pen }, this.gestureScope, this.gestures);
    if (!this.gestures.gesture) this.capture.release(event.pointerId);
    this.redraw();
  }

  /** A move the router handed on: the gesture's, or the chosen tool's hover. */
  private move(event: StagePointerEvent): void {
    if (this.gestures.gesture) {
      this.gestures.move(event, this.toDefinition(event));
      return;
    }
    if (this.activeTool?.hover?.(this.pointerOf(event), this.toolView())) this.redraw();
  }

  readonly onPointerDown = (event: PointerEvent): void => {
    if (event.button === 1) event.preventDefault();
    this.router.down(event as unknown as StagePointerEvent);
  };

  readonly onPointerMove = (event: PointerEvent): void => this.router.move(event as unknown as StagePointerEvent);
  readonly onPointerUp = (event: PointerEvent): void => this.router.up(event as unknown as StagePointerEvent);
  readonly onPointerCancel = (event: PointerEvent): void => this.router.interrupt(event as unknown as StagePointerEvent, false);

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
    const current = this.gestures.gesture;
    const tools = this.tools;
    if (model.simplifying.peek()) model.cancelSimplification();
    // The Pen's cancel drops its open path; its drag, if any, then ends with nothing more to cancel.
    else if (current?.kind === 'unit' || current?.kind === 'pick' || tools.pen.cancel() || current) this.cancelGesture();
    else if (!tools.ink.cancel()) return false;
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
