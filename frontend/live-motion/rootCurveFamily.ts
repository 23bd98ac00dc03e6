// The root curve family as the open live curve controls use it: its capture,
// its candidate preparation and its panel.
import { captureLiveCubic, prepareLiveCubicControls } from './liveCubic';
import { LiveCurvePanel } from './LiveCurvePanel';

export const ROOT_CURVE_FAMILY = Object.freeze({
  capture: captureLiveCubic,
  prepare: prepareLiveCubicControls,
  panel: LiveCurvePanel,
});
