// Layer folders: they group timeline rows and never change the paint order.
// Each operation answers a new document that passed the validation gate, or
// throws the sentence the user reads; the document given is never changed.
import { produceValue } from '../document/documentValues';
import { newId } from '../document/project';
import type { Layer, LayerFolder, LayerKey, Project } from '../document/records';
import { validateProject } from '../document/validateProject';

export const FOLDER_MISSING = 'Folder missing.';
export const LAYER_MISSING = 'Layer missing.';
export const UNLOCK_FOLDER_LAYERS = 'Unlock all folder layers before changing their stack order.';
export const NEW_FOLDER_NAME = 'New folder';

/** Runs a mutation on a draft and answers the validated result (the same document when nothing changed). */
export function validatedChange(project: Project, mutation: (draft: Project) => void): Project {
  const next = produceValue(project, mutation);
  if (next !== project) validateProject(next);
  return next;
}

function folderById(project: Project, id: string): LayerFolder {
  const folder = (project.folders ?? []).find((candidate) => candidate.id === id);
  if (!folder) throw new Error(FOLDER_MISSING);
  return folder;
}

/** The folder's ancestors from the root down to it (at most 8). */
export function folderPath(folders: readonly LayerFolder[], id: string): LayerFolder[] {
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const path: LayerFolder[] = [];
  let folder = byId.get(id);
  while (folder && path.length < 8 && !path.includes(folder)) {
    path.unshift(folder);
    folder = folder.parentId === undefined ? undefined : byId.get(folder.parentId);
  }
  return path;
}

/** The folder path's display text: the names joined with " / ". */
export function folderPathText(folders: readonly LayerFolder[], id: string): string {
  return folderPath(folders, id)
    .map((folder) => folder.name)
    .join(' / ');
}

/** Whether the layer lies in the folder, directly or in one of its sub-folders. */
export function layerInFolder(folders: readonly LayerFolder[], layer: Layer, folderId: string): boolean {
  return layer.folderId !== undefined && folderPath(folders, layer.folderId).some((folder) => folder.id === folderId);
}

/** The layers of a folder, nested folders included, in stacking order (bottom first). */
export function folderLayers(project: Project, folderId: string): Layer[] {
  const folders = project.folders ?? [];
  return project.layers.filter((layer) => layerInFolder(folders, layer, folderId));
}

function setFolderField(target: { folderId?: string } | { parentId?: string }, key: 'folderId' | 'parentId', id: string | undefined): void {
  const record = target as Record<string, unknown>;
  if (id === undefined) delete record[key];
  else record[key] = id;
}

/** "Folder create": appends a folder; answers the document and the new folder's id. */
export function createFolder(project: Project, name: string, parentId?: string): { project: Project; id: string } {
  const id = newId();
  const next = validatedChange(project, (draft) => {
    const folder: LayerFolder = { id, name };
    if (parentId !== undefined) folder.parentId = parentId;
    draft.folders = [...(draft.folders ?? []), folder];
  });
  return { project: next, id };
}

/** "Folder update": renames and re-parents a folder. */
export function updateFolder(project: Project, id: string, name: string, parentId?: string): Project {
  folderById(project, id);
  return validatedChange(project, (draft) => {
    const folder = folderById(draft, id);
    folder.name = name;
    setFolderField(folder, 'parentId', parentId);
  });
}

/** "Folder remove": the folder's layers and child folders move to its parent. */
export function removeFolder(project: Project, id: string): Project {
  const parentId = folderById(project, id).parentId;
  return validatedChange(project, (draft) => {
    const folders = draft.folders ?? [];
    for (const folder of folders) if (folder.parentId === id) setFolderField(folder, 'parentId', parentId);
    for (const layer of draft.layers) if (layer.folderId === id) setFolderField(layer, 'folderId', parentId);
    const rest = folders.filter((folder) => folder.id !== id);
    if (rest.length > 0) draft.folders = rest;
    else delete draft.folders;
  });
}

/** Sets (or with no folder clears) a layer's folder. */
export function moveLayerToFolder(project: Project, layerId: string, folderId?: string): Project {
  if (!project.layers.some((layer) => layer.id === layerId)) throw new Error(LAYER_MISSING);
  if (folderId !== undefined) folderById(project, folderId);
  return validatedChange(project, (draft) => {
    const layer = draft.layers.find((candidate) => candidate.id === layerId) as Layer;
    if (layer.folderId !== folderId) setFolderField(layer, 'folderId', folderId);
  });
}

