// The group curve panels' members of the shared handle panel and the group
// curve controllers: the controls of rigid-group spans, one per outer group
// and role, with a line from the group's reference item. The group form moves
// the span's shared route; the independent form moves a group's own route.
import type { Project } from '../document/records';
import { HANDLE_FAMILIES } from './handleFamily';
import { createHandleController, type ControllerMember, type HandleController, type HandleControllerOptions } from './handleController';
import { captureIndependentGroupCubic, captureLiveGroupCubic, prepareIndependentGroupCubicControls, prepareLiveGroupCubicControls, type LiveGroupCubicChoice } from './liveGroupCubic';
import { createHandlePanelModel, type HandlePanelDependencies, type HandlePanelMember, type HandlePanelModel, type LiveHandlePanelProps } from './liveHandlePanelModel';
import type { DocumentPoint, HandlePick, LiveHandle, LiveHandleCapture } from './liveHandleTypes';

export const GROUP_CURVE_CONTROLLER: ControllerMember = {
  family: HANDLE_FAMILIES.group,
  capture: (reader) => captureLiveGroupCubic(reader) as unknown as LiveHandleCapture,
  prepare: (requests, options) => prepareLiveGroupCubicControls(requests, options),
  restoreNeedsPressView: true,
};

export const INDEPENDENT_GROUP_CURVE_CONTROLLER: ControllerMember = {
  family: HANDLE_FAMILIES.independentGroup,
  capture: (reader) => captureIndependentGroupCubic(reader) as unknown as LiveHandleCapture,
  prepare: (requests, options) => prepareIndependentGroupCubicControls(requests, options),
  restoreNeedsPressView: true,
};

/** The group curve controller, in independent form when asked. */
export function createGroupCurveController(options: Omit<HandleControllerOptions, 'publishAligned'>, independent = false): HandleController {
  return createHandleController(independent ? INDEPENDENT_GROUP_CURVE_CONTROLLER : GROUP_CURVE_CONTROLLER, options);
}

/** The reference item's position in the role's key. */
function referenceOrigin(project: Project, pick: HandlePick, handle: LiveHandle): DocumentPoint | undefined {
  const layer = project.layers.find((candidate) => candidate.id === pick.layerId);
  const span = layer?.liveMotionSpans?.find((candidate) => candidate.id === pick.spanId);
  if (!layer || !span) return undefined;
  const frame = pick.role === 'start' ? span.start : span.end;
  const shape = layer.keys.find((key) => key.frame === frame)?.shapes.find((candidate) => candidate.id === handle.shapeId);
  return shape ? { x: shape.x, y: shape.y } : undefined;
}

const groupCurvePanel: HandlePanelMember<LiveGroupCubicChoice> = {
  controller: GROUP_CURVE_CONTROLLER,
  texts: {
    preparing: 'Preparing original curve handles…',
    none: 'No original single-cubic controls on visible unlocked tracks at this frame.',
    badChoice: 'Choose an original live group curve control.',
    selected: 'Original control selected. Dragging and authoring on release are separate opt-ins.',
    targetChanged: 'Numeric target changed. Preview or Commit prepares it freshly.',
    inputsMissing: 'Enter finite document X and Y.',
    inputsChanged: 'Live group curve numeric inputs changed.',
    previewChanged: 'Live group curve preview candidate changed.',
    renderChanged: 'Live group curve render changed.',
    ready: 'Unapplied live group curve preview. Use numeric Commit to author it.',
    discarded: 'Curve preview discarded. Numeric inputs remain.',
    draftChanged: 'Curve draft changed.',
  },
  waypointNumber: false,
  resolveArgs: (choice) => [choice.layerId, choice.spanId, choice.groupId, choice.role],
  pickOf: (handle) => Object.freeze({ layerId: handle.layerId, spanId: handle.spanId, groupId: handle.groupId as string, role: handle.role as string }),
  foot: referenceOrigin,
  rememberedKeepsDraft: false,
  escapeDiscards: false,
  preventPressDefault: false,
};

const independentGroupCurvePanel: HandlePanelMember<LiveGroupCubicChoice> = {
  ...groupCurvePanel,
  controller: INDEPENDENT_GROUP_CURVE_CONTROLLER,
  texts: {
    ...groupCurvePanel.texts,
    selected: 'Original independent control selected. Preview leaves the document unchanged.',
    ready: 'Unapplied independent group curve preview. Commit keeps the current frame.',
  },
  escapeAfterCancel: 'Independent curve preview discarded. Numeric inputs remain.',
  foregroundGroupMembers: true,
};

export function createGroupCurvePanelModel(
  props: LiveHandlePanelProps,
  changed: () => void,
  dependencies: HandlePanelDependencies,
  independent = false,
): HandlePanelModel<LiveGroupCubicChoice> {
  return createHandlePanelModel(independent ? independentGroupCurvePanel : groupCurvePanel, props, changed, dependencies);
}
