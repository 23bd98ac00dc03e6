// The plain view of a sampled stage canvas and its two mappings: a document
// point to the screen (client pixels) and a pointer position in the canvas
// box back to document coordinates, with the pointer and canvas features the
// stage drags read.

export interface DocumentPoint {
  readonly x: number;
  readonly y: number;
}

/** The live stage's plain view: stage origin and zoom, canvas size in pixels and the canvas box on screen. */
export interface StageView {
  readonly origin: DocumentPoint;
  readonly zoom: number;
  readonly width: number;
  readonly height: number;
  readonly left: number;
  readonly top: number;
  readonly cssWidth: number;
  readonly cssHeight: number;
}

/** The part of a stage view a panel is given: origin, zoom and canvas size in pixels. */
export interface StageViewBase {
  origin: { x: number; y: number };
  zoom: number;
  width: number;
  height: number;
}

/** The pointer event fields a handle controller reads. */
export interface HandlePointerEvent {
  pointerId: number;
  pointerType: string;
  isPrimary?: boolean;
  button: number;
  clientX: number;
  clientY: number;
  shiftKey: boolean;
  preventDefault?(): void;
}

/** The canvas features a stage drag uses. */
export interface HandleCanvas {
  getBoundingClientRect(): { left: number; top: number; width: number; height: number };
  focus(options?: { preventScroll?: boolean }): void;
  setPointerCapture(pointerId: number): void;
  releasePointerCapture(pointerId: number): void;
  hasPointerCapture(pointerId: number): boolean;
  addEventListener(type: string, listener: (event: Event) => void): void;
  removeEventListener(type: string, listener: (event: Event) => void): void;
}

/** True when every size and the zoom are above 0 and every number is finite. */
export function isStageView(view: StageView): boolean {
  const numbers = [view.origin.x, view.origin.y, view.zoom, view.width, view.height, view.left, view.top, view.cssWidth, view.cssHeight];
  return numbers.every((value) => typeof value === 'number' && Number.isFinite(value)) && view.zoom > 0 && view.width > 0 && view.height > 0 && view.cssWidth > 0 && view.cssHeight > 0;
}

/** Where a document point is shown on screen. */
export function screenPointOf(view: StageView, point: DocumentPoint): DocumentPoint {
  return {
    x: view.left + ((point.x * view.zoom + view.origin.x) * view.cssWidth) / view.width,
    y: view.top + ((point.y * view.zoom + view.origin.y) * view.cssHeight) / view.height,
  };
}

/** The document point under a screen position of the canvas box. */
export function documentPointAt(view: StageView, clientX: number, clientY: number): DocumentPoint {
  return {
    x: (((clientX - view.left) * view.width) / view.cssWidth - view.origin.x) / view.zoom,
    y: (((clientY - view.top) * view.height) / view.cssHeight - view.origin.y) / view.zoom,
  };
}

/** True when a screen position lies inside the canvas box (left and top edges included). */
export function insideCanvasBox(view: StageView, clientX: number, clientY: number): boolean {
  return view.left <= clientX && clientX < view.left + view.cssWidth && view.top <= clientY && clientY < view.top + view.cssHeight;
}
