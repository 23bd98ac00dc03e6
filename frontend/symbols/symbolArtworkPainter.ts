// Paints the symbol artwork canvas through the stage's shape painters: the
// surrounding stage dimmed under and over the edited artwork, the artwork
// itself (or the preview playback's layers) and a drag's preview; then the
// editor's own marks: a pencil drag's samples, the hierarchy units' and the
// selection's boxes and the chosen tool's marks.
import type { Asset, Matrix, Shape } from '../document/records';
import { stageBounds } from '../geometry/shapeBounds';
import { multiplyMatrix } from '../geometry/shapeMatrix';
import { drawShapeList } from '../stage/overlayPainter';
import { hypot } from '../base/deterministicMath';
import { SURROUNDING_ALPHA } from './scopeSurroundings';
import type { SymbolCanvasTool } from './symbolCanvasTool';
import { DEFAULT_OUTLINE_COLOR, type SymbolEditContext } from './symbolEditContext';
import { stageToCanvas, type SymbolEditorView } from './symbolEditorView';
import type { PlaybackTrack } from './symbolWorkspaceModel';

/** Definition units to canvas pixels under the view. */
export function viewMatrix(view: SymbolEditorView, base: Matrix): Matrix {
  return multiplyMatrix(stageToCanvas(view), base);
}

/** Shapes each with one outline colour, or null to paint them. */
const inOutline = (shapes: readonly Shape[], outline: (index: number) => string | null) => shapes.map((shape, index) => ({ shape, outline: outline(index) }));

/** What one paint of the symbol artwork canvas shows. */
export interface SymbolArtworkScene {
  view: SymbolEditorView;
  /** Definition space to stage space. */
  base: Matrix;
  context: SymbolEditContext | undefined;
  assets: readonly Asset[];
  /** The artwork with nested instances expanded. */
  expanded: readonly Shape[];
  /** The artwork as edited, for the boxes of hierarchy units. */
  artwork: readonly Shape[];
  /** The preview playback's layers, shown in place of the edited artwork. */
  tracks: readonly PlaybackTrack[] | undefined;
  /** The text being typed, shown in place of the text it edits. */
  text: { owner?: string; shape: Shape } | null;
  tool: SymbolCanvasTool | undefined;
  /** A drawing drag's shape and a pencil drag's samples. */
  draft: Shape | null;
  pencil: readonly { x: number; y: number }[] | null;
  stroke: string;
  lineWidth: number;
  /** The one colour the artwork shows as outlines in, or null to paint it. */
  outline: string | null;
  checked: readonly (readonly string[])[];
  selected: Shape | undefined;
  /** Paints again once a bitmap fill has decoded. */
  redraw?: () => void;
}

export function paintSymbolArtwork(element: HTMLCanvasElement, ctx: CanvasRenderingContext2D, scene: SymbolArtworkScene): void {
  const { view, context, assets, tracks, text, tool, redraw } = scene;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, element.width, element.height);
  const stage = stageToCanvas(view);
  const surroundings = (shapes: readonly Shape[], outlines: readonly (string | null)[]) => {
    ctx.setTransform(...stage);
    ctx.globalAlpha = SURROUNDING_ALPHA;
    drawShapeList(ctx, inOutline(shapes, (index) => outlines[index]), assets, 1 / view.zoom, redraw);
    ctx.globalAlpha = 1;
  };
  if (context) {
    ctx.setTransform(...stage);
    ctx.fillStyle = context.background;
    ctx.fillRect(0, 0, context.width, context.height);
    surroundings(context.under, context.underOutline);
  }
  const m = viewMatrix(view, scene.base);
  ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  ctx.globalAlpha = context?.opacity ?? 1;
  const pixel = 1 / Math.max(Number.MIN_VALUE, hypot(m[0], m[1]));
  let drawn = tracks ? [] : [...scene.expanded];
  for (const track of tracks ?? []) drawShapeList(ctx, inOutline(track.shapes, () => track.outline), assets, pixel, redraw);
  if (text && !tracks) {
    drawn = drawn.filter((shape) => shape.id !== text.owner);
    drawn.push(text.shape);
  }
  if (tool && !tracks) drawn = [...tool.shown(drawn)];
  if (scene.draft) drawn.push(scene.draft);
  drawShapeList(ctx, inOutline(drawn, () => scene.outline), assets, pixel, redraw);
  const pencil = scene.pencil;
  if (pencil && pencil.length > 1) {
    ctx.strokeStyle = scene.stroke;
    ctx.lineWidth = scene.lineWidth;
    ctx.beginPath();
    pencil.forEach((point, index) => (index === 0 ? ctx.moveTo(point.x, point.y) : ctx.lineTo(point.x, point.y)));
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
  if (context) surroundings(context.over, context.overOutline);
  if (scene.checked.length > 0 && !tracks) {
    ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    ctx.strokeStyle = '#ff8a00';
    ctx.lineWidth = 1 / view.zoom;
    const members = new Set(scene.checked.flat());
    for (const shape of scene.artwork) {
      if (!members.has(shape.id)) continue;
      const box = stageBounds(shape);
      ctx.strokeRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    }
  }
  if (scene.selected && !tracks && !text) {
    const box = stageBounds(scene.selected);
    ctx.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    ctx.strokeStyle = DEFAULT_OUTLINE_COLOR;
    ctx.lineWidth = 1 / view.zoom;
    ctx.strokeRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
  }
  if (tool && !tracks) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    tool.paint(ctx, { matrix: m });
  }
}
