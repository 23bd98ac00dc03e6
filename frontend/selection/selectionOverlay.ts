// The Selection and Lasso tools' stage overlay: the paint region's outline
// where the queued moves and the running drag take it, and the marquee,
// lasso or unfinished polygon being drawn.
import type { Point } from '../document/records';
import { overlayScreenSpace, type StageOverlay } from '../stage/editingStage';
import { queuedRegionOffset } from './paintRegionSelection';
import type { SelectionSession } from './selectionSession';
import { paintRegionOf } from './selectionState';

export function selectionOverlay({ host, drag, regionOffset }: SelectionSession): StageOverlay {
  return {
    order: 820,
    draw(frame) {
      const context = frame.context;
      const at = overlayScreenSpace(frame);
      const region = paintRegionOf(host.store()).value;
      // The outline stands where the queued moves and the running drag take it.
      const queued = queuedRegionOffset(host.store()).value;
      const dragged = regionOffset.value ?? { x: 0, y: 0 };
      const shift = { x: queued.x + dragged.x, y: queued.y + dragged.y };
      if (region && region.context.layerId === host.store().state.activeLayerId.value) {
        context.save();
        context.setLineDash([6, 4]);
        context.lineWidth = 1;
        context.strokeStyle = '#ff7a1a';
        context.beginPath();
        for (const polygon of region.polygons) {
          for (const ring of polygon) {
            ring.forEach(([x, y], index) => {
              const p = at({ x: x + shift.x, y: y + shift.y });
              if (index === 0) context.moveTo(p.x, p.y);
              else context.lineTo(p.x, p.y);
            });
            context.closePath();
          }
        }
        context.stroke();
        context.restore();
      }
      const shown = drag.value;
      if (!shown) return;
      let outline: Point[];
      let closed = true;
      if (shown.kind === 'marquee') {
        outline = [shown.start, { x: shown.end.x, y: shown.start.y }, shown.end, { x: shown.start.x, y: shown.end.y }].map(at);
      } else if (shown.kind === 'lasso') outline = shown.points.map(at);
      else {
        outline = [...shown.corners, ...(shown.hover ? [shown.hover] : [])].map(at);
        closed = false;
      }
      if (outline.length === 0) return;
      context.save();
      context.setLineDash([4, 3]);
      context.lineWidth = 1;
      context.strokeStyle = '#3a7afe';
      context.fillStyle = 'rgba(58, 122, 254, 0.08)';
      context.beginPath();
      context.moveTo(outline[0].x, outline[0].y);
      for (const p of outline.slice(1)) context.lineTo(p.x, p.y);
      if (closed) {
        context.closePath();
        context.fill();
      }
      context.stroke();
      if (shown.kind === 'polygon') {
        context.setLineDash([]);
        for (const p of outline.slice(0, shown.corners.length)) context.strokeRect(p.x - 3, p.y - 3, 6, 6);
      }
      context.restore();
    },
  };
}
