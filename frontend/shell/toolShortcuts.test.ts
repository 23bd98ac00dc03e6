import { describe, expect, it } from 'vitest';
import { drawingTools, toolCommandId } from '../tools/toolTable';
import { editorCommand } from './commands';
import { effectiveBinding, shortcutActionForEvent, shortcutActions } from './shortcuts';

const key = (key: string, extra: Partial<KeyboardEvent> = {}) => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...extra });

describe('the tool rows of the shortcut table', () => {
  it('has one row and one command per tool, bound to its letter in lower case', () => {
    for (const tool of drawingTools) {
      const row = shortcutActions.find((action) => action.id === `tool:${tool.id}`);
      expect(row, tool.id).toEqual({ id: `tool:${tool.id}`, label: `${tool.label} tool`, binding: tool.key === '' ? null : tool.key.toLowerCase() });
      expect(editorCommand(toolCommandId(tool.id)).shortcut).toBe(toolCommandId(tool.id));
    }
  });

  it.each([
    ['b', {}, 'tool:brush'],
    ['y', {}, 'tool:path'],
    ['Y', { shiftKey: true }, null],
    ['v', {}, 'tool:select'],
    ['z', {}, 'tool:zoom'],
    ['z', { ctrlKey: true }, 'undo'],
    ['b', { altKey: true }, null],
  ] as const)('maps the key %s %o to %s', (letter, modifiers, action) => {
    expect(shortcutActionForEvent(key(letter, modifiers as Partial<KeyboardEvent>), {})).toBe(action);
  });

  it('follows a user binding and leaves the unbound tools unbound', () => {
    expect(shortcutActionForEvent(key('g'), { 'tool:star': 'g' })).toBe('tool:star');
    expect(effectiveBinding({}, 'tool:rounded')).toBeNull();
    expect(effectiveBinding({ 'tool:brush': null }, 'tool:brush')).toBeNull();
  });
});
