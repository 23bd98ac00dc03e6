// The Brush, the Ink stroke, the Paint bucket and the Eyedropper as pointer
// tools of the symbol artwork editor: a Brush press starts a stroke that the
// moves extend and the release commits ([ and ] change its size); a Paint
// bucket or Ink stroke press paints at once (Escape stops a search for
// connected contours); an Eyedropper press takes the drawing paint from the
// artwork and, unless Keep sampling is on, hands over to the tool that uses
// it. Points are in definition coordinates.
import type { PathPoint, Point, Shape } from '../document/records';
import { prewarmGeometryWorker } from '../geometry/geometryClient';
import { requestBrushCommit } from '../geometry/geometryRequests';
import type { BrushOptions, BrushPreferences } from '../tools/brushTool';
import { penReadingOf, type PenHookEvent } from '../tools/desktopPenHook';
import type { SampledPaint } from '../tools/eyedropperTool';
import { stagePointSample, type PenReadingLike, type PointerSampleEvent } from '../tools/pointerInput';
import type { SymbolArtworkModel } from './symbolArtworkModel';
import { matrixZoom, type SymbolCanvasTool, type SymbolPointer, type SymbolToolView } from './symbolCanvasTool';
import {
  commitSymbolBrush,
  createStrokeSearch,
  runSymbolPaint,
  STROKE_CAPACITY,
  SymbolBrushStroke,
  symbolBrushSizeAfterKey,
  symbolBucketFill,
  symbolEyedropper,
  symbolInkStroke,
  type SymbolPaintOptions,
} from './symbolPaintTools';

export type SymbolPaintTool = 'brush' | 'ink' | 'bucket' | 'eyedropper';

export interface SymbolPaintHost {
  model: SymbolArtworkModel;
  options: SymbolPaintOptions;
  /** The drawing fill, stroke and line width. */
  drawing(): { fill: string; stroke: string; lineWidth: number };
  /** Makes sampled paint the drawing paint. */
  takePaint(paint: SampledPaint): void;
  brush(): { preferences: BrushPreferences; options: BrushOptions };
  /** The rendered colour of the artwork at a definition point, null where nothing is drawn. */
  render(point: Point): string | null;
  chooseTool(tool: SymbolPaintTool): void;
  /** A paint finished. */
  redraw(): void;
}

/** Presses pick within 4 canvas pixels. */
const tolerance = (view: SymbolToolView) => 4 / matrixZoom(view.matrix);

const readPen = (event: PointerSampleEvent) => penReadingOf(event as unknown as PenHookEvent) as PenReadingLike;

/** The stroke sample of a pointer: its pressure, tilt and twist as the main Brush reads them (through the desktop pen hook). */
export function symbolStrokeSample(pointer: SymbolPointer, previous?: PathPoint): PathPoint {
  const { x, y } = pointer.point;
  return pointer.input ? stagePointSample(pointer.input, { x, y }, previous, readPen) : { x, y, pressure: 1, tiltX: 0, tiltY: 0, twist: 0 };
}

/** A tool that acts on its press alone. */
function clickTool(act: (pointer: SymbolPointer, view: SymbolToolView) => void): SymbolCanvasTool {
  return {
    press: (pointer, view) => (act(pointer, view), false),
    move: () => {},
    release: () => {},
    cancel: () => false,
    key: () => false,
    shown: (artwork) => artwork,
    paint: () => {},
    leave: () => {},
  };
}

/** The four paint tools of one editor. */
export function createSymbolPaintTools(host: SymbolPaintHost): Record<SymbolPaintTool, SymbolCanvasTool> {
  const { model, options } = host;
  const paint = (work: Parameters<typeof runSymbolPaint>[1]) => void runSymbolPaint(model, work).finally(() => host.redraw());
  let stroke: SymbolBrushStroke | null = null;
  const search = createStrokeSearch((text) => (model.notice.value = text));
  // The editor's own spare geometry worker, started at a Brush press and taken by its commit.
  const spare = prewarmGeometryWorker();
  const drop = (message?: string) => {
    stroke = null;
    spare.cancel();
    if (message) model.message.value = message;
  };
  const brush: SymbolCanvasTool = {
    press(pointer, view) {
      if (model.working) return false;
      const settings = host.brush();
      const drawing = host.drawing();
      const first = symbolStrokeSample(pointer);
      try {
        stroke = new SymbolBrushStroke(first, {
          size: options.brushSize.peek(),
          fill: drawing.fill,
          stroke: drawing.stroke,
          options: settings.options,
          preferences: settings.preferences,
          viewScale: matrixZoom(view.matrix),
          pen: pointer.pen ? { pressure: first.pressure ?? 1 } : undefined,
        });
      } catch (error) {
        model.message.value = (error as Error).message;
        return false;
      }
      spare.start();
      return true;
    },
    move(pointer) {
      // Every coalesced position becomes a sample, so fast pen moves keep their pressure, tilt and twist.
      for (const each of pointer.coalesced ?? [pointer]) {
        if (!stroke) return;
        if (!stroke.add(symbolStrokeSample(each, stroke.stroke.points.at(-1)), each.shift)) drop(STROKE_CAPACITY);
      }
    },
    release(pointer) {
      const finished = stroke;
      if (!finished) return;
      stroke = null;
      if (!finished.finish(symbolStrokeSample(pointer, finished.stroke.points.at(-1)), pointer.shift)) return drop(STROKE_CAPACITY);
      const selected = model.selected.peek();
      const worker = spare.take();
      paint((artwork) => commitSymbolBrush(artwork, finished, selected === '' ? [] : [selected], (shapes, request) => requestBrushCommit(shapes, request, worker, 0)));
    },
    cancel() {
      const had = stroke !== null;
      drop();
      return had;
    },
    key(event) {
      // [ and ] change the Brush size, also while a stroke is drawn (it keeps the width it started with).
      const size = symbolBrushSizeAfterKey(options.brushSize.peek(), event);
      if (size === undefined) return false;
      options.brushSize.value = size;
      return true;
    },
    shown: (artwork): readonly Shape[] => (stroke ? [...artwork, stroke.stroke] : artwork),
    paint: () => {},
    leave: () => drop(),
  };
  return {
    brush,
    bucket: clickTool((pointer, view) => {
      const { fill, stroke: outline } = host.drawing();
      const gap = options.gap.peek();
      paint((artwork) => symbolBucketFill(artwork, pointer.point, { fill, stroke: outline, gap }, tolerance(view)));
    }),
    ink: {
      ...clickTool((pointer, view) => {
        const { stroke: colour, lineWidth } = host.drawing();
        const ink = { stroke: colour, width: lineWidth, scope: options.inkScope.peek() };
        paint((artwork) => symbolInkStroke(artwork, pointer.point, ink, tolerance(view), search.network));
      }),
      // Escape stops a running search for connected contours; nothing is painted.
      cancel: () => search.cancel(),
    },
    eyedropper: clickTool((pointer, view) => {
      // Alt samples the rendered colour whatever the source.
      const source = pointer.alt ? 'rendered' : options.eyedropperSource.peek();
      const sampled = symbolEyedropper(model.artwork.peek(), pointer.point, tolerance(view), source, host.render);
      if (!sampled) return;
      host.takePaint(sampled);
      model.notice.value = sampled.status;
      model.message.value = '';
      if (sampled.handOver && !options.keepSampling.peek()) host.chooseTool(sampled.handOver);
    }),
  };
}
