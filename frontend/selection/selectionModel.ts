// The selection of the current layer as plain functions: which shapes a group
// scope reaches, the units a selection widens to, how a new pick combines with
// the selection, the shapes a marquee or lasso encloses, hit testing from the
// top of the layer stack down, and grouping and ungrouping at the scope's
// depth. No signals here: the store-level commands build on these.
import { insidePolygon, hitTestShape } from '../geometry/hitTesting';
import { controlPoints, stageCorners } from '../geometry/shapeBounds';
import { applyInverseMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import type { Box } from '../geometry/geometryTypes';
import { keyAtFrame } from '../document/project';
import { expandSymbolArtwork, type MaskedSymbolItem, type RenderItem } from '../motion/symbolPlayback';
import type { Layer, Point, Project, Shape } from '../document/records';

export type SelectionMode = 'replace' | 'add' | 'subtract' | 'intersect';

/** The deepest group nesting a shape may have. */
export const MAX_GROUP_DEPTH = 32;

/** The shape's `groups` begins with the scope. */
export function inGroupScope(shape: Shape, scope: readonly string[]): boolean {
  if (scope.length === 0) return true;
  const groups = shape.groups ?? [];
  if (groups.length < scope.length) return false;
  for (let i = 0; i < scope.length; i += 1) if (groups[i] !== scope[i]) return false;
  return true;
}

/** In scope and a loose member at the scope's level (exactly as many groups as the scope). */
export function editableInScope(shape: Shape, scope: readonly string[]): boolean {
  return (shape.groups?.length ?? 0) === scope.length && inGroupScope(shape, scope);
}

/** The unit of a shape at a depth: its group id there, or its own id when it has fewer groups. */
export function unitOf(shape: Shape, depth: number): string {
  return shape.groups?.[depth] ?? shape.id;
}

/**
 * Widens ids to every in-scope shape of each unit at the scope's depth,
 * answered in stacking order. Ids of shapes outside the scope are dropped.
 */
export function expandToUnits(shapes: readonly Shape[], ids: Iterable<string>, scope: readonly string[]): string[] {
  const wanted = new Set(ids);
  if (wanted.size === 0) return [];
  const depth = scope.length;
  const units = new Set<string>();
  for (const shape of shapes) if (wanted.has(shape.id) && inGroupScope(shape, scope)) units.add(unitOf(shape, depth));
  if (units.size === 0) return [];
  const answer: string[] = [];
  for (const shape of shapes) if (inGroupScope(shape, scope) && units.has(unitOf(shape, depth))) answer.push(shape.id);
  return answer;
}

/** The selection after a pick by mode. */
export function combineSelection(current: readonly string[], hits: readonly string[], mode: SelectionMode): string[] {
  switch (mode) {
    case 'replace':
      return [...new Set(hits)];
    case 'add':
      return [...new Set([...current, ...hits])];
    case 'subtract': {
      const removed = new Set(hits);
      return current.filter((id) => !removed.has(id));
    }
    case 'intersect': {
      const kept = new Set(hits);
      return current.filter((id) => kept.has(id));
    }
  }
}

/** The lasso and polygon mode of modifiers: Shift+Alt intersect, Alt subtract, Shift add, else the fallback. */
export function selectionModeOf(modifiers: { shiftKey: boolean; altKey: boolean }, fallback: SelectionMode = 'replace'): SelectionMode {
  if (modifiers.shiftKey && modifiers.altKey) return 'intersect';
  if (modifiers.altKey) return 'subtract';
  if (modifiers.shiftKey) return 'add';
  return fallback;
}

/** Shift toggles the unit of a hit; without Shift a hit outside the selection replaces it by its unit. */
export function clickSelection(shapes: readonly Shape[], current: readonly string[], hit: Shape, shift: boolean, scope: readonly string[]): string[] {
  const unit = expandToUnits(shapes, [hit.id], scope);
  // A selection holds whole units: a part of one left by an earlier edit counts as the whole unit.
  const whole = expandToUnits(shapes, current, scope);
  if (!shift) return whole.includes(hit.id) ? whole : unit;
  if (whole.includes(hit.id)) {
    const removed = new Set(unit);
    return whole.filter((id) => !removed.has(id));
  }
  return [...new Set([...whole, ...unit])];
}

function finiteCorners(shape: Shape): Point[] | undefined {
  const corners = stageCorners(shape);
  return corners.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)) ? corners : undefined;
}

