// The named buttons inside animated graphics of a scene, by their exposure
// spans: the frames over which the drawing shows one exposure of the button,
// a span that runs past the scene's end going on from frame 0. Scripts find
// such a button by name while its span shows and hide it by the span's key;
// the drawing knows the button by the span's token.
import type { Project } from '../document/records';
import { compileButtonLifetimes, compileGraphicPlan } from '../presentation/graphicPlan';
import { captureOwners } from './placedOwners';
import { animatedButtonKey, spanRoute, type AnimatedButton } from './scriptPlacements';

/**
 * The exposure spans of the scene's named buttons inside unnamed graphics that animate (several frames, not held on
 * one), as the drawing compiles them over `duration` frames; scripted or not, since scripts may hide any of them.
 */
export function captureAnimatedButtons(project: Project, duration: number): AnimatedButton[] {
  const symbols = new Map((project.symbols ?? []).map((symbol) => [symbol.id, symbol]));
  const { animatedRoutes } = captureOwners({ ...project, duration }, { symbols, scripted: () => false, directButtons: true });
  if (animatedRoutes.size === 0) return [];
  // The same lifetimes the drawing compiles, kept for the buttons scripts can reach.
  return compileButtonLifetimes(compileGraphicPlan({ ...project, duration })).flatMap((lifetime) => {
    const span = { id: lifetime.id, layerId: lifetime.layerId, path: lifetime.path, start: lifetime.start, end: lifetime.end };
    const route = spanRoute(span);
    const name = route === undefined ? undefined : animatedRoutes.get(route);
    if (name === undefined) return [];
    const [, , symbolId] = JSON.parse(route!) as [string, string, string];
    return [{ ...span, symbolId, name }];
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
