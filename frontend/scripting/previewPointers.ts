// Pointer input of the script preview panel: what a pointer over the drawn
// preview image records, the queue it waits in beside captured keys, the
// button targets looked up against the image on display, and the press state
// of the scene's direct buttons that delivered pointers carry forward.
import { EMPTY_BUTTONS, transitionPointer, type ButtonPointerInput, type ButtonTarget, type HoverCheckpoint } from './buttonPointer';
import type { HostButton } from './previewHistory';
import type { SessionEvent } from './scriptSession';

export const CAPTURE_LIMIT = 64;

const PRESS_TYPES = ['pointerdown', 'pointerup', 'pointercancel'];
const HOVER_TYPES = ['pointermove', 'pointerleave'];

export interface PointerSample {
  type: string;
  clientX: number;
  clientY: number;
  pointerId: number;
  pointerType: string;
  button: number;
  buttons: number;
  pressure: number;
  tiltX: number;
  tiltY: number;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** Whether an event of this type is recorded: down, up and cancel always, move and leave with hover capture. */
export const capturesPointer = (type: string, hover: boolean): boolean => PRESS_TYPES.includes(type) || (hover && HOVER_TYPES.includes(type));

/** The data of a pointer over the image's box, in document units of a document of `size`. */
export function pointerData(event: PointerSample, box: { left: number; top: number; width: number; height: number }, size: { width: number; height: number }): Record<string, unknown> {
  const scaleX = box.width > 0 ? size.width / box.width : 1;
  const scaleY = box.height > 0 ? size.height / box.height : 1;
  const { type, pointerId, pointerType, button, buttons, pressure, tiltX, tiltY, altKey, ctrlKey, metaKey, shiftKey } = event;
  return { type, x: (event.clientX - box.left) * scaleX, y: (event.clientY - box.top) * scaleY, pointerId, pointerType, button, buttons, pressure, tiltX, tiltY, altKey, ctrlKey, metaKey, shiftKey };
}

/** Where a captured pointer's target was found: the button (or none) and the displayed image's frame and tick. */
export interface PointerTarget {
  buttonTarget: ButtonTarget | null;
  targetFrame: number;
  targetTick: number;
}

export type QueuedInput =
  | { device: 'key'; data: Record<string, unknown> }
  /** `image` names the image on display at capture; `target` is filled in once looked up. */
  | { device: 'pointer'; data: Record<string, unknown>; image: number; targeted: boolean; target?: PointerTarget };

export const queuedOf = (queue: readonly QueuedInput[], device: QueuedInput['device']): number => queue.filter((entry) => entry.device === device).length;

/** The fields of a key event the capture records. */
export interface KeySample {
  type: string;
  key: string;
  code: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The queue entry a captured key event makes, or the sentence that stops key capture instead. */
export function capturedKey(queue: readonly QueuedInput[], event: KeySample): QueuedInput | string {
  if (event.key.length > 128 || event.code.length > 128) return 'Unsupported keyboard key/code length. Capture stopped.';
  if (queuedOf(queue, 'key') >= CAPTURE_LIMIT) return 'Keyboard queue is full (64 events). Capture stopped; deliver or clear queued keys.';
  const { type, key, code, altKey, ctrlKey, metaKey, shiftKey } = event;
  return { device: 'key', data: { type, key, code, altKey, ctrlKey, metaKey, shiftKey } };
}

/** The queued input delivered next: the oldest of all, which must be of the device asked for. */
export function nextQueued(queue: readonly QueuedInput[], device?: QueuedInput['device']): QueuedInput {
  const oldest = queue[0];
  if (!oldest || (device && !queue.some((entry) => entry.device === device))) throw new Error('No captured input is queued.');
  if (device && oldest.device !== device) throw new Error('Deliver the oldest captured input first, or explicitly clear it.');
  return oldest;
}

/** The image on display, as the artwork query needs to find its buttons again. */
export interface ShownImage<Scene> {
  id: number;
  frame: number;
  tick: number;
  scene: Scene;
}

export type TargetQuery<Scene> = (scene: Scene, points: { x: number; y: number }[]) => Promise<{ frame: number; tick: number; targets: (ButtonTarget | null)[] }>;

/**
 * Looks up the target of a queued pointer that needs one, together with every
 * other pointer captured against the same image, so that a press and its
 * release keep the targets of the picture the user clicked. A pointer captured
 * against an image that is no longer shown is refused; so is an answer when
 * the image changed while it was looked up.
 */
export async function resolveTargets<Scene>(queue: readonly QueuedInput[], entry: QueuedInput, shown: () => ShownImage<Scene> | undefined, query: TargetQuery<Scene>): Promise<void> {
  if (entry.device !== 'pointer' || !entry.targeted || entry.target) return;
  const image = shown();
  if (!image || entry.image !== image.id) throw new Error('Captured pointer target is stale. Clear queued pointers and capture against the current artwork.');
  const waiting = queue.filter((other): other is Extract<QueuedInput, { device: 'pointer' }> => other.device === 'pointer' && other.targeted && !other.target && other.image === image.id);
  const answer = await query(
    image.scene,
    waiting.map((other) => ({ x: other.data.x as number, y: other.data.y as number })),
  );
  if (shown()?.id !== image.id || answer.frame !== image.frame || answer.tick !== image.tick || answer.targets.length !== waiting.length)
    throw new Error('Captured pointer target changed during lookup.');
  waiting.forEach((other, index) => (other.target = { buttonTarget: answer.targets[index], targetFrame: image.frame, targetTick: image.tick }));
}

/** The data a delivered pointer carries: its capture data, with its target when it was captured with one. */
export function deliveredPointer(entry: Extract<QueuedInput, { device: 'pointer' }>): Record<string, unknown> {
  if (!entry.targeted) return { ...entry.data };
  if (!entry.target) throw new Error('Captured pointer target is stale. Clear queued pointers and capture against the current artwork.');
  return { ...entry.data, ...entry.target };
}

/**
 * One delivered pointer applied to the press state of direct buttons: the
 * data gains the activation, and the pointer that goes to the session as a
 * host-button input is answered beside the new press state.
 */
export function pressPointer(press: HoverCheckpoint, data: Record<string, unknown>): { press: HoverCheckpoint; data: Record<string, unknown>; pointer: ButtonPointerInput } {
  const target = (data.buttonTarget as ButtonTarget | null | undefined) ?? null;
  const pointer: ButtonPointerInput = { type: data.type as ButtonPointerInput['type'], pointerId: data.pointerId as number, button: data.button as number, target: target && { ...target } };
  const step = transitionPointer(press, pointer);
  return { press: step.checkpoint, data: { ...data, buttonActivation: step.activation }, pointer };
}

/** The pointer cancel that ends a held press. */
export function cancelPress(press: HoverCheckpoint): Record<string, unknown> {
  const held = press.press.pressed;
  if (!held) throw new Error('No button press is active.');
  return {
    type: 'pointercancel',
    x: 0,
    y: 0,
    pointerId: held.pointerId,
    pointerType: '',
    button: -1,
    buttons: 0,
    pressure: 0,
    tiltX: 0,
    tiltY: 0,
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
  };
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The press state the retained pointers lead to from no press, each
 * activation checked against the one its event recorded. With `expected`, the
 * result must equal it too.
 */
export function derivePress(history: { events: readonly SessionEvent[]; hostButtons: readonly HostButton[] }, expected?: HoverCheckpoint): HoverCheckpoint {
  let press = EMPTY_BUTTONS;
  const eventAt = new Map(history.events.map((event) => [event.tick, event]));
  for (const entry of history.hostButtons) {
    const event = eventAt.get(entry.tick);
    const step = transitionPointer(press, entry.pointer);
    const recorded = (event?.data as Record<string, unknown> | undefined)?.buttonActivation;
    if (!event || !same(recorded ?? null, step.activation)) throw new Error('Button activation history differs.');
    press = step.checkpoint;
  }
  if (expected && !same(press, expected)) throw new Error('Button press replay differs.');
  return press;
}

/** The status line of the press state. */
export const pressSentence = (press: HoverCheckpoint): string => {
  const held = press.press.pressed;
  return held ? `Pressed: ${held.target.name} (pointer ${held.pointerId}, lifetime ${held.target.lifetime})` : 'No button press active.';
};
