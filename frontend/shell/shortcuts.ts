// Keyboard shortcuts: the fixed table of assignable commands with their
// default bindings, the user's differences from them (`ShortcutMap`), the
// binding grammar, conflicts, and the shortcut file. No DOM here beyond the
// fields of a key event. The tool rows come from the tools' own table.
import { toolShortcutCommands } from '../tools/toolTable';

/** One assignable command and its default binding (null: none). */
export interface ShortcutAction {
  id: string;
  label: string;
  binding: string | null;
}

/** Command id → binding, or null for unassigned. Holds only differences from the defaults. */
export type ShortcutMap = Record<string, string | null>;

/** The assignable commands in table order; the order decides lookups and conflict messages. */
export const shortcutActions: readonly ShortcutAction[] = [
  { id: 'open', label: 'Open project', binding: 'Primary+o' },
  { id: 'save', label: 'Save', binding: 'Primary+s' },
  { id: 'saveAs', label: 'Save as', binding: 'Primary+Shift+s' },
  { id: 'undo', label: 'Undo', binding: 'Primary+z' },
  { id: 'redo', label: 'Redo', binding: 'Primary+Shift+z' },
  { id: 'all', label: 'Select all artwork', binding: 'Primary+a' },
  { id: 'duplicate', label: 'Duplicate artwork', binding: 'Primary+d' },
  { id: 'pasteInPlace', label: 'Paste in place', binding: 'Primary+Shift+v' },
  { id: 'group', label: 'Group artwork', binding: 'Primary+g' },
  { id: 'ungroup', label: 'Ungroup artwork', binding: 'Primary+Shift+g' },
  { id: 'free', label: 'Free transform', binding: 'q' },
  { id: 'frame', label: 'Insert frame', binding: 'f5' },
  { id: 'removeFrames', label: 'Delete frames', binding: 'Shift+f5' },
  { id: 'keyframe', label: 'Insert keyframe', binding: 'f6' },
  { id: 'removeKeys', label: 'Clear keyframes', binding: 'Shift+f6' },
  { id: 'blank', label: 'Insert blank keyframe', binding: 'f7' },
  { id: 'symbol', label: 'Convert to symbol', binding: 'f8' },
  { id: 'script', label: 'Open Script Editor', binding: 'f9' },
  { id: 'play', label: 'Play or stop timeline', binding: 'enter' },
  { id: 'testMovie', label: 'Test Movie', binding: 'Primary+enter' },
  ...toolShortcutCommands.map(({ id, label, binding }) => ({ id, label, binding })),
];

const actionsById = new Map(shortcutActions.map((action) => [action.id, action]));

export function shortcutAction(id: string): ShortcutAction | undefined {
  return actionsById.get(id);
}

/** Means redo as well, while the map has no entry for `redo`. */
export const extraRedoBinding = 'Primary+y';

export const reservedBindings: ReadonlySet<string> = new Set([
  'Primary+c', 'Primary+x', 'Primary+v', 'Primary+f', 'Primary+h', 'Primary+j', 'Primary+k', 'Primary+l',
  'Primary+n', 'Primary+p', 'Primary+r', 'Primary+t', 'Primary+u', 'Primary+w', 'Primary+q', 'Primary+m',
  'Primary+y', 'Primary+Shift+w', 'Primary+Shift+t', 'Primary+Shift+n', 'Primary+Shift+r', 'Primary+Shift+i',
  'Primary+Shift+j', 'Primary+Shift+c', 'f10', 'Shift+f10',
]);

export const shortcutStorageKey = 'tavrin-shortcuts-v1';
export const shortcutFileName = 'tavrin-shortcuts.json';
export const shortcutFileLimit = 65_536;

export const shortcutMessages = {
  invalidMap: 'Invalid shortcut map.',
  unknownAction: 'Unknown shortcut action.',
  unassignable: 'That key is reserved or cannot be assigned.',
  tooLarge: 'Shortcut file is too large.',
  invalidFile: 'Invalid shortcut file.',
  notSaved: 'Shortcut preferences could not be saved.',
} as const;

const namedKeys = new Set(['f5', 'f6', 'f7', 'f8', 'f9', 'f10', 'enter']);
const bindingPattern = /^(primary\+)?(shift\+)?(.+)$/iu;

function isBindingKey(key: string): boolean {
  if (namedKeys.has(key)) return true;
  const characters = [...key];
  if (characters.length !== 1) return false;
  if (/^\p{N}$/u.test(key)) return true;
  return /^\p{L}$/u.test(key) && key === key.toLowerCase();
}

/** Whether text has the binding form, ignoring the case of its parts. */
export function hasBindingForm(text: string): boolean {
  const match = bindingPattern.exec(text);
  return match !== null && isBindingKey(match[3].toLowerCase());
}

/** Binding form with the prefixes spelt exactly and the key in lower case. */
export function isCanonicalBinding(text: string): boolean {
  const match = /^(Primary\+)?(Shift\+)?(.+)$/u.exec(text);
  return match !== null && isBindingKey(match[3]);
}

/** The fields of a key event that decide its binding. */
export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
  getModifierState?(key: string): boolean;
}

