// Picking buttons in a frame drawn with layer masks: a button is seen, and so
// pressed, only where every mask above its layer covers the point. Mask layers
// themselves are not drawn, so their buttons cannot be pressed.
import type { LayerMask, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import type { ButtonEntry } from '../presentation/buttonSamplers';
import { maskAncestors } from './layerMasks';

export interface PickLayer {
  layerId: string;
  visible: boolean;
  /** The layer's expanded artwork at the frame. */
  shapes: readonly Shape[];
}

/** The topmost button whose Hit pose contains the point and that its masks let through. */
export function pickMaskedButton(
  buttons: readonly ButtonEntry[],
  layers: readonly PickLayer[],
  masks: readonly LayerMask[],
  point: { x: number; y: number },
): ButtonEntry | undefined {
  const byId = new Map(layers.map((layer) => [layer.layerId, layer]));
  const sources = new Set(masks.map((mask) => mask.maskLayerId));
  const covers = (layerId: string) => {
    const layer = byId.get(layerId);
    return layer !== undefined && layer.visible && layer.shapes.some((shape) => hitTestShape(shape, point, 0));
  };
  for (let i = buttons.length - 1; i >= 0; i -= 1) {
    const entry = buttons[i];
    if (sources.has(entry.layerId)) continue;
    if (!entry.poses.hit.some((shape) => hitTestShape(shape, point, 0))) continue;
    if (maskAncestors(masks, entry.layerId).every(covers)) return entry;
  }
  return undefined;
}
