// The handle family of each live route control mode: the capture, candidate
// builder and panel that the open controls use. A mode without a family here
// has no controls to open, and its Control menu entry stays disabled.
import type { LiveCurveMode } from './liveHandleTypes';
import type { LiveCurveFamily } from './liveCurvePublication';
import { ROOT_CURVE_FAMILY } from './rootCurveFamily';

export const liveCurveFamilies: Partial<Record<LiveCurveMode, LiveCurveFamily>> = {
  root: ROOT_CURVE_FAMILY,
};
