// Paint lists: drawable shapes and composite items (masked symbols, instance
// effects and group effects), their grouping and their stage bounds.
import type { LayerMask, Shape, Tint } from '../document/records';
import { shapeMatrix } from '../geometry/shapeMatrix';
import type { RenderItem } from '../motion/symbolPlayback';
import type { Bounds } from './drawingEffects';
import { isVectorDrawing } from '../geometry/shapeKinds/shapeKindTable';
import { toRenderShape } from './renderShape';

export interface CompositeLayer {
  id: string;
  visible: boolean;
  items: PaintItem[];
}

export interface CompositeItem {
  kind: 'masked-symbol';
  opacity: number;
  masks: readonly LayerMask[];
  blurRadius?: number;
  blendMode?: string;
  tint?: Tint;
  layers: CompositeLayer[];
  drawingGroup?: true;
}

export type PaintItem = Shape | CompositeItem;

export function isCompositeItem(item: PaintItem): item is CompositeItem {
  return item.kind === 'masked-symbol';
}

/** The paint list as the symbol expander hands it over, in the stage's item form. */
export function paintItemsFromRenderList(list: readonly RenderItem[]): PaintItem[] {
  return list.map((item): PaintItem => {
    if (item.kind !== 'masked-symbol') return item;
    const composite: CompositeItem = {
      kind: 'masked-symbol',
      opacity: item.opacity,
      masks: item.masks,
      layers: item.layers.map((layer) => ({ id: layer.layerId, visible: true, items: layer.shapes })),
    };
    if (item.blur !== undefined && item.blur > 0) composite.blurRadius = item.blur;
    if (item.blend !== undefined) composite.blendMode = item.blend;
    if (item.tint !== undefined) composite.tint = item.tint;
    return composite;
  });
}

interface GroupEffect {
  group: string;
  radius: number;
  blendMode?: string;
  tint?: Tint;
}

function groupEffectOf(shape: Shape): GroupEffect | undefined {
  const effect = shape.groupBlur;
  if (!effect) return undefined;
  const active = effect.radius > 0 || effect.blendMode !== undefined || (effect.tint !== undefined && effect.tint.amount !== 0);
  if (!active || !(shape.groups ?? []).includes(effect.group)) return undefined;
  return effect;
}

function sameEffect(a: GroupEffect, b: GroupEffect): boolean {
  return (
    a.group === b.group &&
    a.radius === b.radius &&
    a.blendMode === b.blendMode &&
    (a.tint?.amount ?? 0) === (b.tint?.amount ?? 0) &&
    a.tint?.color === b.tint?.color
  );
}

/** Consecutive shapes of one group with the same group effect become one composite item. */
export function groupDrawingEffects(items: readonly PaintItem[]): PaintItem[] {
  if (!items.some((item) => !isCompositeItem(item) && item.groupBlur !== undefined)) return items as PaintItem[];
  const out: PaintItem[] = [];
  let current: { effect: GroupEffect; item: CompositeItem } | undefined;
  for (const item of items) {
    const effect = isCompositeItem(item) ? undefined : groupEffectOf(item);
    if (!effect) {
      out.push(item);
      current = undefined;
      continue;
    }
    if (current && sameEffect(current.effect, effect)) {
      current.item.layers[0].items.push(item);
      continue;
    }
    const composite: CompositeItem = { kind: 'masked-symbol', drawingGroup: true, opacity: 1, masks: [], layers: [{ id: 'drawing-group', visible: true, items: [item] }] };
    if (effect.radius > 0) composite.blurRadius = effect.radius;
    if (effect.blendMode !== undefined) composite.blendMode = effect.blendMode;
    if (effect.tint !== undefined && effect.tint.amount !== 0) composite.tint = effect.tint;
    out.push(composite);
    current = { effect, item: composite };
  }
  return out;
}

/** Union of the shapes' outlines in stage space, widened by their strokes and the padding; null when unknown. */
export function shapeListBounds(shapes: readonly Shape[], padding: number): Bounds | null {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const shape of shapes) {
    if (shape.blendMode !== undefined || (shape.blurRadius ?? 0) > 0 || !isVectorDrawing(shape)) return null;
    const m = shapeMatrix(shape);
    const wx = 2 * shape.strokeWidth * Math.sqrt(m[0] * m[0] + m[2] * m[2]) + padding;
    const wy = 2 * shape.strokeWidth * Math.sqrt(m[1] * m[1] + m[3] * m[3]) + padding;
    for (const command of toRenderShape(shape).commands) {
      for (let k = 1; k + 1 < command.length; k += 2) {
        const x = command[k] as number;
        const y = command[k + 1] as number;
        const dx = m[0] * x + m[2] * y + m[4];
        const dy = m[1] * x + m[3] * y + m[5];
        left = Math.min(left, dx - wx);
        right = Math.max(right, dx + wx);
        top = Math.min(top, dy - wy);
        bottom = Math.max(bottom, dy + wy);
      }
    }
  }
  if (![left, top, right, bottom].every(Number.isFinite)) return null;
  return { left, top, right, bottom };
}

function union(a: Bounds | undefined, b: Bounds): Bounds {
  if (!a) return b;
  return { left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) };
}

/** Bounds of a paint list; null when a blend mode makes them unknowable or a part is unknown. */
export function paintItemBounds(items: readonly PaintItem[], padding: number): Bounds | null {
  let bounds: Bounds | undefined;
  for (const item of items) {
    if (isCompositeItem(item)) {
      if (item.blendMode !== undefined) return null;
      const inner = item.layers.filter((layer) => layer.visible).flatMap((layer) => layer.items);
      if (inner.length === 0) continue;
      const part = paintItemBounds(inner, padding + (item.blurRadius ?? 0));
      if (part === null) return null;
      bounds = union(bounds, part);
      continue;
    }
    if (item.blendMode !== undefined || item.groupBlur?.blendMode !== undefined) return null;
    const part = shapeListBounds([item], padding + (groupEffectOf(item)?.radius ?? 0));
    if (part === null) return null;
    bounds = union(bounds, part);
  }
  return bounds ?? null;
}

/** Bounds of a composite item's shapes; null when a layer holds a composite or a symbol. */
export function compositeItemBounds(item: CompositeItem): Bounds | null {
  const shapes: Shape[] = [];
  for (const layer of item.layers) {
    for (const inner of layer.items) {
      if (isCompositeItem(inner) || inner.kind === 'symbol') return null;
      shapes.push(inner);
    }
  }
  return shapeListBounds(shapes, 0);
}
