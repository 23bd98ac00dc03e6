// The fields of a stage pointer event that the tools read, so that the
// controllers run on plain records in tests as well as on DOM events.

export interface StagePointerEvent {
  type: string;
  pointerId: number;
  pointerType: string;
  button: number;
  buttons: number;
  clientX: number;
  clientY: number;
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
  twist?: number;
  altKey: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  isTrusted?: boolean;
  preventDefault?(): void;
  getCoalescedEvents?(): StagePointerEvent[];
}

/** Takes and gives back pointer capture on the stage element. */
export interface PointerCapture {
  capture(pointerId: number): boolean;
  release(pointerId: number): void;
}

/** Capture on a DOM element; a refusal of the platform is a failed capture. */
export function elementCapture(element: Element): PointerCapture {
  return {
    capture(pointerId) {
      try {
        element.setPointerCapture(pointerId);
        return element.hasPointerCapture(pointerId);
      } catch {
        return false;
      }
    },
    release(pointerId) {
      try {
        if (element.hasPointerCapture(pointerId)) element.releasePointerCapture(pointerId);
      } catch {
        // The pointer is gone already.
      }
    },
  };
}
