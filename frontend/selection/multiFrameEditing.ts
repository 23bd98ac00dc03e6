// Editing artwork across a range of frames on several layers, as plain
// functions over a project: the keys in play (the unit keys), tokens naming a
// shape of one key, picking and area selection with outer groups, and moving,
// transforming and deleting the selected artwork in every unit key. Every
// edit answers a validated copy of the project.
import { cloneJson } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { LayerKey, Matrix, Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { stageBounds, stageCorners } from '../geometry/shapeBounds';
import type { Box } from '../geometry/geometryTypes';
import { vertexAt } from '../geometry/nodeEditing';
import { hasEditableVertices, vertexSource } from '../geometry/vertexSource';
import { dragAnchors } from './nodeEdits';
import { combineSelection, quadInsidePolygon, type SelectionMode } from './selectionModel';
import { movedCopies, transformedCopies } from './selectionTransform';

export const INVALID_RANGE = 'Invalid multi-frame range.';
export const UNIQUE_LAYERS = 'Choose unique multi-frame layers.';
export const LAYERS_USABLE = 'Multi-frame layers must be visible, unlocked and present.';
export const TOO_MUCH = 'Choose at most 128 exposures and 10,000 shapes for multi-frame editing.';
export const STALE = 'Multi-frame selection is stale.';
export const AREA_POINTS = 'Multi-frame selection requires at most 1,024 finite points.';
export const FINITE_MOVE = 'Enter finite movement values.';
export const FINITE_TRANSFORM = 'Choose a finite, nonsingular multi-frame transform.';

const MAX_KEYS = 128;
const MAX_SHAPES = 10_000;

export interface MultiFrameUnit {
  layerId: string;
  keys: LayerKey[];
}

/** A list of tokens, or null for all artwork of the units. */
export type MultiFrameSelection = string[] | null;

/** The JSON text of [layer id, frame, shape id]. */
export function multiFrameToken(layerId: string, frame: number, shapeId: string): string {
  return JSON.stringify([layerId, frame, shapeId]);
}

/** Per layer, in layer order, its keys from the key held at start up to end. */
export function multiFrameUnits(project: Project, layerIds: readonly string[], start: number, end: number): MultiFrameUnit[] {
  if (!Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start < 0 || start > end || end >= project.duration) throw new Error(INVALID_RANGE);
  if (layerIds.length === 0 || new Set(layerIds).size !== layerIds.length) throw new Error(UNIQUE_LAYERS);
  const wanted = new Set(layerIds);
  const layers = project.layers.filter((layer) => wanted.has(layer.id));
  if (layers.length !== layerIds.length || layers.some((layer) => !layer.visible || layer.locked)) throw new Error(LAYERS_USABLE);
  let keys = 0;
  let shapes = 0;
  const units = layers.map((layer) => {
    const first = keyAtFrame(layer, start).frame;
    const held = layer.keys.filter((key) => key.frame >= first && key.frame <= end);
    keys += held.length;
    shapes += held.reduce((sum, key) => sum + key.shapes.length, 0);
    return { layerId: layer.id, keys: held };
  });
  if (keys > MAX_KEYS || shapes > MAX_SHAPES) throw new Error(TOO_MUCH);
  return units;
}

function parseToken(token: string): [string, number, string] | undefined {
  try {
    const value: unknown = JSON.parse(token);
    if (Array.isArray(value) && value.length === 3 && typeof value[0] === 'string' && Number.isSafeInteger(value[1]) && typeof value[2] === 'string') return value as [string, number, string];
  } catch {
    // Not a token.
  }
  return undefined;
}

const outer = (shape: Shape) => shape.groups?.[0] ?? shape.id;

/** The tokens of every shape of a key whose outer group holds one of the given shapes. */
function withOuterGroups(layerId: string, key: LayerKey, ids: ReadonlySet<string>): string[] {
  const groups = new Set(key.shapes.filter((shape) => ids.has(shape.id)).map(outer));
  return key.shapes.filter((shape) => groups.has(outer(shape))).map((shape) => multiFrameToken(layerId, key.frame, shape.id));
}

/** The selected shape ids per unit key (outer groups included); a stale token fails. */
function selectedByKey(units: readonly MultiFrameUnit[], selection: MultiFrameSelection): Map<LayerKey, Set<string>> {
  const answer = new Map<LayerKey, Set<string>>();
  for (const unit of units) {
    for (const key of unit.keys) answer.set(key, new Set(selection === null ? key.shapes.map((shape) => shape.id) : []));
  }
  if (selection === null) return answer;
  for (const token of selection) {
    const parsed = parseToken(token);
    const unit = parsed && units.find((candidate) => candidate.layerId === parsed[0]);
    const key = unit?.keys.find((candidate) => candidate.frame === parsed![1]);
    if (!key || !key.shapes.some((shape) => shape.id === parsed![2])) throw new Error(STALE);
    answer.get(key)!.add(parsed![2]);
  }
  for (const [key, ids] of answer) {
    const groups = new Set(key.shapes.filter((shape) => ids.has(shape.id)).map(outer));
    for (const shape of key.shapes) if (groups.has(outer(shape))) ids.add(shape.id);
  }
  return answer;
}

/**
 * The topmost unit artwork the hit test accepts (top layer first, later key
 * first, topmost shape first) with its outer group, as tokens; with `cycle`
 * the candidate after the one equal to the current selection.
 */
export function pickMultiFrameArtwork(units: readonly MultiFrameUnit[], hitTest: (shape: Shape) => boolean, selection: MultiFrameSelection, cycle: boolean): string[] | undefined {
  const candidates: string[][] = [];
  for (const unit of [...units].reverse()) {
    for (const key of [...unit.keys].reverse()) {
      const seen = new Set<string>();
      for (let i = key.shapes.length - 1; i >= 0; i -= 1) {
        const shape = key.shapes[i];
        if (seen.has(outer(shape)) || !hitTest(shape)) continue;
        seen.add(outer(shape));
        candidates.push(withOuterGroups(unit.layerId, key, new Set([shape.id])));
      }
    }
  }
  if (candidates.length === 0) return undefined;
  if (!cycle || selection === null) return candidates[0];
  const same = (list: string[]) => list.length === selection.length && list.every((token) => selection.includes(token));
  const at = candidates.findIndex(same);
  return candidates[(at + 1) % candidates.length];
}

/** Selects the artwork inside the polygon (with outer groups), combined with the selection by mode. */
export function selectMultiFrameArea(
  project: Project,
  layerIds: readonly string[],
  start: number,
  end: number,
  points: readonly Point[],
  selection: MultiFrameSelection,
  mode: SelectionMode,
): string[] {
  if (points.length > 1024 || !points.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) throw new Error(AREA_POINTS);
  const units = multiFrameUnits(project, layerIds, start, end);
  const hits: string[] = [];
  for (const unit of units) {
    for (const key of unit.keys) {
      const inside = new Set(key.shapes.filter((shape) => points.length >= 3 && quadInsidePolygon(stageCorners(shape), points)).map((shape) => shape.id));
      hits.push(...withOuterGroups(unit.layerId, key, inside));
    }
  }
  const current = selection ?? units.flatMap((unit) => unit.keys.flatMap((key) => key.shapes.map((shape) => multiFrameToken(unit.layerId, key.frame, shape.id))));
  return combineSelection(current, [...new Set(hits)], mode);
}

function editUnits(project: Project, layerIds: readonly string[], start: number, end: number, selection: MultiFrameSelection, edit: (key: LayerKey, ids: Set<string>) => void): Project {
  const copy = cloneJson(project) as Project;
  const units = multiFrameUnits(copy, layerIds, start, end);
  for (const [key, ids] of selectedByKey(units, selection)) if (ids.size > 0) edit(key, ids);
  return validateProject(copy) as Project;
}

function replaceSelected(key: LayerKey, ids: Set<string>, place: (shapes: Shape[]) => Shape[]): void {
  const placed = new Map(place(key.shapes.filter((shape) => ids.has(shape.id))).map((shape) => [shape.id, shape]));
  key.shapes = key.shapes.map((shape) => placed.get(shape.id) ?? shape);
}

/** Moves the selected shapes of every unit key by the offsets. */
export function moveMultiFrameArtwork(project: Project, layerIds: readonly string[], start: number, end: number, dx: number, dy: number, selection: MultiFrameSelection): Project {
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) throw new Error(FINITE_MOVE);
  return editUnits(project, layerIds, start, end, selection, (key, ids) => replaceSelected(key, ids, (shapes) => movedCopies(shapes, dx, dy)));
}

