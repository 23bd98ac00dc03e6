// The route a live tween's artwork travels, as the stage shows it under the
// tween's handles: the position of one artwork item at every frame of the
// span, sampled from the recipe as the stage would show it.
import type { Project } from '../document/records';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';

export interface RoutePoint {
  x: number;
  y: number;
}

/**
 * The positions of the item `shapeId` (the span's first item when it is
 * missing) at every frame from the span's start to its end; none when the
 * layer or span is gone.
 */
export function sampledTweenRoute(project: Project, layerId: string, spanId: string, shapeId?: string): RoutePoint[] {
  const layer = project.layers.find((candidate) => candidate.id === layerId);
  const span = layer?.liveMotionSpans?.find((candidate) => candidate.id === spanId);
  if (!span) return [];
  const sampler = createLiveMotionSampler(project, layerId, span);
  try {
    const route: RoutePoint[] = [];
    for (let frame = span.start; frame <= span.end; frame += 1) {
      const shapes = sampler.sample(frame);
      const item = shapes.find((shape) => shape.id === shapeId) ?? shapes[0];
      if (item) route.push({ x: item.x, y: item.y });
    }
    return route;
  } finally {
    sampler.dispose();
  }
}
