// The root curve family as the open live curve controls use it: its capture,
// its candidate preparation and its panel; and the nested movie curve family
// built on the same cubic machinery.
import { captureLiveCubic, captureNestedMovieCubic, prepareLiveCubicControls, prepareNestedMovieCubicControls } from './liveCubic';
import { LiveCurvePanel, NestedMovieCurvePanel } from './LiveCurvePanel';

export const ROOT_CURVE_FAMILY = Object.freeze({
  capture: captureLiveCubic,
  prepare: prepareLiveCubicControls,
  panel: LiveCurvePanel,
});

export const NESTED_MOVIE_CURVE_FAMILY = Object.freeze({
  capture: captureNestedMovieCubic,
  prepare: prepareNestedMovieCubicControls,
  panel: NestedMovieCurvePanel,
});
