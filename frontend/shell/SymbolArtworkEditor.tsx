// The symbol artwork editor: one list of symbol artwork on its own canvas,
// with the surrounding scene drawn dimmed around it, a few drawing tools,
// the artwork commands, nested instances and group isolation. Embedded in
// the symbol workspace it edits one key; as a dialog it edits a static
// symbol or a new symbol's first frame.
import { useSignal, type Signal } from '@preact/signals';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Asset, Matrix, PlaybackMode, Shape, SymbolDefinition } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { hitTestShape } from '../geometry/hitTesting';
import { applyInverseMatrix, IDENTITY, multiplyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { drawShapeOutline } from '../stage/overlayPainter';
import { drawShape } from '../stage/renderShape';
import { atan2, hypot } from '../base/deterministicMath';
import {
  BLANK_KEY,
  depthLabel,
  SIMPLIFY_UNAVAILABLE,
  drawSymbolPrimitive,
  hierarchyDepths,
  unitsCentre,
  type UnitTransform,
  isolateGroupEditor,
  newSymbolText,
  symbolPencilPath,
  type SymbolArtworkModel,
} from '../symbols/symbolArtworkModel';
import { createSymbolAnchorTool } from '../symbols/symbolAnchorTool';
import type { SymbolCanvasTool as SymbolPointerTool, SymbolPointer } from '../symbols/symbolCanvasTool';
import { DEFAULT_OUTLINE_COLOR, type SymbolEditContext } from '../symbols/symbolEditContext';
import { createSymbolPaintHandleTool } from '../symbols/symbolPaintHandles';
import { createSymbolPenTool, type SymbolPenSettings, type SymbolPenTool } from '../symbols/symbolPenTool';
import { createPenOptions } from '../tools/penTool';
import type { PlaybackTrack } from '../symbols/symbolWorkspaceModel';
import { editorZoomRange, fitView, initialEditorView, wheelZoomView, zoomViewAt, type SymbolEditorView } from '../symbols/symbolEditorView';
import type { StageCamera } from '../symbols/symbolSession';
import { clientToCanvas } from '../tools/stageNavigation';
import { createTouchNavigation } from '../tools/touchNavigation';
import { elementCapture } from '../tools/stagePointerEvents';
import { coalescedPenEvents, penReadingOf } from '../tools/desktopPenHook';
import { defaultEditorPreferences, type EditorPreferences } from './editorPreferences';
import { CanvasTextEditor } from '../text/CanvasTextEditor';
import { TEXT_OPERATIONS } from '../text/textEditorModel';
import { fitTextBox } from '../text/textOperations';
import { INITIAL_TEXT_SETTINGS } from '../text/textSession';
import { createBrushOptions, type BrushOptions, type BrushPreferences } from '../tools/brushTool';
import { sampleArtworkColor } from '../stage/frameArtwork';
import { createSymbolPaintOptions } from '../symbols/symbolPaintTools';
import { createSymbolPaintTools, type SymbolPaintTool } from '../symbols/symbolPaintCanvasTools';
import { SymbolPaintToolOptions } from './SymbolPaintToolOptions';

export type SymbolCanvasTool =
  | 'select'
  | 'text'
  | 'hierarchy'
  | 'unitMove'
  | 'unitRotate'
  | 'unitScale'
  | 'unitSkew'
  | 'rectangle'
  | 'ellipse'
  | 'line'
  | 'pencil'
  | SymbolPaintTool
  | 'bitmap'
  | 'gradient'
  | 'pen'
  | 'anchors';

const TOOLS: readonly [SymbolCanvasTool, string][] = [
  ['select', 'Select / move'],
  ['text', 'Text'],
  ['hierarchy', 'Select hierarchy units'],
  ['unitMove', 'Move selected hierarchy units'],
  ['unitRotate', 'Rotate selected hierarchy units'],
  ['unitScale', 'Scale selected hierarchy units'],
  ['unitSkew', 'Skew selected hierarchy units'],
  ['rectangle', 'Draw rectangle'],
  ['ellipse', 'Draw ellipse'],
  ['line', 'Draw line'],
  ['pencil', 'Draw pencil'],
  ['brush', 'Draw brush'],
  ['ink', 'Ink stroke'],
  ['bucket', 'Paint bucket'],
  ['eyedropper', 'Eyedropper'],
  ['bitmap', 'Bitmap handles'],
  ['gradient', 'Gradient handles'],
  ['pen', 'Draw Pen'],
  ['anchors', 'Edit anchors'],
];

type PointerToolId = 'bitmap' | 'gradient' | 'pen' | 'anchors';

/** The tools that work through their own press, move and release on the artwork. */
function pointerTools(model: SymbolArtworkModel, drawing: SharedDrawing, pen: SymbolPenSettings): Record<PointerToolId, SymbolPointerTool> & { pen: SymbolPenTool } {
  return {
    bitmap: createSymbolPaintHandleTool(model, 'bitmap'),
    gradient: createSymbolPaintHandleTool(model, 'gradient'),
    pen: createSymbolPenTool(model, () => ({ fill: drawing.fill.value, stroke: drawing.stroke.value, lineWidth: drawing.lineWidth.value }), pen),
    anchors: createSymbolAnchorTool(model),
  };
}

const PLAYBACK: readonly [PlaybackMode, string][] = [
  ['loop', 'Loop'],
  ['once', 'Play once'],
  ['single', 'Single frame'],
  ['movie', 'Movie clip'],
];

const ZOOMS = [0.25, 0.5, 1, 2, 4];
const CANVAS_WIDTH = 540;
const CANVAS_HEIGHT = 330;

/** The drawing settings shared with the main editor. */
export interface SharedDrawing {
  fill: { value: string };
  stroke: { value: string };
  lineWidth: { value: number };
  /** The user's brush preferences and the window's brush options; absent, the default preferences and fresh options. */
  brush?: { preferences(): BrushPreferences; options: BrushOptions };
  /** The main Pen's "Smooth anchors on finish" and the snap settings; absent, fresh options without snapping. */
  pen?: SymbolPenSettings;
}

export interface SymbolArtworkEditorProps {
  model: SymbolArtworkModel;
  context?: SymbolEditContext;
  symbols: readonly SymbolDefinition[];
  assets: readonly Asset[];
  drawing: SharedDrawing;
  embedded: boolean;
  readOnly?: boolean;
  outline?: string | null;
  /** Shows the nested symbol's definition; absent when navigation is not offered. */
  navigate?: (instanceId: string) => void;
  returnName?: string;
  returnTo?: () => void;
  /** The dialog's buttons. */
  onApply?: () => void;
  onCancel?: () => void;
  isolated?: boolean;
  /** The visible layers' artwork shown read-only during the workspace's preview playback, in place of the editor's own. */
  playbackTracks?: readonly PlaybackTrack[];
  /** Screen position of the instance's origin and the stage zoom when an in-place edit opened. */
  stageCamera?: StageCamera;
  /** The edit shows its instance's surrounding stage ("Fit" shows the whole stage); defaults to having a context. */
  inPlace?: boolean;
  /** The main editor's wheel, touch and zoom preferences. */
  navigation?: ViewPreferences;
  /** The viewport shared with the workspace, so it stays when the editor of another frame or layer takes over; null until first shown. */
  viewport?: Signal<SymbolEditorView | null>;
}

/** What of the main editor's preferences the view follows. */
export type ViewPreferences = Pick<EditorPreferences, 'wheelZoom' | 'pinchZoom' | 'singleTouch' | 'minCanvasZoom' | 'maxCanvasZoom'>;


/** Definition units to the CSS pixels of the text editor's region, which covers the canvas's border box. */
function textView(element: HTMLCanvasElement, matrix: Matrix): Matrix {
  const ratio = element.clientWidth / element.width || 1;
  return multiplyMatrix([ratio, 0, 0, ratio, CANVAS_BORDER, CANVAS_BORDER], matrix);
}

type View = SymbolEditorView;

function viewMatrix(view: View, base: Matrix): Matrix {
  return multiplyMatrix([view.scale, 0, 0, view.scale, view.x, view.y], base);
}

/** Shapes in paint order, each as a one-colour outline when its layer shows outlines (its colour given), else painted. */
function paintArtwork(ctx: CanvasRenderingContext2D, shapes: readonly Shape[], outlines: readonly (string | null)[], assets: readonly Asset[], pixel: number): void {
  shapes.forEach((shape, index) => {
    const colour = outlines[index];
    if (colour) drawShapeOutline(ctx, shape, colour, pixel, assets);
    else drawShape(ctx, shape, assets);
  });
}

/** How far from painted artwork, in screen pixels, a press still picks it. */
const PICK_REACH = 4;

/**
 * The topmost shape whose painted fill or stroke lies under the point
 * (definition space), within `reach` definition units. A merge drawing's
 * unfilled outline does not hide the fill inside it: a press inside picks
 * the fill, a press on the line picks the line.
 */
function pick(artwork: readonly Shape[], point: { x: number; y: number }, reach = 0): Shape | undefined {
  for (let index = artwork.length - 1; index >= 0; index -= 1) {
    if (hitTestShape(artwork[index], point, reach)) return artwork[index];
  }
  return undefined;
}

let measuringCanvas: HTMLCanvasElement | undefined;
/** The text's box fitted to its content. */
function measureText(shape: Shape): Shape {
  measuringCanvas ??= document.createElement('canvas');
  return fitTextBox(measuringCanvas.getContext('2d')!, shape);
}

/** The topmost text shape whose box holds the point (definition space). */
function textAt(artwork: readonly Shape[], point: { x: number; y: number }): Shape | undefined {
  for (let index = artwork.length - 1; index >= 0; index -= 1) {
    const shape = artwork[index];
    if (shape.kind !== 'text' || !shape.text) continue;
    const local = applyInverseMatrix(shapeMatrix(shape), point);
    if (local.x >= 0 && local.y >= 0 && local.x <= shape.width && local.y <= shape.height) return shape;
  }
  return undefined;
}

/** The canvas's border width: the text editor's region covers the border box. */
const CANVAS_BORDER = 1;

type UnitTool = 'unitMove' | 'unitRotate' | 'unitScale' | 'unitSkew';

/** The transform a hierarchy drag from `from` to `to` asks for about the pivot. */
function unitDrag(tool: UnitTool, from: { x: number; y: number }, to: { x: number; y: number }, pivot: { x: number; y: number }): UnitTransform {
  if (tool === 'unitMove') return { dx: to.x - from.x, dy: to.y - from.y };
  if (tool === 'unitRotate') {
    const turn = atan2(to.y - pivot.y, to.x - pivot.x) - atan2(from.y - pivot.y, from.x - pivot.x);
    return { rotation: (turn * 180) / Math.PI };
  }
  if (tool === 'unitScale') {
    const before = hypot(from.x - pivot.x, from.y - pivot.y);
    const factor = before === 0 ? 1 : hypot(to.x - pivot.x, to.y - pivot.y) / before;
    return { scaleX: factor || 1, scaleY: factor || 1 };
  }
  const height = Math.max(1, Math.abs(from.y - pivot.y));
  return { skewX: (atan2(to.x - from.x, height) * 180) / Math.PI };
}

type Gesture =
  | { kind: 'move'; from: { x: number; y: number }; screen: { x: number; y: number } }
  | { kind: 'pick'; screen: { x: number; y: number } }
  | { kind: 'pan'; screen: { x: number; y: number }; view: View }
  | { kind: 'unit'; tool: UnitTool; from: { x: number; y: number } }
  | { kind: 'draw'; tool: 'rectangle' | 'ellipse' | 'line'; from: { x: number; y: number }; to: { x: number; y: number } }
  | { kind: 'pencil'; samples: { x: number; y: number }[] }
  | { kind: 'tool'; tool: SymbolPointerTool };

export function SymbolArtworkEditor(props: SymbolArtworkEditorProps) {
  const { model, context, symbols, assets, drawing } = props;
  const canvas = useRef<HTMLCanvasElement>(null);
  const tool = useSignal<SymbolCanvasTool>('select');
  const navigation = props.navigation ?? defaultEditorPreferences;
  const range = editorZoomRange(navigation);
  const inPlace = props.inPlace ?? context !== undefined;
  // Embedded in an in-place edit, the canvas fills its region so the stage around the instance can show where it was.
  const fills = props.embedded && props.stageCamera !== undefined;
  const surface = useRef<HTMLDivElement>(null);
  const [canvasSize, setCanvasSize] = useState({ width: CANVAS_WIDTH, height: CANVAS_HEIGHT });
  useEffect(() => {
    const element = surface.current;
    if (!fills || !element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const width = Math.max(1, Math.floor(element.clientWidth) - 2 * CANVAS_BORDER);
      const height = Math.max(1, Math.floor(element.clientHeight) - 2 * CANVAS_BORDER);
      setCanvasSize((old) => (old.width === width && old.height === height ? old : { width, height }));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [fills]);
  const surroundings = inPlace && context ? { width: context.width, height: context.height } : null;
  const [ownView, setOwnView] = useState<View>(() =>
    props.viewport?.peek() ??
    initialEditorView(canvasSize, surroundings && context ? { stage: surroundings, matrix: context.matrix, camera: props.stageCamera } : null, range),
  );
  const view = props.viewport?.value ?? ownView;
  const currentView = useRef(view);
  currentView.current = view;
  const setView = (next: View | ((old: View) => View)) => {
    const resolve = (old: View) => (typeof next === 'function' ? next(old) : next);
    if (props.viewport) props.viewport.value = resolve(props.viewport.peek() ?? currentView.current);
    else setOwnView(resolve);
  };
  const currentNavigation = useRef(navigation);
  currentNavigation.current = navigation;
  // One finger and pinches follow the main editor's touch preferences.
  const touch = useMemo(
    () =>
      createTouchNavigation({
        preferences: () => currentNavigation.current,
        blocked: () => gesture.current !== null || model.text.peek() !== null,
        canvasPoint: (event) => canvasPoint(event),
        capture: {
          capture: (pointerId) => (canvas.current ? elementCapture(canvas.current).capture(pointerId) : false),
          release: (pointerId) => canvas.current && elementCapture(canvas.current).release(pointerId),
        },
        zoom: () => currentView.current.scale,
        pan: () => ({ x: currentView.current.x, y: currentView.current.y }),
        setPan: (pan) => setView((old) => ({ ...old, x: pan.x, y: pan.y })),
        zoomTo: (zoom, anchor, target) =>
          setView((old) => {
            const next = zoomViewAt(old, anchor, zoom, editorZoomRange(currentNavigation.current));
            return { ...next, x: next.x + target.x - anchor.x, y: next.y + target.y - anchor.y };
          }),
        cancelToolGesture: () => {
          // A pinch ends a tool's drag unfinished; an open Pen path stays open.
          const current = gesture.current;
          if (current?.kind === 'tool' && current.tool !== tools.pen) current.tool.cancel();
          gesture.current = null;
          model.pending = false;
          redraw((n) => n + 1);
        },
      }),
    [],
  );
  const gesture = useRef<Gesture | null>(null);
  const [, redraw] = useState(0);
  const [isolation, setIsolation] = useState<ReturnType<typeof isolateGroupEditor> | null>(null);
  const [placeChoice, setPlaceChoice] = useState('');
  const [customPivot, setCustomPivot] = useState<{ x: number; y: number } | null>(null);
  const paintOptions = useMemo(() => createSymbolPaintOptions((drawing.brush?.preferences() ?? defaultEditorPreferences).brushSize), []);
  const penSettings = useMemo<SymbolPenSettings>(() => drawing.pen ?? { options: createPenOptions(), snap: () => ({ objects: false, distance: 0 }) }, []);
  /** What the canvas shows, for the Eyedropper's rendered fill. */
  const shown = useRef<{ artwork: readonly Shape[]; assets: readonly Asset[]; background: string }>({ artwork: [], assets, background: '#ffffff' });
  const checked = model.checked.value;
  const base = context?.matrix ?? (IDENTITY as Matrix);
  const artwork = model.artwork.value;
  const selectedId = model.selected.value;
  const selected = artwork.find((shape) => shape.id === selectedId);
  const readOnly = props.readOnly === true;
  const textEdit = model.text.value;
  const tools = useMemo(() => {
    const fallback = createBrushOptions();
    const paintTools = createSymbolPaintTools({
      model,
      options: paintOptions,
      drawing: () => ({ fill: drawing.fill.value, stroke: drawing.stroke.value, lineWidth: drawing.lineWidth.value }),
      takePaint: (paint) => {
        if (paint.fill !== undefined) drawing.fill.value = paint.fill;
        if (paint.stroke !== undefined) drawing.stroke.value = paint.stroke;
        if (paint.strokeWidth !== undefined) drawing.lineWidth.value = paint.strokeWidth;
      },
      brush: () => ({ preferences: drawing.brush?.preferences() ?? defaultEditorPreferences, options: drawing.brush?.options ?? fallback }),
      render: (point) => sampleArtworkColor(shown.current.artwork, shown.current.assets, point.x, point.y, shown.current.background),
      chooseTool: (next) => (tool.value = next),
      redraw: () => redraw((n) => n + 1),
    });
    return { ...pointerTools(model, drawing, penSettings), ...paintTools };
  }, [model]);
  const activeTool: SymbolPointerTool | undefined = tools[tool.value as keyof typeof tools];
  // The open Pen path repaints the canvas as it changes.
  void model.penPath.value;
  const expanded = useMemo(() => {
    try {
      return expandSymbolArtwork({ symbols: [...symbols] }, artwork, context?.artworkFrame ?? 0);
    } catch {
      return [];
    }
  }, [artwork, symbols, context]);
  shown.current = { artwork: expanded, assets, background: context?.background ?? '#ffffff' };

  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext('2d');
    if (!element || !ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, element.width, element.height);
    const stage = [view.scale, 0, 0, view.scale, view.x, view.y] as const;
    if (context) {
      ctx.setTransform(...stage);
      ctx.fillStyle = context.background;
      ctx.fillRect(0, 0, context.width, context.height);
      ctx.globalAlpha = 0.35;
      paintArtwork(ctx, context.under, context.underOutline, assets, 1 / view.scale);
      ctx.globalAlpha = 1;
    }
    const m = viewMatrix(view, base);
    ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    ctx.globalAlpha = context?.opacity ?? 1;
    const preview = gesture.current;
    const pixel = 1 / Math.max(Number.MIN_VALUE, hypot(m[0], m[1]));
    const tracks = props.playbackTracks;
    let drawn = tracks ? [] : [...expanded];
    for (const track of tracks ?? []) paintArtwork(ctx, track.shapes, track.shapes.map(() => track.outline), assets, pixel);
    if (textEdit && !tracks) {
      drawn = drawn.filter((shape) => shape.id !== textEdit.owner);
      drawn.push(textEdit.shape);
    }
    if (activeTool && !tracks) drawn = [...activeTool.shown(drawn)];
    if (preview?.kind === 'draw') {
      try {
        drawn.push(drawSymbolPrimitive({ kind: preview.tool, from: preview.from, to: preview.to }, drawing.fill.value, drawing.stroke.value, drawing.lineWidth.value));
      } catch {
        // A degenerate drag shows nothing yet.
      }
    }
    paintArtwork(ctx, drawn, drawn.map(() => props.outline ?? null), assets, pixel);
    if (preview?.kind === 'pencil' && preview.samples.length > 1) {
      ctx.strokeStyle = drawing.stroke.value;
      ctx.lineWidth = drawing.lineWidth.value;
      ctx.beginPath();
      preview.samples.forEach((point, index) => (index === 0 ? ctx.moveTo(point.x, point.y) : ctx.lineTo(point.x, point.y)));
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    if (context) {
      ctx.setTransform(...stage);
      ctx.globalAlpha = 0.35;
      paintArtwork(ctx, context.over, context.overOutline, assets, 1 / view.scale);
      ctx.globalAlpha = 1;
    }
    if (checked.length > 0 && !tracks) {
      ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
      ctx.strokeStyle = '#ff8a00';
      ctx.lineWidth = 1 / view.scale;
      const members = new Set(checked.flat());
      for (const shape of artwork) {
        if (!members.has(shape.id)) continue;
        const box = stageBounds(shape);
        ctx.strokeRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
      }
    }
    if (selected && !tracks && !textEdit) {
      const box = stageBounds(selected);
      ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
      ctx.strokeStyle = DEFAULT_OUTLINE_COLOR;
      ctx.lineWidth = 1 / view.scale;
      ctx.strokeRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    }
    if (activeTool && !tracks) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      activeTool.paint(ctx, { matrix: m });
    }
  });

  /** A client position in canvas pixels. */
  function canvasPoint(event: { clientX: number; clientY: number }) {
    const element = canvas.current!;
    const rect = element.getBoundingClientRect();
    return clientToCanvas({ x: event.clientX, y: event.clientY }, rect, { width: element.width, height: element.height });
  }
  const toDefinition = (event: PointerEvent | MouseEvent) => applyInverseMatrix(viewMatrix(view, base), canvasPoint(event));
  /** The artwork under a press, picked within a few screen pixels of its paint. */
  const pickAt = (point: { x: number; y: number }) => {
    const m = viewMatrix(view, base);
    return pick(artwork, point, PICK_REACH / Math.max(Number.MIN_VALUE, hypot(m[0], m[1])));
  };
  const pointerOf = (event: PointerEvent): SymbolPointer => ({
    point: toDefinition(event),
    screen: canvasPoint(event),
    shift: event.shiftKey,
    alt: event.altKey,
    command: event.ctrlKey || event.metaKey,
    pen: event.pointerType === 'pen' || penReadingOf(event).pointerType === 'pen',
    input: event,
  });
  const toolView = () => ({ matrix: viewMatrix(view, base) });
  const endGesture = () => {
    gesture.current = null;
    model.pending = false;
    redraw((n) => n + 1);
  };

  const onPointerDown = (event: PointerEvent) => {
    if (touch.press(event) === 'swallow') return;
    if (event.button === 1) {
      // The middle button pans the view, also over read-only artwork.
      event.preventDefault();
      canvas.current!.setPointerCapture?.(event.pointerId);
      gesture.current = { kind: 'pan', screen: { x: event.clientX, y: event.clientY }, view };
      return;
    }
    if (event.button !== 0 || readOnly || isolation) return;
    const point = toDefinition(event);
    if (tool.value === 'text') {
      event.preventDefault();
      startText(textAt(artwork, point), point);
      return;
    }
    canvas.current!.setPointerCapture?.(event.pointerId);
    if (activeTool) {
      gesture.current = activeTool.press(pointerOf(event), toolView()) ? { kind: 'tool', tool: activeTool } : null;
    } else if (tool.value === 'select') {
      const hit = pickAt(point);
      model.selected.value = hit?.id ?? '';
      gesture.current = hit ? { kind: 'move', from: point, screen: { x: event.clientX, y: event.clientY } } : null;
    } else if (tool.value === 'hierarchy') {
      gesture.current = { kind: 'pick', screen: { x: event.clientX, y: event.clientY } };
    } else if (tool.value === 'unitMove' || tool.value === 'unitRotate' || tool.value === 'unitScale' || tool.value === 'unitSkew') {
      gesture.current = { kind: 'unit', tool: tool.value, from: point };
    } else if (tool.value === 'pencil') {
      gesture.current = { kind: 'pencil', samples: [point] };
    } else {
      gesture.current = { kind: 'draw', tool: tool.value as 'rectangle' | 'ellipse' | 'line', from: point, to: point };
    }
    model.pending = gesture.current !== null;
    redraw((n) => n + 1);
  };

  /** Opens text entry on an existing text, or on a new one at the point. */
  const startText = (existing: Shape | undefined, point: { x: number; y: number }) => {
    if (readOnly || isolation) return;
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

  const onPointerMove = (event: PointerEvent) => {
    if (touch.move(event)) return;
    const current = gesture.current;
    if (!current) {
      if (activeTool?.hover?.(pointerOf(event), toolView())) redraw((n) => n + 1);
      return;
    }
    if (current.kind === 'pan') {
      const rect = canvas.current!.getBoundingClientRect();
      const ratio = canvas.current!.width / rect.width;
      setView({ ...current.view, x: current.view.x + (event.clientX - current.screen.x) * ratio, y: current.view.y + (event.clientY - current.screen.y) * ratio });
      return;
    }
    if (current.kind === 'tool') {
      current.tool.move({ ...pointerOf(event), coalesced: coalescedPenEvents(event).map(pointerOf) }, toolView());
      redraw((n) => n + 1);
      return;
    }
    const point = toDefinition(event);
    if (current.kind === 'draw') current.to = point;
    if (current.kind === 'pencil') current.samples.push(point);
    redraw((n) => n + 1);
  };

  const onPointerUp = (event: PointerEvent) => {
    if (touch.lift(event)) return;
    const current = gesture.current;
    gesture.current = null;
    model.pending = false;
    if (!current || current.kind === 'pan') return;
    if (current.kind === 'tool') {
      current.tool.release(pointerOf(event), toolView());
      redraw((n) => n + 1);
      return;
    }
    const point = toDefinition(event);
    if (current.kind === 'pick') {
      // A click that stayed within 4 pixels picks; a longer drag picks nothing.
      if (hypot(event.clientX - current.screen.x, event.clientY - current.screen.y) <= 4) model.pickHierarchyUnit(pickAt(point)?.id, event.shiftKey);
    } else if (current.kind === 'unit') {
      if (checked.length === 0) model.transformHierarchy({});
      else {
        const pivot = customPivot ?? unitsCentre(artwork, checked);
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
    redraw((n) => n + 1);
  };

  /** The wheel zooms about the pointer when the wheel-zoom preference is on or Ctrl or Command is held; otherwise it pans. */
  const onWheel = (event: WheelEvent) => {
    event.preventDefault();
    if (touch.active) return;
    const height = canvas.current?.height ?? CANVAS_HEIGHT;
    if (navigation.wheelZoom || event.ctrlKey || event.metaKey) {
      const pointer = canvasPoint(event);
      setView((old) => wheelZoomView(old, event, pointer, height, range));
      return;
    }
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? height : 1;
    setView((old) => ({ ...old, x: old.x - event.deltaX * unit, y: old.y - event.deltaY * unit }));
  };

  /**
   * Escape and the dialog's cancel end pending work first, in this order: a
   * running simplification, a hierarchy drag or pick, an open Pen path, any
   * other gesture, a search for connected contours. Answers whether there
   * was any.
   */
  const endPendingWork = (): boolean => {
    const current = gesture.current;
    if (model.simplifying.peek()) model.cancelSimplification();
    else if (current?.kind === 'unit' || current?.kind === 'pick') endGesture();
    else if (tools.pen.cancel()) endGesture();
    else if (current) {
      if (current.kind === 'tool') current.tool.cancel();
      endGesture();
    } else if (!tools.ink.cancel()) return false;
    return true;
  };

  /** The dialog's Apply keeps an open Pen path first; a path that cannot be kept stays open and nothing is applied. */
  const applyDialog = () => {
    tools.pen.finish();
    if (!model.penPath.peek()) props.onApply?.();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (model.text.peek()) return;
    if (event.key !== 'Escape') {
      // The canvas's keys go to the chosen tool (Enter, Backspace and Delete, the arrows).
      if (event.target === canvas.current && !readOnly && !isolation && activeTool?.key(event)) {
        event.preventDefault();
        event.stopPropagation();
        redraw((n) => n + 1);
      }
      return;
    }
    event.stopPropagation();
    if (endPendingWork()) return;
    if (checked.length > 0) model.checked.value = [];
    else if (isolation) setIsolation(null);
    else props.onCancel?.();
  };

  const nestedDefinition = selected?.kind === 'symbol' ? symbols.find((symbol) => symbol.id === selected.symbolId) : undefined;
  const pending = model.changed;
  const disabled = readOnly || isolation !== null;
  const run = (name: Parameters<SymbolArtworkModel['command']>[0]) => () => model.command(name);
  const regionLabel = props.isolated ? 'Edit isolated symbol group' : 'Edit symbol artwork';
  return (
    <section class={`symbol-artwork-editor${props.embedded ? ' embedded' : ''}${fills ? ' fills' : ''}`} aria-label={regionLabel} onKeyDown={onKeyDown}>
      {props.returnName !== undefined && (
        <button type="button" disabled={pending} onClick={() => props.returnTo?.()}>
          Return to {props.returnName}
        </button>
      )}
      {props.isolated && <p class="symbol-editor-note">Only the group's contents can be edited here; applying returns the changes to the enclosing draft.</p>}
      <div class="symbol-editor-bar">
        <label class="field">
          <span>Symbol canvas tool</span>
          <select
            value={tool.value}
            disabled={disabled}
            onChange={(event) => {
              // Leaving a tool ends its work: an open Pen path is finished.
              activeTool?.leave();
              // A Pen path that could not be kept stays open under the Pen.
              if (model.penPath.peek()) event.currentTarget.value = tool.value;
              else tool.value = event.currentTarget.value as SymbolCanvasTool;
            }}
          >
            {TOOLS.map(([id, label]) => (
              <option key={id} value={id}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <SymbolPaintToolOptions tool={tool.value} options={paintOptions} pen={penSettings.options} disabled={disabled} />
        <label class="field">
          <span>Zoom</span>
          <select
            value={ZOOMS.includes(view.scale) ? String(view.scale) : 'custom'}
            onChange={(event) => {
              const value = event.currentTarget.value;
              const element = canvas.current;
              const size = element ? { width: element.width, height: element.height } : canvasSize;
              if (value === 'fit') setView(fitView(size, surroundings, range));
              else if (value !== 'custom') setView((old) => zoomViewAt(old, { x: size.width / 2, y: size.height / 2 }, Number(value), range));
            }}
          >
            {!ZOOMS.includes(view.scale) && <option value="custom">{Math.round(view.scale * 100)} %</option>}
            {ZOOMS.filter((zoom) => zoom >= range.minimum && zoom <= range.maximum).map((zoom) => (
              <option key={zoom} value={String(zoom)}>
                {zoom * 100} %
              </option>
            ))}
            <option value="fit">Fit</option>
          </select>
        </label>
      </div>
      <div class="symbol-artwork-surface" ref={surface}>
      <canvas
        ref={canvas}
        class="symbol-artwork-canvas"
        width={canvasSize.width}
        height={canvasSize.height}
        tabIndex={0}
        aria-label="Symbol artwork canvas"
        aria-busy={model.painting.value}
        style={{
          ...(fills ? { width: `${canvasSize.width}px`, height: `${canvasSize.height}px` } : {}),
          ...(activeTool?.cursor ? { cursor: activeTool.cursor() } : {}),
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={(event) => touch.lift(event)}
        onWheel={onWheel}
        onDblClick={(event) => {
          const point = toDefinition(event);
          const hit = pickAt(point);
          if (hit?.kind === 'text' && tool.value === 'select' && !readOnly) {
            event.preventDefault();
            startText(hit, point);
            return;
          }
          if (hit?.kind === 'symbol' && tool.value === 'select' && !pending && props.navigate) props.navigate(hit.id);
        }}
      />
      {textEdit && canvas.current && (
        <CanvasTextEditor
          key={textEdit.serial}
          shape={textEdit.shape}
          view={textView(canvas.current, viewMatrix(view, base))}
          width={canvas.current.clientWidth + 2 * CANVAS_BORDER}
          height={canvas.current.clientHeight + 2 * CANVAS_BORDER}
          initialPoint={textEdit.point}
          creating={textEdit.owner === undefined}
          operations={TEXT_OPERATIONS}
          preview={(shape) => model.previewText(shape)}
          apply={(shape, check) => model.finishText(shape, check)}
          cancel={() => model.cancelText()}
          outside={(event) => onPointerDown(event)}
          insideSelector=".symbol-artwork-editor [data-canvas-text-properties]"
        />
      )}
      </div>
      {artwork.length === 0 && <p class="symbol-editor-note">{BLANK_KEY}</p>}
      <div class="symbol-editor-commands" role="group" aria-label="Symbol artwork commands">
        <button type="button" disabled={disabled} onClick={() => model.quickAdd('rectangle', drawing.fill.value)}>Add symbol rectangle</button>
        <button type="button" disabled={disabled} onClick={() => model.quickAdd('ellipse', drawing.fill.value)}>Add symbol ellipse</button>
        <button type="button" disabled={disabled || textEdit !== null} onClick={() => startText(undefined, { x: 0, y: 0 })}>Add symbol text</button>
        <button type="button" disabled={disabled} onClick={run('copy')}>Copy symbol artwork</button>
        <button type="button" disabled={disabled} onClick={run('cut')}>Cut symbol artwork</button>
        <button type="button" disabled={disabled} onClick={run('paste')}>Paste symbol artwork</button>
        <button type="button" disabled={disabled} onClick={run('duplicate')}>Duplicate symbol artwork</button>
        <button type="button" disabled={disabled} onClick={run('delete')}>Delete symbol artwork</button>
        <button type="button" disabled={disabled} onClick={run('front')}>Bring symbol artwork to front</button>
        <button type="button" disabled={disabled} onClick={run('back')}>Send symbol artwork to back</button>
        <button
          type="button"
          disabled={disabled || !selected?.groups?.length}
          onClick={() => {
            try {
              setIsolation(isolateGroupEditor(model));
            } catch (error) {
              model.message.value = (error as Error).message;
            }
          }}
        >
          Edit symbol group in isolation
        </button>
        {model.simplifying.value ? (
          <button type="button" onClick={() => model.cancelSimplification()}>Cancel symbol simplification</button>
        ) : (
          <button
            type="button"
            disabled={disabled || model.host.simplify === undefined}
            title={model.host.simplify === undefined ? SIMPLIFY_UNAVAILABLE : undefined}
            onClick={() => void model.simplifySelection()}
          >
            Simplify selected symbol artwork
          </button>
        )}
        <button type="button" disabled={disabled} onClick={() => model.history(false)}>Undo artwork change</button>
        <button type="button" disabled={disabled} onClick={() => model.history(true)}>Redo artwork change</button>
      </div>
      <div class="symbol-editor-commands" role="group" aria-label="Nested symbols">
        <label class="field">
          <span>Library symbol</span>
          <select value={placeChoice} disabled={disabled} onChange={(event) => setPlaceChoice(event.currentTarget.value)}>
            <option value="">Choose a symbol</option>
            {symbols
              .filter((symbol) => symbol.id !== model.definition.id)
              .map((symbol) => (
                <option key={symbol.id} value={symbol.id}>
                  {symbol.name}
                </option>
              ))}
          </select>
        </label>
        <button type="button" disabled={disabled || placeChoice === ''} onClick={() => model.placeNested(symbols, placeChoice)}>Place nested symbol</button>
        {nestedDefinition && (
          <>
            <button type="button" disabled={disabled || placeChoice === ''} onClick={() => model.editNested(symbols, { swap: placeChoice })}>Swap nested symbol</button>
            <button type="button" disabled={disabled} onClick={() => model.editNested(symbols, { nativeSize: true })}>Use nested symbol native size</button>
            <label class="field">
              <span>Nested symbol playback</span>
              <select
                value={selected?.symbolPlayback?.mode ?? 'loop'}
                disabled={disabled}
                onChange={(event) => model.editNested(symbols, { mode: event.currentTarget.value as PlaybackMode })}
              >
                {PLAYBACK.map(([mode, label]) => (
                  <option key={mode} value={mode}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label class="field">
              <span>Nested symbol first frame</span>
              <input
                type="number"
                min={1}
                max={10000}
                step={1}
                disabled={disabled}
                value={(selected?.symbolPlayback?.firstFrame ?? 0) + 1}
                onChange={(event) => {
                  const frame = Number(event.currentTarget.value) - 1;
                  if (Number.isInteger(frame) && frame >= 0 && frame < 10000) model.editNested(symbols, { firstFrame: frame });
                }}
              />
            </label>
            {props.navigate && (
              <button type="button" disabled={disabled || pending} onClick={() => props.navigate?.(selected!.id)}>
                Open nested symbol in stage context
              </button>
            )}
          </>
        )}
      </div>
      <div class="symbol-editor-commands" role="group" aria-label="Hierarchy units">
        <label class="field">
          <span>Hierarchy depth</span>
          <select
            value={depthLabel(model.hierarchyRoot.value)}
            disabled={disabled}
            onChange={(event) => {
              const root = hierarchyDepths(artwork).find((path) => depthLabel(path) === event.currentTarget.value);
              if (root) model.setHierarchyRoot(root);
            }}
          >
            {hierarchyDepths(artwork).map((path) => (
              <option key={depthLabel(path)} value={depthLabel(path)}>
                {depthLabel(path)}
              </option>
            ))}
          </select>
        </label>
        <label class="check">
          <input
            type="checkbox"
            checked={customPivot !== null}
            disabled={disabled}
            onChange={(event) => setCustomPivot(event.currentTarget.checked ? (checked.length > 0 ? unitsCentre(artwork, checked) : { x: 0, y: 0 }) : null)}
          />
          Use a custom pivot for the hierarchy transform
        </label>
        {customPivot && (
          <>
            <label class="field">
              <span>Pivot X</span>
              <input type="number" step="any" value={customPivot.x} onChange={(event) => setCustomPivot({ ...customPivot, x: Number(event.currentTarget.value) })} />
            </label>
            <label class="field">
              <span>Pivot Y</span>
              <input type="number" step="any" value={customPivot.y} onChange={(event) => setCustomPivot({ ...customPivot, y: Number(event.currentTarget.value) })} />
            </label>
          </>
        )}
        {(
          [
            ['copy', 'Copy hierarchy units'],
            ['cut', 'Cut hierarchy units'],
            ['paste', 'Paste hierarchy units'],
            ['duplicate', 'Duplicate hierarchy units'],
            ['delete', 'Delete hierarchy units'],
            ['group', 'Group hierarchy units'],
            ['ungroup', 'Ungroup hierarchy units'],
            ['front', 'Bring hierarchy units to front'],
            ['back', 'Send hierarchy units to back'],
          ] as const
        ).map(([name, label]) => (
          <button key={name} type="button" disabled={disabled || (name !== 'paste' && checked.length === 0)} onClick={() => model.hierarchyCommand(name)}>
            {label}
          </button>
        ))}
        <button
          type="button"
          disabled={disabled || checked.length === 0 || !selected?.groups?.length || checked.some((unit) => unit.includes(selectedId))}
          onClick={() => model.moveUnitsToGroup(selectedId, true)}
        >
          Move symbol selection to group
        </button>
      </div>
      {model.notice.value !== '' && (
        <p class="feedback" role="status">
          {model.notice.value}
        </p>
      )}
      {model.message.value !== '' && (
        <p class="feedback error" role="alert">
          {model.message.value}
        </p>
      )}
      {isolation && (
        <div class="symbol-isolation">
          <SymbolArtworkEditor
            model={isolation.model}
            symbols={symbols}
            assets={assets}
            drawing={drawing}
            embedded
            isolated
            onCancel={() => setIsolation(null)}
          />
          <div class="symbol-editor-commands">
            <button
              type="button"
              onClick={() => {
                if (isolation.apply() === null) setIsolation(null);
              }}
            >
              Apply group changes
            </button>
            <button type="button" onClick={() => setIsolation(null)}>Cancel group editing</button>
          </div>
        </div>
      )}
      {!props.embedded && (
        <div class="symbol-editor-footer">
          <button type="button" class="primary" disabled={isolation !== null || model.painting.value} onClick={applyDialog}>Apply symbol changes</button>
          <button type="button" onClick={() => endPendingWork() || props.onCancel?.()}>Cancel symbol editing</button>
        </div>
      )}
    </section>
  );
}
