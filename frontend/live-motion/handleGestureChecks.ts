// The checks a live handle gesture runs at every step: the panel's inputs and
// the stage view are still those of the press, the gesture is still the one
// running (or the one released), and the source admits it synchronously.
import { callSynchronously } from '../presentation/liveStageSource';
import { capitalised, type HandleFamily } from './handleFamily';
import type { HandlePick, LiveHandle, LiveHandleCapture, StageView } from './liveHandleTypes';
import type { ControllerRun, ControllerTexts, GestureBase, HandleGesture, HandleInputs } from './handleControllerTypes';
import { readHandleInputs, readStageView, samePolicies, sameSubject } from './handleInputs';

export function controllerTexts(family: HandleFamily): ControllerTexts {
  const phrase = family.controllerPhrase;
  const Phrase = capitalised(phrase);
  return {
    phrase,
    Phrase,
    changedInputs: `The original ${phrase} inputs, policy or view changed.`,
    changedCapture: `The ${phrase} capture changed.`,
    synchronous: `${Phrase} admission must be synchronous.`,
  };
}

export function readInputs(run: ControllerRun): HandleInputs {
  return readHandleInputs(run.options.state(), run.member.family);
}

export function readView(run: ControllerRun): StageView {
  return readStageView(run.options.view(), run.options.canvas.getBoundingClientRect(), run.texts.phrase);
}

/** The inputs of a gesture's press, coupling included, are still the current ones (`relaxed`: opt-ins and view aside). */
export function inputCheck(run: ControllerRun, base: GestureBase, relaxed = false): void {
  const now = readInputs(run);
  const same = !run.disposed && sameSubject(now, base);
  const policies = relaxed || (samePolicies(now, base.inputs) && JSON.stringify(readView(run)) === base.viewText);
  if (!same || !policies) throw new Error(run.texts.changedInputs);
}

/** Runs the source's check, refusing one that answers a promise. */
export function admit(run: ControllerRun, gesture: HandleGesture): void {
  callSynchronously(gesture.base.inputs.context.validate, run.texts.synchronous);
}

/** The press's inputs hold, the panel shows the gesture's draft, and the gesture is still current. */
export function gestureCheck(run: ControllerRun, gesture: HandleGesture): void {
  inputCheck(run, gesture.base);
  const shown = readInputs(run).preview === gesture.preview;
  const current = gesture.released
    ? run.released === gesture
    : run.live === gesture && gesture.epoch === run.epoch && run.options.canvas.hasPointerCapture(gesture.pointer);
  if (!shown || !current) throw new Error(run.texts.changedCapture);
}

/** `gestureCheck` around the source's check and the capture's. */
export function deepCheck(run: ControllerRun, gesture: HandleGesture): void {
  gestureCheck(run, gesture);
  admit(run, gesture);
  gesture.scope.assertCurrent();
  gestureCheck(run, gesture);
}

/** The handle a pick names in a capture (with another role for the opposite control). */
export function resolvePick(family: HandleFamily, scope: LiveHandleCapture, pick: HandlePick, role?: string): LiveHandle {
  return scope.resolve(...family.pickKeys.map((key) => (key === 'role' && role !== undefined ? role : pick[key])));
}
