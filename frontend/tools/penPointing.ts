// What lies under the Pen: the selected path it may edit, its continuable
// endpoints, artwork above it, and the snap of a press or hover point.
import type { EditorStore } from '../document/editorStore';
import { keyAtFrame } from '../document/project';
import type { Layer, Point, Shape } from '../document/records';
import { hitTestShape } from '../geometry/hitTesting';
import { onPenPathEnd, PEN_ANCHOR_RADIUS, penAnchorsInDocument, penObjectSnap, penSnapsTo } from './penGeometry';
import { angleStep, distance, layerOf, type PenSession, type PenToolHost } from './penSession';
import { showsLiveSampledArtwork } from './snapping';

export interface PathOnLayer {
  shape: Shape;
  layer: Layer;
}

const inMotionSpan = (layer: Layer, frame: number) =>
  [...(layer.motionSpans ?? []), ...(layer.liveMotionSpans ?? [])].some((span) => frame > span.start && frame < span.end);

/** The frame's shapes of visible layers, topmost first, each with its layer. */
function visibleShapesTopFirst(store: EditorStore): PathOnLayer[] {
  const state = store.state;
  const found: PathOnLayer[] = [];
  for (const layer of state.document.value.layers) {
    if (!layer.visible || layer.guideLayer) continue;
    for (const shape of keyAtFrame(layer, state.frame.value).shapes) found.push({ shape, layer });
  }
  // Layers are listed bottom to top and shapes bottom to top within a key.
  return found.reverse();
}

/** The topmost visible shape within 4 screen pixels of the point. */
export function shapeAt(store: EditorStore, point: Point, zoom: number): PathOnLayer | undefined {
  const tolerance = 4 / zoom;
  return visibleShapesTopFirst(store).find(({ shape }) => hitTestShape(shape, point, tolerance));
}

/** The single selected shape the Pen may edit, with its layer. */
export function selectedPath(store: EditorStore): PathOnLayer | undefined {
  const state = store.state;
  const selection = state.selection.value;
  if (selection.length !== 1) return undefined;
  const layer = layerOf(store, state.activeLayerId.value);
  if (!layer) return undefined;
  const shape = keyAtFrame(layer, state.frame.value).shapes.find((candidate) => candidate.id === selection[0]);
  return shape ? { shape, layer } : undefined;
}

/** Whether the Pen may add, remove or convert anchors of the selected path now. */
export function anchorEditable(host: PenToolHost, store: EditorStore, { layer }: PathOnLayer): boolean {
  const frame = store.state.frame.value;
  return (
    layer.visible &&
    !layer.locked &&
    layer.drawingMode !== 'merge' &&
    !showsLiveSampledArtwork(layer, frame) &&
    !host.queued() &&
    !inMotionSpan(layer, frame)
  );
}

/** Whether the point lies on the unfinished path (an anchor or a segment, within the anchor radius). */
export function onOwnPath(current: Shape, point: Point, zoom: number): boolean {
  const radius = PEN_ANCHOR_RADIUS / zoom;
  const anchors = penAnchorsInDocument(current);
  if (anchors.some((anchor) => distance(anchor, point) <= radius)) return true;
  // The next segment runs from the last anchor to the press: always on it, so every press near the path counts.
  return hitTestShape({ ...current, fillEnabled: false, strokeWidth: Math.max(current.strokeWidth, 1) }, point, radius);
}

/** The endpoint index of the selected open path under the point, if any. */
export function continuableEndpoint(store: EditorStore, point: Point, zoom: number): { shape: Shape; index: number } | undefined {
  const selected = selectedPath(store);
  if (!selected) return undefined;
  const { shape } = selected;
  const nodes = shape.nodes ?? [];
  if (shape.kind !== 'bezier' || shape.closed === true || shape.contours || nodes.length < 2) return undefined;
  const anchors = penAnchorsInDocument(shape);
  const radius = PEN_ANCHOR_RADIUS / zoom;
  if (distance(anchors[0], point) <= radius) return { shape, index: 0 };
  if (distance(anchors[anchors.length - 1], point) <= radius) return { shape, index: nodes.length - 1 };
  return undefined;
}

/** Shapes whose outlines the Pen snaps to: the group scope's on visible layers, leaving out what has no outline to meet. */
function snapCandidates(store: EditorStore): Shape[] {
  const state = store.state;
  const project = state.document.value;
  const frame = state.frame.value;
  const scope = state.groupScope.value;
  const masked = new Set((project.layerMasks ?? []).flatMap((mask) => [mask.maskLayerId, ...mask.layerIds]));
  const found: Shape[] = [];
  for (const layer of project.layers) {
    if (!layer.visible || masked.has(layer.id) || showsLiveSampledArtwork(layer, frame)) continue;
    for (const shape of keyAtFrame(layer, frame).shapes) {
      if (scope.every((group, index) => shape.groups?.[index] === group) && penSnapsTo(shape)) found.push(shape);
    }
  }
  return found;
}

/**
 * The Pen's snap of a press or hover point: a crossing of outlines (or a
 * tangent from the last anchor) when Snap to objects is on and it gives the
 * same path hit; otherwise the ordinary snap. Alt, the path's own end
 * anchors and a continuable endpoint keep the point as it is.
 */
export function penSnap(session: PenSession, store: EditorStore, point: Point, alt: boolean, shift: boolean): Point {
  const { host, path } = session;
  const layer = layerOf(store, store.state.activeLayerId.value);
  const current = path.value;
  // The ordinary snap may not move the path's own end anchors nor a continuable endpoint.
  const snapAllowed = () => (current ? !onPenPathEnd(current, point, host.zoom()) : !continuableEndpoint(store, point, host.zoom()));
  if (alt || !layer || !layer.visible || layer.locked || !snapAllowed()) return point;
  if (host.snapObjects()) {
    const settings = { zoom: host.zoom(), distance: host.snapDistance(), increment: shift ? angleStep(host) : 0, smooth: host.options.smoothOnFinish.value };
    const own = penObjectSnap(snapCandidates(store), current, point, settings);
    if (own) return own;
  }
  return host.snapPoint ? host.snapPoint(point, false) : point;
}
