// The state and actions of a live handle panel, apart from its view: the
// list of handles, the chosen one and its numeric target, the opt-ins,
// Preview, Use draft target, Commit and Discard, the drafts' previews and
// the stage hooks (pointer, overlay and scene) it connects while mounted.
// One implementation serves every family; a `HandlePanelMember` gives what
// differs (capture and preparation, the pick, texts, the waypoint number,
// the handle role and coupling, the overlay and the reactions to Escape and
// the remembered-children box). The actions share one session: choosing a
// handle is in `handlePanelChoice`, the target and its drafts in
// `handlePanelDraft`, the drawing in `handlePanelOverlay`.
import { createFrameTask } from '../base/frameTask';
import { createDraftPreview } from './handleDraftPreview';
import { createHandleController } from './handleController';
import type { DocumentPoint, HandleDraft, HandlePick, HandlePointerEvent, LiveHandleStageHooks } from './liveHandleTypes';
import { createLiveStage } from './liveStage';
import type { HandlePanelDependencies, HandlePanelMember, HandlePanelModel, HandlePanelSession, LiveHandlePanelProps } from './handlePanelTypes';
import { capturePanel, checkPanel, createHandlePanelSession, errorMessage, setPanelStatus, updatePanel } from './handlePanelSession';
import { chooseOwner, forgetHandle, keptSettings, resumeSettings, selectHandle, setCoupling } from './handlePanelChoice';
import { commitTarget, discardDraft, discardPreview, previewTarget, setOptIn, setTarget, showDraft, useDraftTarget } from './handlePanelDraft';
import { createHandleOverlay } from './handlePanelOverlay';
import { controllerInputs } from './handlePanelInputs';

export { HANDLE_FILL, HANDLE_STROKE } from './handlePanelOverlay';
export type {
  HandleCouplingForm,
  HandlePanelDependencies,
  HandlePanelMember,
  HandlePanelModel,
  HandlePanelState,
  HandlePanelTexts,
  LiveHandlePanelProps,
} from './handlePanelTypes';

/** Whether a stage point is free of other tracks' artwork for the handle's owner (the foreground stage ready). */
function foregroundFree<C, P>(session: HandlePanelSession<C, P>, owner: { layerId: unknown; shapeIds: readonly string[]; groupShapeIds?: readonly string[] }, point: DocumentPoint): boolean {
  const { foregroundStage } = session;
  const { member, props } = session;
  if (!foregroundStage || !session.foregroundReady) return false;
  const hit = member.foregroundThroughSymbols ? foregroundStage.foregroundTweenRoot(props.at, point, 0) : foregroundStage.foregroundIdentity(props.at, point, 0);
  const accepted = member.foregroundGroupMembers ? (owner.groupShapeIds ?? []) : owner.shapeIds;
  return hit === null || (hit.layerId === owner.layerId && accepted.includes(hit.shapeId));
}

/** Starts the draft previews, the frame task that asks for them and (over a canvas) the pointer controller. */
function startDrafts<C, P>(session: HandlePanelSession<C, P>, dependencies: HandlePanelDependencies): void {
  const { member, props, state } = session;
  const { texts, coupling: form } = member;
  const { at } = props;
  session.previews = createDraftPreview({
    at,
    check: (draft) => {
      checkPanel(session);
      if (state.draft !== draft) throw new Error(texts.renderChanged);
      draft.validate();
    },
    changed: texts.renderChanged,
    present: dependencies.present ? (project, signal, current) => dependencies.present!(project, at, signal, current) : undefined,
    onReady: () => {
      props.invalidate();
      setPanelStatus(session, texts.ready);
    },
    onInvalid: () => props.invalidate(),
  });
  const render = (draft: HandleDraft, isCurrent: () => boolean) => {
    const remembered = state.remembered;
    if (texts.rendering) setPanelStatus(session, texts.rendering);
    session.previews!.prepare(draft, remembered).catch((error: unknown) => {
      if (isCurrent() && state.draft === draft && state.remembered === remembered) setPanelStatus(session, errorMessage(error));
    });
  };
  session.renderTask = createFrameTask<HandleDraft>({
    admit: (draft) => draft.validate(),
    run: render,
    onError: (error) => setPanelStatus(session, errorMessage(error)),
    requestFrame: dependencies.requestFrame,
    cancelFrame: dependencies.cancelFrame,
  });
  if (!props.canvas) return;
  session.controller = createHandleController(member.controller, {
    canvas: props.canvas,
    state: () => controllerInputs(session, member.controller.family.authoringKeys, form),
    view: props.view,
    foreground: (owner, point) => foregroundFree(session, owner, point),
    preview: (draft) => showDraft(session, draft),
    active: (running) => {
      state.dragging = running;
      updatePanel(session);
    },
    error: (error) => setPanelStatus(session, errorMessage(error)),
    publish: (chosen, point, gestureCheck) => publishKeepingOpen(session, () => props.publish(chosen as P, point, gestureCheck)),
    ...(form
      ? { publishAligned: (chosen: HandlePick, point: DocumentPoint, gestureCheck: () => void) => publishKeepingOpen(session, () => props.publish(chosen as P, point, gestureCheck, 'aligned')) }
      : {}),
    requestFrame: dependencies.requestFrame,
    cancelFrame: dependencies.cancelFrame,
  });
}

