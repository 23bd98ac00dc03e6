// The symbol timeline editor's frame grid: one page of at most 64 frames of
// every symbol layer, top layer first. Clicks and drags select ranges, a
// double-click selects the held exposure, Alt-drag moves the selected range
// (on every checked track when it starts on one), and keys on the current
// cell run the editor's frame commands.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { GRID_PAGE, gridCommand, gridMoveTarget, gridMoveTracks, pageHeader, pageStart, symbolGridRows, type GridCommand, type GridState } from '../symbols/symbolFrameGrid';
import type { SymbolTimelineDraft } from '../symbols/symbolTimelineDraft';

const COLUMN = 28;
const HEADER_COLUMN = 140;
const SCROLL_TICK = 80;

export interface SymbolFrameGridProps {
  editor: SymbolTimelineDraft;
  disabled: boolean;
  /** Runs a frame command of a focused cell; navigation is handled by the grid. */
  onCommand: (command: Exclude<GridCommand, 'left' | 'right' | 'first' | 'last' | 'up' | 'down'>) => void;
  /** "Script…" of a cell's context menu; absent while the local frame source editor cannot open. */
  onScript?: (frame: number) => void;
}

interface Cell {
  layer: string;
  frame: number;
}

type Drag =
  | { kind: 'select'; layer: string; anchor: number; pointer: number; before: Pick<GridState, 'frame' | 'layer' | 'from' | 'through'> }
  | { kind: 'move'; layer: string; frame: number; row: number; tracks: string[]; pointer: number };

function cellAt(x: number, y: number): (Cell & { row: number }) | undefined {
  const element = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-symbol-cell]');
  if (!element) return undefined;
  return { layer: element.dataset.layer!, frame: Number(element.dataset.frame), row: Number(element.dataset.row) };
}

