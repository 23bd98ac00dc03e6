// The unfinished Pen path on the stage: its segments, the dashed preview to
// the pointer, its anchors and the last anchor's handles.
import type { Signal } from '@preact/signals';
import type { ContourPoint, Point, Shape } from '../document/records';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';

export function penPathOverlay(path: Signal<Shape | null>, hover: Signal<Point | null>, order: number): StageOverlay {
  return {
    order,
    draw(frame) {
      const open = path.value;
      if (!open || !open.nodes || open.nodes.length === 0) return;
      const { context } = frame;
      const m = shapeMatrix(open);
      const toScreen = overlayScreenSpace(frame);
      const screen = (p: Point) => toScreen(applyMatrix(m, p));
      const nodes = open.nodes;
      context.save();
      context.lineWidth = 1.5;
      context.strokeStyle = '#1284c4';
      context.beginPath();
      const first = screen(nodes[0]);
      context.moveTo(first.x, first.y);
      const segment = (a: ContourPoint, b: ContourPoint) => {
        const c1 = screen(a.out ?? a);
        const c2 = screen(b.in ?? b);
        const end = screen(b);
        context.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
      };
      for (let i = 1; i < nodes.length; i += 1) segment(nodes[i - 1], nodes[i]);
      if (open.closed) segment(nodes[nodes.length - 1], nodes[0]);
      context.stroke();
      const last = nodes[nodes.length - 1];
      const pointer = hover.value;
      if (pointer && !open.closed) {
        context.setLineDash([4, 3]);
        context.beginPath();
        const from = screen(last);
        const control = screen(last.out ?? last);
        const to = toScreen(pointer);
        context.moveTo(from.x, from.y);
        context.quadraticCurveTo(control.x, control.y, to.x, to.y);
        context.stroke();
        context.setLineDash([]);
      }
      context.fillStyle = '#ffffff';
      for (const node of nodes) {
        const p = screen(node);
        context.fillRect(p.x - 3, p.y - 3, 6, 6);
        context.strokeRect(p.x - 3, p.y - 3, 6, 6);
      }
      const anchor = screen(last);
      for (const handle of [last.in, last.out]) {
        if (!handle) continue;
        const h = screen(handle);
        context.beginPath();
        context.moveTo(anchor.x, anchor.y);
        context.lineTo(h.x, h.y);
        context.stroke();
        context.beginPath();
        context.arc(h.x, h.y, 3, 0, 2 * Math.PI);
        context.fill();
        context.stroke();
      }
      context.restore();
    },
  };
}
