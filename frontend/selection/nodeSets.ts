// The Subselection's picked anchors as the editor stores them: one node
// selection whose shape is the focus owner, with the picked indices of
// further shapes beside it. These helpers read and rebuild it.
import type { NodeSelection } from '../document/editorStore';

export type NodeSets = Map<string, number[]>;
export type NodePick = NonNullable<NodeSelection['picked']>;
export type CombineMode = 'replace' | 'add' | 'subtract' | 'intersect';

/** The non-empty node sets, the focus owner's first. */
export function nodeSetsOf(selection: NodeSelection | null): NodeSets {
  const sets: NodeSets = new Map();
  if (!selection) return sets;
  if (selection.indices.length > 0) sets.set(selection.shapeId, selection.indices);
  for (const set of selection.more ?? []) if (set.indices.length > 0 && !sets.has(set.shapeId)) sets.set(set.shapeId, set.indices);
  return sets;
}

/** A node selection from node sets, focused on `focus` (which may have no picked indices). */
export function nodeSelectionOf(sets: NodeSets, focus: string | undefined, pick?: NodePick): NodeSelection | null {
  const sorted = (indices: number[]) => [...new Set(indices)].sort((a, b) => a - b);
  const owner = focus ?? sets.keys().next().value;
  if (owner === undefined) return null;
  const selection: NodeSelection = { shapeId: owner, indices: sorted(sets.get(owner) ?? []) };
  if (pick) selection.picked = { index: pick.index, part: pick.part };
  const more = [...sets].filter(([id, indices]) => id !== owner && indices.length > 0).map(([shapeId, indices]) => ({ shapeId, indices: sorted(indices) }));
  if (more.length > 0) selection.more = more;
  return selection;
}

/** The number of picked anchors over every shape. */
export function pickedAnchorCount(selection: NodeSelection | null): number {
  let count = 0;
  for (const indices of nodeSetsOf(selection).values()) count += indices.length;
  return count;
}

/** The count line of the Subselection strip. */
export const anchorCountText = (count: number): string => `${count} ${count === 1 ? 'anchor' : 'anchors'} selected`;

/** The sets with the index toggled in its shape's set; an emptied set is removed. */
export function toggledIndex(sets: NodeSets, shapeId: string, index: number): NodeSets {
  const indices = sets.get(shapeId) ?? [];
  const next = indices.includes(index) ? indices.filter((i) => i !== index) : [...indices, index];
  const toggled = new Map(sets);
  if (next.length > 0) toggled.set(shapeId, next);
  else toggled.delete(shapeId);
  return toggled;
}

/** The focus after a toggle: the toggled shape while it keeps picks, else the old focus while it keeps picks, else the toggled shape. */
export function focusAfterToggle(sets: NodeSets, focus: string | undefined, shapeId: string): string {
  return sets.has(shapeId) || focus === undefined || !sets.has(focus) ? shapeId : focus;
}

/** Shift on an anchor: toggles the index in its shape's set; an emptied set is removed. */
export function toggleNode(selection: NodeSelection | null, shapeId: string, index: number): NodeSelection | null {
  const sets = toggledIndex(nodeSetsOf(selection), shapeId, index);
  const picked = sets.get(shapeId)?.includes(index) ?? false;
  return nodeSelectionOf(sets, focusAfterToggle(sets, selection?.shapeId, shapeId), picked ? { index, part: 'anchor' } : undefined);
}

/** Combines a shape's current indices with the hits of a marquee by the mode. */
export function combineIndices(current: readonly number[], hits: readonly number[], mode: CombineMode): number[] {
  const have = new Set(current);
  const hit = new Set(hits);
  if (mode === 'replace') return [...hit];
  if (mode === 'add') return [...new Set([...current, ...hits])];
  if (mode === 'subtract') return current.filter((i) => !hit.has(i));
  return current.filter((i) => hit.has(i) && have.has(i));
}

/** The combination mode of a marquee from its modifiers. */
export function marqueeMode(shift: boolean, alt: boolean): CombineMode {
  if (shift && alt) return 'intersect';
  if (alt) return 'subtract';
  if (shift) return 'add';
  return 'replace';
}
