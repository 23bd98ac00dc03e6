// The root curve family's pointer controller: the shared handle controller
// with the live cubic capture and preparation, and the nested movie curve
// family's controller over the same cubic machinery.
import { HANDLE_FAMILIES } from './handleFamily';
import { createHandleController, type ControllerMember, type HandleController, type HandleControllerOptions } from './handleController';
import { captureLiveCubic, captureNestedMovieCubic, prepareLiveCubicControls, prepareNestedMovieCubicControls } from './liveCubic';
import type { LiveHandleCapture } from './liveHandleTypes';

export const ROOT_CURVE_CONTROLLER: ControllerMember = {
  family: HANDLE_FAMILIES.root,
  capture: (reader) => captureLiveCubic(reader) as unknown as LiveHandleCapture,
  prepare: (requests, options) => prepareLiveCubicControls(requests, options),
  restoreNeedsPressView: true,
};

export type LiveCurveControllerOptions = Omit<HandleControllerOptions, 'publishAligned'>;

export function createLiveCurveController(options: LiveCurveControllerOptions): HandleController {
  return createHandleController(ROOT_CURVE_CONTROLLER, options);
}

export const NESTED_MOVIE_CURVE_CONTROLLER: ControllerMember = {
  family: HANDLE_FAMILIES.tree,
  capture: (reader) => captureNestedMovieCubic(reader) as unknown as LiveHandleCapture,
  prepare: (requests, options) => prepareNestedMovieCubicControls(requests, options),
  restoreNeedsPressView: true,
};

/** The pointer controller of the nested movie curve controls: cubic picks, `publish` only. */
export function createNestedMovieCurveController(options: LiveCurveControllerOptions): HandleController {
  return createHandleController(NESTED_MOVIE_CURVE_CONTROLLER, options);
}
