// The waypoint position panels' members of the shared handle panel and the
// waypoint families' pointer controllers. The root, group and nested movie
// forms differ only in the rows of the table below.
import { HANDLE_FAMILIES } from './handleFamily';
import { createHandleController, type ControllerMember, type HandleController, type HandleControllerOptions } from './handleController';
import { createHandlePanelModel, type HandlePanelDependencies, type HandlePanelMember, type HandlePanelModel, type LiveHandlePanelProps } from './liveHandlePanelModel';
import type { LiveHandle, LiveHandleCapture } from './liveHandleTypes';
import {
  captureLiveGroupWaypoints,
  captureLiveWaypoints,
  captureNestedMovieWaypoints,
  prepareLiveGroupWaypointControls,
  prepareLiveWaypointControls,
  prepareNestedMovieWaypointControls,
  type LiveWaypointChoice,
  type WaypointMode,
} from './liveWaypoints';

const controller = (mode: WaypointMode, capture: (reader: unknown) => unknown, prepare: (requests: unknown, options: unknown) => ReturnType<typeof prepareLiveWaypointControls>): ControllerMember => ({
  family: HANDLE_FAMILIES[mode],
  capture: (reader) => capture(reader) as LiveHandleCapture,
  prepare: (requests, options) => prepare(requests, options),
});

export const WAYPOINT_CONTROLLERS: Readonly<Record<WaypointMode, ControllerMember>> = {
  waypoint: controller('waypoint', captureLiveWaypoints, prepareLiveWaypointControls),
  groupWaypoint: controller('groupWaypoint', captureLiveGroupWaypoints, prepareLiveGroupWaypointControls),
  treeWaypoint: controller('treeWaypoint', captureNestedMovieWaypoints, prepareNestedMovieWaypointControls),
};

export type LiveWaypointControllerOptions = Omit<HandleControllerOptions, 'publishAligned'>;

export const createLiveWaypointController = (options: LiveWaypointControllerOptions): HandleController => createHandleController(WAYPOINT_CONTROLLERS.waypoint, options);
export const createLiveGroupWaypointController = (options: LiveWaypointControllerOptions): HandleController => createHandleController(WAYPOINT_CONTROLLERS.groupWaypoint, options);
export const createNestedMovieWaypointController = (options: LiveWaypointControllerOptions): HandleController => createHandleController(WAYPOINT_CONTROLLERS.treeWaypoint, options);

/** The words a form puts into the panel's own sentences ("Live waypoint", "Live group waypoint", "Live nested movie waypoint"). */
const FORMS: Record<WaypointMode, { subject: string; none: string }> = {
  waypoint: { subject: 'Live waypoint', none: 'No original waypoints on visible unlocked root tracks at this frame.' },
  groupWaypoint: { subject: 'Live group waypoint', none: 'No original waypoints on visible unlocked complete-group tracks at this frame.' },
  treeWaypoint: { subject: 'Live nested movie waypoint', none: 'No original waypoints on visible unlocked root tracks at this frame.' },
};

function member(mode: WaypointMode): HandlePanelMember<LiveWaypointChoice> {
  const { subject, none } = FORMS[mode];
  const grouped = mode === 'groupWaypoint';
  return {
    controller: WAYPOINT_CONTROLLERS[mode],
    texts: {
      preparing: 'Preparing original waypoints…',
      none,
      badChoice: 'Choose original artwork.',
      selected: 'Original waypoint selected. Preview is unapplied; Commit records one edit.',
      targetChanged: 'Target changed. Preview or Commit prepares it freshly.',
      inputsMissing: 'Choose an original waypoint and finite document X and Y.',
      inputsChanged: `${subject} inputs changed.`,
      previewChanged: `${subject} preview candidate changed.`,
      renderChanged: `${subject} preview changed.`,
      rendering: 'Preparing waypoint preview…',
      ready: 'Unapplied live waypoint preview. Commit records one edit.',
      discarded: 'Waypoint preview discarded. Numeric inputs remain.',
      draftChanged: 'Waypoint draft changed.',
    },
    waypointNumber: true,
    resolveArgs: (choice, number) => [choice.layerId, choice.spanId, grouped ? choice.groupId : choice.shapeId, number - 1],
    pickOf: (handle: LiveHandle) => {
      const owner: Record<string, string> = grouped ? { groupId: handle.groupId as string } : { shapeId: handle.shapeId as string };
      return Object.freeze({ layerId: handle.layerId, spanId: handle.spanId, ...owner, waypointIndex: handle.waypointIndex as number });
    },
    rememberedKeepsDraft: true,
    escapeDiscards: true,
    preventPressDefault: true,
    foregroundThroughSymbols: mode === 'treeWaypoint',
    // The waypoint and the draft's target are drawn as circles, without a line.
    handlesOnly: true,
  };
}

const MEMBERS: Record<WaypointMode, HandlePanelMember<LiveWaypointChoice>> = {
  waypoint: member('waypoint'),
  groupWaypoint: member('groupWaypoint'),
  treeWaypoint: member('treeWaypoint'),
};

export type LiveWaypointPanelModel = HandlePanelModel<LiveWaypointChoice>;

export function createLiveWaypointPanelModel(mode: WaypointMode, props: LiveHandlePanelProps, changed: () => void, dependencies: HandlePanelDependencies): LiveWaypointPanelModel {
  return createHandlePanelModel(MEMBERS[mode], props, changed, dependencies);
}
