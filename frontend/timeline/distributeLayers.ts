// "Distribute artwork to layers": a layer's objects and outer groups each get
// a layer of their own across all its keys, in an order that keeps every
// key's stacking order.
import { produceValue } from '../document/documentValues';
import { newId } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { LIVE_RANGE_REFUSED, hasLiveSpans, rememberedBaseline, type SpanBaseline } from './layerOperations';
import { requireGeneratedArtwork } from './frameExposure';
import { checkRememberedReconstruction } from '../motion/rememberedMotion';

export const DISTRIBUTE_REFUSED = 'Choose a visible unlocked layer to distribute.';

function partOf(shape: Shape): string {
  return shape.groups && shape.groups.length > 0 ? `group:${shape.groups[0]}` : `shape:${shape.id}`;
}

/** The parts of a layer in stacking order (bottom first), or the refusal that keeps it whole. */
export function distributionParts(layer: Layer): string[] {
  const partOfShape = new Map<string, string>();
  const firstSeen: string[] = [];
  const below = new Map<string, Set<string>>();
  for (const key of layer.keys) {
    const runs: string[] = [];
    for (const shape of key.shapes) {
      const part = partOf(shape);
      const known = partOfShape.get(shape.id);
      if (known !== undefined && known !== part) throw new Error('Artwork changes groups across keys. Keep it on the original layer.');
      partOfShape.set(shape.id, part);
      if (runs[runs.length - 1] === part) continue;
      if (runs.includes(part)) throw new Error('Interleaved groups cannot be distributed.');
      runs.push(part);
    }
    for (const part of runs) {
      if (!below.has(part)) {
        below.set(part, new Set());
        firstSeen.push(part);
      }
    }
    for (let index = 1; index < runs.length; index += 1) (below.get(runs[index]) as Set<string>).add(runs[index - 1]);
  }
  const placed: string[] = [];
  const done = new Set<string>();
  while (placed.length < firstSeen.length) {
    const next = firstSeen.find((part) => !done.has(part) && [...(below.get(part) as Set<string>)].every((other) => done.has(other)));
    if (next === undefined) throw new Error('Artwork changes stacking order across keys. Separate layers cannot preserve it.');
    placed.push(next);
    done.add(next);
  }
  return placed;
}

/**
 * Replaces a layer by one layer per part, bottom first; the first keeps the
 * layer's id. Answers the document and the ids of the resulting layers.
 */
export function distributeToLayers(
  project: Project,
  layerId: string,
  capacity = 1000,
  baseline: SpanBaseline = rememberedBaseline,
): { project: Project; ids: string[] } {
  const index = project.layers.findIndex((layer) => layer.id === layerId);
  const layer = project.layers[index];
  if (layer && hasLiveSpans(layer)) throw new Error(LIVE_RANGE_REFUSED);
  if (!layer || !layer.visible || layer.locked) throw new Error(DISTRIBUTE_REFUSED);
  const parts = distributionParts(layer);
  if (parts.length < 2) return { project, ids: [layerId] };
  if (parts.length > capacity - project.layers.length + 1) throw new Error('Distributing artwork would exceed the layer capacity.');
  const spans = layer.motionSpans ?? [];
  for (const span of spans) {
    if (span.end >= project.duration) throw new Error('Remembered motion extends beyond the timeline.');
    requireGeneratedArtwork(project, layer, span, 'The source recipe cannot reconstruct its generated artwork. Refresh it before distributing.');
  }

  const { keys: _keys, motionSpans: _spans, ...settings } = layer;
  const layers: Layer[] = parts.map((part, position) => {
    const keys = layer.keys.map((key) => {
      const shapes = key.shapes.filter((shape) => partOf(shape) === part);
      const copy: Layer['keys'][number] = { frame: key.frame, shapes: JSON.parse(JSON.stringify(shapes)) };
      if (key.openMotionTween && shapes.length > 0) copy.openMotionTween = JSON.parse(JSON.stringify(key.openMotionTween));
      return copy;
    });
    return {
      ...JSON.parse(JSON.stringify(settings)),
      id: position === 0 ? layerId : newId(),
      name: `${layer.name.slice(0, 68)} · ${position + 1}`.slice(0, 80),
      keys,
    } as Layer;
  });

  const owned = new Set<string>();
  const hasArtworkAt = (candidate: Layer, frame: number) => candidate.keys.some((key) => key.frame === frame && key.shapes.length > 0);
  for (const candidate of layers) {
    const received = spans
      .filter((span) => hasArtworkAt(candidate, span.start) || hasArtworkAt(candidate, span.end))
      .map((span) => {
        const copy = JSON.parse(JSON.stringify(span)) as typeof span;
        if (owned.has(span.id)) copy.id = newId();
        owned.add(span.id);
        copy.baseline = baseline(candidate, copy);
        return copy;
      });
    if (received.length > 0) candidate.motionSpans = received;
  }
  if (spans.some((span) => !owned.has(span.id))) throw new Error('No distributed artwork owns the remembered span.');

  const made = new Set(layers.map((candidate) => candidate.id));
  const holder = new Map<string, string>();
  for (const candidate of layers) for (const key of candidate.keys) for (const shape of key.shapes) holder.set(shape.id, candidate.id);
  const next = produceValue(project, (draft) => {
    draft.layers.splice(index, 1, ...layers);
    for (const binding of draft.opacityBindings ?? []) {
      if (binding.layerId !== layerId) continue;
      const owner = holder.get(binding.shapeId);
      if (owner === undefined) throw new Error('Distributed opacity target is missing.');
      binding.layerId = owner;
    }
  });
  if ((project.opacityBindings?.length ?? 0) > 0 || (project.layerMasks?.length ?? 0) > 0 || spans.length > 0) validateProject(next);
  for (const candidate of next.layers.filter((entry) => made.has(entry.id))) {
    for (const span of candidate.motionSpans ?? []) {
      const interior = candidate.keys.filter((key) => key.frame > span.start && key.frame < span.end);
      checkRememberedReconstruction(next, candidate, span, interior, 'The distributed recipe cannot reconstruct its generated artwork.');
    }
  }
  return { project: next, ids: layers.map((candidate) => candidate.id) };
}
