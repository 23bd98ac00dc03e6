// The stage's pointer router: every press, move and release on the stage
// goes first to navigation (middle button, Space hand, touch), then to the
// live curve editor or sampled-selection editing when one is active, else
// to the stage gestures — with Ctrl/Cmd turning a drawing tool into the
// Selection tool for one press.
import type { PanNavigation } from './panNavigation';
import { LEFT_BUTTONS, MIDDLE_BUTTONS } from './panNavigation';
import type { StageGestures } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';
import type { TouchNavigation } from './touchNavigation';
import { TEMPORARY_SELECTION_TOOL_IDS } from './toolTable';

/** An editing session that takes stage presses while it is active (live curves, sampled selections, text creation). */
export interface StageRoute {
  active(): boolean;
  down?(event: StagePointerEvent): void;
  move(event: StagePointerEvent): boolean;
  up(event: StagePointerEvent): boolean;
  cancel(event: StagePointerEvent, lostCapture: boolean): void;
}

/** What the router reads of the tools: the chosen tool and Space's temporary hand. */
export interface RoutedTools {
  readonly tool: { readonly value: string };
  readonly temporaryHand: { readonly value: boolean };
}

/** The gestures that take the presses, moves and releases nothing before them took. */
export type RoutedGestures = Pick<StageGestures, 'stagePointerDown' | 'stagePointerMove' | 'stagePointerUp' | 'cancelStageGesture'> & {
  readonly gesture: { readonly pointerId: number } | null;
};

export interface StagePointerRouterHost {
  tools: RoutedTools;
  gestures: RoutedGestures;
  pan: PanNavigation;
  touch: TouchNavigation;
  /** An unfinished Pen path exists. */
  penPathOpen(): boolean;
  /** Drawing jobs are queued. */
  queued(): boolean;
  /** No gesture, dialog, text edit or live editing holds the tool. */
  toolMayAct(): boolean;
  isPenEraser(event: StagePointerEvent): boolean;
  liveCurve?: StageRoute;
  sampled?: StageRoute;
  textDrag?: StageRoute;
  clearTimelinePick?(): void;
  clearHover?(): void;
}

export interface StagePointerRouter {
  down(event: StagePointerEvent): void;
  move(event: StagePointerEvent): void;
  up(event: StagePointerEvent): void;
  /** A pointer cancel (lostCapture false) or a lost pointer capture. */
  interrupt(event: StagePointerEvent, lostCapture: boolean): void;
  /** The pointer left the stage. */
  leave(): void;
}

const MIDDLE = 1;
const LEFT = 0;

export function createStagePointerRouter(host: StagePointerRouterHost): StagePointerRouter {
  const route = () => (host.liveCurve?.active() ? host.liveCurve : host.sampled?.active() ? host.sampled : undefined);
  return {
    down(event) {
      host.clearTimelinePick?.();
      if (host.touch.press(event) === 'swallow') return;
      if (host.pan.active) return;
      if (event.button === MIDDLE) {
        host.pan.start(event, MIDDLE_BUTTONS);
        return;
      }
      if (event.button === LEFT && host.tools.temporaryHand.value) {
        host.pan.start(event, LEFT_BUTTONS);
        return;
      }
      let temporarySelection = false;
      if (
        event.button === LEFT &&
        event.pointerType !== 'touch' &&
        !host.isPenEraser(event) &&
        (event.ctrlKey || event.metaKey) &&
        (TEMPORARY_SELECTION_TOOL_IDS as ReadonlySet<string>).has(host.tools.tool.value) &&
        !host.penPathOpen()
      ) {
        if (host.queued()) return;
        temporarySelection = host.toolMayAct();
      }
      const session = route();
      if (session) session.down?.(event);
      else host.gestures.stagePointerDown(event, temporarySelection);
    },
    move(event) {
      if (host.textDrag?.active() && host.textDrag.move(event)) return;
      if (host.pan.move(event)) return;
      if (host.tools.temporaryHand.value) return;
      if (host.touch.move(event)) return;
      const session = route();
      if (session) session.move(event);
      else host.gestures.stagePointerMove(event);
    },
    up(event) {
      if (host.textDrag?.active() && host.textDrag.up(event)) return;
      if (host.pan.release(event)) return;
      if (host.touch.lift(event)) return;
      const session = route();
      if (session) session.up(event);
      else host.gestures.stagePointerUp(event);
    },
    interrupt(event, lostCapture) {
      if (host.textDrag?.active()) host.textDrag.cancel(event, lostCapture);
      host.pan.end();
      host.touch.lift(event);
      if (!lostCapture && host.liveCurve?.active()) host.liveCurve.cancel(event, false);
      if (host.sampled?.active()) host.sampled.cancel(event, lostCapture);
      const gesture = host.gestures.gesture;
      if (gesture && gesture.pointerId === event.pointerId) host.gestures.cancelStageGesture();
    },
    leave() {
      if (!host.gestures.gesture) host.clearHover?.();
    },
  };
}
