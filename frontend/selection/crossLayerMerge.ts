// Merge layers in cross-layer edits: artwork a cross-layer paste or
// duplicate adds to a merge layer, and paint a move or transform carries on
// one, is resolved into that layer's paint by the geometry worker, one layer
// at a time, before the edit is recorded. While
// the worker runs the editor is held and the edit can be cancelled.
import type { EditorStore } from '../document/editorStore';
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { requestPlanarNormalize } from '../geometry/geometryRequests';

export const PREPARING_CLIPBOARD_EDIT = 'Preparing cross-layer clipboard edit…';
export const RESOLVING_PAINT = 'Resolving selected paint across layers…';
export const CROSS_LAYER_EDIT_CANCELLED = 'Cross-layer edit cancelled.';

/** Resolves a merge layer's key into paint; the default asks the geometry worker. */
export type MergeRebuild = (shapes: Shape[], signal: AbortSignal) => Promise<Shape[]>;

export const workerRebuild: MergeRebuild = async (shapes, signal) => (await requestPlanarNormalize(shapes, [], true, signal)).artwork;

/** The merge layers whose key at the frame holds artwork the edit added. */
export function mergeLayersToRebuild(before: Project, after: Project, frame: number): string[] {
  return after.layers
    .filter((layer) => layer.drawingMode === 'merge')
    .filter((layer) => {
      const earlier = before.layers.find((candidate) => candidate.id === layer.id);
      if (!earlier) return false;
      const had = new Set(keyAtFrame(earlier, frame).shapes.map((shape) => shape.id));
      return keyAtFrame(layer, frame).shapes.some((shape) => !had.has(shape.id));
    })
    .map((layer) => layer.id);
}

/** Rebuilds each listed merge layer's key at the frame in turn; answers the rebuilt copy of the candidate. */
export async function rebuildMergeLayers(candidate: Project, frame: number, layerIds: readonly string[], signal: AbortSignal, rebuild: MergeRebuild = workerRebuild): Promise<Project> {
  const copy = structuredClone(candidate) as Project;
  for (const layerId of layerIds) {
    const key = keyAtFrame(copy.layers.find((layer) => layer.id === layerId)!, frame);
    key.shapes = await rebuild(key.shapes, signal);
    if (signal.aborted) break;
  }
  return copy;
}

declare module '../document/editorStore' {
  interface EditorWork {
    crossLayerRebuild?: AbortController;
  }
}

/** Registers the running rebuild of a document tab; answers its controller. */
export function beginCrossLayerRebuild(store: EditorStore): AbortController {
  const work = store.editor.work;
  work.crossLayerRebuild?.abort();
  const controller = new AbortController();
  work.crossLayerRebuild = controller;
  return controller;
}

export function endCrossLayerRebuild(store: EditorStore, controller: AbortController): void {
  if (store.editor.work.crossLayerRebuild === controller) delete store.editor.work.crossLayerRebuild;
}

/** "Cancel cross-layer edit": aborts the running rebuild; answers whether there was one. */
export function cancelCrossLayerEdit(store: EditorStore): boolean {
  const controller = store.editor.work.crossLayerRebuild;
  if (!controller) return false;
  controller.abort();
  delete store.editor.work.crossLayerRebuild;
  return true;
}
