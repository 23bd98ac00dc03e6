// The selection being drawn: the gesture that draws it and what the stage shows meanwhile.
import type { Point } from '../document/records';

/** The Selection tool's "Gesture". */
export type SelectionGesture = 'box' | 'lasso' | 'polygon';

/** What the tools show while a selection is being drawn. */
export type SelectionDrag =
  | { kind: 'marquee'; start: Point; end: Point }
  | { kind: 'lasso'; points: Point[] }
  | { kind: 'polygon'; corners: Point[]; hover: Point | null };