/** Removes the selected shapes of every unit key. */
export function deleteMultiFrameArtwork(project: Project, layerIds: readonly string[], start: number, end: number, selection: MultiFrameSelection): Project {
  return editUnits(project, layerIds, start, end, selection, (key, ids) => void (key.shapes = key.shapes.filter((shape) => !ids.has(shape.id))));
}

/** Applies a document matrix to the selected shapes of every unit key. */
export function transformMultiFrameArtwork(project: Project, layerIds: readonly string[], start: number, end: number, matrix: Matrix, selection: MultiFrameSelection): Project {
  if (!matrix.every(Number.isFinite) || Math.abs(matrix[0] * matrix[3] - matrix[1] * matrix[2]) < 1e-10) throw new Error(FINITE_TRANSFORM);
  return editUnits(project, layerIds, start, end, selection, (key, ids) => replaceSelected(key, ids, (shapes) => transformedCopies(shapes, matrix)));
}

export const ANCHOR_INPUTS_CHANGED = 'The multi-frame artwork or anchor inputs changed. Try again.';

/**
 * Moves anchor number `anchor` (from 1) of every selected path in every
 * unit key by the stage offsets, its handles along; paths with fewer anchors
 * are left as they are, and a number no selected path has is refused.
 */
export function moveMultiFrameAnchors(project: Project, layerIds: readonly string[], start: number, end: number, anchor: number, dx: number, dy: number, selection: MultiFrameSelection): Project {
  if (!Number.isSafeInteger(anchor) || anchor < 1 || !Number.isFinite(dx) || !Number.isFinite(dy)) throw new Error(ANCHOR_INPUTS_CHANGED);
  let moved = 0;
  const answer = editUnits(project, layerIds, start, end, selection, (key, ids) => {
    key.shapes = key.shapes.map((shape) => {
      if (!ids.has(shape.id) || !hasEditableVertices(shape)) return shape;
      const source = vertexSource(shape);
      if (!source || !vertexAt(source, anchor - 1)) return shape;
      moved += 1;
      return dragAnchors(new Map([[shape.id, source]]), new Map([[shape.id, [anchor - 1]]]), { x: dx, y: dy })[0];
    });
  });
  if (moved === 0) throw new Error(ANCHOR_INPUTS_CHANGED);
  return answer;
}

/** The stage bounds of the selected artwork of every unit key, or null when there is none. */
export function multiFrameBounds(project: Project, layerIds: readonly string[], start: number, end: number, selection: MultiFrameSelection): Box | null {
  const units = multiFrameUnits(project, layerIds, start, end);
  let box: Box | null = null;
  for (const [key, ids] of selectedByKey(units, selection)) {
    for (const shape of key.shapes) {
      if (!ids.has(shape.id)) continue;
      const bounds = stageBounds(shape);
      box = box ? { left: Math.min(box.left, bounds.left), top: Math.min(box.top, bounds.top), right: Math.max(box.right, bounds.right), bottom: Math.max(box.bottom, bounds.bottom) } : bounds;
    }
  }
  return box;
}
