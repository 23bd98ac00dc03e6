// The choice of a live handle panel's handle: the owner from the list, the
// waypoint number and role, and the coupling. Each choice resolves the handle
// through a new kept capture and resets the numeric target to its point; a
// choice overtaken by another one while it resolved keeps the newer handle.
import type { LiveHandleCapture } from './liveHandleTypes';
import type { HandlePanelResume, HandlePanelSession } from './handlePanelTypes';
import { discardPreview } from './handlePanelDraft';
import { capturePanel, checkPanel, errorMessage, oppositeRole, resolveArgs, setPanelStatus, updatePanel } from './handlePanelSession';

/** Drops the chosen handle and its capture. */
export function forgetHandle<C, P>(session: HandlePanelSession<C, P>): void {
  session.held?.dispose();
  session.held = undefined;
  session.handle = null;
  session.opposite = null;
  session.pick = null;
  session.state.handle = null;
}

/** Resolves the chosen owner (and waypoint number and role) through a new kept capture and shows its point. */
export function selectHandle<C, P>(session: HandlePanelSession<C, P>, index: number, number: number): void {
  const { state, member } = session;
  const { texts } = member;
  session.revision += 1;
  const mine = session.revision;
  discardPreview(session);
  forgetHandle(session);
  state.x = Number.NaN;
  state.y = Number.NaN;
  session.target = { x: Number.NaN, y: Number.NaN };
  let kept: LiveHandleCapture | undefined;
  try {
    const choice = state.choices[index];
    if (!choice) throw new Error(texts.badChoice);
    state.index = index;
    state.number = number;
    if (member.waypointNumber && (!Number.isSafeInteger(number) || number < 1)) throw new Error('Enter a whole waypoint number starting at 1.');
    kept = capturePanel(session);
    const found = kept.resolve(...resolveArgs(session, state.role));
    const other = member.coupling && state.coupling === 'aligned' ? kept.resolve(...resolveArgs(session, oppositeRole(session, state.role))) : null;
    checkPanel(session);
    if (session.revision !== mine) throw new Error(texts.selectionOvertaken ?? texts.inputsChanged);
    session.held = kept;
    session.handle = found;
    session.opposite = other;
    state.handle = found;
    session.pick = member.pickOf(found);
    state.x = found.point.x;
    state.y = found.point.y;
    session.target = { x: state.x, y: state.y };
    state.status = texts.selected;
  } catch (error) {
    if (kept !== session.held) kept?.dispose();
    // A newer choice made meanwhile keeps its own handle.
    if (session.revision === mine) forgetHandle(session);
    state.status = errorMessage(error);
  }
  session.props.invalidate();
  updatePanel(session);
}

/** Chooses the owner at the list index given as text (the waypoint number goes back to 1). */
export function chooseOwner<C, P>(session: HandlePanelSession<C, P>, value: string): void {
  const { state } = session;
  const index = /^(0|[1-9]\d*)$/.test(value) ? Number(value) : -1;
  if (!state.choices[index]) {
    session.revision += 1;
    discardPreview(session);
    forgetHandle(session);
    state.x = Number.NaN;
    state.y = Number.NaN;
    setPanelStatus(session, session.member.texts.badChoice);
    session.props.invalidate();
    return;
  }
  selectHandle(session, index, 1);
}

/** Sets the coupling; aligned coupling also resolves the opposite handle through the kept capture. */
export function setCoupling<C, P>(session: HandlePanelSession<C, P>, value: string): void {
  const { state, member } = session;
  const form = member.coupling;
  if (!form) return;
  session.couplingRevision += 1;
  session.revision += 1;
  const mine = session.revision;
  discardPreview(session);
  session.opposite = null;
  try {
    if (value !== 'independent' && value !== 'aligned') throw new Error(form.unknown);
    state.coupling = value;
    if (value === 'aligned' && session.held && session.handle) {
      const other = session.held.resolve(...resolveArgs(session, oppositeRole(session, state.role)));
      checkPanel(session);
      if (session.revision !== mine) throw new Error(member.texts.couplingOvertaken ?? member.texts.inputsChanged);
      session.opposite = other;
    }
    state.status = form.changed;
  } catch (error) {
    state.status = errorMessage(error);
  }
  session.props.invalidate();
  updatePanel(session);
}

/** The identity of a listed owner: its layer, span, item or group and role, whatever its point. */
export function choiceIdentity(choice: unknown): string {
  const fields = (choice ?? {}) as Record<string, unknown>;
  return JSON.stringify(['layerId', 'spanId', 'shapeId', 'groupId', 'role'].map((key) => fields[key] ?? null));
}

/** The panel's chosen handle and settings, for the panel a drag's commit reopens; none without a chosen handle. */
export function keptSettings<C, P>(session: HandlePanelSession<C, P>): HandlePanelResume | undefined {
  const { state } = session;
  const choice = state.choices[state.index];
  if (choice === undefined) return undefined;
  const { number, role, coupling, drag, authoring, alignedDrag, alignedAuthoring, remembered } = state;
  return { choice: choiceIdentity(choice), number, role, coupling, drag, authoring, alignedDrag, alignedAuthoring, remembered };
}

/** Takes up the settings of the panel a drag's commit closed: its opt-ins, and its handle when this panel lists it (else the first). */
export function resumeSettings<C, P>(session: HandlePanelSession<C, P>, kept: HandlePanelResume): void {
  const { state } = session;
  const found = state.choices.findIndex((choice) => choiceIdentity(choice) === kept.choice);
  state.drag = kept.drag;
  state.authoring = kept.authoring;
  state.alignedDrag = kept.alignedDrag;
  state.alignedAuthoring = kept.alignedAuthoring;
  state.remembered = kept.remembered;
  if (found < 0) {
    selectHandle(session, 0, 1);
    return;
  }
  state.role = kept.role;
  state.coupling = kept.coupling;
  selectHandle(session, found, kept.number);
}
