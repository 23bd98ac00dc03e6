// Plain records the geometry kernel reads. They mirror the document model's
// shape records field for field; the kernel only depends on these fields, so
// the document model's own types can replace them without other changes.

export interface Point {
  x: number;
  y: number;
}

export interface ContourPoint extends Point {
  in?: Point;
  out?: Point;
}

export interface PathPoint extends Point {
  pressure?: number;
  tiltX?: number;
  tiltY?: number;
  twist?: number;
}

export interface OpacityProfile {
  minimum: number;
  response: number;
}

export interface BrushSettings {
  pressure: boolean;
  tilt: boolean;
  twist?: boolean;
  minimum: number;
  aspect: number;
  angle: number;
  response?: number;
  opacityProfile?: OpacityProfile;
}

export interface GradientStop {
  offset: number;
  color: string;
  opacity?: number;
}

export interface Gradient {
  kind: 'linear' | 'radial';
  from: Point;
  to: Point;
  transform?: Linear;
  stops: GradientStop[];
}

export interface BitmapFill {
  assetId: string;
  x: number;
  y: number;
  width: number;
  height: number;
  repeat?: boolean;
  transform?: Linear;
}

export interface TextRecord {
  scaleX?: number;
  scaleY?: number;
  [field: string]: unknown;
}

export type ShapeKind =
  | 'rectangle'
  | 'ellipse'
  | 'line'
  | 'path'
  | 'brush'
  | 'bezier'
  | 'polygon'
  | 'text'
  | 'symbol';

export interface Shape {
  id: string;
  kind: ShapeKind;
  x: number;
  y: number;
  width: number;
  height: number;
  rotation: number;
  transform?: Linear;
  pivot?: Point;
  opacity?: number;
  fill: string;
  stroke: string;
  strokeWidth: number;
  strokeCap?: 'butt' | 'round' | 'square';
  strokeJoin?: string;
  fillEnabled?: boolean;
  fillRule?: 'nonzero' | 'evenodd';
  closed?: boolean;
  cornerRadius?: number;
  points: PathPoint[];
  contours?: ContourPoint[][];
  nodes?: ContourPoint[];
  controlBounds?: true;
  groups?: string[];
  drawingMode?: 'object' | 'merge';
  brush?: BrushSettings;
  gradient?: Gradient;
  bitmap?: BitmapFill;
  text?: TextRecord;
  [field: string]: unknown;
}

/** The linear part [a, b, c, d] of a matrix. */
export type Linear = [number, number, number, number];

/** [a, b, c, d, e, f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f). */
export type Matrix = [number, number, number, number, number, number];

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type Cubic = [Point, Point, Point, Point];
