// Small timeline documents for the tests: layers named by id, bottom first,
// with optional folders, masks and keys of rectangles.
import { rectangle } from '../document/fixtures/fixtures';
import { freezeDocument } from '../document/documentValues';
import type { Layer, LayerFolder, LayerKey, LayerMask, Project, Shape } from '../document/records';

export interface TestLayer {
  id: string;
  folderId?: string;
  locked?: boolean;
  visible?: boolean;
  /** Key frames, each with the ids of its rectangles (default: one empty key at 0). */
  keys?: Record<number, (string | Shape)[]>;
}

export function keysOf(frames: Record<number, (string | Shape)[]>): LayerKey[] {
  return Object.entries(frames)
    .map(([frame, shapes]) => ({
      frame: Number(frame),
      shapes: shapes.map((shape) => (typeof shape === 'string' ? rectangle(shape) : shape)),
    }))
    .sort((a, b) => a.frame - b.frame);
}

export function timelineProject(
  layers: TestLayer[],
  options: { folders?: LayerFolder[]; masks?: LayerMask[]; duration?: number } = {},
): Project {
  const project: Project = {
    schemaVersion: 59,
    id: 'doc',
    name: 'Timeline',
    width: 100,
    height: 100,
    fps: 24,
    background: '#ffffff',
    duration: options.duration ?? 48,
    layers: layers.map((entry): Layer => {
      const layer: Layer = {
        id: entry.id,
        name: entry.id,
        visible: entry.visible ?? true,
        locked: entry.locked ?? false,
        keys: keysOf(entry.keys ?? { 0: [] }),
      };
      if (entry.folderId !== undefined) layer.folderId = entry.folderId;
      return layer;
    }),
    assets: [],
  };
  if (options.folders) project.folders = options.folders;
  if (options.masks) project.layerMasks = options.masks;
  return freezeDocument(project);
}

export const ids = (project: Project): string[] => project.layers.map((layer) => layer.id);

/** The rectangle ids of each key of a layer, by frame. */
export function keyShapes(project: Project, layerId: string): Record<number, string[]> {
  const layer = project.layers.find((candidate) => candidate.id === layerId) as Layer;
  return Object.fromEntries(layer.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.id)]));
}
