// The working state of a mounted live handle panel and the few steps every
// action takes on it: telling the view, showing a status, checking that the
// panel is still open, and capturing the family's handles.
import type { HandlePick, LiveHandleCapture } from './liveHandleTypes';
import type { HandlePanelMember, HandlePanelSession, LiveHandlePanelProps } from './handlePanelTypes';

export const errorMessage = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A closed panel's session: nothing resolved, nothing prepared. */
export function createHandlePanelSession<C, P = HandlePick>(
  member: HandlePanelMember<C, P>,
  props: LiveHandlePanelProps<P>,
  changed: () => void,
): HandlePanelSession<C, P> {
  const { snapshot, at } = props;
  const session: HandlePanelSession<C, P> = {
    member,
    props,
    changed,
    state: {
      choices: [],
      index: -1,
      number: 1,
      role: 'outgoing',
      coupling: 'independent',
      x: Number.NaN,
      y: Number.NaN,
      drag: false,
      authoring: false,
      alignedDrag: false,
      alignedAuthoring: false,
      remembered: false,
      dragging: false,
      status: member.texts.preparing,
      draft: null,
      handle: null,
    },
    context: {
      readSource: () => {
        checkPanel(session);
        return { project: snapshot, revision: 0, frame: at };
      },
      validate: () => checkPanel(session),
    },
    alive: false,
    revision: 0,
    couplingRevision: 0,
    counters: { drag: 0, authoring: 0, alignedDrag: 0, alignedAuthoring: 0 },
    discards: 0,
    pick: null,
    handle: null,
    opposite: null,
    held: undefined,
    previewCapture: undefined,
    target: { x: Number.NaN, y: Number.NaN },
    foregroundStage: undefined,
    foregroundReady: false,
    controller: undefined,
    renderTask: undefined,
    previews: undefined,
    shownView: undefined,
  };
  return session;
}

/** Tells the view, while the panel is open. */
export function updatePanel<C, P>(session: HandlePanelSession<C, P>): void {
  if (session.alive) session.changed();
}

export function setPanelStatus<C, P>(session: HandlePanelSession<C, P>, text: string): void {
  session.state.status = text;
  updatePanel(session);
}

/** Throws unless the panel is still open and the main component's inputs are current. */
export function checkPanel<C, P>(session: HandlePanelSession<C, P>): void {
  if (!session.alive) throw new Error(session.member.texts.inputsChanged);
  session.props.validate();
}

/** A new capture of the family's handles over the panel's source. */
export function capturePanel<C, P>(session: HandlePanelSession<C, P>): LiveHandleCapture {
  return session.member.controller.capture(session.context.readSource);
}

/** The role of the same waypoint's opposite control. */
export function oppositeRole<C, P>(session: HandlePanelSession<C, P>, role: string): string {
  return session.member.controller.oppositeRole?.(role) ?? role;
}

/** The resolve arguments of the chosen owner and waypoint number with a role. */
export function resolveArgs<C, P>(session: HandlePanelSession<C, P>, role: string, index = session.state.index, number = session.state.number): unknown[] {
  return session.member.resolveArgs(session.state.choices[index], number, role);
}
