// The Library panel's list selection: selected keys with an anchor for ranges
// and a focus for the keyboard, always within the listed keys.

export interface LibrarySelection {
  selected: readonly string[];
  anchor?: string;
  focus?: string;
}

export const NO_LIBRARY_SELECTION: LibrarySelection = { selected: [] };

export interface PickModifiers {
  /** Ctrl or Cmd held. */
  toggle?: boolean;
  /** Shift held. */
  range?: boolean;
}

function ordered(listed: readonly string[], keys: Iterable<string>): string[] {
  const set = new Set(keys);
  return listed.filter((key) => set.has(key));
}

function rangeOf(listed: readonly string[], from: string | undefined, to: string): string[] {
  const end = listed.indexOf(to);
  const start = from !== undefined && listed.includes(from) ? listed.indexOf(from) : end;
  return listed.slice(Math.min(start, end), Math.max(start, end) + 1);
}

/** Keeps only listed keys, in list order; an anchor or focus that left the list is dropped. */
export function keepListed(selection: LibrarySelection, listed: readonly string[]): LibrarySelection {
  const next: LibrarySelection = { selected: ordered(listed, selection.selected) };
  if (selection.anchor !== undefined && listed.includes(selection.anchor)) next.anchor = selection.anchor;
  if (selection.focus !== undefined && listed.includes(selection.focus)) next.focus = selection.focus;
  return next;
}

/** A click (or Space) on an item: one item; Ctrl/Cmd toggles it; Shift selects from the anchor, added to the selection with Ctrl/Cmd. */
export function pickLibraryItem(selection: LibrarySelection, listed: readonly string[], key: string, modifiers: PickModifiers = {}): LibrarySelection {
  if (!listed.includes(key)) return selection;
  if (modifiers.range) {
    const range = rangeOf(listed, selection.anchor, key);
    const selected = modifiers.toggle ? ordered(listed, [...selection.selected, ...range]) : range;
    return { selected, anchor: selection.anchor !== undefined && listed.includes(selection.anchor) ? selection.anchor : key, focus: key };
  }
  if (modifiers.toggle) {
    const has = selection.selected.includes(key);
    return { selected: ordered(listed, has ? selection.selected.filter((other) => other !== key) : [...selection.selected, key]), anchor: key, focus: key };
  }
  return { selected: [key], anchor: key, focus: key };
}

export type LibraryListMove = 'up' | 'down' | 'first' | 'last';

/** Arrow Up/Down, Home, End: the focus moves; plain, it selects there; Shift extends the range from the anchor; Ctrl/Cmd moves only the focus. */
export function moveLibraryFocus(selection: LibrarySelection, listed: readonly string[], move: LibraryListMove, modifiers: PickModifiers = {}): LibrarySelection {
  if (listed.length === 0) return selection;
  const at = selection.focus !== undefined ? listed.indexOf(selection.focus) : -1;
  const index =
    move === 'first' ? 0 : move === 'last' ? listed.length - 1 : at < 0 ? (move === 'down' ? 0 : listed.length - 1) : Math.max(0, Math.min(listed.length - 1, at + (move === 'down' ? 1 : -1)));
  const key = listed[index];
  if (modifiers.range) return { selected: rangeOf(listed, selection.anchor, key), anchor: selection.anchor ?? key, focus: key };
  if (modifiers.toggle) return { ...selection, focus: key };
  return { selected: [key], anchor: key, focus: key };
}

export function selectAllListed(listed: readonly string[], selection: LibrarySelection): LibrarySelection {
  return { selected: [...listed], anchor: selection.anchor ?? listed[0], focus: selection.focus ?? listed[0] };
}
