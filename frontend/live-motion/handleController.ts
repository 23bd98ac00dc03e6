// The pointer controller every live handle family shares. A press within
// 9 CSS pixels of the chosen handle (and not on foreground artwork of another
// track) starts a gesture that owns a fresh capture; each move asks the frame
// task for a draft at the latest target (Shift locks the smaller axis); the
// release keeps an unapplied draft or, when the user opted in, authors it
// through the publisher. Any change of inputs, view, source or shown draft
// ends the gesture and shows the draft from before the press again.
import { contentKey } from '../base/contentKeys';
import { assertPlainData, contentStamp, freezeSnapshot, isOwnDataField, isPlainRecord } from '../base/plainData';
import type { Project } from '../document/records';
import { createFrameTask } from '../base/frameTask';
import { oppositePointIn, prepareCandidate } from './handleCandidate';
import { callSynchronously } from '../presentation/liveStageSource';
import { capitalised, foregroundRefusal, type HandleFamily } from './handleFamily';
import type { DocumentPoint, HandleCoupling, HandleDraft, HandlePick, HandlePointerEvent, LiveHandle, LiveHandleCapture, LiveHandleContext, StageView } from './liveHandleTypes';
import type { ControllerMember, GestureBase as Base, HandleController, HandleControllerOptions, HandleGesture as Gesture, HandleInputs as Inputs } from './handleControllerTypes';
import { documentPointAt, insideCanvasBox, isStageView, screenPointOf, type HandleCanvas } from '../motion/sampledStageView';

export type { HandleCanvas } from '../motion/sampledStageView';
export type { ControllerMember, HandleController, HandleControllerOptions, HandlePublisher } from './handleControllerTypes';

/** The press radius around a handle, in CSS pixels. */
export const HANDLE_HIT_RADIUS = 9;


const isCounter = (value: unknown) => typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

