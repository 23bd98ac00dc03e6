// The press that starts a live handle drag. A primary mouse or pen press
// within the press radius of the chosen handle, inside the canvas box and not
// on another track's foreground artwork, resolves the handle through a fresh
// capture and becomes the running gesture with the pointer captured. Every
// step checks again that the inputs, view and source are still the press's.
import { callSynchronously } from '../presentation/liveStageSource';
import { foregroundRefusal } from './handleFamily';
import type { HandlePointerEvent, LiveHandleCapture } from './liveHandleTypes';
import type { ControllerRun, HandleGesture } from './handleControllerTypes';
import { documentPointAt, insideCanvasBox } from '../motion/sampledStageView';
import { gestureBase } from './handleInputs';
import { gestureCheck, inputCheck, readInputs, readView, resolvePick } from './handleGestureChecks';
import { observeResizes, pressOnHandle } from './handlePointer';

/** What a press asks of the controller when it replaces or gives up a gesture. */
export interface PressSteps {
  cancel(): boolean;
  changed(): void;
  /** Drops the released gesture, keeping its capture while its draft may be shown. */
  dropReleased(): void;
}

/** Handles a press; answers whether it started a drag. */
export function pressHandle(run: ControllerRun, event: HandlePointerEvent, steps: PressSteps): boolean {
  const { member, options, texts } = run;
  const { family } = member;
  const { canvas } = options;
  if (run.pressing || run.settling > 0) {
    run.epoch += 1;
    if (run.settling > 0) steps.cancel();
    return false;
  }
  if (run.disposed || run.live || event.button !== 0 || event.isPrimary === false || event.pointerType === 'touch') return false;
  run.pressing = true;
  /** The press is being handled: its capture's reads also require the press's epoch. */
  let handling = true;
  let scope: LiveHandleCapture | undefined;
  try {
    run.epoch += 1;
    const pressEpoch = run.epoch;
    const inputs = readInputs(run);
    if (!inputs.enabled) return false;
    const aligned = inputs.coupling === 'aligned';
    if (aligned ? inputs.alignedAuthoring && !options.publishAligned : inputs.authoring && !options.publish) {
      throw new Error(aligned ? 'Aligned waypoint authoring requires its original aligned publisher.' : family.publisherMissing);
    }
    const stageView = readView(run);
    const base = gestureBase(inputs, stageView);
    const initial = () => {
      if (handling && run.epoch !== pressEpoch) throw new Error(`${texts.Phrase} initial capture changed.`);
      inputCheck(run, base);
      callSynchronously(inputs.context.validate, texts.synchronous);
      inputCheck(run, base);
    };
    initial();
    const { clientX, clientY, pointerId } = event;
    if (!Number.isFinite(clientX) || !Number.isFinite(clientY) || !Number.isSafeInteger(pointerId)) throw new Error(`Invalid ${texts.phrase} pointer.`);
    if (!insideCanvasBox(stageView, clientX, clientY)) return false;
    scope = member.capture(() => {
      initial();
      const source = inputs.context.readSource();
      initial();
      return source;
    });
    const owner = resolvePick(family, scope, inputs.pick);
    const oppositeOwner = aligned && member.oppositeRole ? resolvePick(family, scope, inputs.pick, member.oppositeRole(String(inputs.pick.role))) : undefined;
    if (!pressOnHandle(stageView, owner.point, clientX, clientY)) return false;
    if (options.foreground(owner, documentPointAt(stageView, clientX, clientY)) !== true) throw new Error(foregroundRefusal(family));
    initial();
    scope.assertCurrent();
    initial();
    const gesture: HandleGesture = {
      epoch: pressEpoch,
      base,
      view: stageView,
      pointer: pointerId,
      start: Object.freeze({ x: clientX, y: clientY }),
      scope,
      owner,
      oppositeOwner,
      target: owner.point,
      prior: inputs.preview,
      preview: inputs.preview,
      released: false,
    };
    canvas.focus({ preventScroll: true });
    initial();
    steps.dropReleased();
    run.live = gesture;
    scope = undefined;
    canvas.setPointerCapture(pointerId);
    gestureCheck(run, gesture);
    gesture.observer = observeResizes(canvas, steps.changed);
    options.active(true);
    gestureCheck(run, gesture);
    event.preventDefault?.();
    return true;
  } catch (failure) {
    if (run.live) steps.cancel();
    else steps.changed();
    options.error(failure);
    return false;
  } finally {
    handling = false;
    scope?.dispose();
    run.pressing = false;
  }
}
