// Turning a stroke into filled paint: the area its line covers becomes fill pieces of the stroke colour.
import { cloneJson } from '../base/plainData';
import { newId } from '../document/project';
import type { Shape } from '../document/records';
import { paintsFill } from './shapeKinds/shapeKindTable';
import { stageStrokeOutline } from './strokeOutline';
import { makePolygonPieces } from './polygonPaintResolution';

/**
 * The shapes that replace a stroked shape: its fill without the stroke (same id) when it has one,
 * then the stroke's outline as fill pieces. The first piece keeps the id when there was no fill.
 */
export function convertStrokeToFill(shape: Shape): Shape[] {
  const outline = stageStrokeOutline(shape);
  if (outline.length === 0) return [shape];
  const result: Shape[] = [];
  const filled = paintsFill(shape);
  if (filled) result.push({ ...cloneJson(shape), strokeWidth: 0 });
  const template: Shape = { ...cloneJson(shape), fill: shape.stroke, fillEnabled: true, id: filled ? newId() : shape.id };
  delete template.bitmap;
  delete template.gradient;
  result.push(...makePolygonPieces(template, outline, false));
  return result;
}

/** The key with every listed shape replaced by its conversion; the others pass through. */
export function convertStrokesToFill(shapes: Shape[], ids: readonly string[]): Shape[] {
  if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) throw new Error('Invalid stroke conversion request.');
  const listed = new Set(ids);
  return shapes.flatMap((shape) => (listed.has(shape.id) ? convertStrokeToFill(shape) : [shape]));
}
