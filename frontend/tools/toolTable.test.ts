import { describe, expect, it } from 'vitest';
import { editorCommand } from '../shell/commands';
import { effectiveBinding, shortcutActionForEvent, shortcutActions } from '../shell/shortcuts';
import { DRAWING_TOOL_IDS, drawingTools, TEMPORARY_SELECTION_TOOL_IDS, toolCommandId, toolOfCommand } from './toolTable';

const key = (key: string, extra: Partial<KeyboardEvent> = {}) => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...extra });

describe('the tool table', () => {
  it('lists the nineteen tools in toolbar order with their glyphs and letters', () => {
    expect(drawingTools.map((tool) => [tool.id, tool.label, tool.icon, tool.key])).toEqual([
      ['select', 'Selection', '↖', 'V'],
      ['subselect', 'Subselection', '⇱', 'A'],
      ['lasso', 'Lasso', '◌', 'L'],
      ['pen', 'Pen', '✒', 'P'],
      ['text', 'Text', 'T', 'T'],
      ['line', 'Line', '╱', 'N'],
      ['rectangle', 'Rectangle', '□', 'R'],
      ['rounded', 'Rounded rectangle', '▢', ''],
      ['ellipse', 'Oval', '○', 'O'],
      ['star', 'Polystar', '☆', ''],
      ['path', 'Pencil', '✎', 'Y'],
      ['brush', 'Brush', '▰', 'B'],
      ['bucket', 'Paint bucket', '◩', 'K'],
      ['ink', 'Ink bottle', '▤', 'S'],
      ['eyedropper', 'Eyedropper', '⌁', 'I'],
      ['eraser', 'Eraser', '▱', 'E'],
      ['hand', 'Hand', '✥', 'H'],
      ['zoom', 'Zoom', '⌕', 'Z'],
      ['gradient', 'Gradient transform', '◈', 'F'],
    ]);
    expect([...DRAWING_TOOL_IDS].sort()).toEqual(['brush', 'bucket', 'ellipse', 'eraser', 'ink', 'line', 'path', 'pen', 'rectangle', 'rounded', 'star']);
    expect([...TEMPORARY_SELECTION_TOOL_IDS].sort()).toEqual(['brush', 'bucket', 'ink', 'path', 'pen']);
  });

  it('yields one shortcut row and one command per tool, bound to its letter in lower case', () => {
    for (const tool of drawingTools) {
      const row = shortcutActions.find((action) => action.id === `tool:${tool.id}`);
      expect(row, tool.id).toEqual({ id: `tool:${tool.id}`, label: `${tool.label} tool`, binding: tool.key === '' ? null : tool.key.toLowerCase() });
      expect(editorCommand(toolCommandId(tool.id)).shortcut).toBe(toolCommandId(tool.id));
      expect(toolOfCommand(toolCommandId(tool.id))).toBe(tool.id);
    }
    expect(toolOfCommand('tool:nothing')).toBeUndefined();
    expect(toolOfCommand('save')).toBeUndefined();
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
