// Touch on the stage: one finger pans, draws with the tool or is ignored
// (the `singleTouch` preference); two fingers pinch-zoom about their centre
// when `pinchZoom` is on. A pen press ends any touch navigation.
import { hypot } from '../base/deterministicMath';
import type { Point } from '../document/records';
import type { PointerCapture, StagePointerEvent } from './stagePointerEvents';

export interface TouchNavigationHost {
  preferences(): { singleTouch: 'pan' | 'tool' | 'ignore'; pinchZoom: boolean };
  /** A gesture, pan, busy editor, dialog, text edit or live editor refuses new touches. */
  blocked(): boolean;
  canvasPoint(event: StagePointerEvent): Point;
  capture: PointerCapture;
  zoom(): number;
  pan(): Point;
  setPan(pan: Point): void;
  /** `zoomStageTo` (zoom, anchor, target). */
  zoomTo(zoom: number, anchor: Point, target: Point): void;
  /** Cancels the tool gesture that a first finger began. */
  cancelToolGesture(): void;
}

export interface TouchNavigation {
  /** A press: "pass" hands it to the tool, "swallow" keeps it. */
  press(event: StagePointerEvent): 'pass' | 'swallow';
  /** A move of a recorded contact; false when the tool should have it. */
  move(event: StagePointerEvent): boolean;
  /** A lift or cancel of a contact; false when the tool should have it. */
  lift(event: StagePointerEvent): boolean;
  end(): void;
  readonly active: boolean;
}

interface Contact {
  point: Point;
  captured: boolean;
}

export function createTouchNavigation(host: TouchNavigationHost): TouchNavigation {
  const contacts = new Map<number, Contact>();
  /** The first finger is drawing with the tool. */
  let toolDriver: number | null = null;

  const end = () => {
    for (const [id, contact] of contacts) if (contact.captured) host.capture.release(id);
    contacts.clear();
    toolDriver = null;
  };

  return {
    press(event) {
      if (event.pointerType === 'pen') {
        end();
        return 'pass';
      }
      if (event.pointerType !== 'touch') return 'pass';
      const { singleTouch, pinchZoom } = host.preferences();
      const point = host.canvasPoint(event);
      if (contacts.size === 0) {
        if (host.blocked()) return 'swallow';
        if (singleTouch === 'ignore' && !pinchZoom) return 'swallow';
        if (singleTouch === 'tool') {
          contacts.set(event.pointerId, { point, captured: false });
          toolDriver = event.pointerId;
          return 'pass';
        }
        contacts.set(event.pointerId, { point, captured: host.capture.capture(event.pointerId) });
        return 'swallow';
      }
      if (!pinchZoom || contacts.size !== 1) return 'swallow';
      if (toolDriver !== null) {
        host.cancelToolGesture();
        const first = contacts.get(toolDriver)!;
        first.captured = host.capture.capture(toolDriver);
        toolDriver = null;
      }
      contacts.set(event.pointerId, { point, captured: host.capture.capture(event.pointerId) });
      return 'swallow';
    },
    move(event) {
      const contact = contacts.get(event.pointerId);
      if (!contact) return false;
      if (toolDriver === event.pointerId) {
        contact.point = host.canvasPoint(event);
        return false;
      }
      const point = host.canvasPoint(event);
      if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return true;
      if (contacts.size === 2) {
        const [other] = [...contacts].filter(([id]) => id !== event.pointerId).map(([, value]) => value);
        const oldDistance = hypot(contact.point.x - other.point.x, contact.point.y - other.point.y);
        const newDistance = hypot(point.x - other.point.x, point.y - other.point.y);
        const scale = oldDistance >= 4 && newDistance >= 4 ? newDistance / oldDistance : 1;
        const oldCentre = { x: (contact.point.x + other.point.x) / 2, y: (contact.point.y + other.point.y) / 2 };
        const newCentre = { x: (point.x + other.point.x) / 2, y: (point.y + other.point.y) / 2 };
        contact.point = point;
        host.zoomTo(host.zoom() * scale, oldCentre, newCentre);
        return true;
      }
      const previous = contact.point;
      contact.point = point;
      if (host.preferences().singleTouch === 'pan') {
        const pan = host.pan();
        host.setPan({ x: pan.x + point.x - previous.x, y: pan.y + point.y - previous.y });
      }
      return true;
    },
    lift(event) {
      const contact = contacts.get(event.pointerId);
      if (!contact) return false;
      const drivingTool = toolDriver === event.pointerId;
      if (contact.captured) host.capture.release(event.pointerId);
      contacts.delete(event.pointerId);
      if (drivingTool) toolDriver = null;
      if (contacts.size === 0) end();
      return !drivingTool;
    },
    end,
    get active() {
      return contacts.size > 0;
    },
  };
}
