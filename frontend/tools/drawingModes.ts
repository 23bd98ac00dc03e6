// The drawing mode of a layer ("object" or "merge") and the stage toolbar's
// "Drawing mode" selector: a layer's mode changes only while it is empty.
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { showNotice } from '../document/editorView';
import type { Layer } from '../document/records';
import type { PencilOptions } from './pencilTool';
import type { ToolState } from './toolState';

export type DrawingMode = 'object' | 'merge';

export const DRAWING_MODE_REFUSED = 'Use a new empty layer to switch drawing modes. Existing artwork is preserved.';
export const PENCIL_SIMPLIFY_REFUSED = 'Choose Pencil simplify from 0 to 200 percent.';

export interface DrawingModeHost {
  store: EditorStore;
  tools: ToolState;
  pencil: PencilOptions;
  /** "Separate brush objects". */
  brushObjects: { value: boolean };
}

const layerMode = (layer: Layer | undefined): DrawingMode => (layer?.drawingMode === 'merge' ? 'merge' : 'object');

/** What the selector shows: the Pencil's own choice while the Pencil is active, else the current layer's mode. */
export function shownDrawingMode(host: DrawingModeHost): DrawingMode {
  if (host.tools.tool.value === 'path') return host.pencil.objects.value ? 'object' : 'merge';
  const state = host.store.state;
  return layerMode(state.document.value.layers.find((layer) => layer.id === state.activeLayerId.value));
}

export function changeDrawingMode(host: DrawingModeHost, mode: DrawingMode): void {
  const objects = mode === 'object';
  host.pencil.objects.value = objects;
  if (host.tools.tool.value === 'path') return;
  host.brushObjects.value = objects;
  const state = host.store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  if (!layer || layerMode(layer) === mode) return;
  if (layer.keys.some((key) => key.shapes.length > 0)) {
    showNotice(host.store, DRAWING_MODE_REFUSED);
    return;
  }
  applyEdit(host.store, 'Change drawing mode', (draft) => {
    const target = draft.layers.find((candidate) => candidate.id === layer.id);
    if (target) target.drawingMode = mode;
  });
}

/** The Pencil's Simplify % must lie in 0..200 in Simplify mode. */
export function pencilSimplifyRefusal(tool: string, mode: string, smoothing: number): string | undefined {
  if (tool !== 'path' || mode !== 'smooth') return undefined;
  return Number.isFinite(smoothing) && smoothing >= 0 && smoothing <= 200 ? undefined : PENCIL_SIMPLIFY_REFUSED;
}
