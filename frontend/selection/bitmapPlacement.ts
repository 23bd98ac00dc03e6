// A library bitmap on the stage: "Place bitmap on stage" puts a rectangle
// of the bitmap's size at the stage centre, and "Apply bitmap fill" gives
// every selected shape that can take a fill the bitmap as its fill.
import { batch } from '@preact/signals';
import { applyEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setActiveLayer, setSelection } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Shape } from '../document/records';
import { appendPlacedArtwork, placedBitmapShape } from './artworkPlacement';

export const BREAK_APART_FIRST = 'Break apart the symbol before changing its paint.';

/** What the shell tells bitmap placement. */
export interface BitmapPlacementEnvironment {
  /** An operation runs or a gesture is in progress. */
  busy: boolean;
  /** A symbol is being edited: a merge layer then gets a new object layer "Bitmaps". */
  symbolEditing: boolean;
  selectTool(): void;
}

/** The bitmap asset's data and the current layer allow placing or filling. */
export function bitmapPlaceable(store: EditorStore, assetId: string, environment: BitmapPlacementEnvironment): boolean {
  const state = store.state;
  const project = state.document.value;
  const layer = project.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const bitmap = project.assets.find((asset) => asset.id === assetId)?.bitmap;
  return !!bitmap?.dataUrl && !!layer && layer.visible && !layer.locked && !environment.busy && !state.gesture.value && state.busy.value === '';
}

/** A shape that can show a fill: closed, or a rectangle, ellipse, polygon, Brush stroke or text. */
export function takesFill(shape: Shape): boolean {
  return shape.closed === true || ['rectangle', 'ellipse', 'polygon', 'brush', 'text'].includes(shape.kind);
}

/** "Place bitmap on stage" ("Place bitmap"), or "Apply bitmap fill". Answers whether the document changed. */
export function placeBitmap(store: EditorStore, assetId: string, place: boolean, environment: BitmapPlacementEnvironment): boolean {
  if (!bitmapPlaceable(store, assetId, environment)) return false;
  const state = store.state;
  const project = state.document.value;
  const bitmap = project.assets.find((asset) => asset.id === assetId)!.bitmap!;
  const target = { layerId: state.activeLayerId.value, frame: state.frame.value, scope: state.groupScope.value };
  if (place) {
    const shape = placedBitmapShape(assetId, bitmap.width, bitmap.height, { x: project.width / 2, y: project.height / 2 });
    let layerId = target.layerId;
    const before = applyEdit(store, 'Place bitmap', (document) => {
      layerId = appendPlacedArtwork(document, target, [shape], environment.symbolEditing ? 'Bitmaps' : undefined);
    });
    if (before === undefined) return false;
    batch(() => {
      if (layerId !== state.activeLayerId.value) setActiveLayer(store, layerId);
      setSelection(store, [shape.id]);
    });
    environment.selectTool();
    return true;
  }
  const selected = new Set(state.selection.value);
  const layer = project.layers.find((candidate) => candidate.id === target.layerId)!;
  const shapes = keyAtFrame(layer, target.frame).shapes.filter((shape) => selected.has(shape.id));
  if (shapes.some((shape) => shape.kind === 'symbol')) throw new Error(BREAK_APART_FIRST);
  const filled = new Set(shapes.filter(takesFill).map((shape) => shape.id));
  if (filled.size === 0) return false;
  return (
    applyEdit(store, 'Apply bitmap fill', (document) => {
      const key = keyAtFrame(document.layers.find((candidate) => candidate.id === target.layerId)!, target.frame);
      for (const shape of key.shapes) {
        if (!filled.has(shape.id)) continue;
        shape.bitmap = { assetId, x: 0, y: 0, width: Math.max(1, shape.width), height: Math.max(1, shape.height) };
        delete shape.gradient;
        shape.fillEnabled = true;
      }
    }) !== undefined
  );
}
