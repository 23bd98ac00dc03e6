// The library's items as the Library panel shows them: listing with search,
// type filter and sort, what is in use, the list selection, and the changes
// the panel makes to the document's symbols, assets, folders and link names.
import { cloneJson } from '../base/plainData';
import {
  deleteLibraryFolder,
  libraryFolderPaths,
  libraryItemFolder,
  moveLibraryItem,
  putLibraryFolder,
  setLibraryLink,
  uniqueLibraryLinkName,
} from '../document/library';
import { newId } from '../document/project';
import type { Layer, LibraryFolder, LibraryItemKind, Project, Shape, SymbolDefinition } from '../document/records';
import { symbolShapeLists } from '../document/symbols';

export type LibraryItemType = 'graphic' | 'movie' | 'button' | 'bitmap' | 'audio';

export interface LibraryItem {
  kind: LibraryItemKind;
  id: string;
  /** kind + ":" + id */
  key: string;
  name: string;
  type: LibraryItemType;
  /** The folder's id; empty for the root. */
  folderId: string;
  link: string;
}

export const LIBRARY_FILTERS = [
  { id: 'all', label: 'All items' },
  { id: 'symbol', label: 'All symbols' },
  { id: 'graphic', label: 'Graphics' },
  { id: 'movie', label: 'Movie clips' },
  { id: 'button', label: 'Buttons' },
  { id: 'bitmap', label: 'Bitmaps' },
  { id: 'audio', label: 'Audio' },
] as const;
export type LibraryFilter = (typeof LIBRARY_FILTERS)[number]['id'];

export const LIBRARY_SORTS = [
  { id: 'name', label: 'Name' },
  { id: 'type', label: 'Type, then name' },
  { id: 'link', label: 'Link name' },
] as const;
export type LibrarySort = (typeof LIBRARY_SORTS)[number]['id'];

export interface LibraryView {
  search: string;
  filter: LibraryFilter;
  sort: LibrarySort;
  descending: boolean;
  /** The open folder's id; empty for the root. */
  folderId: string;
}

export const ITEM_NAME_ERROR = 'Enter a library item name from 1 to 200 characters.';
export const SYMBOL_NAME_ERROR = 'Enter a symbol name from 1 to 200 characters.';
export const USED_ITEMS_ERROR = 'Used library items cannot be deleted. Remove their instances first.';
export const FOLDER_NAME_ERROR = 'Enter a library folder name from 1 to 200 characters.';

export const libraryKey = (kind: LibraryItemKind, id: string): string => `${kind}:${id}`;

export function symbolType(symbol: SymbolDefinition): LibraryItemType {
  if (symbol.buttonStates) return 'button';
  return symbol.defaultPlayback === 'movie' ? 'movie' : 'graphic';
}

export const TYPE_LABELS: Record<LibraryItemType, string> = { graphic: 'Graphic', movie: 'Movie clip', button: 'Button', bitmap: 'Bitmap', audio: 'Audio' };

/** Every symbol, bitmap and sound of the document as a library item, in document order. */
export function libraryItems(project: Project): LibraryItem[] {
  const folders = new Map((project.libraryItems ?? []).map((entry) => [libraryKey(entry.kind, entry.id), entry.folderId]));
  const links = new Map((project.libraryLinks ?? []).map((link) => [libraryKey(link.kind, link.id), link.name]));
  const item = (kind: LibraryItemKind, id: string, name: string, type: LibraryItemType): LibraryItem => {
    const key = libraryKey(kind, id);
    return { kind, id, key, name, type, folderId: folders.get(key) ?? '', link: links.get(key) ?? '' };
  };
  const items = (project.symbols ?? []).map((symbol) => item('symbol', symbol.id, symbol.name, symbolType(symbol)));
  for (const asset of project.assets) {
    if (asset.bitmap) items.push(item('bitmap', asset.id, asset.bitmap.name, 'bitmap'));
    else if (asset.audio) items.push(item('audio', asset.id, asset.audio.name, 'audio'));
  }
  return items;
}

const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });

function matchesFilter(item: LibraryItem, filter: LibraryFilter): boolean {
  if (filter === 'all') return true;
  if (filter === 'symbol') return item.kind === 'symbol';
  return item.type === filter;
}