/** The binding a key event stands for, or null. */
export function shortcutFromKeyEvent(event: ShortcutKeyEvent): string | null {
  if (event.isComposing || event.key === 'Process' || event.altKey) return null;
  if (event.getModifierState?.('AltGraph')) return null;
  if (event.ctrlKey && event.metaKey) return null;
  const binding = `${event.ctrlKey || event.metaKey ? 'Primary+' : ''}${event.shiftKey ? 'Shift+' : ''}${event.key.normalize('NFC').toLowerCase()}`;
  return isCanonicalBinding(binding) ? binding : null;
}

/** Whether binding may be given to the command: canonical, not reserved, "enter" only as its own default. */
export function isAssignableBinding(binding: string, commandId: string): boolean {
  if (!hasBindingForm(binding) || !isCanonicalBinding(binding) || reservedBindings.has(binding)) return false;
  return !binding.endsWith('enter') || shortcutAction(commandId)?.binding === binding;
}

/** The command's binding under map: its entry (null included) when present, else its default. */
export function effectiveBinding(map: ShortcutMap, commandId: string): string | null {
  if (Object.hasOwn(map, commandId)) return map[commandId];
  return shortcutAction(commandId)?.binding ?? null;
}

/** The command a binding runs under map, or null. */
export function shortcutActionForBinding(binding: string | null, map: ShortcutMap): string | null {
  if (binding === null) return null;
  if (binding === extraRedoBinding && !Object.hasOwn(map, 'redo')) return 'redo';
  return shortcutActions.find((action) => effectiveBinding(map, action.id) === binding)?.id ?? null;
}

/** The command a key event runs under map, or null. */
export function shortcutActionForEvent(event: ShortcutKeyEvent, map: ShortcutMap): string | null {
  return shortcutActionForBinding(shortcutFromKeyEvent(event), map);
}

/** Whether the platform name is an Apple one. */
export function isApplePlatform(platform: string): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

/** "Primary+Shift+z" → "Ctrl Shift Z" (Apple: "⌘⇧Z"); null → "". */
export function formatShortcut(binding: string | null, apple: boolean): string {
  if (binding === null) return '';
  const parts = binding.split('+').map((part) => {
    if (part === 'Primary') return apple ? '⌘' : 'Ctrl';
    if (part === 'Shift') return apple ? '⇧' : 'Shift';
    if (part === 'enter') return 'Enter';
    return part.toUpperCase();
  });
  return parts.join(apple ? '' : ' ');
}

/** The shortcut text a menu shows for a command; redo without an entry shows both of its keys. */
export function commandShortcutText(map: ShortcutMap, commandId: string, apple: boolean): string {
  const text = formatShortcut(effectiveBinding(map, commandId), apple);
  if (commandId === 'redo' && !Object.hasOwn(map, 'redo')) return `${text} / ${formatShortcut(extraRedoBinding, apple)}`;
  return text;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** A valid `ShortcutMap` made from value, or the message of the first fault. */
export function normalizeShortcutMap(value: unknown): ShortcutMap {
  if (!isPlainObject(value)) throw new Error(shortcutMessages.invalidMap);
  const reduced: ShortcutMap = {};
  for (const [id, binding] of Object.entries(value)) {
    const action = shortcutAction(id);
    if (!action) throw new Error(shortcutMessages.unknownAction);
    if (binding !== null && (typeof binding !== 'string' || !isAssignableBinding(binding, id))) {
      throw new Error(shortcutMessages.unassignable);
    }
    if (binding !== action.binding) reduced[id] = binding;
  }
  const taken = new Map<string, ShortcutAction>();
  for (const action of shortcutActions) {
    const binding = effectiveBinding(reduced, action.id);
    if (binding === null) continue;
    const earlier = taken.get(binding);
    if (earlier) throw new Error(`${action.label} conflicts with ${earlier.label}.`);
    taken.set(binding, action);
  }
  return reduced;
}

/** map with one command's binding replaced, normalised. */
export function setShortcutBinding(map: ShortcutMap, commandId: string, binding: string | null): ShortcutMap {
  return normalizeShortcutMap({ ...map, [commandId]: binding });
}

export function serializeShortcutFile(map: ShortcutMap): string {
  return JSON.stringify({ version: 1, bindings: map }, null, 2);
}

/** The map a shortcut file holds, normalised. */
export function parseShortcutFile(text: string): ShortcutMap {
  if (text.length > shortcutFileLimit) throw new Error(shortcutMessages.tooLarge);
  const file: unknown = JSON.parse(text);
  if (!isPlainObject(file) || file.version !== 1 || !Object.hasOwn(file, 'bindings')) {
    throw new Error(shortcutMessages.invalidFile);
  }
  return normalizeShortcutMap(file.bindings);
}

/** The stored map; anything unreadable gives all defaults. */
export function loadShortcutMap(storage: Pick<Storage, 'getItem'> | undefined = globalThis.localStorage): ShortcutMap {
  try {
    const text = storage?.getItem(shortcutStorageKey);
    return text == null ? {} : parseShortcutFile(text);
  } catch {
    return {};
  }
}

/** Writes map; a refusing storage raises "Shortcut preferences could not be saved.". */
export function storeShortcutMap(map: ShortcutMap, storage: Pick<Storage, 'setItem'> = globalThis.localStorage): void {
  try {
    storage.setItem(shortcutStorageKey, serializeShortcutFile(map));
  } catch {
    throw new Error(shortcutMessages.notSaved);
  }
}
