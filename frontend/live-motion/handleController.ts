// The pointer controller every live handle family shares. A press within
// 9 CSS pixels of the chosen handle (and not on foreground artwork of another
// track) starts a gesture that owns a fresh capture; each move asks the frame
// task for a draft at the latest target (Shift locks the smaller axis); the
// release keeps an unapplied draft or, when the user opted in, authors it
// through the publisher. Any change of inputs, view, source or shown draft
// ends the gesture and shows the draft from before the press again. The
// steps share one run state: the press is in `handlePress`, the checks in
// `handleGestureChecks`, reading the inputs in `handleInputs` and the pointer
// maths and page listening in `handlePointer`.
import { contentKey } from '../base/contentKeys';
import { assertPlainData, isOwnDataField } from '../base/plainData';
import { createFrameTask } from '../base/frameTask';
import { oppositePointIn, prepareCandidate } from './handleCandidate';
import { callSynchronously } from '../presentation/liveStageSource';
import type { DocumentPoint, HandleDraft, HandlePointerEvent } from './liveHandleTypes';
import type { ControllerMember, ControllerRun, HandleController, HandleControllerOptions, HandleGesture as Gesture } from './handleControllerTypes';
import { controllerTexts, deepCheck, gestureCheck, inputCheck, readInputs, readView } from './handleGestureChecks';
import { pressHandle } from './handlePress';
import { dragTarget, listenForGestureEndings } from './handlePointer';

export type { HandleCanvas } from '../motion/sampledStageView';
export type { ControllerMember, HandleController, HandleControllerOptions, HandlePublisher } from './handleControllerTypes';

export { HANDLE_HIT_RADIUS } from './handlePointer';