/** A box from two corners in either order. */
export function boxOf(a: Point, b: Point): Box {
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), right: Math.max(a.x, b.x), bottom: Math.max(a.y, b.y) };
}

/** The in-scope shapes whose four transformed box corners lie inside the box, widened to units. */
export function shapesInsideBox(shapes: readonly Shape[], box: Box, scope: readonly string[]): string[] {
  const hits: string[] = [];
  for (const shape of shapes) {
    if (!inGroupScope(shape, scope)) continue;
    const corners = finiteCorners(shape);
    if (corners?.every((p) => p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom)) hits.push(shape.id);
  }
  return expandToUnits(shapes, hits, scope);
}

function segmentsCross(a: Point, b: Point, c: Point, d: Point): boolean {
  const cross = (o: Point, p: Point, q: Point) => (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

/** The quadrilateral lies wholly inside the polygon: its corners are inside and no polygon edge cuts its edges. */
export function quadInsidePolygon(corners: readonly Point[], polygon: readonly Point[]): boolean {
  if (!corners.every((p) => insidePolygon(polygon, p))) return false;
  for (let i = 0; i < corners.length; i += 1) {
    const a = corners[i];
    const b = corners[(i + 1) % corners.length];
    for (let j = 0, k = polygon.length - 1; j < polygon.length; k = j, j += 1) if (segmentsCross(a, b, polygon[k], polygon[j])) return false;
  }
  return true;
}

/** The in-scope shapes whose whole transformed boxes lie inside the polygon (not widened). Fewer than three points enclose nothing. */
export function shapesInsidePolygon(shapes: readonly Shape[], polygon: readonly Point[], scope: readonly string[]): string[] {
  if (polygon.length < 3) return [];
  const hits: string[] = [];
  for (const shape of shapes) {
    if (!inGroupScope(shape, scope)) continue;
    const corners = finiteCorners(shape);
    if (corners && quadInsidePolygon(corners, polygon)) hits.push(shape.id);
  }
  return hits;
}

/** The lasso or polygon release on an object layer: enclosed shapes combined by mode, then widened to units. */
export function lassoSelection(shapes: readonly Shape[], current: readonly string[], polygon: readonly Point[], mode: SelectionMode, scope: readonly string[]): string[] {
  if (polygon.length < 3) return mode === 'replace' ? [] : [...current];
  const hits = expandToUnits(shapes, shapesInsidePolygon(shapes, polygon, scope), scope);
  return expandToUnits(shapes, combineSelection(current, hits, mode), scope);
}

// ------------------------------------------------------------- hit testing

export interface HitContext {
  activeLayerId: string;
  frame: number;
  scope: readonly string[];
}

export interface ArtworkHit {
  layer: Layer;
  shape: Shape;
}

/**
 * A cheap rejection before the exact hit test: the point, in the shape's own
 * coordinates, lies outside the box of its authoring box and control points
 * grown by the tolerance and half the stroke. Curves stay inside the hull of
 * their control points, so nothing the exact test would hit is rejected.
 */
export function outsideHitReach(shape: Shape, point: Point, tolerance: number): boolean {
  if (shape.kind === 'brush') return false;
  const local = applyInverseMatrix(shapeMatrix(shape), point);
  if (!Number.isFinite(local.x) || !Number.isFinite(local.y)) return false;
  let left = Math.min(0, shape.width);
  let right = Math.max(0, shape.width);
  let top = Math.min(0, shape.height);
  let bottom = Math.max(0, shape.height);
  for (const p of controlPoints(shape)) {
    if (p.x < left) left = p.x;
    if (p.x > right) right = p.x;
    if (p.y < top) top = p.y;
    if (p.y > bottom) bottom = p.y;
  }
  const reach = tolerance + Math.max(0, shape.strokeWidth) / 2 + 1e-9 * Math.max(1, Math.abs(left), Math.abs(right), Math.abs(top), Math.abs(bottom));
  return local.x < left - reach || local.x > right + reach || local.y < top - reach || local.y > bottom + reach;
}

/** The layer's frame lies strictly inside one of its live motion spans. */
export function insideLiveSpan(layer: Layer, frame: number): boolean {
  return (layer.liveMotionSpans ?? []).some((span) => span.start < frame && frame < span.end);
}

function visibleThroughMask(project: Project, layer: Layer, frame: number, point: Point): boolean {
  const mask = project.layerMasks?.find((candidate) => candidate.layerIds.includes(layer.id));
  if (!mask) return true;
  const maskLayer = project.layers.find((candidate) => candidate.id === mask.maskLayerId);
  if (!maskLayer) return true;
  return keyAtFrame(maskLayer, frame).shapes.some((shape) => hitTestShape(shape, point, 0));
}

/**
 * A symbol instance whose timeline has layer masks shows its artwork only
 * through them: the point must hit artwork of a content layer that is
 * unmasked, or masked by a layer whose artwork covers the point. Mask layers
 * themselves are not seen. Other shapes are seen where they are hit.
 */
export function visibleInMaskedSymbol(project: Pick<Project, 'symbols'>, shape: Shape, age: number, point: Point, tolerance: number): boolean {
  if (shape.kind !== 'symbol') return true;
  const definition = project.symbols?.find((candidate) => candidate.id === shape.symbolId);
  const masks = definition?.timeline?.layerMasks ?? [];
  if (masks.length === 0) return true;
  const items: RenderItem[] = [];
  try {
    expandSymbolArtwork(project, [shape], age, undefined, undefined, undefined, items);
  } catch {
    // Artwork that cannot be expanded is not drawn through masks either; its box stands.
    return true;
  }
  const group = items.find((item): item is MaskedSymbolItem => 'kind' in item && item.kind === 'masked-symbol');
  if (!group) return true;
  const shapesOf = (layerId: string) => group.layers.find((layer) => layer.layerId === layerId)?.shapes ?? [];
  const maskLayers = new Set(group.masks.map((mask) => mask.maskLayerId));
  return group.layers.some((layer) => {
    if (maskLayers.has(layer.layerId) || !layer.shapes.some((content) => hitTestShape(content, point, tolerance))) return false;
    const mask = group.masks.find((candidate) => candidate.layerIds.includes(layer.layerId));
    return !mask || shapesOf(mask.maskLayerId).some((cover) => hitTestShape(cover, point, 0));
  });
}

/**
 * The topmost shape under the point: layers from the top of the stack down,
 * skipping layers inside a live motion span at the frame, every layer but the
 * current one while a group is entered, hidden layers, locked layers when
 * asked and mask layers other than the current one; within a layer shapes
 * from the top down that are in scope (editable when asked) and hit within
 * the tolerance; a masked layer's hit must be visible through its mask, and
 * a hit on a masked symbol through the symbol's own masks.
 */
export function hitTestArtwork(
  project: Project,
  context: HitContext,
  point: Point,
  unlockedOnly: boolean,
  tolerance = 5,
  editableOnly = false,
): ArtworkHit | undefined {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return undefined;
  const maskLayers = new Set((project.layerMasks ?? []).map((mask) => mask.maskLayerId));
  const { activeLayerId, frame, scope } = context;
  for (let index = project.layers.length - 1; index >= 0; index -= 1) {
    const layer = project.layers[index];
    const current = layer.id === activeLayerId;
    if (!layer.visible || (unlockedOnly && layer.locked)) continue;
    if (scope.length > 0 && !current) continue;
    if (maskLayers.has(layer.id) && !current) continue;
    if (insideLiveSpan(layer, frame)) continue;
    const layerScope = current ? scope : [];
    const key = keyAtFrame(layer, frame);
    const shape = topmostShapeAt(project, key.shapes, point, tolerance, {
      age: frame - key.frame,
      accepts: (candidate) => inGroupScope(candidate, layerScope) && (!editableOnly || editableInScope(candidate, layerScope)),
    });
    // The layer's mask hides every shape of the layer at the point, or none.
    if (shape && visibleThroughMask(project, layer, frame, point)) return { layer, shape };
  }
  return undefined;
}

/**
 * The topmost of `shapes` whose paint lies within `tolerance` of the point and
 * that `accepts` lets through; a symbol instance whose timeline has masks only
 * where its artwork shows through them, `age` frames into its key.
 */
export function topmostShapeAt(
  project: Pick<Project, 'symbols'>,
  shapes: readonly Shape[],
  point: Point,
  tolerance: number,
  options: { age: number; accepts?: (shape: Shape) => boolean },
): Shape | undefined {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return undefined;
  for (let i = shapes.length - 1; i >= 0; i -= 1) {
    const shape = shapes[i];
    if (options.accepts && !options.accepts(shape)) continue;
    if (outsideHitReach(shape, point, tolerance) || !hitTestShape(shape, point, tolerance)) continue;
    if (!visibleInMaskedSymbol(project, shape, options.age, point, tolerance)) continue;
    return shape;
  }
  return undefined;
}

// ------------------------------------------------------------------ groups

/** The distinct units of the selection at a depth, in stacking order. */
export function selectedUnits(shapes: readonly Shape[], ids: Iterable<string>, scope: readonly string[]): string[] {
  const wanted = new Set(ids);
  const units: string[] = [];
  for (const shape of shapes) {
    if (!wanted.has(shape.id) || !inGroupScope(shape, scope)) continue;
    const unit = unitOf(shape, scope.length);
    if (!units.includes(unit)) units.push(unit);
  }
  return units;
}

/**
 * Groups the selected units under a new group just below the scope: every
 * member gets the group id at the scope's depth and the members move, in
 * their order, to the place of the topmost member. Answers nothing (nothing
 * happens) with fewer than two units, a scope 32 deep or a member already 32
 * groups deep.
 */
export function groupShapes(shapes: readonly Shape[], ids: Iterable<string>, scope: readonly string[], groupId: string): { shapes: Shape[]; selected: string[] } | undefined {
  const members = new Set(expandToUnits(shapes, ids, scope));
  if (selectedUnits(shapes, members, scope).length < 2 || scope.length >= MAX_GROUP_DEPTH) return undefined;
  let topmost = -1;
  for (let i = 0; i < shapes.length; i += 1) {
    if (!members.has(shapes[i].id)) continue;
    if ((shapes[i].groups?.length ?? 0) >= MAX_GROUP_DEPTH) return undefined;
    topmost = i;
  }
  const grouped: Shape[] = [];
  const rest: Shape[] = [];
  let insertAt = 0;
  shapes.forEach((shape, index) => {
    if (!members.has(shape.id)) {
      rest.push(shape);
      return;
    }
    const groups = [...(shape.groups ?? [])];
    groups.splice(scope.length, 0, groupId);
    grouped.push({ ...shape, groups });
    if (index === topmost) insertAt = rest.length;
  });
  rest.splice(insertAt, 0, ...grouped);
  return { shapes: rest, selected: grouped.map((shape) => shape.id) };
}

/**
 * Removes the group at the scope's depth from every member of the selected
 * units (and a group blur of that group). Answers nothing when no selected
 * unit is a group.
 */
export function ungroupShapes(shapes: readonly Shape[], ids: Iterable<string>, scope: readonly string[]): { shapes: Shape[]; selected: string[] } | undefined {
  const depth = scope.length;
  const members = new Set(expandToUnits(shapes, ids, scope));
  const removed = new Set<string>();
  for (const shape of shapes) if (members.has(shape.id) && (shape.groups?.length ?? 0) > depth) removed.add(shape.groups![depth]);
  if (removed.size === 0) return undefined;
  const result = shapes.map((shape) => {
    if (!members.has(shape.id)) return shape;
    const group = shape.groups?.[depth];
    if (group === undefined || !removed.has(group)) return shape;
    const next: Shape = { ...shape };
    const groups = shape.groups!.filter((_id, index) => index !== depth);
    if (groups.length > 0) next.groups = groups;
    else delete next.groups;
    if (next.groupBlur && removed.has(next.groupBlur.group)) delete next.groupBlur;
    return next;
  });
  return { shapes: result, selected: [...members] };
}

/** The group a selection of one grouped unit can enter: its group at the scope's depth, or nothing. */
export function enterableGroup(shapes: readonly Shape[], ids: readonly string[], scope: readonly string[]): string | undefined {
  if (ids.length === 0) return undefined;
  const units = selectedUnits(shapes, ids, scope);
  if (units.length !== 1) return undefined;
  const member = shapes.find((shape) => ids.includes(shape.id) && inGroupScope(shape, scope));
  const group = member?.groups?.[scope.length];
  return group !== undefined && group === units[0] ? group : undefined;
}
