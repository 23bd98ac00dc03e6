// Opacity bindings on stage: the frame project of one frame with the opacity
// of every bound shape taken from its binding's keys.
import { applyMotionEasing } from '../document/easing';
import { keyAtFrame } from '../document/project';
import type { OpacityBinding, Project, Shape } from '../document/records';

/** The opacity of a binding at a frame inside the timeline. */
export function bindingOpacityAt(binding: OpacityBinding, frame: number, duration: number): number {
  if (!Number.isInteger(frame) || frame < 0 || frame >= duration) throw new Error('Choose an integer opacity sample frame inside the timeline.');
  const keys = binding.keys;
  if (frame <= keys[0].frame) return keys[0].opacity;
  const last = keys[keys.length - 1];
  if (frame >= last.frame) return last.opacity;
  let index = 0;
  while (keys[index + 1].frame <= frame) index += 1;
  const c = keys[index];
  const d = keys[index + 1];
  const ease = c.ease ?? 'linear';
  if (frame === c.frame || ease === 'hold' || c.opacity === d.opacity) return c.opacity;
  const e = applyMotionEasing((frame - c.frame) / (d.frame - c.frame), ease);
  const value = e <= 0.5 ? c.opacity + (d.opacity - c.opacity) * e : d.opacity + (c.opacity - d.opacity) * (1 - e);
  if (!Number.isFinite(value)) throw new Error('Opacity interpolation produced a non-finite value.');
  return Math.min(Math.max(value, Math.min(c.opacity, d.opacity)), Math.max(c.opacity, d.opacity));
}

/** Per layer id and shape id the bindings, sorted by start. */
function indexBindings(bindings: readonly OpacityBinding[]): Map<string, Map<string, OpacityBinding[]>> {
  const index = new Map<string, Map<string, OpacityBinding[]>>();
  for (const binding of bindings) {
    let shapes = index.get(binding.layerId);
    if (!shapes) index.set(binding.layerId, (shapes = new Map()));
    let list = shapes.get(binding.shapeId);
    if (!list) shapes.set(binding.shapeId, (list = []));
    list.push(binding);
  }
  for (const shapes of index.values()) for (const list of shapes.values()) list.sort((a, b) => a.start - b.start);
  return index;
}

/** The binding whose start is the last at or before the frame. */
export function bindingAt(list: readonly OpacityBinding[], frame: number): OpacityBinding | undefined {
  let found: OpacityBinding | undefined;
  for (const binding of list) {
    if (binding.start > frame) break;
    found = binding;
  }
  return found;
}

/**
 * A function from a frame to the project of that frame with the opacity
 * bindings applied. Shapes, keys and layers whose opacity does not change
 * keep their identity; without bindings the project itself is answered.
 */
export function applyStageOpacityBindings(project: Project): (frame: number) => Project {
  const bindings = project.opacityBindings ?? [];
  const index = indexBindings(bindings);
  return (frame) => {
    if (!Number.isSafeInteger(frame) || frame < 0 || frame >= project.duration) throw new Error('Invalid stage opacity frame.');
    if (bindings.length === 0) return project;
    let changed = false;
    const layers = project.layers.map((layer) => {
      const shapes = index.get(layer.id);
      if (!layer.visible || !shapes || layer.keys.length === 0) return layer;
      const key = keyAtFrame(layer, frame);
      let keyChanged = false;
      const next = key.shapes.map((shape): Shape => {
        const list = shapes.get(shape.id);
        const binding = list ? bindingAt(list, frame) : undefined;
        if (!binding || binding.end < frame) return shape;
        const opacity = bindingOpacityAt(binding, frame, project.duration);
        if (opacity === (shape.opacity ?? 1)) return shape;
        keyChanged = true;
        return { ...shape, opacity };
      });
      if (!keyChanged) return layer;
      changed = true;
      return { ...layer, keys: layer.keys.map((candidate) => (candidate === key ? { ...candidate, shapes: next } : candidate)) };
    });
    return changed ? { ...project, layers } : project;
  };
}