/** Builds the pointer controller of one handle family. */
export function createHandleController(member: ControllerMember, options: HandleControllerOptions): HandleController {
  const { family } = member;
  const phrase = family.controllerPhrase;
  const Phrase = capitalised(phrase);
  const changedInputs = `The original ${phrase} inputs, policy or view changed.`;
  const changedCapture = `The ${phrase} capture changed.`;
  const synchronous = `${Phrase} admission must be synchronous.`;
  const { canvas, state, view, foreground, preview, active, error, requestFrame, cancelFrame } = options;
  for (const [key, message] of [
    ['publish', `${Phrase} authoring requires an original publisher data field.`],
    ['publishAligned', 'Aligned waypoint authoring requires an original publisher data field.'],
  ] as const) {
    if (key in options && (!isOwnDataField(options, key) || (options[key] !== undefined && typeof options[key] !== 'function'))) throw new Error(message);
  }
  const publish = options.publish;
  const publishAligned = options.publishAligned;

  let epoch = 0;
  let live: Gesture | undefined;
  let released: Gesture | undefined;
  let pressing = false;
  let settling = 0;
  let deferred: Gesture[] = [];
  let disposed = false;
  /** The capture behind a released gesture's draft that a later press started from. */
  let retained: { scope: LiveHandleCapture; draft: HandleDraft | null } | undefined;
  const discards = new WeakMap<HandleDraft, () => void>();

  function readInputs(): Inputs {
    const record = state();
    if (typeof record !== 'object' || record === null) throw new Error(`Choose original ${phrase} inputs.`);
    const field = (key: string, required: boolean): unknown => {
      if (!(key in record) && !required) return undefined;
      if (!isOwnDataField(record, key)) throw new Error(`${Phrase} inputs require original enumerable data fields.`);
      return (record as Record<string, unknown>)[key];
    };
    /** An opt-in (or the coupling) and its counter: both given, or both absent and read as `absent`. */
    const pair = (flag: string, counter: string, message: string, absent: [unknown, unknown] = [false, 0]): [unknown, unknown] => {
      const hasFlag = flag in record;
      if (hasFlag !== counter in record) throw new Error(message);
      return hasFlag ? [field(flag, true), field(counter, true)] : absent;
    };
    const context = field('context', true);
    const pick = field('pick', true);
    const target = field('target', true);
    const revision = field('revision', true);
    const enabled = field('enabled', true);
    const policy = field('policy', true);
    const draft = field('preview', true);
    if (family.plainInputs) assertPlainData({ pick, target });
    const [authoring, authoringPolicy] = pair(family.authoringKeys[0], family.authoringKeys[1], family.policyPair);
    const [alignedAuthoring, alignedAuthoringPolicy] = family.coupling ? pair('alignedAuthoring', 'alignedAuthoringPolicy', 'Choose an explicit aligned waypoint authoring policy pair.') : [false, 0];
    // A panel that gives the coupling only under aligned coupling leaves it out for independent coupling.
    const [coupling, couplingRevision] = family.coupling ? pair('coupling', 'couplingRevision', `Choose an explicit ${phrase} coupling/revision pair.`, ['independent', 0]) : ['independent', 0];
    const pickValid =
      isPlainRecord(pick) &&
      Object.keys(pick).length === family.pickKeys.length &&
      family.pickKeys.every((key) => {
        const value = pick[key];
        if (key === 'waypointIndex') return isCounter(value);
        return typeof value === 'string' && value.length > 0;
      });
    const targetValid = isPlainRecord(target) && Number.isFinite(target.x) && Number.isFinite(target.y);
    const valid =
      pickValid &&
      targetValid &&
      [revision, policy, authoringPolicy, alignedAuthoringPolicy, couplingRevision].every(isCounter) &&
      [enabled, authoring, alignedAuthoring].every((flag) => typeof flag === 'boolean') &&
      (coupling === 'independent' || coupling === 'aligned') &&
      (draft === null || (typeof draft === 'object' && draft !== undefined));
    if (!valid) throw new Error(`Choose finite original ${phrase} inputs and policy revisions.`);
    const ctx = context as Partial<LiveHandleContext> | null;
    if (typeof ctx !== 'object' || ctx === null || typeof ctx.readSource !== 'function' || typeof ctx.validate !== 'function') {
      throw new Error(`Choose original ${phrase} source callbacks.`);
    }
    return {
      context: ctx as LiveHandleContext,
      pick: pick as HandlePick,
      target: target as { x: number; y: number },
      revision: revision as number,
      enabled: enabled as boolean,
      policy: policy as number,
      authoring: authoring as boolean,
      authoringPolicy: authoringPolicy as number,
      alignedAuthoring: alignedAuthoring as boolean,
      alignedAuthoringPolicy: alignedAuthoringPolicy as number,
      coupling: coupling as HandleCoupling,
      couplingRevision: couplingRevision as number,
      preview: draft as HandleDraft | null,
    };
  }

  function readView(): StageView {
    const base = view();
    const box = canvas.getBoundingClientRect();
    const record = {
      origin: { x: base?.origin?.x, y: base?.origin?.y },
      zoom: base?.zoom,
      width: base?.width,
      height: base?.height,
      left: box.left,
      top: box.top,
      cssWidth: box.width,
      cssHeight: box.height,
    } as StageView;
    try {
      assertPlainData(record);
    } catch {
      throw new Error(`Invalid ${phrase} canvas view.`);
    }
    if (!isStageView(record)) throw new Error(`Invalid ${phrase} canvas view.`);
    return record;
  }

  const baseOf = (inputs: Inputs, stageView: StageView): Base => ({
    inputs,
    readSource: inputs.context.readSource,
    validate: inputs.context.validate,
    pickStamp: contentStamp(inputs.pick),
    viewText: JSON.stringify(stageView),
  });

  /** The inputs of a gesture's press, coupling included, are still the current ones (`relaxed`: opt-ins and view aside). */
  function inputCheck(base: Base, relaxed = false): void {
    const now = readInputs();
    const was = base.inputs;
    const same =
      !disposed &&
      now.context === was.context &&
      now.context.readSource === base.readSource &&
      now.context.validate === base.validate &&
      now.pick === was.pick &&
      contentStamp(now.pick) === base.pickStamp &&
      now.revision === was.revision &&
      now.target.x === was.target.x &&
      now.target.y === was.target.y &&
      now.coupling === was.coupling &&
      now.couplingRevision === was.couplingRevision;
    const policies =
      relaxed ||
      (now.enabled &&
        now.policy === was.policy &&
        now.authoring === was.authoring &&
        now.authoringPolicy === was.authoringPolicy &&
        now.alignedAuthoring === was.alignedAuthoring &&
        now.alignedAuthoringPolicy === was.alignedAuthoringPolicy &&
        JSON.stringify(readView()) === base.viewText);
    if (!same || !policies) throw new Error(changedInputs);
  }

  function gestureCheck(gesture: Gesture): void {
    inputCheck(gesture.base);
    const shown = readInputs().preview === gesture.preview;
    const current = gesture.released
      ? released === gesture
      : live === gesture && gesture.epoch === epoch && canvas.hasPointerCapture(gesture.pointer);
    if (!shown || !current) throw new Error(changedCapture);
  }

  function deepCheck(gesture: Gesture): void {
    gestureCheck(gesture);
    callSynchronously(gesture.base.inputs.context.validate, synchronous);
    gesture.scope.assertCurrent();
    gestureCheck(gesture);
  }

  function settle(work: () => void): void {
    settling += 1;
    try {
      work();
    } finally {
      settling -= 1;
      if (settling === 0 && deferred.length > 0) {
        const waiting = deferred;
        deferred = [];
        for (const gesture of waiting) restore(gesture);
      }
    }
  }

  const discard = (draft: HandleDraft | null) => {
    if (draft) discards.get(draft)?.();
  };

  /** Marks the gesture's own draft discarded (its prior draft stays valid). */
  const expire = (gesture: Gesture) => {
    if (gesture.preview !== gesture.prior) discard(gesture.preview);
  };

  function resolvePick(scope: LiveHandleCapture, pick: HandlePick, role?: string): LiveHandle {
    return scope.resolve(...family.pickKeys.map((key) => (key === 'role' && role !== undefined ? role : pick[key])));
  }

  const task = createFrameTask<{ gesture: Gesture; target: DocumentPoint }>({
    admit: ({ gesture }) => gestureCheck(gesture),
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
        const current = liveDraft ? live === gesture : released === gesture;
        if (gesture.target !== target || !current) throw new Error(`${Phrase} target was superseded.`);
        gestureCheck(gesture);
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
          inputCheck(gesture.base);
          callSynchronously(inputs.context.validate, synchronous);
          gesture.scope.assertCurrent();
          inputCheck(gesture.base);
          assertPlainData(candidate);
          if (contentKey(candidate) !== candidateKey) throw new Error(`The ${phrase} draft candidate changed.`);
        },
      });
      discards.set(draft, () => {
        discarded = true;
      });
      draft.validate();
      expire(gesture);
      gesture.preview = draft;
      preview(draft, liveDraft);
      draft.validate();
      if (readInputs().preview !== draft) throw new Error(`${Phrase} preview publication changed.`);
    });
  }

  function detach(gesture: Gesture): void {
    task.cancel();
    gesture.observer?.disconnect();
    gesture.observer = undefined;
    if (live === gesture) {
      live = undefined;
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
      const shown = readInputs().preview;
      if (shown !== gesture.preview || gesture.preview === gesture.prior) return;
      try {
        inputCheck(gesture.base, true);
        if (member.restoreNeedsPressView && JSON.stringify(readView()) !== gesture.base.viewText) throw new Error(changedInputs);
        callSynchronously(gesture.base.inputs.context.validate, synchronous);
        gesture.prior?.validate();
        callSynchronously(gesture.base.inputs.context.validate, synchronous);
        inputCheck(gesture.base, true);
        preview(gesture.prior, false);
      } catch {
        if (readInputs().preview === shown) preview(null, false);
      }
    } catch {
      // The panel is gone; nothing is shown any more.
    } finally {
      gesture.scope.dispose();
    }
  }

  function cancel(): boolean {
    epoch += 1;
    const gesture = live ?? released;
    if (!gesture) return false;
    if (released === gesture) released = undefined;
    expire(gesture);
    detach(gesture);
    if (settling > 0) deferred.push(gesture);
    else restore(gesture);
    return true;
  }

  function changed(): void {
    const gesture = live ?? released;
    if (!gesture) return;
    try {
      deepCheck(gesture);
      gesture.preview?.validate();
      deepCheck(gesture);
    } catch {
      cancel();
    }
  }

  /** Drops the released gesture without showing anything else; its capture stays while its draft may be shown. */
  function dropReleased(): void {
    const gesture = released;
    released = undefined;
    if (retained) retained.scope.dispose();
    retained = gesture ? { scope: gesture.scope, draft: gesture.preview } : undefined;
  }

  function down(event: HandlePointerEvent): boolean {
    if (pressing || settling > 0) {
      epoch += 1;
      if (settling > 0) cancel();
      return false;
    }
    if (disposed || live || event.button !== 0 || event.isPrimary === false || event.pointerType === 'touch') return false;
    pressing = true;
    /** The press is being handled: its capture's reads also require the press's epoch. */
    let handling = true;
    let scope: LiveHandleCapture | undefined;
    try {
      epoch += 1;
      const pressEpoch = epoch;
      const inputs = readInputs();
      if (!inputs.enabled) return false;
      const aligned = inputs.coupling === 'aligned';
      if (aligned ? inputs.alignedAuthoring && !publishAligned : inputs.authoring && !publish) {
        throw new Error(aligned ? 'Aligned waypoint authoring requires its original aligned publisher.' : family.publisherMissing);
      }
      const stageView = readView();
      const base = baseOf(inputs, stageView);
      const initial = () => {
        if (handling && epoch !== pressEpoch) throw new Error(`${Phrase} initial capture changed.`);
        inputCheck(base);
        callSynchronously(inputs.context.validate, synchronous);
        inputCheck(base);
      };
      initial();
      const { clientX, clientY, pointerId } = event;
      if (!Number.isFinite(clientX) || !Number.isFinite(clientY) || !Number.isSafeInteger(pointerId)) throw new Error(`Invalid ${phrase} pointer.`);
      if (!insideCanvasBox(stageView, clientX, clientY)) return false;
      scope = member.capture(() => {
        initial();
        const source = inputs.context.readSource();
        initial();
        return source;
      });
      const owner = resolvePick(scope, inputs.pick);
      const oppositeOwner = aligned && member.oppositeRole ? resolvePick(scope, inputs.pick, member.oppositeRole(String(inputs.pick.role))) : undefined;
      const screen = screenPointOf(stageView, owner.point);
      const dx = clientX - screen.x;
      const dy = clientY - screen.y;
      if (!(dx * dx + dy * dy <= HANDLE_HIT_RADIUS * HANDLE_HIT_RADIUS)) return false;
      if (foreground(owner, documentPointAt(stageView, clientX, clientY)) !== true) throw new Error(foregroundRefusal(family));
      initial();
      scope.assertCurrent();
      initial();
      const gesture: Gesture = {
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
      dropReleased();
      live = gesture;
      scope = undefined;
      canvas.setPointerCapture(pointerId);
      gestureCheck(gesture);
      const Observer = (globalThis as { ResizeObserver?: new (callback: () => void) => { observe(target: unknown): void; disconnect(): void } }).ResizeObserver;
      if (Observer && typeof Element !== 'undefined' && canvas instanceof Element) {
        let first = true;
        const observer = new Observer(() => {
          // The observer reports the current size once when it starts.
          if (first) first = false;
          else changed();
        });
        observer.observe(canvas);
        gesture.observer = observer;
      }
      active(true);
      gestureCheck(gesture);
      event.preventDefault?.();
      return true;
    } catch (failure) {
      if (live) cancel();
      else changed();
      error(failure);
      return false;
    } finally {
      handling = false;
      scope?.dispose();
      pressing = false;
    }
  }

  function pointer(event: HandlePointerEvent, release: boolean): void {
    if (settling > 0) {
      if ((released && event.pointerId === released.pointer) || (live && event.pointerId === live.pointer)) cancel();
      return;
    }
    const gesture = live;
    if (!gesture || event.pointerId !== gesture.pointer) return;
    event.preventDefault?.();
    try {
      gestureCheck(gesture);
      const { view: pressView, start, owner } = gesture;
      let dx = ((event.clientX - start.x) * pressView.width) / pressView.cssWidth / pressView.zoom;
      let dy = ((event.clientY - start.y) * pressView.height) / pressView.cssHeight / pressView.zoom;
      if (event.shiftKey) {
        if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
        else dx = 0;
      }
      const target = Object.freeze({ x: owner.point.x + dx, y: owner.point.y + dy });
      if (![dx, dy, target.x, target.y].every(Number.isFinite)) throw new Error(`${Phrase} pointer target overflows.`);
      gesture.target = target;
      const unchanged = target.x === owner.point.x && target.y === owner.point.y;
      if (!release) {
        if (!unchanged) {
          task.request({ gesture, target });
          return;
        }
        task.cancel();
        if (gesture.preview === gesture.prior) return;
        if (readInputs().preview === gesture.preview) {
          gesture.prior?.validate();
          deepCheck(gesture);
        }
        expire(gesture);
        gesture.preview = gesture.prior;
        preview(gesture.prior, true);
        return;
      }
      detach(gesture);
      gesture.released = true;
      released = gesture;
      if (unchanged) {
        cancel();
        return;
      }
      deepCheck(gesture);
      const inputs = gesture.base.inputs;
      const publisher = inputs.coupling === 'aligned' ? (inputs.alignedAuthoring ? publishAligned : undefined) : inputs.authoring ? publish : undefined;
      if (!publisher) {
        publishDraft(gesture, target, false);
        return;
      }
      settle(() => {
        deepCheck(gesture);
        callSynchronously(() => publisher(inputs.pick, target, () => deepCheck(gesture)), synchronous);
        expire(gesture);
        if (released === gesture) released = undefined;
        gesture.scope.dispose();
      });
    } catch (failure) {
      cancel();
      error(failure);
    }
  }

  const onLostCapture = (event: Event) => {
    const id = (event as PointerEvent).pointerId;
    if (live && id === live.pointer) cancel();
  };
  const onKey = (event: Event) => {
    if ((event as KeyboardEvent).key === 'Escape' && live) {
      event.preventDefault();
      cancel();
    }
  };
  const onBlur = () => cancel();
  const onScroll = () => changed();
  const win = (globalThis as { window?: Window }).window;
  canvas.addEventListener('lostpointercapture', onLostCapture);
  win?.addEventListener('keydown', onKey, true);
  win?.addEventListener('blur', onBlur);
  win?.addEventListener('scroll', onScroll, true);

  return {
    down,
    move: (event) => pointer(event, false),
    up: (event) => pointer(event, true),
    cancel,
    changed,
    dispose() {
      if (disposed) return;
      cancel();
      disposed = true;
      task.dispose();
      retained?.scope.dispose();
      retained = undefined;
      canvas.removeEventListener('lostpointercapture', onLostCapture);
      win?.removeEventListener('keydown', onKey, true);
      win?.removeEventListener('blur', onBlur);
      win?.removeEventListener('scroll', onScroll, true);
    },
  };
}
