// The options of the paint tools (window lifetime, not saved) and the
// stage picking they share: the topmost shape under a point among the
// frame's layers, exactly first and then within a tolerance.
import { signal, type Signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import { keyAtFrame } from '../document/project';
import type { Layer, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';

export type InkScope = 'object' | 'contour' | 'edge' | 'network';
export type EraserMode = 'all' | 'fills' | 'strokes' | 'inside' | 'objects';
export type EyedropperSource = 'stored' | 'object' | 'rendered';

export const INK_SCOPES: readonly { id: InkScope; label: string }[] = [
  { id: 'object', label: 'Whole object' },
  { id: 'contour', label: 'One compound contour' },
  { id: 'edge', label: 'One edge' },
  { id: 'network', label: 'Connected contours' },
];

export const ERASER_MODES: readonly { id: EraserMode; label: string }[] = [
  { id: 'all', label: 'All vector paint' },
  { id: 'fills', label: 'Fills only' },
  { id: 'strokes', label: 'Stroke segments' },
  { id: 'inside', label: 'Inside starting fill' },
  { id: 'objects', label: 'Whole objects' },
];

export const EYEDROPPER_SOURCES: readonly { id: EyedropperSource; label: string }[] = [
  { id: 'stored', label: 'Stored fill or stroke' },
  { id: 'object', label: 'Whole object style' },
  { id: 'rendered', label: 'Rendered artwork' },
];

export const KEEP_SAMPLING_TOOLTIP = 'Stay on the Eyedropper after sampling stored paint';

export interface PaintToolOptions {
  /** "Close gaps up to", stage units 0..40. */
  gap: Signal<number>;
  inkScope: Signal<InkScope>;
  /** "Eraser diameter", 2..200. */
  eraserDiameter: Signal<number>;
  eraserMode: Signal<EraserMode>;
  /** "Erase selected only". */
  selectedOnly: Signal<boolean>;
  eyedropperSource: Signal<EyedropperSource>;
  keepSampling: Signal<boolean>;
}

export function createPaintToolOptions(): PaintToolOptions {
  return {
    gap: signal(0),
    inkScope: signal('object'),
    eraserDiameter: signal(24),
    eraserMode: signal('all'),
    selectedOnly: signal(false),
    eyedropperSource: signal('stored'),
    keepSampling: signal(false),
  };
}

/** The eraser's radius: half the diameter clamped to [1, 200]; a non-numeric diameter counts as 24. */
export function eraserRadius(diameter: unknown): number {
  const value = typeof diameter === 'number' && Number.isFinite(diameter) ? diameter : 24;
  return Math.min(200, Math.max(1, value)) / 2;
}

/** The shape stroke width the bucket and ink paint with, clamped to [0, 200]. */
export function paintStrokeWidth(width: number): number {
  return Number.isFinite(width) ? Math.min(200, Math.max(0, width)) : 0;
}

export interface StageHit {
  shape: Shape;
  layer: Layer;
}

export interface PickOptions {
  /** Only visible, unlocked layers (editable artwork); otherwise locked layers count too. */
  unlockedOnly: boolean;
}

/** The index of the topmost shape of a paint-ordered list at the point: an exact hit first, then one within the tolerance; -1 for none. */
export function topmostIndexAt(shapes: readonly Shape[], point: Point, tolerance: number): number {
  for (let index = shapes.length - 1; index >= 0; index -= 1) if (hitTestShape(shapes[index], point, 0)) return index;
  for (let index = shapes.length - 1; index >= 0; index -= 1) if (hitTestShape(shapes[index], point, tolerance)) return index;
  return -1;
}

/** The topmost shape at the point on the frame's visible layers: an exact hit first, then one within the tolerance. */
export function topmostShapeAt(store: EditorStore, point: Point, tolerance: number, options: PickOptions): StageHit | undefined {
  const state = store.state;
  const frame = state.frame.value;
  const candidates: StageHit[] = [];
  for (const layer of state.document.value.layers) {
    if (!layer.visible || (options.unlockedOnly && layer.locked)) continue;
    for (const shape of keyAtFrame(layer, frame).shapes) candidates.push({ shape, layer });
  }
  return candidates[topmostIndexAt(candidates.map(({ shape }) => shape), point, tolerance)];
}

/** Whether a shape lies in the group scope (its outer groups begin with the scope's). */
export function inGroupScope(shape: Shape, scope: readonly string[]): boolean {
  return scope.every((group, index) => shape.groups?.[index] === group);
}
