// The editing stage's own marks over the artwork: guides, the object boxes of
// the selected shapes and the rulers. Each painter draws from what it is
// given; the stage decides whether they are shown.
import type { Guide, Project, Shape } from '../document/records';
import { shapeMatrix } from '../geometry/shapeMatrix';
import type { CanvasThemeColors } from './canvasThemeColors';
import type { OverlayRecording } from './overlayRecording';
import { toRenderShape } from './renderShape';
import type { Context2D } from './scratchCanvas';
import { LEFT_RULER_WIDTH, rulerAxes, rulerTicks, TOP_RULER_HEIGHT } from './stageView';

/** Dashed guide lines across the visible stage box, a guide being dragged in place of the stored guide of its id. */
export function paintGuides(
  target: Context2D,
  stored: readonly Guide[],
  moving: Guide | null,
  shown: boolean,
  visible: { left: number; right: number; top: number; bottom: number },
  pixel: number,
): void {
  const guides = moving ? [...stored.filter((guide) => guide.id !== moving.id), moving] : stored;
  if (!shown || guides.length === 0) return;
  target.save();
  target.strokeStyle = '#00a8b8';
  target.lineWidth = pixel;
  target.setLineDash([5 * pixel, 4 * pixel]);
  target.beginPath();
  for (const guide of guides) {
    if (guide.axis === 'x') {
      target.moveTo(guide.position, visible.top);
      target.lineTo(guide.position, visible.bottom);
    } else {
      target.moveTo(visible.left, guide.position);
      target.lineTo(visible.right, guide.position);
    }
  }
  target.stroke();
  target.restore();
}

/** The stage-space corners of the object boxes of the selected shapes on the visible layers at a frame, each box clockwise from its local top left. */
export function selectionBoxCorners(project: Project, frame: number, selected: ReadonlySet<string>): number[][][] {
  const boxes: number[][][] = [];
  for (const layer of project.layers) {
    if (!layer.visible) continue;
    const key = layer.keys.filter((candidate) => candidate.frame <= frame).at(-1) ?? layer.keys[0];
    for (const shape of key.shapes) {
      if (!selected.has(shape.id)) continue;
      const box = localBox(shape);
      if (!box) continue;
      const [a, b, c, d, e, f] = shapeMatrix(shape);
      const corners = [
        [box.left, box.top],
        [box.right, box.top],
        [box.right, box.bottom],
        [box.left, box.bottom],
      ];
      boxes.push(corners.map(([x, y]) => [a * x + c * y + e, b * x + d * y + f]));
    }
  }
  return boxes;
}

/**
 * Object boxes with their corner handles, recorded as one segment. They
 * follow the boxes' corners alone: while those stay, as they do for most
 * typed characters, the last recording of them is taken over.
 */
export function paintSelectionBoxes(recording: OverlayRecording, boxes: readonly number[][][], pixel: number): void {
  const target = recording.context;
  recording.segment('selection boxes', () => JSON.stringify([pixel, boxes]), () => {
    target.strokeStyle = '#877aff';
    target.lineWidth = 1.5 * pixel;
    for (const placed of boxes) {
      target.beginPath();
      placed.forEach(([x, y], index) => (index === 0 ? target.moveTo(x, y) : target.lineTo(x, y)));
      target.closePath();
      target.stroke();
      target.fillStyle = '#fff';
      const half = 3 * pixel;
      for (const [x, y] of placed) {
        target.fillRect(x - half, y - half, 2 * half, 2 * half);
        target.strokeRect(x - half, y - half, 2 * half, 2 * half);
      }
    }
  });
}

/** The top and left rulers in CSS pixels of the canvas box, ticked in stage units up to the stage's extent, with axis names while the view is rotated. */
export function paintRulers(
  target: Context2D,
  matrix: readonly number[],
  cssWidth: number,
  cssHeight: number,
  extent: { width: number; height: number },
  rotation: number,
  colors: CanvasThemeColors,
): void {
  const axes = rulerAxes(matrix as never);
  target.save();
  target.fillStyle = colors.stageRulerBackground;
  target.fillRect(0, 0, cssWidth, TOP_RULER_HEIGHT);
  target.fillRect(0, 0, LEFT_RULER_WIDTH, cssHeight);
  target.fillStyle = colors.stageRulerText;
  target.font = '9px monospace';
  const limitOf = (axis: 'x' | 'y') => (axis === 'x' ? extent.width : extent.height);
  for (const tick of rulerTicks(axes.top, LEFT_RULER_WIDTH, cssWidth, limitOf(axes.top.axis))) {
    target.fillText(String(tick.value), tick.pixel + 3, 12);
    target.fillRect(tick.pixel, 15, 1, 5);
  }
  for (const tick of rulerTicks(axes.left, TOP_RULER_HEIGHT, cssHeight, limitOf(axes.left.axis))) {
    target.save();
    target.translate(13, tick.pixel);
    target.rotate(-Math.PI / 2);
    target.fillText(String(tick.value), 3, 0);
    target.restore();
    target.fillRect(17, tick.pixel, 5, 1);
  }
  if (rotation % 360 !== 0) {
    target.fillText(axes.top.axis.toUpperCase(), 14, 9);
    target.fillText(axes.left.axis.toUpperCase(), 3, 17);
  }
  target.restore();
}

/** The shape's authoring box in its local frame. */
function localBox(shape: Shape): { left: number; top: number; right: number; bottom: number } | undefined {
  if (shape.kind === 'text' || shape.kind === 'symbol' || shape.kind === 'rectangle' || shape.kind === 'ellipse') {
    return { left: 0, top: 0, right: shape.width, bottom: shape.height };
  }
  let commands;
  try {
    commands = toRenderShape(shape).commands;
  } catch {
    return undefined;
  }
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const command of commands) {
    for (let k = 1; k + 1 < command.length; k += 2) {
      left = Math.min(left, command[k] as number);
      right = Math.max(right, command[k] as number);
      top = Math.min(top, command[k + 1] as number);
      bottom = Math.max(bottom, command[k + 1] as number);
    }
  }
  return Number.isFinite(left) ? { left, top, right, bottom } : undefined;
}
