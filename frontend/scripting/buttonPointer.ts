// The pointer model of preview buttons: which button a pointer hovers, which
// one it presses, and when a release activates it. Checkpoints and inputs
// come from callers and saved replays, so every reader checks them in full
// and answers a fresh copy.
import { isOwnDataField, isPlainRecord } from '../base/plainData';

export interface ButtonTarget {
  token: string;
  instanceId: string;
  symbolId: string;
  name: string;
  lifetime: number;
}

export interface PointerHold {
  pointerId: number;
  target: ButtonTarget;
}

export interface PressCheckpoint {
  version: 1;
  pressed: PointerHold | null;
}

export interface HoverCheckpoint {
  version: 1;
  press: PressCheckpoint;
  hover: PointerHold | null;
}

export type PointerType = 'pointerdown' | 'pointerup' | 'pointercancel' | 'pointermove' | 'pointerleave';

export interface ButtonPointerInput {
  type: PointerType;
  pointerId: number;
  button: number;
  target: ButtonTarget | null;
}

export type ButtonVisual = 'up' | 'over' | 'down';

export const EMPTY_BUTTONS: HoverCheckpoint = Object.freeze({ version: 1, press: Object.freeze({ version: 1, pressed: null }), hover: null }) as HoverCheckpoint;

const hasExactly = (value: Record<string, unknown>, keys: readonly string[]) =>
  Object.keys(value).length === keys.length && keys.every((key) => isOwnDataField(value, key));
const pointerId = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

export function readButtonTarget(value: unknown): ButtonTarget {
  if (!isPlainRecord(value) || !hasExactly(value, ['token', 'instanceId', 'symbolId', 'name', 'lifetime'])) throw new Error('Invalid button target.');
  const { token, instanceId, symbolId, name, lifetime } = value;
  if (typeof token !== 'string' || typeof instanceId !== 'string' || typeof symbolId !== 'string' || typeof name !== 'string' || !Number.isSafeInteger(lifetime) || (lifetime as number) < 1)
    throw new Error('Invalid button target.');
  return { token, instanceId, symbolId, name, lifetime: lifetime as number };
}

function readHold(value: unknown, invalid: string, needsTarget: string): PointerHold | null {
  if (value === null) return null;
  if (!isPlainRecord(value) || !isOwnDataField(value, 'pointerId') || !pointerId(value.pointerId)) throw new Error(invalid);
  if (!isOwnDataField(value, 'target') || value.target === null || value.target === undefined) throw new Error(needsTarget);
  if (!hasExactly(value, ['pointerId', 'target'])) throw new Error(invalid);
  return { pointerId: value.pointerId, target: readButtonTarget(value.target) };
}

export function readPressCheckpoint(value: unknown): PressCheckpoint {
  if (!isPlainRecord(value) || !hasExactly(value, ['version', 'pressed']) || value.version !== 1) throw new Error('Invalid button press checkpoint.');
  return { version: 1, pressed: readHold(value.pressed, 'Invalid button press checkpoint.', 'A pressed button requires a target.') };
}

export function readHoverCheckpoint(value: unknown): HoverCheckpoint {
  if (!isPlainRecord(value) || !hasExactly(value, ['version', 'press', 'hover']) || value.version !== 1) throw new Error('Invalid button hover checkpoint.');
  const press = readPressCheckpoint(value.press);
  const hover = readHold(value.hover, 'Invalid button hover checkpoint.', 'A hovered button requires a target.');
  if (press.pressed && hover && press.pressed.pointerId !== hover.pointerId) throw new Error('A pressed pointer owns button hover.');
  return { version: 1, press, hover };
}

const PRESS_TYPES: readonly string[] = ['pointerdown', 'pointerup', 'pointercancel'];
const HOVER_TYPES: readonly string[] = [...PRESS_TYPES, 'pointermove', 'pointerleave'];

