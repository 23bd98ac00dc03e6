// Buttons in a playing exported page: the canvas becomes one focusable button
// control; a press starts on a button's Hit pose (inside its masks' coverage),
// releasing over the same button activates it, Left/Right move the keyboard
// focus among the buttons shown, Space/Enter press and activate on release and
// Escape cancels. Each activation is counted and announced with the event
// "tavrin-button-activate".
import type { Project } from '../document/records';
import { hitButtonAt, type ButtonEntry } from '../presentation/buttonSamplers';
import type { PlayedFrame } from '../presentation/playedFrames';
import type { PresentationPointer } from '../presentation/resolvedPresentation';
import { frameLayerArtwork } from '../motion/symbolPlayback';
import { TestMovieInput } from '../presentation/testMovieInput';
import { pickMaskedButton } from '../stage/maskedButtonPick';

export const BUTTON_ACTIVATE = 'tavrin-button-activate';
const TITLE = 'Left/Right selects a button. Space/Enter activates. Escape cancels a press.';

export interface PlayerButtons {
  /** The pointer state the next frame is presented with; `entrySeconds` is the time the position began. */
  pointer(entrySeconds: number): PresentationPointer;
  /** After a frame was presented: answers true when its buttons changed the hover or press, so it is presented again. */
  shown(frame: PlayedFrame): boolean;
}

/** Makes the canvas answer the pointer and keys; `changed` asks the player to present the frame again. */
export function createPlayerButtons(canvas: HTMLCanvasElement, project: Project, changed: () => void): PlayerButtons {
  const input = new TestMovieInput();
  let last: PlayedFrame | undefined;
  canvas.tabIndex = 0;
  canvas.setAttribute('role', 'button');
  canvas.title = TITLE;
  canvas.dataset.activations = '0';

  const label = () => {
    const focused = input.shown().find((entry) => entry.token === input.focused);
    canvas.setAttribute('aria-label', focused ? `Animation button: ${focused.name}` : 'Animation');
  };

  const pick = (clientX: number, clientY: number): ButtonEntry | undefined => {
    const box = canvas.getBoundingClientRect();
    if (!last || box.width === 0 || box.height === 0) return undefined;
    const point = { x: ((clientX - box.left) * project.width) / box.width, y: ((clientY - box.top) * project.height) / box.height };
    const masks = last.project.layerMasks ?? [];
    if (masks.length === 0) return hitButtonAt(input.shown(), point);
    const visible = new Map(last.project.layers.map((layer) => [layer.id, layer.visible]));
    const layers = frameLayerArtwork(last.project, last.frame, last.clocks).map((entry) => ({ ...entry, visible: visible.get(entry.layerId) === true }));
    return pickMaskedButton(input.shown(), layers, masks, point);
  };

  /** Runs one input step; an activation it counted is announced for the button that was pressed. */
  const step = (action: () => void) => {
    const pressed = input.shown().find((entry) => entry.token === input.pressed);
    const before = input.activations;
    action();
    if (input.activations > before && pressed) {
      canvas.dataset.activations = String(input.activations);
      const detail = { token: pressed.token, instanceId: pressed.shape.id, symbolId: pressed.shape.symbolId };
      canvas.dispatchEvent(new CustomEvent(BUTTON_ACTIVATE, { detail, bubbles: true }));
    }
    label();
    changed();
  };

  canvas.addEventListener('pointerdown', (event) => {
    step(() => {
      if (input.pointerDown(event.pointerId, event.isPrimary && event.button === 0, pick(event.clientX, event.clientY))) {
        canvas.setPointerCapture(event.pointerId);
        event.preventDefault();
        canvas.focus();
      }
    });
  });
  canvas.addEventListener('pointermove', (event) => step(() => input.pointerMove(event.pointerId, pick(event.clientX, event.clientY))));
  canvas.addEventListener('pointerup', (event) => step(() => input.pointerUp(event.pointerId, pick(event.clientX, event.clientY))));
  canvas.addEventListener('pointercancel', () => step(() => input.release()));
  canvas.addEventListener('pointerleave', () => step(() => input.pointerLeave()));
  canvas.addEventListener('blur', () => step(() => input.release()));
  canvas.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && input.pressed !== null) {
      step(() => input.release());
      event.preventDefault();
      return;
    }
    let handled = false;
    step(() => {
      handled = input.keyDown(event.key, event.repeat);
    });
    if (handled) event.preventDefault();
  });
  canvas.addEventListener('keyup', (event) => {
    let handled = false;
    step(() => {
      handled = input.keyUp(event.key);
    });
    if (handled) event.preventDefault();
  });

  return {
    pointer: (entrySeconds) => ({ hover: input.hover, pressed: input.shownPressed(), entrySeconds }),
    shown(frame) {
      last = frame;
      const before = [input.hover, input.shownPressed()].join('\n');
      input.update(frame.buttons, frame.restarted);
      label();
      return [input.hover, input.shownPressed()].join('\n') !== before;
    },
  };
}
