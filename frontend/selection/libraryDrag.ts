// A drag of library items: the drag data carries only a random token; the
// dragged keys, the document and its revision stay here, so a drop is taken
// only in the same document at the same revision with the same token.
import { newId } from '../document/project';

export const LIBRARY_DRAG_TYPE = 'application/x-tavrin-library';

export interface LibraryDrag {
  token: string;
  keys: readonly string[];
  document: string;
  revision: number;
}

let current: LibraryDrag | null = null;

/** Records a new drag and answers its token. */
export function beginLibraryDrag(keys: readonly string[], document: string, revision: number): string {
  current = { token: newId(), keys: [...keys], document, revision };
  return current.token;
}

export function endLibraryDrag(): void {
  current = null;
}

/** The recorded drag a drop's token names, when the document and revision are still those of its start. */
export function libraryDragFor(token: string, document: string, revision: number): LibraryDrag | null {
  if (!current || current.token !== token || current.document !== document || current.revision !== revision) return null;
  return current;
}

/** The drag under way, if any. */
export function activeLibraryDrag(): LibraryDrag | null {
  return current;
}
