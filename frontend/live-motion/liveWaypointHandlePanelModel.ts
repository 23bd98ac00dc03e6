// The waypoint handle panels' members of the shared handle panel: one
// explicit control (a role of an existing waypoint) of a curved live route,
// with independent or aligned coupling. The root and group forms differ only
// in the rows of the table below: their sentences, whether aligned coupling
// has its own drag opt-in and whether the starting circle is always drawn
// again over a draft.
import { createHandlePanelModel, type HandlePanelDependencies, type HandlePanelMember, type HandlePanelModel, type HandlePanelTexts, type LiveHandlePanelProps } from './liveHandlePanelModel';
import type { DocumentPoint, LiveHandle } from './liveHandleTypes';
import type { LiveWaypointChoice, TangentMode } from './liveWaypoints';
import { TANGENT_CONTROLLERS } from './liveWaypointTangents';

const SHARED_TEXTS = {
  preparing: 'Preparing original waypoints…',
  badChoice: 'Choose original artwork.',
  selected: 'Original waypoint selected. Preview is unapplied; Commit records one edit.',
  targetChanged: 'Target changed. Preview or Commit prepares it freshly.',
  inputsMissing: 'Choose an original waypoint and finite document X and Y.',
  rendering: 'Preparing waypoint preview…',
  discarded: 'Waypoint preview discarded. Numeric inputs remain.',
};

interface TangentForm {
  texts: HandlePanelTexts;
  unsupported: string;
  grouped: boolean;
}

const FORMS: Record<TangentMode, TangentForm> = {
  waypointTangent: {
    texts: {
      ...SHARED_TEXTS,
      none: 'No original explicit independent waypoint controls on visible unlocked root tracks at this frame.',
      inputsChanged: 'Live waypoint handle inputs changed.',
      previewChanged: 'Live waypoint handle preview candidate changed.',
      renderChanged: 'Live waypoint handle preview changed.',
      ready: 'Unapplied live waypoint handle preview. Commit records one edit.',
      draftChanged: 'Waypoint handle draft changed.',
    },
    unsupported: 'Choose original independent or aligned waypoint controls.',
    grouped: false,
  },
  groupWaypointTangent: {
    texts: {
      ...SHARED_TEXTS,
      none: 'No original explicit waypoint handles on visible unlocked rigid outer groups at this frame.',
      inputsChanged: 'Live group waypoint handle inputs changed.',
      previewChanged: 'Live group waypoint handle preview candidate changed.',
      renderChanged: 'Live group waypoint handle preview changed.',
      ready: 'Unapplied live group waypoint handle preview. Commit records one edit.',
      draftChanged: 'Group waypoint handle draft changed.',
      selectionOvertaken: 'Original group handle selection changed during preparation.',
      couplingOvertaken: 'Original group handle coupling changed.',
      previewSuperseded: 'Group waypoint preview preparation was superseded.',
    },
    unsupported: 'Choose supported original group handle coupling.',
    grouped: true,
  },
};

function member(mode: TangentMode): HandlePanelMember<LiveWaypointChoice> {
  const { texts, unsupported, grouped } = FORMS[mode];
  return {
    controller: TANGENT_CONTROLLERS[mode],
    texts,
    coupling: {
      unknown: 'Choose independent or aligned waypoint controls.',
      unsupported,
      changed: 'Coupling changed. Preview or Commit prepares it freshly.',
      separateAlignedDrag: grouped,
      alwaysRedrawStart: grouped,
    },
    waypointNumber: true,
    resolveArgs: (choice, number, role) => [choice.layerId, choice.spanId, grouped ? choice.groupId : choice.shapeId, number - 1, role],
    pickOf: (handle: LiveHandle) => {
      const owner: Record<string, string> = grouped ? { groupId: handle.groupId as string } : { shapeId: handle.shapeId as string };
      return Object.freeze({ layerId: handle.layerId, spanId: handle.spanId, ...owner, waypointIndex: handle.waypointIndex as number, role: handle.role as string });
    },
    // Every handle is measured from its waypoint.
    foot: (_snapshot, _pick, handle) => handle.anchor as DocumentPoint,
    rememberedKeepsDraft: true,
    escapeDiscards: true,
    preventPressDefault: true,
  };
}

const MEMBERS: Record<TangentMode, HandlePanelMember<LiveWaypointChoice>> = {
  waypointTangent: member('waypointTangent'),
  groupWaypointTangent: member('groupWaypointTangent'),
};

export type LiveWaypointHandlePanelModel = HandlePanelModel<LiveWaypointChoice>;

export function createLiveWaypointHandlePanelModel(mode: TangentMode, props: LiveHandlePanelProps, changed: () => void, dependencies: HandlePanelDependencies): LiveWaypointHandlePanelModel {
  return createHandlePanelModel(MEMBERS[mode], props, changed, dependencies);
}
