import { describe, expect, it } from 'vitest';
import { DRAWING_TOOL_IDS, drawingTools, TEMPORARY_SELECTION_TOOL_IDS, toolCommandId, toolOfCommand, toolShortcutCommands } from './toolTable';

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
      ['zoom', 'Zoom', '⚲', 'Z'],
      ['gradient', 'Gradient transform', '◈', 'F'],
    ]);
    expect([...DRAWING_TOOL_IDS].sort()).toEqual(['brush', 'bucket', 'ellipse', 'eraser', 'ink', 'line', 'path', 'pen', 'rectangle', 'rounded', 'star']);
    expect([...TEMPORARY_SELECTION_TOOL_IDS].sort()).toEqual(['brush', 'bucket', 'ink', 'path', 'pen']);
  });

  it('yields one shortcut command per tool: "tool:" and the id, the label and " tool", the key in lower case or none', () => {
    expect(toolShortcutCommands.filter((row) => ['select', 'rounded', 'gradient'].includes(row.tool))).toEqual([
      { id: 'tool:select', label: 'Selection tool', binding: 'v', tool: 'select' },
      { id: 'tool:rounded', label: 'Rounded rectangle tool', binding: null, tool: 'rounded' },
      { id: 'tool:gradient', label: 'Gradient transform tool', binding: 'f', tool: 'gradient' },
    ]);
    for (const tool of drawingTools) expect(toolOfCommand(toolCommandId(tool.id))).toBe(tool.id);
    expect(toolOfCommand('tool:nothing')).toBeUndefined();
    expect(toolOfCommand('save')).toBeUndefined();
  });
});
