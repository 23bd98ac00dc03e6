// Paints the sampled symbol stage: white, the symbol's keys as sampled at the
// frame (or an unapplied proposal's layers), the picked artwork outlined, and
// the pose handles of the pick.
import type { Asset, Point, Shape, SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import type { SampledSceneItem } from '../motion/sampledCapture';
import { expandSymbolArtwork } from '../motion/symbolPlayback';
import { createShapeOverlayPainter } from '../stage/overlayPainter';
import { drawShape } from '../stage/renderShape';
import { SAMPLED_STAGE } from './sampledSymbol';
import type { PoseHandle } from './sampledSymbolHandles';
import { pickedShapes, sampledStageView } from './sampledSymbolView';

/** An unapplied candidate: the layers it redraws (every layer for a selection set). */
export interface SampledProposal {
  definition: SymbolDefinition;
  layerId?: string;
  /** The candidate's artwork sampled at the frame, where the edit made no key there. */
  scene?: SampledSceneItem[];
}

/** Skew diamonds with the sheared box, scale squares, and the rotation knob on its line from the pivot. */
export function drawPoseHandles(context: CanvasRenderingContext2D, handles: readonly PoseHandle[], sheared: readonly Point[]): void {
  context.save();
  context.lineWidth = 1;
  if (sheared.length > 0) {
    context.strokeStyle = '#ffd38a';
    context.beginPath();
    sheared.forEach((corner, index) => (index === 0 ? context.moveTo(corner.x, corner.y) : context.lineTo(corner.x, corner.y)));
    context.closePath();
    context.stroke();
  }
  context.strokeStyle = '#007f99';
  context.fillStyle = '#ffffff';
  for (const handle of handles) {
    const { x, y } = handle.point;
    context.beginPath();
    if (handle.kind === 'skew') {
      context.moveTo(x, y - 4);
      context.lineTo(x + 4, y);
      context.lineTo(x, y + 4);
      context.lineTo(x - 4, y);
      context.closePath();
    } else if (handle.kind === 'scale') {
      context.rect(x - 3, y - 3, 6, 6);
    } else {
      context.moveTo(handle.center.x, handle.center.y);
      context.lineTo(x, y);
      context.stroke();
      context.beginPath();
      context.arc(x, y, 6, 0, Math.PI * 2);
    }
    context.fill();
    context.stroke();
  }
  context.restore();
}

export interface SampledStageScene {
  definition: SymbolDefinition;
  library: SymbolDefinition[];
  assets: readonly Asset[];
  /** The capture's frame and its sampled keys; absent while no live capture exists. */
  capture: { frame: number; scene: readonly SampledSceneItem[] } | undefined;
  proposal: SampledProposal | null;
  /** The picked layer and shape, and whether the pick is its complete group. */
  picked: readonly [string, string] | undefined;
  groups: boolean;
}

/** The key a layer shows: the proposal's where it redraws that layer, else the sampled one. */
function shownKey(entry: SampledSceneItem, proposal: SampledProposal | null, frame: number) {
  const resampled = proposal?.scene?.find((item) => item.layerId === entry.layerId)?.key;
  if (resampled) return resampled;
  if (proposal && (proposal.layerId === undefined || proposal.layerId === entry.layerId)) {
    const key = symbolLayers(proposal.definition).find((layer) => layer.id === entry.layerId)?.keys.find((candidate) => candidate.frame === frame);
    if (key) return key;
  }
  return entry.key;
}

/** White, then the sampled artwork and the pick's outline in stage pixels; answers whether there was artwork to paint. */
export function paintSampledStage(element: HTMLCanvasElement, context: CanvasRenderingContext2D, scene: SampledStageScene): boolean {
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, element.width, element.height);
  const { capture, proposal, picked } = scene;
  if (!capture) return false;
  const s = sampledStageView(scene.definition, 1, 1).zoom;
  context.setTransform(s, 0, 0, s, SAMPLED_STAGE.origin.x, SAMPLED_STAGE.origin.y);
  const library = scene.library;
  for (const entry of capture.scene) {
    const key = shownKey(entry, proposal, capture.frame);
    const shapes: Shape[] = expandSymbolArtwork({ symbols: proposal ? library.map((symbol) => (symbol.id === proposal.definition.id ? proposal.definition : symbol)) : library }, key.shapes, capture.frame - key.frame);
    for (const shape of shapes) drawShape(context, shape, scene.assets);
  }
  if (picked) {
    const painter = createShapeOverlayPainter(context, scene.assets);
    try {
      painter.paint(pickedShapes(capture.scene, picked[0], picked[1], scene.groups), 1, '#00aacc', true);
    } finally {
      painter.dispose();
    }
  }
  context.setTransform(1, 0, 0, 1, 0, 0);
  return true;
}
