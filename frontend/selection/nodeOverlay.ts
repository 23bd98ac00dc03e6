// The Subselection's stage overlay: the focused shape's outline, anchors and
// handles, the picked anchors of every shape, the node marquee and the angle
// of a Shift-constrained handle drag. Drawn in stage space; sizes are screen
// pixels times the frame's pixel size.
import type { NodeSelection } from '../document/editorStore';
import type { Point, Shape } from '../document/records';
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
}

const ACCENT = '#0a84ff';

function square(frame: OverlayFrame, p: Point, size: number, filled: boolean): void {
  const { context } = frame;
  const half = (size * frame.pixelSize) / 2;
  context.beginPath();
  context.rect(p.x - half, p.y - half, half * 2, half * 2);
  context.fillStyle = filled ? ACCENT : '#ffffff';
  context.fill();
  context.stroke();
}

function dot(frame: OverlayFrame, p: Point): void {
  const { context } = frame;
  context.beginPath();
  context.arc(p.x, p.y, 3 * frame.pixelSize, 0, 2 * Math.PI);
  context.fillStyle = '#ffffff';
  context.fill();
  context.stroke();
}

export function nodeOverlay(source: NodeOverlaySource, view: SubselectionView, order = 850): StageOverlay {
  return {
    order,
    draw(frame) {
      const marquee = view.marquee.value;
      const angle = view.angle.value;
      const nodes = source.nodes();
      if (!source.shown()) return;
      const { context } = frame;
      context.lineWidth = frame.pixelSize;
      context.strokeStyle = ACCENT;
      const sets = nodeSetsOf(nodes);
      const focused = source.focused();
      const shapes = source.shapes();
      for (const shape of shapes) {
        const picked = sets.get(shape.id);
        if (!picked && shape.id !== focused?.id) continue;
        const vertices = stageVertices(shape);
        const chosen = new Set(picked ?? []);
        if (shape.id === focused?.id) {
          for (const vertex of vertices) {
            for (const handle of [vertex.in, vertex.out]) {
              if (!handle) continue;
              context.beginPath();
              context.moveTo(vertex.anchor.x, vertex.anchor.y);
              context.lineTo(handle.x, handle.y);
              context.stroke();
              dot(frame, handle);
            }
          }
          for (const vertex of vertices) square(frame, vertex.anchor, 6, chosen.has(vertex.index));
        } else {
          for (const vertex of vertices) if (chosen.has(vertex.index)) square(frame, vertex.anchor, 6, true);
        }
      }
      if (marquee) {
        context.setLineDash([4 * frame.pixelSize, 3 * frame.pixelSize]);
        context.strokeRect(
          Math.min(marquee.from.x, marquee.to.x),
          Math.min(marquee.from.y, marquee.to.y),
          Math.abs(marquee.to.x - marquee.from.x),
          Math.abs(marquee.to.y - marquee.from.y),
        );
        context.setLineDash([]);
      }
      if (angle) {
        context.fillStyle = ACCENT;
        context.font = `${11 * frame.pixelSize}px sans-serif`;
        context.fillText(`${angle.degrees.toFixed(1)}°`, angle.at.x + 10 * frame.pixelSize, angle.at.y - 10 * frame.pixelSize);
      }
    },
  };
}
