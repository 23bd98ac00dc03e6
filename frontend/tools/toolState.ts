// The tool state of the editor window: the current tool, the paints and
// widths that new artwork takes, and the temporary hand of the Space key.
// It lives as long as the window; switching document tabs keeps it.
import { signal, type Signal } from '@preact/signals';
import { INITIAL_TOOL, type ToolId } from './toolTable';

export interface ToolState {
  tool: Signal<ToolId>;
  fill: Signal<string>;
  stroke: Signal<string>;
  /** New shapes get no stroke; choosing a stroke colour turns it off. */
  noStroke: Signal<boolean>;
  shapeStrokeWidth: Signal<number>;
  pencilWidth: Signal<number>;
  /** Space is held over the stage: the left button pans. */
  temporaryHand: Signal<boolean>;
}

export function createToolState(): ToolState {
  return {
    tool: signal(INITIAL_TOOL),
    fill: signal('#6d5efc'),
    stroke: signal('#292444'),
    noStroke: signal(false),
    shapeStrokeWidth: signal(2),
    pencilWidth: signal(2),
    temporaryHand: signal(false),
  };
}

const sharedWidth = (width: number) => Number.isFinite(width) && width > 0 && width <= 200;

/**
 * The stroke-width field: with the Pencil it edits the Pencil width (which
 * becomes the shape stroke width when in (0, 200]); otherwise the shape
 * stroke width (copied into the Pencil width when in (0, 200]).
 */
export function setStrokeWidth(state: ToolState, width: number): void {
  if (state.tool.value === 'path') {
    state.pencilWidth.value = width;
    if (sharedWidth(width)) state.shapeStrokeWidth.value = width;
  } else {
    state.shapeStrokeWidth.value = width;
    if (sharedWidth(width)) state.pencilWidth.value = width;
  }
}

/** The width the stroke-width field shows for the current tool. */
export function strokeWidthField(state: ToolState): number {
  return state.tool.value === 'path' ? state.pencilWidth.value : state.shapeStrokeWidth.value;
}

export function chooseStrokeColor(state: ToolState, color: string): void {
  state.stroke.value = color;
  state.noStroke.value = false;
}
