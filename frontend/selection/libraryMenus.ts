// The Library panel's menus: the context menu of the listed items and the
// "+ New" menu. Each context-menu action runs only while the document,
// revision and listed items are those the menu opened on.
import { libraryItems, listLibraryItems, bitmapDownloadName, USED_ITEMS_ERROR, type LibraryItem } from './libraryModel';
import { placeAudio } from './libraryEdits';
import { selectAllListed } from './librarySelection';
import type { LibraryMenuItem, LibraryPanelHost, LibraryPanelModel } from './libraryPanelState';

export const BITMAP_NO_PIXELS = 'This bitmap has no pixels in the document.';
const NEW_SYMBOL_IN_PLACE = 'Save and return to the scene before making a new symbol.';

function downloadBitmap(name: string, dataUrl: string): void {
  const link = document.createElement('a');
  link.href = dataUrl;
  link.download = bitmapDownloadName(name);
  link.click();
}

/** Opens the items' context menu at the point; `picked` is the item a right-click selected, which this render does not show as selected yet. */
export function openLibraryMenu(panel: LibraryPanelModel, point: { x: number; y: number }, returnFocus: HTMLElement | null, picked?: LibraryItem): void {
  const { host, store, project, revision, view, listedKeys, selection, used, blocked } = panel;
  const menuItems = picked ? [picked] : panel.selectedItems;
  // Each action runs only if the document, revision and listed keys are those the menu opened on,
  // and in place also the frame, layer and selection.
  const placeOf = () => (host.inPlace ? JSON.stringify([store.state.frame.value, store.state.activeLayerId.value, store.state.selection.value]) : '');
  const opened = { document: project.id, revision, listed: listedKeys.join('\n'), place: placeOf() };
  const guard = (run: () => void) => () => {
    const now = store.state;
    if (now.document.value.id !== opened.document || now.revision.value !== opened.revision || placeOf() !== opened.place) return;
    if (listLibraryItems(libraryItems(now.document.value), view).map((item) => item.key).join('\n') !== opened.listed) return;
    run();
  };
  const keys = menuItems.map((item) => item.key);
  const one = menuItems.length === 1 ? menuItems[0] : undefined;
  const entries: LibraryMenuItem[] = [];
  const add = (label: string, run: () => void, held: string | null = null) => entries.push({ label, disabled: held !== null || blocked, title: held ?? undefined, run: guard(run) });
  const dataUrl = one?.kind === 'bitmap' ? project.assets.find((asset) => asset.id === one.id)?.bitmap?.dataUrl : undefined;
  if (one?.kind === 'symbol' && !host.inPlace) {
    add('Edit', () => host.editSymbol(one.id, false));
    add('Edit timeline', () => host.editSymbol(one.id, true));
  }
  if (one?.kind === 'symbol') add('Place symbol', () => host.placeSymbol(one.id), host.placeSymbolHeld);
  if (one?.kind === 'bitmap') {
    add('Place bitmap on stage', () => host.placeBitmap(one.id, true), dataUrl === undefined ? BITMAP_NO_PIXELS : null);
    add('Apply bitmap fill', () => host.placeBitmap(one.id, false), dataUrl === undefined ? BITMAP_NO_PIXELS : store.state.selection.value.length === 0 ? 'Select the artwork to fill on the stage first.' : null);
  }
  // While a symbol is edited in place the list offers only the placing actions.
  if (host.inPlace) {
    if (entries.length > 0) host.openContextMenu(point, entries, returnFocus);
    return;
  }
  if (one?.kind === 'bitmap') add('Download bitmap PNG', () => dataUrl && downloadBitmap(one.name, dataUrl), dataUrl === undefined ? BITMAP_NO_PIXELS : null);
  if (one?.kind === 'audio') add('Place audio on timeline', () => placeAudio(store, one.id));
  if (one) {
    add('Rename', () => panel.startRename(one));
    add('Properties…', () => panel.editItem(one));
  }
  if (menuItems.length > 0) {
    if (menuItems.every((item) => item.kind === 'symbol')) add('Duplicate', () => panel.duplicate(keys));
    add('Move to folder…', () => panel.openMove(keys));
    add('Delete', () => panel.deleteSelection(keys), menuItems.some((item) => used.has(item.key)) ? USED_ITEMS_ERROR : null);
  }
  add('Select all', () => panel.select(selectAllListed(listedKeys, selection)));
  add('Select unused items', () => {
    const unused = listedKeys.filter((key) => !used.has(key));
    panel.select({ selected: unused, anchor: unused[0], focus: unused[0] });
  });
  host.openContextMenu(point, entries, returnFocus);
}

/** The "+ New" menu: new symbols filed in the open folder, and converting the selection. */
export function newSymbolMenu(host: LibraryPanelHost, blocked: boolean, name: string, folderId: string): LibraryMenuItem[] {
  const item = (label: string, run: () => void, held: string | null = null): LibraryMenuItem => ({ label, disabled: held !== null || blocked, title: held ?? undefined, run });
  const inPlace = host.inPlace ? NEW_SYMBOL_IN_PLACE : null;
  return [
    item('New symbol', () => host.newSymbol('graphic', name, folderId), inPlace),
    item('New movie clip', () => host.newSymbol('movie', name, folderId), inPlace),
    item('New button', () => host.newSymbol('button', name, folderId), inPlace),
    item('Convert selection to symbol', () => host.convertSelection(), host.convertHeld),
  ];
}
