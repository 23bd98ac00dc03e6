// The proposed stage outline and its eight resize handles, shown over the
// stage while the canvas is resized.
import { useEffect, useRef } from 'preact/hooks';
import {
  keyboardHandleTravel,
  pointerTravelToStage,
  proposeFromHandle,
  RESIZE_HANDLES,
  resizeCursor,
  resizeHandleLabel,
  resizeHandlePosition,
  STAGE_SIZE_LIMIT,
  type ResizeHandle,
} from './documentSettings';
import type { CanvasBounds } from './editorStore';

type ViewMatrix = readonly [number, number, number, number, number, number];

export interface CanvasResizeOverlayProps {
  bounds: CanvasBounds;
  /** Stage units to view pixels. */
  view: ViewMatrix;
  width: number;
  height: number;
  limit?: number;
  onPropose: (bounds: CanvasBounds) => void;
}

interface Drag {
  pointerId: number;
  handle: ResizeHandle;
  rect: DOMRect;
  bounds: CanvasBounds;
  view: ViewMatrix;
  start: { x: number; y: number };
  size: { width: number; height: number };
}

function sameRect(a: DOMRect, b: DOMRect): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

export function CanvasResizeOverlay({ bounds, view, width, height, limit = STAGE_SIZE_LIMIT, onPropose }: CanvasResizeOverlayProps) {
  const overlay = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const latest = useRef({ view, width, height, onPropose });
  latest.current = { view, width, height, onPropose };

  const abandon = () => {
    const current = drag.current;
    if (!current) return;
    drag.current = null;
    latest.current.onPropose(current.bounds);
  };

  useEffect(() => {
    window.addEventListener('blur', abandon);
    return () => window.removeEventListener('blur', abandon);
  }, []);

  // A change of the view during a drag ends it with the bounds of its start.
  useEffect(() => {
    const current = drag.current;
    if (current && (current.view.some((value, index) => value !== view[index]) || current.size.width !== width || current.size.height !== height)) {
      abandon();
    }
  }, [view, width, height]);

  const move = (event: PointerEvent) => {
    const current = drag.current;
    const element = overlay.current;
    if (!current || !element || event.pointerId !== current.pointerId) return;
    if (!sameRect(element.getBoundingClientRect(), current.rect)) return abandon();
    const { dx, dy } = pointerTravelToStage(
      { x: event.clientX - current.start.x, y: event.clientY - current.start.y },
      { width: current.rect.width, height: current.rect.height },
      current.size,
      [current.view[0], current.view[1], current.view[2], current.view[3]],
    );
    latest.current.onPropose(proposeFromHandle(current.bounds, current.handle, dx, dy, limit));
  };

  const corners = [
    [0, 0],
    [bounds.width, 0],
    [bounds.width, bounds.height],
    [0, bounds.height],
  ].map(([u, v]) => `${view[0] * u + view[2] * v + view[4]},${view[1] * u + view[3] * v + view[5]}`);

  return (
    <div ref={overlay} class="canvas-resize-overlay" style={{ position: 'absolute', inset: 0 }}>
      <svg width="100%" height="100%" viewBox={`0 0 ${width} ${height}`} aria-hidden="true" style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}>
        <polygon points={corners.join(' ')} fill="none" stroke="currentColor" stroke-dasharray="4 3" />
      </svg>
      {RESIZE_HANDLES.map((handle) => {
        const at = resizeHandlePosition(handle, bounds, view);
        return (
          <button
            key={handle.name}
            type="button"
            class="canvas-resize-handle"
            aria-label={resizeHandleLabel(handle)}
            style={{
              position: 'absolute',
              left: `${(at.x / width) * 100}%`,
              top: `${(at.y / height) * 100}%`,
              transform: 'translate(-50%, -50%)',
              cursor: resizeCursor(handle, view),
            }}
            onPointerDown={(event) => {
              const element = overlay.current;
              if (event.button !== 0 || drag.current || !element) return;
              event.currentTarget.setPointerCapture(event.pointerId);
              drag.current = {
                pointerId: event.pointerId,
                handle,
                rect: element.getBoundingClientRect(),
                bounds: { ...bounds },
                view: [...view] as unknown as ViewMatrix,
                start: { x: event.clientX, y: event.clientY },
                size: { width, height },
              };
            }}
            onPointerMove={(event) => move(event)}
            onPointerUp={(event) => {
              if (drag.current?.pointerId === event.pointerId) drag.current = null;
            }}
            onPointerCancel={abandon}
            onLostPointerCapture={(event) => {
              if (drag.current?.pointerId === event.pointerId) abandon();
            }}
            onKeyDown={(event) => {
              const travel = keyboardHandleTravel(event.key, {
                shift: event.shiftKey,
                alt: event.altKey,
                ctrl: event.ctrlKey,
                meta: event.metaKey,
              });
              if (!travel) return;
              event.preventDefault();
              onPropose(proposeFromHandle(bounds, handle, travel.dx, travel.dy, limit));
            }}
          />
        );
      })}
    </div>
  );
}
