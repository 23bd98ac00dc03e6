// The button state test of the symbol timeline: the mapping it uses, the
// preview canvas geometry, and the state machine that turns pointer and key
// input into the Up, Over and Down display states and counts activations.
import type { ButtonStates, Point, Shape, SymbolDefinition } from '../document/records';
import { keyAtFrame } from '../document/project';
import { symbolDuration, symbolLayers } from '../document/symbols';
import { hitTestShape } from '../geometry/hitTesting';

export const INVALID_MAPPING = 'Invalid remembered button state mapping.';
export const BUTTON_CANVAS = { width: 540, height: 330 };

export type ButtonDisplayState = 'up' | 'over' | 'down';

const STATE_NAMES: Record<ButtonDisplayState, string> = { up: 'Up', over: 'Over', down: 'Down' };

/** The saved mapping, or up 0, over 1, down 2, hit 3; every frame must lie inside the timeline. */
export function checkButtonStateMapping(definition: SymbolDefinition): ButtonStates {
  const mapping = definition.buttonStates ?? { up: 0, over: 1, down: 2, hit: 3 };
  const duration = symbolDuration(definition);
  for (const state of ['up', 'over', 'down', 'hit'] as const) {
    const frame = mapping[state];
    if (!Number.isSafeInteger(frame) || frame < 0 || frame > duration - 1) throw new Error(INVALID_MAPPING);
  }
  return { ...mapping };
}

/** "Test button states" is offered when a mapping is saved or the timeline has at least four frames. */
export function canTestButtonStates(definition: SymbolDefinition): boolean {
  return definition.buttonStates !== undefined || symbolDuration(definition) >= 4;
}

/** The artwork scale on the 540 × 330 canvas, drawn after a translation of (20, 20). */
export function buttonCanvasScale(definition: Pick<SymbolDefinition, 'width' | 'height'>): number {
  return Math.min(500 / Math.max(1, definition.width), 290 / Math.max(1, definition.height));
}

/** A pointer position in page pixels back to symbol coordinates, given the canvas's CSS box. */
export function buttonCanvasPoint(
  definition: Pick<SymbolDefinition, 'width' | 'height'>,
  box: { left: number; top: number; width: number; height: number },
  x: number,
  y: number,
): Point {
  const s = buttonCanvasScale(definition);
  return { x: (((x - box.left) * BUTTON_CANVAS.width) / box.width - 20) / s, y: (((y - box.top) * BUTTON_CANVAS.height) / box.height - 20) / s };
}

/** The artwork of every visible layer held at a frame, bottom first. */
export function artworkAtFrame(definition: SymbolDefinition, frame: number): Shape[] {
  return symbolLayers(definition)
    .filter((layer) => layer.visible)
    .flatMap((layer) => keyAtFrame(layer, frame).shapes);
}

/** Whether a point lies on the Hit frame's artwork, with zero tolerance. */
export function insideHitArea(definition: SymbolDefinition, mapping: ButtonStates, point: Point): boolean {
  return artworkAtFrame(definition, mapping.hit).some((shape) => hitTestShape(shape, point, 0));
}

/** "Frames " up " / " over " / " down " display Up / Over / Down. Frame " hit " supplies invisible vector Hit geometry." */
export function buttonTestInstruction(mapping: ButtonStates): string {
  return (
    `Frames ${mapping.up + 1} / ${mapping.over + 1} / ${mapping.down + 1} display Up / Over / Down. Frame ${mapping.hit + 1} supplies invisible vector Hit geometry. ` +
    'Press and release inside the Hit area to activate; dragging out before releasing cancels. Space or Enter activates the focused preview. ' +
    'Movies play independently; changing the mapped display frame restarts its movies, while states sharing a frame keep their continuity. Hit artwork stays frozen.'
  );
}

/** Pointer and keyboard input of the test turned into the display state and an activation count. */
export class ButtonTestState {
  private inside = false;
  private pressed = false;
  private key: string | undefined;
  activations = 0;

  constructor(private readonly hit: (point: Point) => boolean) {}

  get state(): ButtonDisplayState {
    if ((this.pressed && this.inside) || this.key !== undefined) return 'down';
    return this.inside ? 'over' : 'up';
  }

  get status(): string {
    return `State: ${STATE_NAMES[this.state]} · Activations: ${this.activations}`;
  }

  /** A primary press; answers whether it began inside the Hit area (the caller then captures the pointer). */
  pointerDown(point: Point, primary = true): boolean {
    this.inside = this.hit(point);
    if (!primary || !this.inside) return false;
    this.pressed = true;
    return true;
  }

  pointerMove(point: Point): void {
    this.inside = this.hit(point);
  }

  /** Releasing inside after a press inside counts one activation. */
  pointerUp(point: Point): void {
    this.inside = this.hit(point);
    if (this.pressed && this.inside) this.activations += 1;
    this.pressed = false;
  }

  /** Leaving the canvas or a cancelled pointer ends the press without an activation. */
  pointerLeave(): void {
    this.pressed = false;
    this.inside = false;
  }

  /** Lost pointer capture or window focus: back to Up with nothing held. */
  reset(): void {
    this.pressed = false;
    this.inside = false;
    this.key = undefined;
  }

  keyDown(key: string, repeat = false): boolean {
    if (repeat || (key !== ' ' && key !== 'Enter') || this.key !== undefined) return false;
    this.key = key;
    return true;
  }

  keyUp(key: string): boolean {
    if (this.key !== key) return false;
    this.key = undefined;
    this.activations += 1;
    return true;
  }
}
