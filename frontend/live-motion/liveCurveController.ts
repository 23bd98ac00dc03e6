// The root curve family's pointer controller: the shared handle controller
// with the live cubic capture and preparation.
import { HANDLE_FAMILIES } from './handleFamily';
import { createHandleController, type ControllerMember, type HandleController, type HandleControllerOptions } from './handleController';
import { captureLiveCubic, prepareLiveCubicControls } from './liveCubic';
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
