// The kernel's own working types. Shapes, points, paints and matrices are the
// document model's records (`../document/records`).
import type { Point } from '../document/records';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type Cubic = [Point, Point, Point, Point];
