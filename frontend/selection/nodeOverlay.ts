// The Subselection's stage overlay: the focused shape's anchors and handles,
// the picked anchors of every shape, the node marquee, the angle of a
// Shift-constrained handle drag, and a contour-fit preview with its join
// issues. Drawn in stage space; screen sizes are multiplied by the frame's
// pixel size.
import type { NodeSelection } from '../document/editorStore';
import type { Point, Shape } from '../document/records';
import { flattenShape } from '../geometry/flattening';
import type { OverlayFrame, StageOverlay } from '../stage/editingStage';
import { stageVertices } from './anchorGeometry';
import { nodeSetsOf } from './nodeSets';
import type { SubselectionView } from './subselectionTool';

export interface NodeOverlaySource {
  /** The overlay shows while this holds (the Subselection tool, or a node drag of another tool). */
  shown(): boolean;
  shapes(): readonly Shape[];
  focused(): Shape | undefined;
  nodes(): NodeSelection | null;
  /** A contour-fit preview: the fitted shapes and the points of their join issues (shown when asked). */
  fitPreview(): { shapes: readonly Shape[]; issues: readonly Point[] } | null;
  /** The focused Brush stroke's width handle. */
  brushHandle(): { at: Point; handle: Point } | undefined;
}

/** What the anchor painters use of an overlay frame. */
export type AnchorFrame = Pick<OverlayFrame, 'context' | 'pixelSize'>;

function anchorSquare(frame: AnchorFrame, p: Point, picked: boolean): void {
  const { context } = frame;
  const half = 3 * frame.pixelSize;
  context.beginPath();
  context.rect(p.x - half, p.y - half, half * 2, half * 2);
  context.fillStyle = picked ? '#9275ff' : '#ffffff';
  context.strokeStyle = '#7654bf';
  context.fill();
  context.stroke();
}

function handle(frame: AnchorFrame, anchor: Point, p: Point): void {
  const { context } = frame;
  context.strokeStyle = '#008b9a';
  context.beginPath();
  context.moveTo(anchor.x, anchor.y);
  context.lineTo(p.x, p.y);
  context.stroke();
  context.beginPath();
  context.arc(p.x, p.y, 3 * frame.pixelSize, 0, 2 * Math.PI);
  context.fillStyle = '#37dbe8';
  context.fill();
  context.stroke();
}

function drawFitPreview(frame: OverlayFrame, preview: { shapes: readonly Shape[]; issues: readonly Point[] }): void {
  const { context } = frame;
  const z = frame.pixelSize;
  context.strokeStyle = '#7654bf';
  context.setLineDash([4 * z, 3 * z]);
  for (const shape of preview.shapes) {
    for (const line of flattenShape(shape, z / 2)) {
      context.beginPath();
      line.forEach((p, i) => (i === 0 ? context.moveTo(p.x, p.y) : context.lineTo(p.x, p.y)));
      context.closePath();
      context.stroke();
    }
  }
  context.setLineDash([]);
  context.lineWidth = 1.5 * z;
  for (const point of preview.issues) {
    context.beginPath();
    context.arc(point.x, point.y, 4 * z, 0, 2 * Math.PI);
    context.fillStyle = '#ffc04d';
    context.strokeStyle = '#702000';
    context.fill();
    context.stroke();
  }
  context.lineWidth = z;
}

function drawAngle(frame: OverlayFrame, angle: { at: Point; to: Point; degrees: number }): void {
  const { context } = frame;
  const z = frame.pixelSize;
  const dx = angle.to.x - angle.at.x;
  const dy = angle.to.y - angle.at.y;
  const length = Math.sqrt(dx * dx + dy * dy);
  context.strokeStyle = '#ed428b';
  if (length > 0) {
    const reach = { x: angle.to.x + (dx / length) * 16 * z, y: angle.to.y + (dy / length) * 16 * z };
    context.setLineDash([4 * z, 3 * z]);
    context.beginPath();
    context.moveTo(angle.at.x, angle.at.y);
    context.lineTo(reach.x, reach.y);
    context.stroke();
    context.setLineDash([]);
  }
  const label = `${Math.round(angle.degrees)}°`;
  const x = angle.to.x + 12 * z;
  const y = angle.to.y - 10 * z;
  context.font = `${13 * z}px sans-serif`;
  context.lineWidth = 3 * z;
  context.strokeStyle = '#152030';
  context.strokeText(label, x, y);
  context.fillStyle = '#ed428b';
  context.fillText(label, x, y);
  context.lineWidth = z;
}

/**
 * The anchors of one shape in stage space: of the focused shape every anchor
 * with its handles, of another shape only its picked anchors.
 */
export function paintShapeAnchors(frame: AnchorFrame, shape: Shape, picked: ReadonlySet<number>, focused: boolean): void {
  const vertices = stageVertices(shape);
  if (focused) {
    for (const vertex of vertices) {
      if (vertex.in) handle(frame, vertex.anchor, vertex.in);
      if (vertex.out) handle(frame, vertex.anchor, vertex.out);
    }
    for (const vertex of vertices) anchorSquare(frame, vertex.anchor, picked.has(vertex.index));
  } else {
    for (const vertex of vertices) if (picked.has(vertex.index)) anchorSquare(frame, vertex.anchor, true);
  }
}

export function nodeOverlay(source: NodeOverlaySource, view: SubselectionView, order = 850): StageOverlay {
  return {
    order,
    draw(frame) {
      const marquee = view.marquee.value;
      const angle = view.angle.value;
      const nodes = source.nodes();
      const preview = source.fitPreview();
      if (!source.shown()) return;
      const { context } = frame;
      const z = frame.pixelSize;
      context.lineWidth = z;
      if (preview) drawFitPreview(frame, preview);
      const sets = nodeSetsOf(nodes);
      const focused = source.focused();
      for (const shape of source.shapes()) {
        const picked = sets.get(shape.id);
        if (!picked && shape.id !== focused?.id) continue;
        paintShapeAnchors(frame, shape, new Set(picked ?? []), shape.id === focused?.id);
      }
      const width = source.brushHandle();
      if (width) {
        context.strokeStyle = '#7251b5';
        context.lineWidth = 2 * z;
        context.beginPath();
        context.moveTo(width.at.x, width.at.y);
        context.lineTo(width.handle.x, width.handle.y);
        context.stroke();
        context.lineWidth = z;
        context.beginPath();
        context.arc(width.handle.x, width.handle.y, 5 * z, 0, 2 * Math.PI);
        context.fillStyle = '#e5d9ff';
        context.fill();
        context.stroke();
      }
      if (marquee) {
        const left = Math.min(marquee.from.x, marquee.to.x);
        const top = Math.min(marquee.from.y, marquee.to.y);
        const width = Math.abs(marquee.to.x - marquee.from.x);
        const height = Math.abs(marquee.to.y - marquee.from.y);
        context.fillStyle = '#877aff22';
        context.fillRect(left, top, width, height);
        context.strokeStyle = '#877aff';
        context.strokeRect(left, top, width, height);
      }
      if (angle) drawAngle(frame, angle);
    },
  };
}