/** Builds the pointer controller of one handle family. */
export function createHandleController(member: ControllerMember, options: HandleControllerOptions): HandleController {
  const texts = controllerTexts(member.family);
  const { phrase, Phrase, changedInputs, synchronous } = texts;
  const { canvas, preview, active, error, requestFrame, cancelFrame } = options;
  for (const [key, message] of [
    ['publish', `${Phrase} authoring requires an original publisher data field.`],
    ['publishAligned', 'Aligned waypoint authoring requires an original publisher data field.'],
  ] as const) {
    if (key in options && (!isOwnDataField(options, key) || (options[key] !== undefined && typeof options[key] !== 'function'))) throw new Error(message);
  }
  const { publish, publishAligned } = options;
  const run: ControllerRun = {
    member,
    // The callbacks as given at creation: later changes to the options record do not reach the gestures.
    options: { ...options },
    texts,
    epoch: 0,
    live: undefined,
    released: undefined,
    pressing: false,
    settling: 0,
    deferred: [],
    disposed: false,
    retained: undefined,
    discards: new WeakMap(),
  };

  function settle(work: () => void): void {
    run.settling += 1;
    try {
      work();
    } finally {
      run.settling -= 1;
      if (run.settling === 0 && run.deferred.length > 0) {
        const waiting = run.deferred;
        run.deferred = [];
        for (const gesture of waiting) restore(gesture);
      }
    }
  }

  const discard = (draft: HandleDraft | null) => {
    if (draft) run.discards.get(draft)?.();
  };

  /** Marks the gesture's own draft discarded (its prior draft stays valid). */
  const expire = (gesture: Gesture) => {
    if (gesture.preview !== gesture.prior) discard(gesture.preview);
  };

  const task = createFrameTask<{ gesture: Gesture; target: DocumentPoint }>({
    admit: ({ gesture }) => gestureCheck(run, gesture),
    run: ({ gesture, target }, isCurrent) => {
      if (isCurrent()) publishDraft(gesture, target, true);
    },
    onError: (failure) => {
      cancel();
      error(failure);
    },
    requestFrame,
    cancelFrame,
  });

  function publishDraft(gesture: Gesture, target: DocumentPoint, liveDraft: boolean): void {
    settle(() => {
      const check = () => {
        const current = liveDraft ? run.live === gesture : run.released === gesture;
        if (gesture.target !== target || !current) throw new Error(`${Phrase} target was superseded.`);
        gestureCheck(run, gesture);
      };
      check();
      const { inputs } = gesture.base;
      const aligned = inputs.coupling === 'aligned';
      const candidate = prepareCandidate(member, gesture.owner, target, check, aligned);
      const candidateKey = contentKey(candidate);
      const opposite = aligned ? oppositePointIn(member, candidate, gesture.oppositeOwner) : undefined;
      let discarded = false;
      const draft: HandleDraft = Object.freeze({
        project: candidate,
        owner: gesture.owner,
        target,
        ...(opposite ? { opposite } : {}),
        validate: () => {
          if (discarded) throw new Error(`${Phrase} draft was discarded.`);
          inputCheck(run, gesture.base);
          callSynchronously(inputs.context.validate, synchronous);
          gesture.scope.assertCurrent();
          inputCheck(run, gesture.base);
          assertPlainData(candidate);
          if (contentKey(candidate) !== candidateKey) throw new Error(`The ${phrase} draft candidate changed.`);
        },
      });
      run.discards.set(draft, () => {
        discarded = true;
      });
      draft.validate();
      expire(gesture);
      gesture.preview = draft;
      preview(draft, liveDraft);
      draft.validate();
      if (readInputs(run).preview !== draft) throw new Error(`${Phrase} preview publication changed.`);
    });
  }

  function detach(gesture: Gesture): void {
    task.cancel();
    gesture.observer?.disconnect();
    gesture.observer = undefined;
    if (run.live === gesture) {
      run.live = undefined;
      try {
        if (canvas.hasPointerCapture(gesture.pointer)) canvas.releasePointerCapture(gesture.pointer);
      } catch {
        // The pointer is gone already; nothing is held.
      }
      active(false);
    }
  }

  function restore(gesture: Gesture): void {
    try {
      const shown = readInputs(run).preview;
      if (shown !== gesture.preview || gesture.preview === gesture.prior) return;
      try {
        inputCheck(run, gesture.base, true);
        if (member.restoreNeedsPressView && JSON.stringify(readView(run)) !== gesture.base.viewText) throw new Error(changedInputs);
        callSynchronously(gesture.base.inputs.context.validate, synchronous);
        gesture.prior?.validate();
        callSynchronously(gesture.base.inputs.context.validate, synchronous);
        inputCheck(run, gesture.base, true);
        preview(gesture.prior, false);
      } catch {
        if (readInputs(run).preview === shown) preview(null, false);
      }
    } catch {
      // The panel is gone; nothing is shown any more.
    } finally {
      gesture.scope.dispose();
    }
  }

  function cancel(): boolean {
    run.epoch += 1;
    const gesture = run.live ?? run.released;
    if (!gesture) return false;
    if (run.released === gesture) run.released = undefined;
    expire(gesture);
    detach(gesture);
    if (run.settling > 0) run.deferred.push(gesture);
    else restore(gesture);
    return true;
  }

  function changed(): void {
    const gesture = run.live ?? run.released;
    if (!gesture) return;
    try {
      deepCheck(run, gesture);
      gesture.preview?.validate();
      deepCheck(run, gesture);
    } catch {
      cancel();
    }
  }

  /** Drops the released gesture without showing anything else; its capture stays while its draft may be shown. */
  function dropReleased(): void {
    const gesture = run.released;
    run.released = undefined;
    if (run.retained) run.retained.scope.dispose();
    run.retained = gesture ? { scope: gesture.scope, draft: gesture.preview } : undefined;
  }

  function pointer(event: HandlePointerEvent, release: boolean): void {
    if (run.settling > 0) {
      if ((run.released && event.pointerId === run.released.pointer) || (run.live && event.pointerId === run.live.pointer)) cancel();
      return;
    }
    const gesture = run.live;
    if (!gesture || event.pointerId !== gesture.pointer) return;
    event.preventDefault?.();
    try {
      gestureCheck(run, gesture);
      const { owner } = gesture;
      const target = dragTarget(gesture.view, gesture.start, owner.point, event);
      if (!target) throw new Error(`${Phrase} pointer target overflows.`);
      gesture.target = target;
      const unchanged = target.x === owner.point.x && target.y === owner.point.y;
      if (!release) {
        if (!unchanged) {
          task.request({ gesture, target });
          return;
        }
        task.cancel();
        if (gesture.preview === gesture.prior) return;
        if (readInputs(run).preview === gesture.preview) {
          gesture.prior?.validate();
          deepCheck(run, gesture);
        }
        expire(gesture);
        gesture.preview = gesture.prior;
        preview(gesture.prior, true);
        return;
      }
      detach(gesture);
      gesture.released = true;
      run.released = gesture;
      if (unchanged) {
        cancel();
        return;
      }
      deepCheck(run, gesture);
      const inputs = gesture.base.inputs;
      const publisher = inputs.coupling === 'aligned' ? (inputs.alignedAuthoring ? publishAligned : undefined) : inputs.authoring ? publish : undefined;
      if (!publisher) {
        publishDraft(gesture, target, false);
        return;
      }
      settle(() => {
        deepCheck(run, gesture);
        callSynchronously(() => publisher(inputs.pick, target, () => deepCheck(run, gesture)), synchronous);
        expire(gesture);
        if (run.released === gesture) run.released = undefined;
        gesture.scope.dispose();
      });
    } catch (failure) {
      cancel();
      error(failure);
    }
  }

  const stopListening = listenForGestureEndings(canvas, {
    lostCapture: (id) => {
      if (run.live && id === run.live.pointer) cancel();
    },
    dragging: () => run.live !== undefined,
    cancel,
    changed,
  });

  const pressSteps = { cancel, changed, dropReleased };
  return {
    down: (event) => pressHandle(run, event, pressSteps),
    move: (event) => pointer(event, false),
    up: (event) => pointer(event, true),
    cancel,
    changed,
    dispose() {
      if (run.disposed) return;
      cancel();
      run.disposed = true;
      task.dispose();
      run.retained?.scope.dispose();
      run.retained = undefined;
      stopListening();
    },
  };
}