/** The items the panel lists for a view: filtered, searched in every folder or else those of the open folder, and sorted. */
export function listLibraryItems(items: readonly LibraryItem[], view: LibraryView): LibraryItem[] {
  const search = view.search.trim().toLowerCase();
  const listed = items.filter(
    (item) => matchesFilter(item, view.filter) && (search !== '' ? `${item.name} ${item.link}`.toLowerCase().includes(search) : item.folderId === view.folderId),
  );
  const sortKey = (item: LibraryItem) => (view.sort === 'type' ? item.type : view.sort === 'link' ? item.link : '');
  listed.sort((a, b) => collator.compare(sortKey(a), sortKey(b)) || collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  if (view.descending) listed.reverse();
  return listed;
}

function eachTimelineLayer(project: Project, visit: (layers: readonly Layer[]) => void): void {
  visit(project.layers);
  for (const entry of project.scenes?.entries ?? []) if (entry.data?.layers) visit(entry.data.layers);
}

function eachShape(shapes: readonly Shape[], visit: (shape: Shape) => void): void {
  for (const shape of shapes) visit(shape);
}

/** The keys of the items something uses: symbols placed anywhere, bitmaps used as a fill, sounds of audio clips. */
export function usedLibraryKeys(project: Project): Set<string> {
  const used = new Set<string>();
  const visit = (shape: Shape) => {
    if (shape.symbolId !== undefined) used.add(libraryKey('symbol', shape.symbolId));
    if (shape.bitmap) used.add(libraryKey('bitmap', shape.bitmap.assetId));
  };
  eachTimelineLayer(project, (layers) => layers.forEach((layer) => layer.keys.forEach((key) => eachShape(key.shapes, visit))));
  for (const symbol of project.symbols ?? []) symbolShapeLists(symbol).forEach((shapes) => eachShape(shapes, visit));
  const clips = [project.audioClips ?? [], ...(project.scenes?.entries ?? []).map((entry) => entry.data?.audioClips ?? [])];
  for (const list of clips) for (const clip of list) used.add(libraryKey('audio', clip.assetId));
  return used;
}

/** A name as stored: trimmed, 1 to 200 characters; otherwise the given refusal. */
export function checkedName(name: string, refusal: string): string {
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > 200) throw new Error(refusal);
  return trimmed;
}

function findItem(project: Project, key: string): LibraryItem {
  const item = libraryItems(project).find((candidate) => candidate.key === key);
  if (!item) throw new Error('Library item no longer exists.');
  return item;
}

/** Renames one item in place. */
export function renameLibraryItem(project: Project, key: string, name: string): void {
  const trimmed = checkedName(name, ITEM_NAME_ERROR);
  const item = findItem(project, key);
  if (item.kind === 'symbol') project.symbols!.find((symbol) => symbol.id === item.id)!.name = trimmed;
  else {
    const asset = project.assets.find((candidate) => candidate.id === item.id)!;
    (item.kind === 'bitmap' ? asset.bitmap! : asset.audio!).name = trimmed;
  }
}

/** Sets or (when empty after trimming) removes one item's link name, in place. */
export function setLibraryItemLink(project: Project, key: string, link: string): void {
  const item = findItem(project, key);
  setLibraryLink(project, item.kind, item.id, link.trim());
}

/** Moves items into a folder (empty for the root), in place; answers how many changed folder. */
export function moveLibraryItems(project: Project, keys: readonly string[], folderId: string): number {
  let moved = 0;
  for (const key of keys) {
    const item = findItem(project, key);
    if (libraryItemFolder(project, item.kind, item.id) === folderId) continue;
    moveLibraryItem(project, item.kind, item.id, folderId === '' ? undefined : folderId);
    moved += 1;
  }
  return moved;
}

/** Copies the listed symbols with new ids beside the originals' folders; answers the copies' keys. */
export function duplicateLibrarySymbols(project: Project, keys: readonly string[]): string[] {
  const copies: string[] = [];
  for (const key of keys) {
    const item = findItem(project, key);
    if (item.kind !== 'symbol') continue;
    const original = project.symbols!.find((symbol) => symbol.id === item.id)!;
    const copy: SymbolDefinition = { ...cloneJson(original), id: newId(), name: `${original.name.slice(0, 195)} copy` };
    project.symbols!.push(copy);
    setLibraryLink(project, 'symbol', copy.id, uniqueLibraryLinkName(project, copy.name));
    if (item.folderId !== '') moveLibraryItem(project, 'symbol', copy.id, item.folderId);
    copies.push(libraryKey('symbol', copy.id));
  }
  return copies;
}

