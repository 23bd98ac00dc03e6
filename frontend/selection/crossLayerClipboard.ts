// Copying and pasting the picks of cross-layer selection: a copy keeps the
// picked units of every layer apart, each with the mask layer it was seen
// through, and a paste puts copies with new ids and groups back into those
// same layers of the same document. Plain functions over a project copy.
import { cloneJson } from '../base/plainData';
import { keyAtFrame } from '../document/project';
import type { Layer, Project, Shape } from '../document/records';
import { validateMergeCandidate } from '../tools/mergeCandidate';
import { pasteRefusal, PASTE_OFFSET, rebuildArtwork } from './artworkPaste';
import type { CrossLayerClipboard } from './artworkClipboardCommands';

export const CROSS_LAYER_CLIPBOARD_MESSAGES = {
  nothingPicked: 'Select artwork to copy across layers.',
  maskedBound: 'Copy masked opacity-bound artwork from its active layer.',
  copied: 'Copied cross-layer artwork. Paste keeps its original layers.',
  noClipboard: 'Copy cross-layer artwork before pasting.',
  otherDocument: 'Paste cross-layer artwork into its original document and layers.',
  layerUnusable: 'Every original clipboard layer must still be visible and unlocked.',
  maskGroups: 'Paste into the original mask groups.',
  tweenArtwork: 'Paste outside owned tween artwork using its keyframe controls.',
  objectLayers: 'Paste symbols and groups into their original object layers.',
} as const;

/** The picked shape ids of one layer's key. */
export interface LayerPicks {
  layer: Layer;
  keyFrame: number;
  ids: ReadonlySet<string>;
}

/** The mask layer a layer is seen through, if any. */
export function maskLayerOf(project: Project, layerId: string): string | undefined {
  return project.layerMasks?.find((mask) => mask.layerIds.includes(layerId))?.maskLayerId;
}

/** A layer's key at the frame lies in one of its motion spans, or holds an open motion tween. */
export function tweenOwnsKey(layer: Layer, keyFrame: number, frame: number): boolean {
  const spans = [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])];
  return spans.some((span) => (span.start <= frame && frame <= span.end) || (span.start <= keyFrame && keyFrame <= span.end)) || keyAtFrame(layer, frame).openMotionTween !== undefined;
}

/**
 * The clipboard of the picks: per layer, deep copies of the picked shapes in
 * stacking order, a masked layer with its mask layer. Masked artwork bound to
 * a timeline opacity binding is copied from its own layer only.
 */
export function copyCrossLayerArtwork(project: Project, frame: number, picks: readonly LayerPicks[]): CrossLayerClipboard {
  const tracks: CrossLayerClipboard['tracks'] = [];
  for (const { layer, ids } of picks) {
    const shapes = keyAtFrame(layer, frame).shapes.filter((shape) => ids.has(shape.id));
    if (shapes.length === 0) continue;
    const maskLayer = maskLayerOf(project, layer.id);
    if (maskLayer !== undefined && (project.opacityBindings ?? []).some((binding) => binding.layerId === layer.id && ids.has(binding.shapeId))) {
      throw new Error(CROSS_LAYER_CLIPBOARD_MESSAGES.maskedBound);
    }
    tracks.push({ layer: layer.id, ...(maskLayer !== undefined ? { maskLayer } : {}), shapes: shapes.map((shape) => cloneJson(shape) as Shape) });
  }
  if (tracks.length === 0) throw new Error(CROSS_LAYER_CLIPBOARD_MESSAGES.nothingPicked);
  return { format: 'tavrin-cross-layer-artwork-1', projectId: project.id, tracks };
}

/**
 * Adds copies of the clipboard's artwork, with new ids and groups, on top of
 * each original layer's key at the frame, moved by (16, 16) or in place.
 * Changes `project` (a copy) and answers the new shapes per layer id.
 */
export function pasteCrossLayerArtwork(
  project: Project,
  frame: number,
  clipboard: CrossLayerClipboard | null,
  inPlace: boolean,
  newId: () => string,
): Map<string, Shape[]> {
  const messages = CROSS_LAYER_CLIPBOARD_MESSAGES;
  if (!clipboard) throw new Error(messages.noClipboard);
  if (clipboard.projectId !== project.id) throw new Error(messages.otherDocument);
  const layers = clipboard.tracks.map((track) => project.layers.find((layer) => layer.id === track.layer));
  if (layers.some((layer) => layer === undefined)) throw new Error(messages.otherDocument);
  if (layers.some((layer) => !layer!.visible || layer!.locked)) throw new Error(messages.layerUnusable);
  if (clipboard.tracks.some((track, index) => maskLayerOf(project, layers[index]!.id) !== track.maskLayer)) throw new Error(messages.maskGroups);
  if (layers.some((layer) => tweenOwnsKey(layer!, keyAtFrame(layer!, frame).frame, frame))) throw new Error(messages.tweenArtwork);
  const offset = inPlace ? 0 : PASTE_OFFSET;
  const pasted = new Map<string, Shape[]>();
  clipboard.tracks.forEach((track, index) => {
    const layer = layers[index]!;
    const merge = layer.drawingMode === 'merge';
    if (merge && track.shapes.some((shape) => shape.kind === 'symbol' || shape.symbolId !== undefined || (shape.groups?.length ?? 0) > 0)) {
      throw new Error(messages.objectLayers);
    }
    const shapes = rebuildArtwork({ shapes: track.shapes, depth: 0 }, [], offset, offset, newId);
    const refusal = pasteRefusal(project, shapes, merge, []);
    if (refusal) throw new Error(refusal.message);
    const key = keyAtFrame(layer, frame);
    const next = [...key.shapes, ...shapes];
    if (merge) validateMergeCandidate(project, layer, frame, next);
    key.shapes = next;
    pasted.set(layer.id, shapes);
  });
  return pasted;
}
