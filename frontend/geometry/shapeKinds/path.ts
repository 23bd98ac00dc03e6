// Pencil and pen paths: a polyline through the points, an area only when the record says it is closed.
import { openOutlineKind, type ShapeKindRules } from './kindRules';
import { pointOutline } from './pointOutline';

export const pathKind: ShapeKindRules = openOutlineKind('path', (shape) => pointOutline(shape, shape.closed === true));
