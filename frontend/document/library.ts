// The library's organisation: code link names, folders and item placement,
// with the small operations that change them.
import { isDenseDataArray, isOwnDataField, isPlainRecord } from '../base/plainData';
import type { LibraryFolder, LibraryItemKind, LibraryItemLocation, LibraryLink, Project } from './records';

const kinds = new Set<unknown>(['symbol', 'bitmap', 'audio']);
const identifierPath = /^[A-Za-z_$][A-Za-z0-9_$]*(\.[A-Za-z_$][A-Za-z0-9_$]*)*$/;
const reserved = new Set(['constructor', 'prototype', '__proto__']);

function isId(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= 200;
}

function hasOnly(record: Record<string, unknown>, allowed: readonly string[], required: readonly string[]): boolean {
  return (
    Object.keys(record).every((key) => allowed.includes(key)) &&
    required.every((key) => Object.prototype.hasOwnProperty.call(record, key)) &&
    Object.getOwnPropertyNames(record).every((key) => isOwnDataField(record, key))
  );
}

export function isLinkName(name: unknown): name is string {
  return (
    typeof name === 'string' &&
    name.length <= 200 &&
    identifierPath.test(name) &&
    name.split('.').every((part) => !reserved.has(part))
  );
}

export function validateLibraryOrganization(project: object): void {
  for (const field of ['libraryLinks', 'libraryFolders', 'libraryItems']) {
    if (Object.prototype.hasOwnProperty.call(project, field) && !isOwnDataField(project, field)) {
      throw new Error('Library organization requires original own data fields.');
    }
  }
  const { libraryLinks: links, libraryFolders: folders, libraryItems: items } = project as Record<string, unknown>;
  if (links !== undefined) {
    if (!isDenseDataArray(links)) throw new Error('Library links require a dense original list.');
    const names = new Set<string>();
    const owners = new Set<string>();
    for (const link of links) {
      if (!isPlainRecord(link) || !hasOnly(link, ['kind', 'id', 'name'], ['kind', 'id', 'name']) || !kinds.has(link.kind) || !isId(link.id)) {
        throw new Error('Invalid library link.');
      }
      if (!isLinkName(link.name)) throw new Error('Use a code identifier for the link name, such as Hero or characters.Hero.');
      const owner = `${link.kind}\u0000${link.id}`;
      if (names.has(link.name) || owners.has(owner)) throw new Error('Library link names must be unique.');
      names.add(link.name);
      owners.add(owner);
    }
  }
  const folderIds = new Map<string, LibraryFolder>();
  if (folders !== undefined) {
    if (!isDenseDataArray(folders) || folders.length > 10_000) throw new Error('Invalid library folder list.');
    for (const folder of folders) {
      if (!isPlainRecord(folder) || !hasOnly(folder, ['id', 'name', 'parentId'], ['id', 'name'])) {
        throw new Error('Invalid library folder.');
      }
      if (typeof folder.name !== 'string' || folder.name.length > 200 || folder.name.trim() === '') {
        throw new Error('Enter a library folder name from 1 to 200 characters.');
      }
      if (
        !isId(folder.id) ||
        folderIds.has(folder.id) ||
        (folder.parentId !== undefined && (typeof folder.parentId !== 'string' || folder.parentId === '' || folder.parentId === folder.id))
      ) {
        throw new Error('Invalid library folder identity.');
      }
      folderIds.set(folder.id, folder as unknown as LibraryFolder);
    }
    const siblingNames = new Set<string>();
    for (const folder of folderIds.values()) {
      const key = `${folder.parentId ?? ''}\u0000${folder.name.trim().toLowerCase()}`;
      if (siblingNames.has(key)) throw new Error('A folder with that name already exists here.');
      siblingNames.add(key);
    }
    for (const folder of folderIds.values()) {
      const seen = new Set<string>([folder.id]);
      let parent = folder.parentId;
      while (parent !== undefined) {
        const next = folderIds.get(parent);
        if (!next) throw new Error('Missing parent library folder.');
        if (seen.has(parent)) throw new Error('Library folders cannot contain themselves.');
        seen.add(parent);
        parent = next.parentId;
      }
    }
  }
  if (items !== undefined) {
    if (!isDenseDataArray(items) || items.length > 10_000) throw new Error('Invalid library item list.');
    const placed = new Set<string>();
    for (const item of items) {
      if (!isPlainRecord(item) || !hasOnly(item, ['kind', 'id', 'folderId'], ['kind', 'id', 'folderId']) || !kinds.has(item.kind) || !isId(item.id)) {
        throw new Error('Invalid library item location.');
      }
      if (typeof item.folderId !== 'string' || !folderIds.has(item.folderId)) {
        throw new Error('Invalid or missing item library folder.');
      }
      const owner = `${item.kind}\u0000${item.id}`;
      if (placed.has(owner)) throw new Error('Duplicate library item location.');
      placed.add(owner);
    }
  }
}

export function libraryLinkName(project: Project, kind: LibraryItemKind, id: string): string {
  return project.libraryLinks?.find((link) => link.kind === kind && link.id === id)?.name ?? '';
}

