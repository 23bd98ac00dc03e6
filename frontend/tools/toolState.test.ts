import { describe, expect, it } from 'vitest';
import { chooseStrokeColor, createToolState, setStrokeWidth, strokeWidthField } from './toolState';
import type { ToolId } from './toolTable';

describe('the tool state', () => {
  it('starts with the Selection tool, the drawing paints and widths of 2', () => {
    const state = createToolState();
    expect([state.tool.value, state.fill.value, state.stroke.value, state.noStroke.value, state.shapeStrokeWidth.value, state.pencilWidth.value]).toEqual([
      'select',
      '#6d5efc',
      '#292444',
      false,
      2,
      2,
    ]);
  });

  it.each<[string, ToolId, number, number, number]>([
    ['the Pencil edits its width, shared with shapes within (0, 200]', 'path', 7, 7, 7],
    ['a Pencil width beyond 200 stays the Pencil’s own', 'path', 250, 250, 2],
    ['a Pencil width of 0 stays the Pencil’s own', 'path', 0, 0, 2],
    ['another tool edits the shape stroke width, copied into the Pencil within (0, 200]', 'rectangle', 12, 12, 12],
    ['a shape stroke width of 0 is not copied', 'rectangle', 0, 2, 0],
  ])('%s', (_name, tool, width, pencil, shape) => {
    const state = createToolState();
    state.tool.value = tool;
    setStrokeWidth(state, width);
    expect([state.pencilWidth.value, state.shapeStrokeWidth.value]).toEqual([pencil, shape]);
    expect(strokeWidthField(state)).toBe(width);
  });

  it('turns "no stroke" off when a stroke colour is chosen', () => {
    const state = createToolState();
    state.noStroke.value = true;
    chooseStrokeColor(state, '#ff0000');
    expect([state.stroke.value, state.noStroke.value]).toEqual(['#ff0000', false]);
  });
});
