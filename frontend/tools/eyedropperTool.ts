// The Eyedropper: picks the drawing paint from the artwork under the
// pointer — the stored fill or stroke of the shape there, its whole style,
// or the rendered colour of the stage pixel — and, after stored paint,
// hands over to the Paint bucket or the Ink bottle.
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import type { Point, Shape } from '../document/records';
import { hitTestShapePart } from '../geometry/hitTesting';
import { sampleStageColor } from '../stage/frameArtwork';
import { paintStrokeWidth, topmostShapeAt, type EyedropperSource, type PaintToolOptions } from './paintToolOptions';
import type { PressHook } from './stageGestures';
import type { ToolId } from './toolTable';
import { chooseStrokeColor, type ToolState } from './toolState';

export interface EyedropperHost {
  tools: ToolState;
  options: PaintToolOptions;
  zoom(): number;
  chooseTool(tool: ToolId): void;
}

export interface SampleRequest {
  store: EditorStore;
  point: Point;
  alt: boolean;
  /** The Eyedropper itself with the left button (not a pen's barrel button). */
  eyedropperClick: boolean;
}

/** Paint read from a shape: the drawing fill, stroke and stroke width it gives, the status line and the tool stored paint hands over to. */
export interface SampledPaint {
  fill?: string;
  stroke?: string;
  strokeWidth?: number;
  status: string;
  handOver?: 'bucket' | 'ink';
}

/**
 * The paint the stored sources read from the shape at the point: its whole
 * style ("object"), or the fill or stroke under the point ("stored"; never
 * from a symbol instance). Nothing when the point is on neither part.
 */
export function storedPaintAt(shape: Shape, point: Point, tolerance: number, source: 'stored' | 'object'): SampledPaint | undefined {
  if (source === 'object') return { fill: shape.fill, stroke: shape.stroke, strokeWidth: paintStrokeWidth(shape.strokeWidth), status: 'Sampled object style' };
  if (shape.kind === 'symbol') return undefined;
  const part = hitTestShapePart(shape, point, 0) ?? hitTestShapePart(shape, point, tolerance);
  if (part === 'fill') return { fill: shape.fill, status: 'Sampled stored fill', handOver: 'bucket' };
  if (part === 'stroke') return { stroke: shape.stroke, strokeWidth: paintStrokeWidth(shape.strokeWidth), status: 'Sampled stored stroke', handOver: 'ink' };
  return undefined;
}

/**
 * What the Eyedropper samples at a point: with Alt or the rendered source the
 * colour `render` reads there (null where nothing is drawn), else the stored
 * paint or whole style of the `topmost` shape there. Nothing when nothing was sampled.
 */
export function sampledPaint(
  point: Point,
  tolerance: number,
  source: EyedropperSource,
  alt: boolean,
  render: (point: Point) => string | null,
  topmost: () => Shape | undefined,
): SampledPaint | undefined {
  if (alt || source === 'rendered') {
    const colour = render(point)?.toLowerCase();
    return colour ? { fill: colour, status: `Sampled rendered fill ${colour}` } : undefined;
  }
  const shape = topmost();
  return shape && storedPaintAt(shape, point, tolerance, source);
}

/** The Eyedropper's action: answers the status it set, or nothing when nothing was sampled. */
export function sampleColour(host: EyedropperHost, request: SampleRequest): string | undefined {
  const { store, point } = request;
  const tools = host.tools;
  const state = store.state;
  const tolerance = 4 / host.zoom();
  const paint = sampledPaint(
    point,
    tolerance,
    host.options.eyedropperSource.value,
    request.alt,
    (at) => sampleStageColor(state.document.value, state.frame.value, at.x, at.y),
    () => topmostShapeAt(store, point, tolerance, { unlockedOnly: false })?.shape,
  );
  if (!paint) return undefined;
  if (paint.fill !== undefined) tools.fill.value = paint.fill;
  if (paint.stroke !== undefined) chooseStrokeColor(tools, paint.stroke);
  if (paint.strokeWidth !== undefined) tools.shapeStrokeWidth.value = paint.strokeWidth;
  const status = say(store, paint.status);
  if (paint.handOver && request.eyedropperClick && !host.options.keepSampling.value) host.chooseTool(paint.handOver);
  return status;
}

function say(store: EditorStore, status: string): string {
  setStatus(store, status);
  return status;
}

/** The press step of the Eyedropper and of a pen's barrel button. */
export function eyedropperPress(host: EyedropperHost): PressHook {
  return (press) => {
    sampleColour(host, {
      store: press.store,
      point: press.point,
      alt: press.event.altKey,
      eyedropperClick: press.tool === 'eyedropper' && press.event.button === 0,
    });
    return true;
  };
}
