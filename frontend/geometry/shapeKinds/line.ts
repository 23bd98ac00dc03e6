// Lines: a polyline through the points, an area only when the record says it is closed.
import { openOutlineKind, type ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const lineKind: ShapeKindRules = openOutlineKind('line', (shape) => pointOutline(shape, shape.closed === true));