export type FolderLayerAction = 'show' | 'hide' | 'lock' | 'unlock';

/** Shows, hides, locks or unlocks every layer of the folder. */
export function setFolderLayers(project: Project, id: string, action: FolderLayerAction): Project {
  folderById(project, id);
  const ids = new Set(folderLayers(project, id).map((layer) => layer.id));
  return validatedChange(project, (draft) => {
    for (const layer of draft.layers) {
      if (!ids.has(layer.id)) continue;
      if (action === 'show' || action === 'hide') {
        if (layer.visible !== (action === 'show')) layer.visible = action === 'show';
      } else if (layer.locked !== (action === 'lock')) layer.locked = action === 'lock';
    }
  });
}

/** Swaps the folder with the previous (-1) or next (+1) folder of the same parent; nothing at either end. */
export function moveFolderAmongSiblings(project: Project, id: string, direction: -1 | 1): Project {
  const folder = folderById(project, id);
  const folders = project.folders ?? [];
  const siblings = folders.map((candidate, index) => ({ candidate, index })).filter(({ candidate }) => candidate.parentId === folder.parentId);
  const at = siblings.findIndex(({ candidate }) => candidate.id === id);
  const other = siblings[at + direction];
  if (!other) return project;
  const here = siblings[at].index;
  return validatedChange(project, (draft) => {
    const list = draft.folders as LayerFolder[];
    [list[here], list[other.index]] = [list[other.index], list[here]];
  });
}

/** Moves all the folder's layers, keeping their order, to the top or the bottom of the stacking order. */
export function stackFolderLayers(project: Project, id: string, edge: 'top' | 'bottom'): Project {
  folderById(project, id);
  const members = folderLayers(project, id);
  if (members.some((layer) => layer.locked)) throw new Error(UNLOCK_FOLDER_LAYERS);
  const ids = new Set(members.map((layer) => layer.id));
  return validatedChange(project, (draft) => {
    const moving = draft.layers.filter((layer) => ids.has(layer.id));
    const rest = draft.layers.filter((layer) => !ids.has(layer.id));
    const order = edge === 'top' ? [...rest, ...moving] : [...moving, ...rest];
    if (order.some((layer, index) => layer !== draft.layers[index])) draft.layers = order;
  });
}

// ------------------------------------------------------------ timeline rows

export interface TimelineRow {
  /** "folder:" + the folder id for a folder row, else the layer id. */
  id: string;
  /** The folder of a folder row. */
  folderRowId?: string;
  /** The layer of a layer row. */
  layerId?: string;
  name: string;
  visible: boolean;
  locked: boolean;
  keys: readonly LayerKey[];
  /** Nesting level: 0 for rows at the root. */
  depth: number;
}

/**
 * The timeline's rows, top to bottom: at each level the level's folders in
 * `folders` order, each followed by its own rows unless it is collapsed, then
 * the level's layers top first.
 */
export function timelineRows(project: Project, collapsed: ReadonlySet<string> = new Set()): TimelineRow[] {
  const folders = project.folders ?? [];
  const known = new Set(folders.map((folder) => folder.id));
  const childFolders = new Map<string | undefined, LayerFolder[]>();
  for (const folder of folders) {
    const parent = folder.parentId !== undefined && known.has(folder.parentId) ? folder.parentId : undefined;
    childFolders.set(parent, [...(childFolders.get(parent) ?? []), folder]);
  }
  const layersOf = new Map<string | undefined, Layer[]>();
  for (let index = project.layers.length - 1; index >= 0; index -= 1) {
    const layer = project.layers[index];
    const folder = layer.folderId !== undefined && known.has(layer.folderId) ? layer.folderId : undefined;
    const siblings = layersOf.get(folder);
    if (siblings) siblings.push(layer);
    else layersOf.set(folder, [layer]);
  }
  const rows: TimelineRow[] = [];
  const visit = (parent: string | undefined, depth: number) => {
    for (const folder of childFolders.get(parent) ?? []) {
      rows.push({ id: `folder:${folder.id}`, folderRowId: folder.id, name: folder.name, visible: true, locked: false, keys: [], depth });
      if (!collapsed.has(folder.id) && depth < 8) visit(folder.id, depth + 1);
    }
    for (const layer of layersOf.get(parent) ?? []) {
      rows.push({ id: layer.id, layerId: layer.id, name: layer.name, visible: layer.visible, locked: layer.locked, keys: layer.keys, depth });
    }
  };
  visit(undefined, 0);
  return rows;
}
