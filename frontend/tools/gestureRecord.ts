// The one pointer gesture of an editing surface and its life: a press begins
// it, moves of its pointer and its release act on it through the owning
// tool's behaviour, and a cancel (Escape, a lost pointer, a failure) ends it
// through that behaviour too. What the gesture edits is the scope's: the
// scope marks the surface busy, records a released change and gives back a
// cancelled one.
import { batch } from '@preact/signals';
import type { Point } from '../document/records';
import type { PointerCapture, StagePointerEvent } from './stagePointerEvents';

/** A gesture: `before` is what the scope held at the press. */
export interface Gesture<Before, Tool extends string, Kind extends string> {
  kind: Kind;
  tool: Tool;
  pointerId: number;
  /** The scope's contents at the press. */
  before: Before;
  /** Points of the press and of the latest move, in the scope's coordinates. */
  start: Point;
  last: Point;
  /** The pan at the press; the Hand tool keeps the pointer-to-pan offset here. */
  basePan: Point;
  /** The owning tool's per-kind state. */
  data: Record<string, unknown>;
  behaviour: Behaviour<Gesture<Before, Tool, Kind>>;
}

type AnyGesture = Gesture<unknown, string, string>;

/** What a tool does with its gesture; a tool state machine's pointing/dragging states. */
export interface Behaviour<G> {
  move?(gesture: G, point: Point, event: StagePointerEvent): void;
  /**
   * The release: answers the label of the step when the gesture changed what
   * it edits (or has a change for `commit` to record), or nothing.
   */
  release?(gesture: G, point: Point, event: StagePointerEvent): string | void;
  cancel?(gesture: G): void;
  /** Records the released change under the label, once the gesture has ended. */
  commit?(gesture: G, label: string): void;
  /** A pen gesture continuing an existing path changes the document before its release. */
  continuation?: boolean;
  /** A preview ran: cancelling leaves the document to the preview's own cancel. */
  preview?: boolean;
}

/** What a gesture edits and how the surface shows it. */
export interface GestureScope<G extends AnyGesture> {
  capture(): PointerCapture;
  /** A gesture began (true) or ended (false). */
  busy(active: boolean): void;
  /** The surface needs a repaint. */
  changed(): void;
  /** After the release ended the gesture: records its change under the label the release answered. */
  settle(gesture: G, label: string | void): void;
  /** Within the cancel, before the gesture ends: gives back what the gesture changed. */
  restore(gesture: G): void;
  /** A move, release or record threw. */
  failed(error: Error): void;
}

export interface GestureHolder<G extends AnyGesture> {
  readonly gesture: G | null;
  /** Makes the gesture the surface's one gesture; its latest point is its press point. */
  begin(gesture: Omit<G, 'last'> & { start: Point }): G;
  /** A move of the gesture's pointer. */
  move(event: StagePointerEvent, point: Point): void;
  /** A release: the last move, the behaviour's release, the end of the gesture, then the record of its change. */
  release(event: StagePointerEvent, point: Point): void;
  /** Ends the gesture unfinished through its behaviour's cancel and the scope's restore. */
  cancel(): void;
}

export function createGestureHolder<G extends AnyGesture>(scope: GestureScope<G>): GestureHolder<G> {
  let gesture: G | null = null;

  const clear = () => {
    if (!gesture) return;
    scope.capture().release(gesture.pointerId);
    gesture = null;
    scope.busy(false);
    scope.changed();
  };

  const fail = (error: unknown) => scope.failed(error instanceof Error ? error : new Error(String(error)));

  return {
    get gesture() {
      return gesture;
    },
    begin(given) {
      gesture = { ...given, last: given.start } as unknown as G;
      scope.busy(true);
      return gesture;
    },
    move(event, point) {
      if (!gesture || event.pointerId !== gesture.pointerId) return;
      try {
        gesture.behaviour.move?.(gesture, point, event);
        gesture.last = point;
        scope.changed();
      } catch (error) {
        fail(error);
      }
    },
    release(event, point) {
      if (!gesture) {
        scope.capture().release(event.pointerId);
        return;
      }
      if (event.pointerId !== gesture.pointerId) return;
      const active = gesture;
      try {
        active.behaviour.move?.(active, point, event);
        active.last = point;
        const label = active.behaviour.release?.(active, point, event);
        clear();
        scope.settle(active, label);
      } catch (error) {
        fail(error);
      }
    },
    cancel() {
      const active = gesture;
      if (!active) return;
      try {
        active.behaviour.cancel?.(active);
      } finally {
        batch(() => {
          scope.restore(active);
          clear();
        });
      }
    },
  };
}
