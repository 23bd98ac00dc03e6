// The pointer side of a live handle drag: whether a press is on the handle,
// where a move puts the handle's target, and the page events that end a drag
// (a lost pointer capture, Escape, leaving the window, scrolling or a resized
// canvas).
import type { DocumentPoint, StageView } from './liveHandleTypes';
import { screenPointOf, type HandleCanvas } from '../motion/sampledStageView';

/** The press radius around a handle, in CSS pixels. */
export const HANDLE_HIT_RADIUS = 9;

/** A press at the client point is within the press radius of the handle at `point`. */
export function pressOnHandle(view: StageView, point: DocumentPoint, clientX: number, clientY: number): boolean {
  const screen = screenPointOf(view, point);
  const dx = clientX - screen.x;
  const dy = clientY - screen.y;
  return dx * dx + dy * dy <= HANDLE_HIT_RADIUS * HANDLE_HIT_RADIUS;
}

/**
 * The handle's target after the pointer moved from `start` to the client
 * point, in the press's view; Shift keeps the larger of the two moves only.
 * Answers null when the target is not a finite point.
 */
export function dragTarget(view: StageView, start: DocumentPoint, from: DocumentPoint, pointer: { clientX: number; clientY: number; shiftKey?: boolean }): DocumentPoint | null {
  let dx = ((pointer.clientX - start.x) * view.width) / view.cssWidth / view.zoom;
  let dy = ((pointer.clientY - start.y) * view.height) / view.cssHeight / view.zoom;
  if (pointer.shiftKey) {
    if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
    else dx = 0;
  }
  const target = Object.freeze({ x: from.x + dx, y: from.y + dy });
  return [dx, dy, target.x, target.y].every(Number.isFinite) ? target : null;
}

/** Reports the canvas's resizes after the first report (which only gives its current size); none where there is no observer. */
export function observeResizes(canvas: HandleCanvas, resized: () => void): { disconnect(): void } | undefined {
  const Observer = (globalThis as { ResizeObserver?: new (callback: () => void) => { observe(target: unknown): void; disconnect(): void } }).ResizeObserver;
  if (!Observer || typeof Element === 'undefined' || !(canvas instanceof Element)) return undefined;
  let first = true;
  const observer = new Observer(() => {
    if (first) first = false;
    else resized();
  });
  observer.observe(canvas);
  return observer;
}

export interface GestureEndings {
  /** The canvas lost the capture of this pointer. */
  lostCapture(pointerId: number): void;
  /** A drag is running (Escape ends it and is taken). */
  dragging(): boolean;
  /** Ends the drag: Escape during one, or the window losing the focus. */
  cancel(): void;
  /** The page scrolled: the drag ends if that moved the canvas. */
  changed(): void;
}

/** Listens for the page events that end a drag; answers the function that stops listening. */
export function listenForGestureEndings(canvas: HandleCanvas, endings: GestureEndings): () => void {
  const onLostCapture = (event: Event) => endings.lostCapture((event as PointerEvent).pointerId);
  const onKey = (event: Event) => {
    if ((event as KeyboardEvent).key === 'Escape' && endings.dragging()) {
      event.preventDefault();
      endings.cancel();
    }
  };
  const onBlur = () => endings.cancel();
  const onScroll = () => endings.changed();
  const win = (globalThis as { window?: Window }).window;
  canvas.addEventListener('lostpointercapture', onLostCapture);
  win?.addEventListener('keydown', onKey, true);
  win?.addEventListener('blur', onBlur);
  win?.addEventListener('scroll', onScroll, true);
  return () => {
    canvas.removeEventListener('lostpointercapture', onLostCapture);
    win?.removeEventListener('keydown', onKey, true);
    win?.removeEventListener('blur', onBlur);
    win?.removeEventListener('scroll', onScroll, true);
  };
}
