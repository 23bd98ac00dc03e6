// Aligning, distributing and spacing selected shapes, group by group.
import type { Shape } from '../document/records';
import type { Box } from './geometryTypes';
import { stageBounds } from './shapeBounds';

export type AlignEdge = 'left' | 'center' | 'right' | 'top' | 'middle' | 'bottom';

interface ArrangedGroup {
  members: Shape[];
  box: Box;
}

function groupsAt(shapes: Shape[], depth: number): ArrangedGroup[] {
  const groups = new Map<string, ArrangedGroup>();
  for (const shape of shapes) {
    const key = shape.groups?.[depth] ?? `shape:${shape.id}`;
    const box = stageBounds(shape);
    const group = groups.get(key);
    if (!group) {
      groups.set(key, { members: [shape], box: { ...box } });
    } else {
      group.members.push(shape);
      group.box = {
        left: Math.min(group.box.left, box.left),
        top: Math.min(group.box.top, box.top),
        right: Math.max(group.box.right, box.right),
        bottom: Math.max(group.box.bottom, box.bottom),
      };
    }
  }
  return [...groups.values()];
}

function move(group: ArrangedGroup, axis: 'x' | 'y', delta: number): void {
  for (const shape of group.members) shape[axis] += delta;
}

export function alignShapes(shapes: Shape[], edge: AlignEdge, reference?: Box, depth = 0): void {
  const groups = groupsAt(shapes, depth);
  if (groups.length === 0) return;
  const box =
    reference ??
    groups.reduce(
      (all, g) => ({
        left: Math.min(all.left, g.box.left),
        top: Math.min(all.top, g.box.top),
        right: Math.max(all.right, g.box.right),
        bottom: Math.max(all.bottom, g.box.bottom),
      }),
      { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity },
    );
  const position = (b: Box): number => {
    switch (edge) {
      case 'left':
        return b.left;
      case 'center':
        return (b.left + b.right) / 2;
      case 'right':
        return b.right;
      case 'top':
        return b.top;
      case 'middle':
        return (b.top + b.bottom) / 2;
      default:
        return b.bottom;
    }
  };
  const axis = edge === 'left' || edge === 'center' || edge === 'right' ? 'x' : 'y';
  for (const group of groups) move(group, axis, position(box) - position(group.box));
}

const startOf = (b: Box, axis: 'x' | 'y') => (axis === 'x' ? b.left : b.top);
const endOf = (b: Box, axis: 'x' | 'y') => (axis === 'x' ? b.right : b.bottom);

export function distributeShapes(shapes: Shape[], axis: 'x' | 'y', depth = 0): void {
  const centre = (g: ArrangedGroup) => (startOf(g.box, axis) + endOf(g.box, axis)) / 2;
  const groups = groupsAt(shapes, depth).sort((a, b) => centre(a) - centre(b));
  if (groups.length < 3) return;
  const first = centre(groups[0]);
  const step = (centre(groups[groups.length - 1]) - first) / (groups.length - 1);
  groups.forEach((group, i) => move(group, axis, first + step * i - centre(group)));
}

export function spaceShapes(shapes: Shape[], axis: 'x' | 'y', depth = 0): void {
  const groups = groupsAt(shapes, depth).sort((a, b) => startOf(a.box, axis) - startOf(b.box, axis));
  if (groups.length < 3) return;
  const middle = groups.slice(1, -1).reduce((sum, g) => sum + endOf(g.box, axis) - startOf(g.box, axis), 0);
  const gap = (startOf(groups[groups.length - 1].box, axis) - endOf(groups[0].box, axis) - middle) / (groups.length - 1);
  let cursor = endOf(groups[0].box, axis);
  for (const group of groups.slice(1, -1)) {
    move(group, axis, cursor + gap - startOf(group.box, axis));
    cursor += gap + endOf(group.box, axis) - startOf(group.box, axis);
  }
}
