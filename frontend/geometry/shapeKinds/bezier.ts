// Bezier paths: cubics through the nodes, an area only when the record says it is closed.
import type { Shape } from '../../document/records';
import type { PathCommand } from '../pathCommandList';
import { openOutlineKind, type ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

function bezierOutline(shape: Shape): PathCommand[] {
  const nodes = shape.nodes;
  if (!nodes || nodes.length === 0) return pointOutline(shape, shape.closed === true);
  const n = nodes.length;
  const list: PathCommand[] = [['M', nodes[0].x, nodes[0].y]];
  const segments = shape.closed ? n : n - 1;
  for (let i = 0; i < segments; i += 1) {
    const a = nodes[i];
    const b = nodes[(i + 1) % n];
    const c1 = a.out ?? a;
    const c2 = b.in ?? b;
    list.push(['C', c1.x, c1.y, c2.x, c2.y, b.x, b.y]);
  }
  if (shape.closed) list.push(['Z']);
  return list;
}

export const bezierKind: ShapeKindRules = openOutlineKind('bezier', bezierOutline);
