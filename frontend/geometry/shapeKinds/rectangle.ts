// Rectangles: a closed area drawn from the box, its corners rounded by the corner radius.
import type { Shape } from '../../document/records';
import { KAPPA, type PathCommand } from '../pathCommandList';
import { boxAreaKind, type ShapeKindRules } from './kindRules';

function rectangleOutline(shape: Shape): PathCommand[] {
  const w = shape.width;
  const h = shape.height;
  const r = Math.min(shape.cornerRadius ?? 0, w / 2, h / 2);
  const k = r * KAPPA;
  return [
    ['M', r, 0],
    ['L', w - r, 0],
    ['C', w - r + k, 0, w, r - k, w, r],
    ['L', w, h - r],
    ['C', w, h - r + k, w - r + k, h, w - r, h],
    ['L', r, h],
    ['C', r - k, h, 0, h - r + k, 0, h - r],
    ['L', 0, r],
    ['C', 0, r - k, r - k, 0, r, 0],
    ['Z'],
  ];
}

export const rectangleKind: ShapeKindRules = boxAreaKind('rectangle', rectangleOutline);
