// The numeric target of a live handle panel and the drafts shown for it:
// Preview prepares a draft through its own capture, Use draft target copies a
// draft's target back, Commit hands the target to the publisher, and every
// change of inputs discards what was shown.
import { assertPlainData, contentStamp } from '../base/plainData';
import type { HandleDraft, LiveHandleCapture } from './liveHandleTypes';
import type { HandlePanelSession, OptIn } from './handlePanelTypes';
import { prepareCandidate, oppositePointIn } from './handleCandidate';
import { capturePanel, checkPanel, errorMessage, oppositeRole, resolveArgs, setPanelStatus, updatePanel } from './handlePanelSession';

/** Shows a draft (or none) and asks for its preview. */
export function showDraft<C, P>(session: HandlePanelSession<C, P>, draft: HandleDraft | null): void {
  session.state.draft = draft;
  session.renderTask?.cancel();
  session.previews?.cancel();
  if (draft) session.renderTask?.request(draft);
  session.props.invalidate();
  updatePanel(session);
}

/** Ends a drag, the Preview's capture and the shown draft. */
export function discardPreview<C, P>(session: HandlePanelSession<C, P>): void {
  session.discards += 1;
  session.controller?.cancel();
  session.renderTask?.cancel();
  session.previews?.cancel();
  session.previewCapture?.dispose();
  session.previewCapture = undefined;
  if (session.state.draft) {
    session.state.draft = null;
    session.props.invalidate();
  }
  updatePanel(session);
}

export function discardDraft<C, P>(session: HandlePanelSession<C, P>): void {
  discardPreview(session);
  setPanelStatus(session, session.member.texts.discarded);
}

export function setTarget<C, P>(session: HandlePanelSession<C, P>, axis: 'x' | 'y', value: number): void {
  const { state } = session;
  state[axis] = value;
  session.target = { x: state.x, y: state.y };
  session.revision += 1;
  discardPreview(session);
  setPanelStatus(session, session.member.texts.targetChanged);
}

/** A toggled opt-in advances its counter, so that a drag started under the old setting ends. */
export function setOptIn<C, P>(session: HandlePanelSession<C, P>, key: OptIn, on: boolean): void {
  session.state[key] = on;
  session.counters[key] += 1;
  session.controller?.changed();
  session.props.invalidate();
  updatePanel(session);
}

/** The numeric inputs for Preview and Commit, with a check that they are still the current ones. */
function numericInputs<C, P>(session: HandlePanelSession<C, P>) {
  const { state, member } = session;
  const { texts, coupling: form } = member;
  const { pick, handle, opposite } = session;
  if (!pick || !handle || !Number.isFinite(state.x) || !Number.isFinite(state.y)) throw new Error(texts.inputsMissing);
  const aligned = state.coupling === 'aligned';
  if (form && ((state.coupling !== 'independent' && !aligned) || (aligned && !opposite))) throw new Error(form.unsupported);
  const read = {
    pick,
    handle,
    opposite,
    index: state.index,
    number: state.number,
    role: state.role,
    coupling: state.coupling,
    couplingRevision: session.couplingRevision,
    target: { x: state.x, y: state.y },
    revision: session.revision,
  };
  const inputCheck = () => {
    checkPanel(session);
    if (
      session.revision !== read.revision ||
      session.pick !== read.pick ||
      session.handle !== read.handle ||
      session.opposite !== read.opposite ||
      state.index !== read.index ||
      state.number !== read.number ||
      state.role !== read.role ||
      state.coupling !== read.coupling ||
      session.couplingRevision !== read.couplingRevision ||
      state.x !== read.target.x ||
      state.y !== read.target.y
    ) {
      throw new Error(texts.inputsChanged);
    }
  };
  return { ...read, check: inputCheck };
}

/** Prepares and shows the draft of the numeric target through a new capture. */
export function previewTarget<C, P>(session: HandlePanelSession<C, P>): void {
  const { state, member } = session;
  const { texts } = member;
  if (state.dragging) return;
  session.controller?.cancel();
  discardPreview(session);
  const mine = session.discards;
  let fresh: LiveHandleCapture | undefined;
  try {
    const read = numericInputs(session);
    fresh = capturePanel(session);
    session.previewCapture = fresh;
    const scope = fresh;
    const owner = scope.resolve(...resolveArgs(session, read.role, read.index, read.number));
    const alignedRead = read.coupling === 'aligned';
    const candidate = prepareCandidate(member.controller, owner, read.target, read.check, alignedRead);
    const stamp = contentStamp(candidate);
    const otherOwner = alignedRead ? scope.resolve(...resolveArgs(session, oppositeRole(session, read.role), read.index, read.number)) : undefined;
    const oppositePoint = oppositePointIn(member.controller, candidate, otherOwner);
    if (session.discards !== mine) throw new Error(texts.previewSuperseded ?? texts.inputsChanged);
    read.check();
    const draft: HandleDraft = Object.freeze({
      project: candidate,
      owner,
      target: Object.freeze({ ...read.target }),
      ...(oppositePoint ? { opposite: oppositePoint } : {}),
      validate: () => {
        read.check();
        scope.assertCurrent();
        assertPlainData(candidate);
        if (contentStamp(candidate) !== stamp) throw new Error(texts.previewChanged);
      },
    });
    draft.validate();
    showDraft(session, draft);
  } catch (error) {
    // A newer Preview keeps its own capture.
    if (fresh && session.previewCapture === fresh) {
      fresh.dispose();
      session.previewCapture = undefined;
    }
    setPanelStatus(session, errorMessage(error));
  }
}

/** Copies the shown draft's target into the numeric target. */
export function useDraftTarget<C, P>(session: HandlePanelSession<C, P>): void {
  const { state } = session;
  const draft = state.draft;
  if (!draft || state.dragging) return;
  try {
    draft.validate();
    const copied = { x: draft.target.x, y: draft.target.y };
    draft.validate();
    if (state.draft !== draft) throw new Error(session.member.texts.draftChanged);
    state.x = copied.x;
    setTarget(session, 'y', copied.y);
  } catch (error) {
    setPanelStatus(session, errorMessage(error));
  }
}

/** Hands the numeric target to the publisher (with the coupling, for waypoint handles). */
export function commitTarget<C, P>(session: HandlePanelSession<C, P>): void {
  if (session.state.dragging) return;
  try {
    const read = numericInputs(session);
    if (session.member.coupling) session.props.publish(read.pick, read.target, read.check, read.coupling);
    else session.props.publish(read.pick, read.target, read.check);
  } catch (error) {
    setPanelStatus(session, errorMessage(error));
  }
}