/**
 * A drag's release publishes its edit: the panel first hands its settings to
 * the main component, which opens the controls again with them once the
 * commit has closed them (a refused publication leaves them open).
 */
function publishKeepingOpen<C, P>(session: HandlePanelSession<C, P>, publish: () => unknown): unknown {
  const kept = keptSettings(session);
  if (kept) session.props.reopen?.(kept);
  return publish();
}

/** Lists the family's handles and prepares the foreground stage the pointer controller tests presses against. */
function listHandles<C, P>(session: HandlePanelSession<C, P>): void {
  const { state, props } = session;
  try {
    const listing = capturePanel(session);
    try {
      state.choices = listing.choices as C[];
    } finally {
      listing.dispose();
    }
  } catch (error) {
    state.status = errorMessage(error);
  }
  const stage = createLiveStage(props.snapshot, () => checkPanel(session), () => {
    session.foregroundReady = false;
    props.invalidate();
  });
  session.foregroundStage = stage;
  stage.prepare(props.at, () => checkPanel(session)).then(
    () => {
      if (session.foregroundStage !== stage) return;
      session.foregroundReady = true;
      props.invalidate();
      updatePanel(session);
    },
    (error: unknown) => {
      if (session.foregroundStage === stage && session.alive) setPanelStatus(session, errorMessage(error));
    },
  );
}

export function createHandlePanelModel<C, P = HandlePick>(
  member: HandlePanelMember<C, P>,
  props: LiveHandlePanelProps<P>,
  changed: () => void,
  dependencies: HandlePanelDependencies,
): HandlePanelModel<C> {
  const { texts } = member;
  const session = createHandlePanelSession(member, props, changed);
  const { state } = session;
  const overlay = createHandleOverlay(session);

  const hooks: LiveHandleStageHooks = {
    down: (event: HandlePointerEvent) => {
      const taken = session.controller?.down(event) ?? false;
      if (member.preventPressDefault) event.preventDefault?.();
      return taken;
    },
    move: (event: HandlePointerEvent) => session.controller?.move(event),
    up: (event: HandlePointerEvent) => session.controller?.up(event),
    cancel: () => {
      if (member.escapeDiscards && !state.dragging) discardDraft(session);
      else if (!(session.controller?.cancel() ?? false) && member.escapeAfterCancel !== undefined) {
        discardPreview(session);
        setPanelStatus(session, member.escapeAfterCancel);
      }
    },
    handles: (context2d) => overlay.handles(context2d),
    scene: (context2d, scale) => overlay.scene(context2d, scale),
  };

  return {
    state,
    hooks,
    mount() {
      session.alive = true;
      startDrafts(session, dependencies);
      props.connect(hooks);
      listHandles(session);
      if (state.choices.length > 0 && props.resume) resumeSettings(session, props.resume);
      else if (state.choices.length > 0) selectHandle(session, 0, 1);
      else if (state.status === texts.preparing) setPanelStatus(session, texts.none);
      updatePanel(session);
    },
    unmount() {
      session.controller?.dispose();
      session.controller = undefined;
      session.renderTask?.dispose();
      session.previews?.dispose();
      session.previewCapture?.dispose();
      session.previewCapture = undefined;
      forgetHandle(session);
      session.foregroundStage?.dispose();
      session.foregroundStage = undefined;
      session.alive = false;
      props.connect(undefined);
    },
    choose: (value) => chooseOwner(session, value),
    chooseNumber(value) {
      if (state.index < 0) return;
      selectHandle(session, state.index, value);
    },
    chooseRole(role) {
      state.role = role;
      if (state.index >= 0) selectHandle(session, state.index, state.number);
    },
    setCoupling: (value) => setCoupling(session, value),
    setTarget: (axis, value) => setTarget(session, axis, value),
    setDrag: (on) => setOptIn(session, 'drag', on),
    setAuthoring: (on) => setOptIn(session, 'authoring', on),
    setAlignedDrag: (on) => setOptIn(session, 'alignedDrag', on),
    setAlignedAuthoring: (on) => setOptIn(session, 'alignedAuthoring', on),
    setRemembered(on) {
      state.remembered = on;
      if (!member.rememberedKeepsDraft) {
        session.revision += 1;
        discardPreview(session);
        return;
      }
      const draft = state.draft;
      if (draft) {
        session.previews?.cancel();
        session.renderTask?.request(draft);
      }
      props.invalidate();
      updatePanel(session);
    },
    preview: () => previewTarget(session),
    useDraftTarget: () => useDraftTarget(session),
    commit: () => commitTarget(session),
    discard: () => discardDraft(session),
    close() {
      props.close();
    },
  };
}
