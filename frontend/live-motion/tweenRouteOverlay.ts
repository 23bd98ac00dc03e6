// The route of a selected live tween on the stage: while artwork that a live
// motion span moves is selected on a frame of that span (its ends included),
// the stage shows the path it travels with a mark at its position on every
// frame, drawn as the live handle panels draw it under their handles.
//
// Between a span's keys the artwork is sampled and nothing on its layer can
// be selected (the live stage clears the selection there), so the route
// follows the artwork that was selected when the frame moved inside the span,
// or the tween artwork last pressed there, until a key frame is shown again.
import { effect, signal } from '@preact/signals';
import type { EditorStore } from '../document/editorStore';
import type { Layer, Project } from '../document/records';
import { overlayScreenSpace, type EditingStage } from '../stage/editingStage';
import { drawRoute, HANDLE_STROKE } from './handlePanelOverlay';
import { sampledTweenRoute, type RoutePoint } from './tweenRoute';

/** Artwork of a layer whose route the stage shows. */
export interface TweenRouteSubject {
  layerId: string;
  shapeIds: readonly string[];
}

/** One item moved by a live span of its layer. */
export interface SelectedTweenItem {
  layerId: string;
  spanId: string;
  shapeId: string;
}

/** The layer shows sampled artwork at the frame: it lies strictly inside one of the layer's live spans. */
const sampledAt = (layer: Layer | undefined, frame: number) => (layer?.liveMotionSpans ?? []).some((span) => span.start < frame && frame < span.end);

/**
 * The items of the layer that live motion spans move at the frame: every span
 * of the visible layer with start ≤ frame ≤ end, and each of the given items
 * in the span's start key, in span and key order.
 */
export function selectedTweenItems(project: Project, layerId: string, frame: number, shapeIds: readonly string[]): SelectedTweenItem[] {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  if (!layer || !layer.visible || shapeIds.length === 0) return [];
  const selected = new Set(shapeIds);
  const items: SelectedTweenItem[] = [];
  for (const span of layer.liveMotionSpans ?? []) {
    if (frame < span.start || frame > span.end) continue;
    const startKey = layer.keys.find((key) => key.frame === span.start);
    for (const shape of startKey?.shapes ?? []) {
      if (selected.has(shape.id)) items.push({ layerId, spanId: span.id, shapeId: shape.id });
    }
  }
  return items;
}

/** The items whose routes show: the selection's on the active layer, or between keys the remembered subject's. */
export function shownTweenItems(project: Project, layerId: string, frame: number, selection: readonly string[], subject: TweenRouteSubject | null): SelectedTweenItem[] {
  const sampled = sampledAt(project.layers.find((layer) => layer.id === layerId), frame);
  const shapeIds = selection.length > 0 ? selection : sampled && subject?.layerId === layerId ? subject.shapeIds : [];
  return selectedTweenItems(project, layerId, frame, shapeIds);
}

/** Routes sampled once per document and item: a repaint of an unchanged document samples nothing again. */
const routes = new WeakMap<Project, Map<string, RoutePoint[]>>();

function routeOf(project: Project, item: SelectedTweenItem): RoutePoint[] {
  let known = routes.get(project);
  if (!known) routes.set(project, (known = new Map()));
  const key = JSON.stringify([item.layerId, item.spanId, item.shapeId]);
  let points = known.get(key);
  if (!points) {
    try {
      points = sampledTweenRoute(project, item.layerId, item.spanId, item.shapeId);
    } catch {
      // A span the sampler refuses has no route to show; the live stage reports its fault.
      points = [];
    }
    known.set(key, points);
  }
  return points;
}

/** The installed route: `show` is called with tween artwork pressed between its span's keys. */
export interface StageTweenRoute {
  show(layerId: string, shapeIds: readonly string[]): void;
  dispose(): void;
}

/**
 * Draws the route of the selected tween artwork on the stage (not while
 * `hidden` answers true) and keeps the subject shown between keys: a
 * selection or a press on tween artwork there replaces it, and on a frame
 * outside every span's keys of the active layer an empty selection drops it.
 */
export function installTweenRoute(store: EditorStore, stage: Pick<EditingStage, 'addOverlay' | 'requestRepaint'>, hidden: () => boolean): StageTweenRoute {
  /** The artwork whose route shows on frames between a span's keys, where nothing can be selected. */
  const subject = signal<TweenRouteSubject | null>(null);
  const state = store.state;
  const stopSubject = effect(() => {
    const selection = state.selection.value;
    const layerId = state.activeLayerId.value;
    const frame = state.frame.value;
    const layer = state.document.value.layers.find((candidate) => candidate.id === layerId);
    if (selection.length > 0) subject.value = { layerId, shapeIds: selection };
    else if (!sampledAt(layer, frame)) subject.value = null;
  });
  const stopRepaint = effect(() => {
    void subject.value;
    stage.requestRepaint();
  });
  const removeOverlay = stage.addOverlay({
    order: 810,
    draw(frame) {
      if (hidden()) return;
      const items = shownTweenItems(frame.document, state.activeLayerId.value, frame.frame, state.selection.value, subject.value);
      if (items.length === 0) return;
      const local = overlayScreenSpace(frame);
      const context = frame.context as unknown as CanvasRenderingContext2D;
      context.strokeStyle = HANDLE_STROKE;
      for (const item of items) drawRoute(context, routeOf(frame.document, item), local);
    },
  });
  return {
    show(layerId, shapeIds) {
      subject.value = { layerId, shapeIds: [...shapeIds] };
    },
    dispose() {
      removeOverlay();
      stopRepaint();
      stopSubject();
    },
  };
}
