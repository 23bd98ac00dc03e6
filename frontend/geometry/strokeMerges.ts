// Strokes of one style that meet end to end become one stroke when edited ink is put back
// beside them.
import type { Shape } from '../document/records';
import { boundsIndex } from './boundsIndex';
import { boxesTouch, NEAR, safeBounds } from './inkCuts';
import { resolveMergedPaint } from './polygonPaintResolution';
import { isVectorDrawing } from './shapeKinds/shapeKindTable';
import { isPlainInk } from './seamPaint';

const NARROW_FACE = 'Arrangement face is too narrow to resolve at this document origin.';

function sameInkStyle(a: Shape, b: Shape): boolean {
  const ma = [a.transform?.[0] ?? 1, a.transform?.[1] ?? 0, a.transform?.[2] ?? 0, a.transform?.[3] ?? 1];
  const mb = [b.transform?.[0] ?? 1, b.transform?.[1] ?? 0, b.transform?.[2] ?? 0, b.transform?.[3] ?? 1];
  return (
    a.stroke === b.stroke &&
    a.strokeWidth === b.strokeWidth &&
    (a.opacity ?? 1) === (b.opacity ?? 1) &&
    (a.paintBrightness ?? 0) === (b.paintBrightness ?? 0) &&
    (a.strokeCap ?? 'round') === (b.strokeCap ?? 'round') &&
    (a.strokeJoin ?? 'round') === (b.strokeJoin ?? 'round') &&
    (a.rotation ?? 0) === (b.rotation ?? 0) &&
    ma.every((value, i) => value === mb[i])
  );
}

export interface StrokeMerge {
  sources: number[];
  strokes: Shape[];
}

function blocksBetween(shape: Shape): boolean {
  return !isVectorDrawing(shape) || shape.blurRadius !== undefined || shape.groupBlur !== undefined || shape.blendMode !== undefined;
}

/**
 * Edited strokes that meet destination strokes of their style end to end become one stroke with
 * them. Answers, per joined group, the sorted indices it replaces and the new stroke.
 */
export function findStrokeMerges(artwork: readonly Shape[], editedIds: readonly string[], destinationIds: readonly string[]): StrokeMerge[] {
  const edited = new Set(editedIds);
  const destination = new Set(destinationIds);
  const candidates = artwork.map((shape, index) => ({ shape, index })).filter(({ shape }) => isPlainInk(shape) && (edited.has(shape.id) || destination.has(shape.id)));
  if (!candidates.some(({ shape }) => edited.has(shape.id)) || !candidates.some(({ shape }) => !edited.has(shape.id))) return [];
  const boxes = candidates.map(({ shape }) => safeBounds(shape));
  const usable = boxes.map((box) => box ?? { left: 1, top: 1, right: 0, bottom: 0 });
  const query = boundsIndex(usable);
  const seen = new Set<number>();
  const merges: StrokeMerge[] = [];
  candidates.forEach(({ shape }, start) => {
    if (!edited.has(shape.id) || seen.has(start) || !boxes[start]) return;
    const group = new Set([start]);
    const queue = [start];
    while (queue.length > 0) {
      const k = queue.pop()!;
      for (const j of query(usable[k], NEAR)) {
        if (group.has(j) || !boxes[j] || !sameInkStyle(candidates[j].shape, shape)) continue;
        group.add(j);
        queue.push(j);
      }
    }
    for (const k of group) seen.add(k);
    const members = [...group].map((k) => candidates[k]).sort((a, b) => a.index - b.index);
    if (members.every((member) => edited.has(member.shape.id))) return;
    // The group is re-cut as moved ink: strokes of one style that now meet become one stroke.
    const moved = new Set(members.filter((member) => edited.has(member.shape.id)).map((member) => member.shape));
    const replaced = new Set<Shape>();
    let strokes: Shape[];
    try {
      strokes = resolveMergedPaint(
        members.map((member) => member.shape),
        undefined,
        true,
        undefined,
        undefined,
        { moved, replaced },
      ).filter((shape) => shape.fillEnabled === false);
    } catch (error) {
      if (error instanceof Error && error.message === NARROW_FACE) return;
      throw error;
    }
    if (strokes.length === 0 || replaced.size < 2) return;
    const sources = members.filter((member) => replaced.has(member.shape)).map((member) => member.index);
    if (!contiguousOrClear(artwork, sources, [...strokes, ...sources.map((index) => artwork[index])])) return;
    merges.push({ sources, strokes });
  });
  return merges;
}

function contiguousOrClear(artwork: readonly Shape[], sources: number[], involved: Shape[]): boolean {
  const taken = new Set(sources);
  const boxes = involved.map(safeBounds);
  for (let k = sources[0] + 1; k < sources[sources.length - 1]; k += 1) {
    if (taken.has(k)) continue;
    const between = artwork[k];
    if (blocksBetween(between)) return false;
    const box = safeBounds(between);
    if (!box || boxes.some((other) => boxesTouch(other, box))) return false;
  }
  return true;
}