/** Replaces the item's link (an empty name removes it), in place. */
export function setLibraryLink(project: Project, kind: LibraryItemKind, id: string, name: string): void {
  validateLibraryOrganization(project);
  if (!kinds.has(kind) || typeof id !== 'string' || id === '' || typeof name !== 'string') {
    throw new Error('Choose an original library item and link name.');
  }
  const links: LibraryLink[] = (project.libraryLinks ?? []).filter((link) => !(link.kind === kind && link.id === id));
  if (name !== '') links.push({ kind, id, name });
  const candidate = { ...project, libraryLinks: links };
  validateLibraryOrganization(candidate);
  if (links.length > 0) project.libraryLinks = links;
  else delete project.libraryLinks;
}

/** A free link name derived from an item name. */
export function uniqueLibraryLinkName(project: Project, itemName: string): string {
  let base = itemName.replace(/\.[^./]*$/, '').replace(/[^A-Za-z0-9_$]/g, '_');
  if (!/^[A-Za-z_$]/.test(base) || reserved.has(base)) base = `item_${base}`;
  base = base.slice(0, 180);
  if (base === '') base = 'item';
  const taken = new Set((project.libraryLinks ?? []).map((link) => link.name));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}_${n}`;
    if (!taken.has(candidate)) return candidate;
  }
}

export function libraryItemFolder(project: Project, kind: LibraryItemKind, id: string): string {
  return project.libraryItems?.find((item) => item.kind === kind && item.id === id)?.folderId ?? '';
}

/** Adds or replaces a folder (name trimmed), in place. */
export function putLibraryFolder(project: Project, folder: LibraryFolder): void {
  const entry: LibraryFolder = { id: folder.id, name: folder.name.trim() };
  if (folder.parentId !== undefined) entry.parentId = folder.parentId;
  const folders = [...(project.libraryFolders ?? [])];
  const index = folders.findIndex((candidate) => candidate.id === folder.id);
  if (index >= 0) folders[index] = entry;
  else folders.push(entry);
  validateLibraryOrganization({ ...project, libraryFolders: folders });
  project.libraryFolders = folders;
}

function itemExists(project: Project, kind: LibraryItemKind, id: string): boolean {
  if (kind === 'symbol') return (project.symbols ?? []).some((symbol) => symbol.id === id);
  return project.assets.some((asset) => asset.id === id && (kind === 'bitmap' ? asset.bitmap : asset.audio) !== undefined);
}

/** Moves an item into a folder, or back to the root when the folder is absent. In place. */
export function moveLibraryItem(project: Project, kind: LibraryItemKind, id: string, folderId?: string): void {
  if (folderId !== undefined && !(project.libraryFolders ?? []).some((folder) => folder.id === folderId)) {
    throw new Error('Missing destination library folder.');
  }
  if (!itemExists(project, kind, id)) throw new Error('Library item no longer exists.');
  const items: LibraryItemLocation[] = (project.libraryItems ?? []).filter((item) => !(item.kind === kind && item.id === id));
  if (folderId !== undefined) items.push({ kind, id, folderId });
  validateLibraryOrganization({ ...project, libraryItems: items });
  if (items.length > 0) project.libraryItems = items;
  else delete project.libraryItems;
}

/** Removes a folder; its child folders and items move to its parent (or the root). In place. */
export function deleteLibraryFolder(project: Project, id: string): void {
  const target = (project.libraryFolders ?? []).find((folder) => folder.id === id);
  if (!target) throw new Error('Library folder no longer exists.');
  const parentId = target.parentId;
  const folders = (project.libraryFolders ?? [])
    .filter((folder) => folder.id !== id)
    .map((folder) => {
      if (folder.parentId !== id) return folder;
      const moved: LibraryFolder = { id: folder.id, name: folder.name };
      if (parentId !== undefined) moved.parentId = parentId;
      return moved;
    });
  const items = (project.libraryItems ?? []).flatMap((item) => {
    if (item.folderId !== id) return [item];
    return parentId === undefined ? [] : [{ ...item, folderId: parentId }];
  });
  const candidate: Project = { ...project, libraryFolders: folders, libraryItems: items };
  validateLibraryOrganization(candidate);
  if (folders.length > 0) project.libraryFolders = folders;
  else delete project.libraryFolders;
  if (items.length > 0) project.libraryItems = items;
  else delete project.libraryItems;
}

/** Every folder with its path (names from the root joined by " / "), sorted by path. */
export function libraryFolderPaths(project: Project): { folder: LibraryFolder; path: string }[] {
  const folders = project.libraryFolders ?? [];
  const byId = new Map(folders.map((folder) => [folder.id, folder]));
  const result = folders.map((folder) => {
    const names: string[] = [];
    const seen = new Set<string>();
    let current: LibraryFolder | undefined = folder;
    while (current) {
      if (seen.has(current.id)) throw new Error('Library folder cycle.');
      seen.add(current.id);
      names.unshift(current.name);
      current = current.parentId === undefined ? undefined : byId.get(current.parentId);
    }
    return { folder, path: names.join(' / ') };
  });
  const collator = new Intl.Collator();
  return result.sort((a, b) => collator.compare(a.path, b.path));
}