export function SymbolFrameGrid({ editor, disabled, onCommand, onScript }: SymbolFrameGridProps) {
  const draft = editor.draft.value;
  const view = editor.view.value;
  const duration = editor.duration;
  const rows = symbolGridRows(draft, view);
  const first = pageStart(view.frame);
  const scroller = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [moveTarget, setMoveTarget] = useState<Cell | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; frame: number; layer: string } | null>(null);
  const pointer = useRef({ x: 0, y: 0 });
  const timer = useRef<number | null>(null);

  const stopTimer = () => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  };
  const cancelDrag = () => {
    drag.current = null;
    setMoveTarget(null);
    stopTimer();
  };
  useEffect(() => () => stopTimer(), []);
  // A press anywhere outside the context menu closes it.
  useEffect(() => {
    if (!menu) return;
    const close = (event: PointerEvent) => {
      if (!(event.target as Element | null)?.closest?.('.symbol-grid-menu')) setMenu(null);
    };
    window.addEventListener('pointerdown', close, true);
    return () => window.removeEventListener('pointerdown', close, true);
  }, [menu]);
  // A change of the layers or of the checked tracks, or a disabled grid, ends a drag.
  const layerKey = JSON.stringify(rows.map((row) => row.layerId));
  const trackKey = JSON.stringify(view.tracks);
  useEffect(() => cancelDrag(), [layerKey, trackKey, disabled]);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const left = HEADER_COLUMN + (view.frame - first) * COLUMN;
    if (left < element.scrollLeft + HEADER_COLUMN) element.scrollLeft = Math.max(0, left - HEADER_COLUMN);
    else if (left + COLUMN > element.scrollLeft + element.clientWidth) element.scrollLeft = left + COLUMN - element.clientWidth;
  }, [view.frame, view.layer, first]);

  const focusCurrent = () => requestAnimationFrame(() => scroller.current?.querySelector<HTMLElement>('[data-symbol-cell][tabindex="0"]')?.focus({ preventScroll: true }));

  /** The end of the current range that is not the current frame (1-based). */
  const anchorEnd = () => (view.frame + 1 === view.from ? view.through : view.from);

  const select = (layer: string, frame: number, anchor?: number) => {
    editor.onEdit();
    const low = anchor === undefined ? frame + 1 : Math.min(anchor, frame + 1);
    const high = anchor === undefined ? frame + 1 : Math.max(anchor, frame + 1);
    editor.setView({ layer, frame, from: low, through: high });
  };

  const onPointerDown = (event: PointerEvent, layer: string, frame: number, row: number) => {
    if (disabled || event.button !== 0) return;
    event.preventDefault();
    pointer.current = { x: event.clientX, y: event.clientY };
    if (event.altKey) {
      const tracks = gridMoveTracks(view, layer, frame);
      if (!tracks) return;
      drag.current = { kind: 'move', layer, frame, row, tracks, pointer: event.pointerId };
    } else {
      const anchor = event.shiftKey && layer === view.layer ? anchorEnd() : frame + 1;
      const before = { frame: view.frame, layer: view.layer, from: view.from, through: view.through };
      select(layer, frame, anchor);
      drag.current = { kind: 'select', layer, anchor, pointer: event.pointerId, before };
    }
    (event.currentTarget as HTMLElement).closest<HTMLElement>('.symbol-frame-grid')?.setPointerCapture?.(event.pointerId);
    focusCurrent();
    stopTimer();
    timer.current = window.setInterval(autoScroll, SCROLL_TICK);
  };

  /** Near the frame columns' edges the grid scrolls (and turns pages at its ends); while moving, near the top and bottom too. */
  const autoScroll = () => {
    const element = scroller.current;
    const current = drag.current;
    if (!element || !current) return;
    const box = element.getBoundingClientRect();
    const { x, y } = pointer.current;
    const frames = box.left + HEADER_COLUMN;
    let step = 0;
    if (x >= box.right - COLUMN) step = 1;
    else if (x >= frames && x <= frames + 168) step = -1;
    if (step !== 0) {
      const end = element.scrollWidth - element.clientWidth;
      if ((step > 0 && element.scrollLeft >= end) || (step < 0 && element.scrollLeft <= 0)) {
        if (current.kind === 'select') {
          const page = pageStart(editor.view.peek().frame) + step * GRID_PAGE;
          if (page >= 0 && page < duration) {
            const frame = Math.min(Math.max(page, 0), duration - 1);
            select(current.layer, frame, current.anchor);
          }
        }
      } else element.scrollLeft += step * COLUMN;
    }
    if (current.kind === 'move') {
      if (y <= box.top + 52) element.scrollTop -= COLUMN;
      else if (y >= box.bottom - COLUMN) element.scrollTop += COLUMN;
    }
  };

  const onPointerMove = (event: PointerEvent) => {
    const current = drag.current;
    if (!current || event.pointerId !== current.pointer) return;
    pointer.current = { x: event.clientX, y: event.clientY };
    const cell = cellAt(event.clientX, event.clientY);
    if (current.kind === 'select') {
      if (cell && cell.layer === current.layer && cell.frame !== editor.view.peek().frame) select(cell.layer, cell.frame, current.anchor);
    } else setMoveTarget(cell ?? null);
  };

  const onPointerUp = (event: PointerEvent) => {
    const current = drag.current;
    if (!current || event.pointerId !== current.pointer) return;
    cancelDrag();
    const cell = cellAt(event.clientX, event.clientY);
    if (current.kind === 'select') {
      // Released outside a cell of its row, the drag leaves the selection as it was.
      if (!cell || cell.layer !== current.layer) editor.setView(current.before);
      return;
    }
    if (!cell) return;
    const target = gridMoveTarget(
      rows.map((row) => row.layerId),
      view,
      current.tracks,
      { row: current.row, frame: current.frame },
      { row: cell.row, frame: cell.frame },
    );
    if (!target) return;
    editor.transferRange(target.destination, true, current.tracks, target.destinations);
    focusCurrent();
  };

  const move = (layer: string, frame: number, extend: boolean) => {
    const clamped = Math.min(Math.max(frame, 0), duration - 1);
    select(layer, clamped, extend ? anchorEnd() : undefined);
    focusCurrent();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && (drag.current || menu)) {
      event.preventDefault();
      event.stopPropagation();
      const current = drag.current;
      cancelDrag();
      if (current?.kind === 'select') editor.setView(current.before);
      setMenu(null);
      return;
    }
    if (disabled) return;
    const command = gridCommand(event, drag.current !== null);
    if (!command) return;
    event.preventDefault();
    event.stopPropagation();
    const order = rows.map((row) => row.layerId);
    const row = order.indexOf(view.layer);
    if (command === 'left') move(view.layer, view.frame - 1, event.shiftKey);
    else if (command === 'right') move(view.layer, view.frame + 1, event.shiftKey);
    else if (command === 'first') move(view.layer, 0, false);
    else if (command === 'last') move(view.layer, duration - 1, false);
    else if (command === 'up' || command === 'down') {
      const target = order[row + (command === 'up' ? -1 : 1)];
      if (target !== undefined) move(target, view.frame, false);
    } else {
      onCommand(command);
      focusCurrent();
    }
  };

  const turnPage = (step: number) => {
    editor.setFrame(Math.min(Math.max(view.frame + step * GRID_PAGE, 0), duration - 1) + 1);
  };
  const last = Math.min(first + GRID_PAGE, duration) - 1;
  return (
    <div class="symbol-frame-grid-block">
      <div class="symbol-frame-grid-pages">
        <button type="button" disabled={disabled || first === 0} onClick={() => turnPage(-1)}>Earlier symbol frames</button>
        <span role="status">{pageHeader(view.frame, duration)}</span>
        <button type="button" disabled={disabled || last >= duration - 1} onClick={() => turnPage(1)}>Later symbol frames</button>
      </div>
      <div
        ref={scroller}
        class="symbol-frame-grid"
        onPointerMove={(event) => onPointerMove(event as unknown as PointerEvent)}
        onPointerUp={(event) => onPointerUp(event as unknown as PointerEvent)}
        onPointerCancel={cancelDrag}
        onLostPointerCapture={() => drag.current && cancelDrag()}
        onFocusOut={(event) => {
          if (drag.current && !scroller.current?.contains((event as FocusEvent).relatedTarget as Node)) cancelDrag();
        }}
        onKeyDown={(event) => onKeyDown(event as unknown as KeyboardEvent)}
      >
        <table aria-label="Symbol frame grid">
          <thead>
            <tr>
              <th scope="col" class="symbol-grid-layer">Layer</th>
              {rows[0]?.cells.map((cell) => (
                <th scope="col" key={cell.frame} class={cell.frame === view.frame ? 'current-frame' : undefined}>
                  {cell.frame + 1}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row, rowIndex) => (
              <tr key={row.layerId} class={row.hidden ? 'hidden-layer' : undefined}>
                <th scope="row" class="symbol-grid-layer" title={row.header}>
                  {row.header}
                </th>
                {row.cells.map((cell) => {
                  const target = moveTarget && moveTarget.layer === row.layerId && moveTarget.frame === cell.frame;
                  const classes = ['symbol-grid-cell', cell.selected && 'selected', cell.current && 'current', cell.frame === view.frame && 'current-frame', target && 'drop-target']
                    .filter(Boolean)
                    .join(' ');
                  return (
                    <td key={cell.frame}>
                      <button
                        type="button"
                        class={classes}
                        data-symbol-cell=""
                        data-layer={row.layerId}
                        data-frame={cell.frame}
                        data-row={rowIndex}
                        tabIndex={cell.current ? 0 : -1}
                        aria-label={cell.label}
                        aria-pressed={cell.selected}
                        disabled={disabled}
                        onPointerDown={(event) => onPointerDown(event as unknown as PointerEvent, row.layerId, cell.frame, rowIndex)}
                        onDblClick={() => {
                          if (disabled) return;
                          editor.onEdit();
                          editor.setView({ frame: cell.frame });
                          editor.selectHeldExposure(row.layerId, cell.frame);
                        }}
                        onContextMenu={(event) => {
                          event.preventDefault();
                          if (disabled) return;
                          select(row.layerId, cell.frame);
                          setMenu({ x: (event as MouseEvent).clientX, y: (event as MouseEvent).clientY, frame: cell.frame, layer: row.layerId });
                        }}
                      >
                        {cell.glyph}
                        {cell.script && (
                          <span class="symbol-grid-script" title="Frame script attached" aria-label="Frame script attached">
                            S
                          </span>
                        )}
                      </button>
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {menu && (
        <div
          class="symbol-grid-menu"
          role="menu"
          style={{ left: `${menu.x}px`, top: `${menu.y}px` }}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.stopPropagation();
              setMenu(null);
              focusCurrent();
            }
          }}
        >
          <button
            type="button"
            role="menuitem"
            disabled={!onScript}
            onClick={() => {
              setMenu(null);
              onScript?.(menu.frame);
            }}
          >
            Script…
          </button>
        </div>
      )}
    </div>
  );
}
