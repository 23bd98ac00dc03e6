// The live curve panel's member of the shared handle panel: the root curve
// family's cubic controls, listed per item and role, with a line from the
// item's position in the role's key to the control.
import type { Project } from '../document/records';
import type { LiveCubicChoice } from './liveCubic';
import { NESTED_MOVIE_CURVE_CONTROLLER, ROOT_CURVE_CONTROLLER } from './liveCurveController';
import {
  createHandlePanelModel,
  type HandlePanelDependencies,
  type HandlePanelMember,
  type HandlePanelModel,
  type HandlePanelState,
  type LiveHandlePanelProps as PanelProps,
} from './liveHandlePanelModel';
import type { CurvePick, DocumentPoint } from './liveHandleTypes';

export { HANDLE_FILL, HANDLE_STROKE } from './liveHandlePanelModel';
export type LiveHandlePanelProps = PanelProps<CurvePick>;
export type LiveCurvePanelState = HandlePanelState<LiveCubicChoice>;
export type LiveCurvePanelDependencies = HandlePanelDependencies;
export type LiveCurvePanelModel = HandlePanelModel<LiveCubicChoice>;

/** The item's position in the role's key: the foot of the control's line on the stage. */
function controlOrigin(project: Project, pick: CurvePick): DocumentPoint | undefined {
  const layer = project.layers.find((candidate) => candidate.id === pick.layerId);
  const span = layer?.liveMotionSpans?.find((candidate) => candidate.id === pick.spanId);
  if (!layer || !span) return undefined;
  const frame = pick.role === 'start' ? span.start : span.end;
  const shape = layer.keys.find((key) => key.frame === frame)?.shapes.find((candidate) => candidate.id === pick.shapeId);
  return shape ? { x: shape.x, y: shape.y } : undefined;
}

const rootCurvePanel: HandlePanelMember<LiveCubicChoice, CurvePick> = {
  controller: ROOT_CURVE_CONTROLLER,
  texts: {
    preparing: 'Preparing original curve handles…',
    none: 'No original single-cubic controls on visible unlocked tracks at this frame.',
    badChoice: 'Choose an original live curve control.',
    selected: 'Original control selected. Dragging and authoring on release are separate opt-ins.',
    targetChanged: 'Numeric target changed. Preview or Commit prepares it freshly.',
    inputsMissing: 'Enter finite document X and Y.',
    inputsChanged: 'Live curve numeric inputs changed.',
    previewChanged: 'Live curve preview candidate changed.',
    renderChanged: 'Live curve render changed.',
    ready: 'Unapplied live curve preview. Use numeric Commit to author it.',
    discarded: 'Curve preview discarded. Numeric inputs remain.',
    draftChanged: 'Curve draft changed.',
  },
  waypointNumber: false,
  resolveArgs: (choice) => [choice.layerId, choice.spanId, choice.shapeId, choice.role],
  pickOf: (handle) => Object.freeze({ layerId: handle.layerId, spanId: handle.spanId, shapeId: handle.shapeId as string, role: handle.role as CurvePick['role'] }),
  foot: controlOrigin,
  rememberedKeepsDraft: false,
  escapeDiscards: false,
  preventPressDefault: false,
};

export function createLiveCurvePanelModel(props: LiveHandlePanelProps, changed: () => void, dependencies: LiveCurvePanelDependencies): LiveCurvePanelModel {
  return createHandlePanelModel(rootCurvePanel, props, changed, dependencies);
}

/** The nested movie curve controls: the root curve panel over the nested movie cubic family, with its own texts. */
const nestedMovieCurvePanel: HandlePanelMember<LiveCubicChoice, CurvePick> = {
  ...rootCurvePanel,
  controller: NESTED_MOVIE_CURVE_CONTROLLER,
  texts: {
    ...rootCurvePanel.texts,
    badChoice: 'Choose an original nested movie curve control.',
    inputsChanged: 'Nested movie curve numeric inputs changed.',
    previewChanged: 'Nested movie curve preview candidate changed.',
    renderChanged: 'Nested movie curve render changed.',
    ready: 'Unapplied nested movie curve preview. Use numeric Commit to author it.',
  },
};

export function createNestedMovieCurvePanelModel(props: LiveHandlePanelProps, changed: () => void, dependencies: LiveCurvePanelDependencies): LiveCurvePanelModel {
  return createHandlePanelModel(nestedMovieCurvePanel, props, changed, dependencies);
}
