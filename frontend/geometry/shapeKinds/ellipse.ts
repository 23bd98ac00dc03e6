// Ellipses: a closed area inscribed in the box, four cubics.
import type { Shape } from '../../document/records';
import { appendEllipse, type PathCommand } from '../pathCommandList';
import { boxAreaKind, type ShapeKindRules } from './kindRules';

function ellipseOutline(shape: Shape): PathCommand[] {
  const list: PathCommand[] = [];
  appendEllipse(list, shape.width / 2, shape.height / 2, shape.width / 2, shape.height / 2, 0);
  return list;
}

export const ellipseKind: ShapeKindRules = boxAreaKind('ellipse', ellipseOutline);
