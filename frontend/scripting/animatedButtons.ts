// The named buttons inside animated graphics of a scene, by their exposure
// spans: the frames over which the drawing shows one exposure of the button,
// a span that runs past the scene's end going on from frame 0. Scripts find
// such a button by name while its span shows and hide it by the span's key;
// the drawing knows the button by the span's token.
import type { Project } from '../document/records';
import { compileButtonLifetimes, compileGraphicPlan } from '../presentation/graphicPlan';
import { captureOwners } from './placedOwners';
import { animatedButtonKey, exposureRoute, spanRoute, type AnimatedButton } from './scriptPlacements';

/**
 * The exposure spans of the scene's named buttons inside graphics that animate (several frames, not a single
 * frame), as the drawing compiles them over `duration` frames. Direct buttons only: without them no script sees a
 * button.
 */
export function captureAnimatedButtons(project: Project, duration: number): AnimatedButton[] {
  const symbols = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const { animatedRoutes } = captureOwners({ ...project, duration }, { symbols, scripted: () => false, directButtons: true });
  if (animatedRoutes.size === 0) return [];
  const names = new Map<string, { name: string; symbolId: string }>();
  const plan = compileGraphicPlan({ ...project, duration });
  const lifetimes = compileButtonLifetimes(plan, (leaf) => {
    if (!leaf.button || leaf.shape.symbolId === undefined) return false;
    const route = exposureRoute(leaf.layerId, leaf.shape.id, leaf.shape.symbolId, leaf.exposures.map((exposure) => exposure.start));
    const name = animatedRoutes.get(route);
    if (name === undefined) return false;
    names.set(route, { name, symbolId: leaf.shape.symbolId });
    return true;
  });
  return lifetimes.map((lifetime) => {
    const span = { id: lifetime.id, layerId: lifetime.layerId, path: lifetime.path, start: lifetime.start, end: lifetime.end };
    return { ...span, ...names.get(spanRoute(span)!)! };
  });
}

const drawn = new WeakMap<Project, AnimatedButton[]>();

/** The spans of a document the drawing works from, captured once per document and only when a key names one. */
export function animatedButtonsFor(artwork: Project, keys: readonly string[]): AnimatedButton[] {
  if (!keys.some((key) => key.startsWith('animated:'))) return [];
  let spans = drawn.get(artwork);
  if (!spans) drawn.set(artwork, (spans = captureAnimatedButtons(artwork, artwork.duration)));
  return spans;
}

/** The drawing's tokens for the keys that name exposure spans; other keys are left out. */
export function animatedTokens(spans: readonly AnimatedButton[], keys: readonly string[]): Map<string, string> {
  const byKey = new Map(spans.map((span) => [animatedButtonKey(span), span.id]));
  return new Map(keys.flatMap((key) => (byKey.has(key) ? [[key, byKey.get(key)!] as [string, string]] : [])));
}
