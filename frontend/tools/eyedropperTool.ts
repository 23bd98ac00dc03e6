// The Eyedropper: picks the drawing paint from the artwork under the
// pointer — the stored fill or stroke of the shape there, its whole style,
// or the rendered colour of the stage pixel — and, after stored paint,
// hands over to the Paint bucket or the Ink bottle.
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import type { Point } from '../document/records';
import { hitTestShapePart } from '../geometry/hitTesting';
import { sampleStageColor } from '../stage/frameArtwork';
import { paintStrokeWidth, topmostShapeAt, type PaintToolOptions } from './paintToolOptions';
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

/** The Eyedropper's action: answers the status it set, or nothing when nothing was sampled. */
export function sampleColour(host: EyedropperHost, request: SampleRequest): string | undefined {
  const { store, point } = request;
  const tools = host.tools;
  const source = host.options.eyedropperSource.value;
  if (request.alt || source === 'rendered') {
    const state = store.state;
    const colour = sampleStageColor(state.document.value, state.frame.value, point.x, point.y);
    if (colour === null) return undefined;
    tools.fill.value = colour.toLowerCase();
    return say(store, `Sampled rendered fill ${colour.toLowerCase()}`);
  }
  const tolerance = 4 / host.zoom();
  const hit = topmostShapeAt(store, point, tolerance, { unlockedOnly: false });
  if (!hit) return undefined;
  const shape = hit.shape;
  if (source === 'object') {
    tools.fill.value = shape.fill;
    chooseStrokeColor(tools, shape.stroke);
    tools.shapeStrokeWidth.value = paintStrokeWidth(shape.strokeWidth);
    return say(store, 'Sampled object style');
  }
  if (shape.kind === 'symbol') return undefined;
  const part = hitTestShapePart(shape, point, 0) ?? hitTestShapePart(shape, point, tolerance);
  const handOver = request.eyedropperClick && !host.options.keepSampling.value;
  if (part === 'fill') {
    tools.fill.value = shape.fill;
    const status = say(store, 'Sampled stored fill');
    if (handOver) host.chooseTool('bucket');
    return status;
  }
  if (part === 'stroke') {
    chooseStrokeColor(tools, shape.stroke);
    tools.shapeStrokeWidth.value = paintStrokeWidth(shape.strokeWidth);
    const status = say(store, 'Sampled stored stroke');
    if (handOver) host.chooseTool('ink');
    return status;
  }
  return undefined;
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