/** Removes the listed items with their folder entries and link names, in place; refused while any is used. */
export function deleteLibraryItems(project: Project, keys: readonly string[]): void {
  const used = usedLibraryKeys(project);
  if (keys.some((key) => used.has(key))) throw new Error(USED_ITEMS_ERROR);
  const gone = new Set(keys.map((key) => findItem(project, key).key));
  const symbols = (project.symbols ?? []).filter((symbol) => !gone.has(libraryKey('symbol', symbol.id)));
  if (symbols.length > 0) project.symbols = symbols;
  else delete project.symbols;
  project.assets = project.assets.filter((asset) => !(gone.has(libraryKey('bitmap', asset.id)) || gone.has(libraryKey('audio', asset.id))));
  const links = (project.libraryLinks ?? []).filter((link) => !gone.has(libraryKey(link.kind, link.id)));
  if (links.length > 0) project.libraryLinks = links;
  else delete project.libraryLinks;
  const locations = (project.libraryItems ?? []).filter((entry) => !gone.has(libraryKey(entry.kind, entry.id)));
  if (locations.length > 0) project.libraryItems = locations;
  else delete project.libraryItems;
}

/** Adds a folder inside another (empty for the root), in place; answers its id. */
export function addLibraryFolder(project: Project, parentId: string, name: string): string {
  const folder: LibraryFolder = { id: newId(), name: checkedName(name, FOLDER_NAME_ERROR) };
  if (parentId !== '') {
    if (!(project.libraryFolders ?? []).some((candidate) => candidate.id === parentId)) throw new Error('Missing destination library folder.');
    folder.parentId = parentId;
  }
  putLibraryFolder(project, folder);
  return folder.id;
}

/** Renames a folder and sets its parent (empty for the root), in place. */
export function editLibraryFolder(project: Project, id: string, name: string, parentId: string): void {
  const folders = project.libraryFolders ?? [];
  if (!folders.some((folder) => folder.id === id)) throw new Error('Library folder no longer exists.');
  if (parentId !== '' && !folders.some((folder) => folder.id === parentId)) throw new Error('Missing destination library folder.');
  const folder: LibraryFolder = { id, name: checkedName(name, FOLDER_NAME_ERROR) };
  if (parentId !== '') folder.parentId = parentId;
  putLibraryFolder(project, folder);
}

export { deleteLibraryFolder as removeLibraryFolder };

export type NewSymbolKind = 'graphic' | 'movie' | 'button';

/** The definition "New symbol", "New movie clip" and "New button" open the symbol workspace on: 100 × 100, no artwork yet. */
export function newSymbolDefinition(kind: NewSymbolKind, name: string, documentDuration: number): SymbolDefinition {
  const symbol: SymbolDefinition = { id: newId(), name: checkedName(name, SYMBOL_NAME_ERROR), width: 100, height: 100, shapes: [] };
  if (kind === 'movie') {
    symbol.defaultPlayback = 'movie';
    symbol.timeline = { duration: documentDuration, keys: [] };
  } else if (kind === 'button') {
    symbol.timeline = { duration: 1, keys: [] };
    symbol.buttonStates = { up: 0, over: 0, down: 0, hit: 0 };
  }
  return symbol;
}

/** Every folder with its path, for the folder choices; a cycle in the parents is refused. */
export function libraryFolderChoices(project: Project): { id: string; path: string }[] {
  return libraryFolderPaths(project).map(({ folder, path }) => ({ id: folder.id, path }));
}

/** The file name "Download bitmap PNG" saves under: unsafe characters replaced, the extension made ".png". */
export function bitmapDownloadName(name: string): string {
  const safe = name.replace(/[^A-Za-z0-9._-]/g, '_');
  return `${safe.replace(/\.[^.]*$/, '')}.png`;
}