/** A pointer event for buttons; the press step alone takes only down, up and cancel. */
export function readButtonPointerInput(value: unknown, pressOnly = false): ButtonPointerInput {
  const message = pressOnly ? 'Invalid button pointer input.' : 'Invalid button hover input.';
  if (!isPlainRecord(value) || !hasExactly(value, ['type', 'pointerId', 'button', 'target'])) throw new Error(message);
  const { type, button } = value;
  if (typeof type !== 'string' || !(pressOnly ? PRESS_TYPES : HOVER_TYPES).includes(type) || !pointerId(value.pointerId) || !Number.isInteger(button) || (button as number) < -1 || (button as number) > 31)
    throw new Error(message);
  return { type: type as PointerType, pointerId: value.pointerId, button: button as number, target: value.target === null ? null : readButtonTarget(value.target) };
}

export const sameButton = (a: ButtonTarget | null | undefined, b: ButtonTarget | null | undefined): boolean =>
  !!a && !!b && a.instanceId === b.instanceId && a.symbolId === b.symbolId && a.lifetime === b.lifetime;

export interface PointerTransition {
  checkpoint: HoverCheckpoint;
  activation: ButtonTarget | null;
  visual: { instanceId: string; symbolId: string; lifetime: number; state: 'over' | 'down' } | null;
}

/** The visual of the hovered button: down while it is also the pressed one, else over; none without hover. */
export function pointerVisual(checkpoint: HoverCheckpoint): PointerTransition['visual'] {
  const hovered = checkpoint.hover?.target;
  if (!hovered) return null;
  const state = sameButton(checkpoint.press.pressed?.target, hovered) ? 'down' : 'over';
  return { instanceId: hovered.instanceId, symbolId: hovered.symbolId, lifetime: hovered.lifetime, state };
}

/** One pointer event applied to the hover checkpoint. While a press is held only its pointer is listened to. */
export function transitionPointer(checkpointValue: unknown, inputValue: unknown): PointerTransition {
  const before = readHoverCheckpoint(checkpointValue);
  const input = readButtonPointerInput(inputValue);
  let pressed = before.press.pressed;
  let hover = before.hover;
  let activation: ButtonTarget | null = null;
  const holding = pressed !== null;
  if (!holding || pressed!.pointerId === input.pointerId) {
    const hold = (target: ButtonTarget | null) => (target ? { pointerId: input.pointerId, target } : null);
    switch (input.type) {
      case 'pointermove':
        hover = hold(input.target);
        break;
      case 'pointerleave':
        if (hover?.pointerId === input.pointerId) hover = null;
        break;
      case 'pointercancel':
        if (pressed?.pointerId === input.pointerId) pressed = null;
        if (hover?.pointerId === input.pointerId) hover = null;
        break;
      case 'pointerdown':
        if (input.button !== 0) break;
        if (!pressed && input.target) pressed = hold(input.target);
        hover = hold(input.target);
        break;
      case 'pointerup':
        if (input.button !== 0) break;
        if (pressed) {
          if (sameButton(pressed.target, input.target)) activation = { ...input.target! };
          pressed = null;
        }
        hover = hold(input.target);
        break;
    }
  }
  const checkpoint = readHoverCheckpoint({ version: 1, press: { version: 1, pressed }, hover });
  return { checkpoint, activation, visual: pointerVisual(checkpoint) };
}

/** What a placed button shows: up unless hovered, down when also pressed in the hover's lifetime, else over. */
export function placedButtonVisual(checkpoint: HoverCheckpoint, token: string): ButtonVisual {
  const hovered = checkpoint.hover?.target;
  if (!hovered || hovered.token !== token) return 'up';
  const pressed = checkpoint.press.pressed?.target;
  return pressed && pressed.token === token && pressed.lifetime === hovered.lifetime ? 'down' : 'over';
}

/** The checkpoint without hover and press targets whose buttons are not shown or are hidden. */
export function retireTargets(checkpoint: HoverCheckpoint, shown: (token: string) => boolean, hidden: ReadonlySet<string>): HoverCheckpoint {
  const keep = (hold: PointerHold | null) => (hold && shown(hold.target.token) && !hidden.has(hold.target.token) ? hold : null);
  return readHoverCheckpoint({ version: 1, press: { version: 1, pressed: keep(checkpoint.press.pressed) }, hover: keep(checkpoint.hover) });
}
