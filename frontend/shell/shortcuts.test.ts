import { describe, expect, it } from 'vitest';
import {
  commandShortcutText,
  formatShortcut,
  isAssignableBinding,
  loadShortcutMap,
  normalizeShortcutMap,
  parseShortcutFile,
  serializeShortcutFile,
  setShortcutBinding,
  shortcutActionForEvent,
  shortcutActions,
  shortcutFromKeyEvent,
  storeShortcutMap,
  type ShortcutKeyEvent,
} from './shortcuts';

const key = (k: string, mods: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

describe('the command table', () => {
  it('has 39 commands with unique ids and the tool commands last', () => {
    expect(shortcutActions).toHaveLength(39);
    expect(new Set(shortcutActions.map((a) => a.id)).size).toBe(39);
    expect(shortcutActions.slice(20).map((a) => a.id)).toContain('tool:ellipse');
    expect(shortcutActions.find((a) => a.id === 'tool:ellipse')).toEqual({ id: 'tool:ellipse', label: 'Oval tool', binding: 'o' });
    expect(shortcutActions.find((a) => a.id === 'tool:rounded')?.binding).toBeNull();
  });
});

describe('shortcutFromKeyEvent', () => {
  it.each([
    ['plain letter', key('V'), 'v'],
    ['Ctrl letter', key('s', { ctrlKey: true }), 'Primary+s'],
    ['Command letter', key('s', { metaKey: true }), 'Primary+s'],
    ['Ctrl+Shift letter', key('Z', { ctrlKey: true, shiftKey: true }), 'Primary+Shift+z'],
    ['function key', key('F5', { shiftKey: true }), 'Shift+f5'],
    ['Enter', key('Enter', { ctrlKey: true }), 'Primary+enter'],
    ['digit', key('7'), '7'],
    ['non-Latin letter', key('Ж'), 'ж'],
    ['Alt held', key('s', { altKey: true }), null],
    ['Ctrl and Meta', key('s', { ctrlKey: true, metaKey: true }), null],
    ['composing', key('s', { isComposing: true }), null],
    ['AltGr', key('q', { getModifierState: (m) => m === 'AltGraph' }), null],
    ['punctuation', key('['), null],
    ['Escape', key('Escape'), null],
    ['F11 is not a binding key', key('F11'), null],
  ])('%s', (_name, event, expected) => {
    expect(shortcutFromKeyEvent(event)).toBe(expected);
  });
});

describe('isAssignableBinding', () => {
  it.each([
    ['Primary+Shift+z', 'redo', true],
    ['Primary+Shift+Z', 'redo', false],
    ['primary+s', 'save', false],
    ['Shift+Primary+s', 'save', false],
    ['Primary+c', 'save', false],
    ['f10', 'frame', false],
    ['Shift+f10', 'frame', false],
    ['enter', 'play', true],
    ['enter', 'save', false],
    ['Primary+enter', 'testMovie', true],
    ['Primary+enter', 'play', false],
    ['f11', 'save', false],
    ['ab', 'save', false],
  ])('%s for %s → %s', (binding, id, expected) => {
    expect(isAssignableBinding(binding, id)).toBe(expected);
  });
});

describe('normalizeShortcutMap', () => {
  it.each([
    ['an array', [], 'Invalid shortcut map.'],
    ['null', null, 'Invalid shortcut map.'],
    ['an unknown id', { nope: 'x' }, 'Unknown shortcut action.'],
    ['a reserved binding', { save: 'Primary+v' }, 'That key is reserved or cannot be assigned.'],
    ['an upper-case key letter', { redo: 'Primary+Shift+Z' }, 'That key is reserved or cannot be assigned.'],
    ['a number value', { save: 5 }, 'That key is reserved or cannot be assigned.'],
    ['a conflict with a later command', { save: 'f5' }, 'Insert frame conflicts with Save.'],
    ['a conflict with a tool', { open: 'v' }, 'Selection tool conflicts with Open project.'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => normalizeShortcutMap(value)).toThrow(message);
  });

  it('drops entries equal to the default and keeps null', () => {
    expect(normalizeShortcutMap({ save: 'Primary+s', frame: null, open: 'Primary+Shift+o' })).toEqual({ frame: null, open: 'Primary+Shift+o' });
  });

  it('lets save take f5 once frame is cleared', () => {
    const cleared = setShortcutBinding({}, 'frame', null);
    expect(setShortcutBinding(cleared, 'save', 'f5')).toEqual({ frame: null, save: 'f5' });
  });
});

describe('shortcutActionForEvent', () => {
  const ctrl = (k: string, shiftKey = false) => key(k, { ctrlKey: true, shiftKey });
  it.each([
    ['Ctrl+Shift+Z redoes by default', ctrl('Z', true), {}, 'redo'],
    ['Ctrl+Y redoes with no redo entry', ctrl('y'), {}, 'redo'],
    ['Ctrl+Y does nothing once redo is rebound', ctrl('y'), { redo: 'Primary+Shift+x' }, null],
    ['Ctrl+Y does nothing once redo is cleared', ctrl('y'), { redo: null }, null],
    ['a cleared command is not found', key('F5'), { frame: null }, null],
    ['a rebound command is found by its new key', ctrl('O', true), { open: 'Primary+Shift+o' }, 'open'],
    ['a tool key', key('b'), {}, 'tool:brush'],
  ])('%s', (_name, event, map, expected) => {
    expect(shortcutActionForEvent(event, map)).toBe(expected);
  });
});

describe('formatShortcut', () => {
  it.each([
    ['Primary+Shift+z', false, 'Ctrl Shift Z'],
    ['Primary+Shift+z', true, '⌘⇧Z'],
    ['Primary+enter', false, 'Ctrl Enter'],
    ['f5', false, 'F5'],
    [null, false, ''],
  ])('%s (Apple %s) → %s', (binding, apple, text) => {
    expect(formatShortcut(binding, apple)).toBe(text);
  });

  it('shows both redo keys while redo has no entry', () => {
    expect(commandShortcutText({}, 'redo', false)).toBe('Ctrl Shift Z / Ctrl Y');
    expect(commandShortcutText({ redo: 'Primary+Shift+x' }, 'redo', false)).toBe('Ctrl Shift X');
  });
});

describe('shortcut files', () => {
  it('round-trips a map with two-space indentation', () => {
    const text = serializeShortcutFile({ frame: null });
    expect(text).toBe('{\n  "version": 1,\n  "bindings": {\n    "frame": null\n  }\n}');
    expect(parseShortcutFile(text)).toEqual({ frame: null });
  });

  it.each([
    ['too long', `${' '.repeat(65_537)}`, 'Shortcut file is too large.'],
    ['version 2', '{"version":2,"bindings":{}}', 'Invalid shortcut file.'],
    ['no bindings', '{"version":1}', 'Invalid shortcut file.'],
    ['an array', '[]', 'Invalid shortcut file.'],
    ['bindings not a map', '{"version":1,"bindings":[]}', 'Invalid shortcut map.'],
  ])('refuses a file %s', (_name, text, message) => {
    expect(() => parseShortcutFile(text)).toThrow(message);
  });

  it('passes on the parser message for broken JSON', () => {
    expect(() => parseShortcutFile('{')).toThrow(SyntaxError);
  });

  it('accepts a file of exactly 65,536 characters', () => {
    const body = '{"version":1,"bindings":{}}';
    expect(parseShortcutFile(body + ' '.repeat(65_536 - body.length))).toEqual({});
  });
});

describe('stored shortcuts', () => {
  const storage = (text: string | null) => ({ getItem: () => text });
  it.each([
    ['nothing stored', null, {}],
    ['corrupt text', '{{', {}],
    ['an invalid map', '{"version":1,"bindings":{"save":"Primary+c"}}', {}],
    ['a valid map', '{"version":1,"bindings":{"save":"Primary+Shift+o"}}', { save: 'Primary+Shift+o' }],
  ])('%s', (_name, text, expected) => {
    expect(loadShortcutMap(storage(text))).toEqual(expected);
  });

  it('reports a refused write', () => {
    const refusing = {
      setItem() {
        throw new Error('quota');
      },
    };
    expect(() => storeShortcutMap({}, refusing)).toThrow('Shortcut preferences could not be saved.');
  });
});
