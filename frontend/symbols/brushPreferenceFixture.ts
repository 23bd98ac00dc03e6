// Brush preferences the symbol paint tests draw with: pressure sizing on, no
// stabilisation, covered strokes removed — the defaults a user starts from,
// with a fixed contact opacity so results do not depend on stored preferences.
import type { BrushPreferences } from '../tools/brushTool';

export const TEST_BRUSH_PREFERENCES: BrushPreferences = {
  brushSize: 24,
  brushScreenSize: false,
  stabilization: 0,
  brushSmoothing: 50,
  brushOptimize: true,
  pressureSize: true,
  minimumSize: 0.1,
  brushResponse: 1,
  tiltNib: false,
  twistNib: false,
  pressureOpacity: 'off',
  contactOpacityMinimum: 20,
  contactOpacityResponse: 1,
  removeCoveredStrokes: true,
};
