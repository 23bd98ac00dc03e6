// Panning the stage with the middle button anywhere on it, or with the left
// button while Space holds the temporary hand: the pan follows the pointer
// in canvas pixels from where the press began, until the button is let go,
// the pointer is cancelled or its capture lost, or (Space) the stage loses
// focus.
import type { Point } from '../document/records';
import type { PointerCapture, StagePointerEvent } from './stagePointerEvents';

/** Buttons masks of `PointerEvent.buttons`. */
export const LEFT_BUTTONS = 1;
export const MIDDLE_BUTTONS = 4;

export interface PanNavigationHost {
  pan(): Point;
  setPan(pan: Point): void;
  canvasPoint(event: StagePointerEvent): Point;
  capture: PointerCapture;
  focusStage(): void;
}

export interface PanNavigation {
  /** Starts a pan for the press with the buttons mask; answers whether it started. */
  start(event: StagePointerEvent, mask: number): boolean;
  readonly active: boolean;
  /** The running pan's mask (1 for Space, 4 for the middle button), or 0. */
  readonly mask: number;
  move(event: StagePointerEvent): boolean;
  release(event: StagePointerEvent): boolean;
  end(): void;
}

export function createPanNavigation(host: PanNavigationHost): PanNavigation {
  let record: { pointerId: number; mask: number; press: Point; origin: Point } | null = null;
  const finite = (point: Point) => Number.isFinite(point.x) && Number.isFinite(point.y);
  const navigation: PanNavigation = {
    start(event, mask) {
      if (event.pointerType === 'touch' || record) return false;
      const press = host.canvasPoint(event);
      if (!finite(press)) return false;
      host.focusStage();
      if (!host.capture.capture(event.pointerId)) return false;
      record = { pointerId: event.pointerId, mask, press, origin: host.pan() };
      return true;
    },
    get active() {
      return record !== null;
    },
    get mask() {
      return record?.mask ?? 0;
    },
    move(event) {
      if (!record || event.pointerId !== record.pointerId) return false;
      if ((event.buttons & record.mask) === 0) {
        navigation.end();
        return true;
      }
      const point = host.canvasPoint(event);
      if (finite(point)) host.setPan({ x: record.origin.x + point.x - record.press.x, y: record.origin.y + point.y - record.press.y });
      return true;
    },
    release(event) {
      if (!record || event.pointerId !== record.pointerId) return false;
      if ((event.buttons & record.mask) === 0) navigation.end();
      return true;
    },
    end() {
      if (!record) return;
      host.capture.release(record.pointerId);
      record = null;
    },
  };
  return navigation;
}
